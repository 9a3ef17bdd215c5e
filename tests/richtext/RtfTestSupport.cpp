#include "tests/richtext/RtfTestSupport.h"

#include "richtext/RichText.h"
#include "richtext/RtfWriter.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <memory>

namespace test {
namespace {

// Whether the frame holds tables in tables.
bool nestedTables(const QTextFrame* frame, int depth)
{
    for (const QTextFrame* child : frame->childFrames()) {
        const bool table = qobject_cast<const QTextTable*>(child) != nullptr;
        if ((table && depth > 0) || nestedTables(child, depth + (table ? 1 : 0))) return true;
    }
    return false;
}

// The text of pandoc's document tree, in document order: its strings and spaces.
void collect(const QJsonValue& value, QString& out)
{
    if (value.isArray()) {
        for (const QJsonValue& v : value.toArray())
            collect(v, out);
        return;
    }
    if (!value.isObject()) return;
    const QJsonObject object = value.toObject();
    const QString type = object.value(QLatin1String("t")).toString();
    if (type == QLatin1String("Image")) return; // its description is pandoc's, not the document's
    if (type == QLatin1String("Note")) return;  // a note's text is kept with its mark, not shown in the text
    if (type == QLatin1String("Str"))
        out += object.value(QLatin1String("c")).toString();
    else if (type == QLatin1String("Space") || type == QLatin1String("SoftBreak") ||
             type == QLatin1String("LineBreak"))
        out += u' ';
    else
        collect(object.value(QLatin1String("c")), out);
    out += u' ';
}

// The words of a text: its letters and digits, compared in their compatibility forms and
// without the characters beyond the Basic Multilingual Plane.
QStringList words(const QString& text)
{
    QStringList out;
    QString word;
    for (QChar c : text.normalized(QString::NormalizationForm_KC)) {
        if (c.isLetterOrNumber() && !c.isSurrogate()) {
            word += c;
        } else if (!word.isEmpty()) {
            out.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty()) out.append(word);
    return out;
}

// The visible text without the marks of footnotes and endnotes, which pandoc does not show.
QString textWithoutNoteMarks(const QTextDocument& document)
{
    std::unique_ptr<QTextDocument> copy(document.clone());
    std::vector<std::pair<int, int>> marks;
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().hasProperty(RichText::NoteGroup))
                marks.emplace_back(it.fragment().position(), it.fragment().length());
    for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
        QTextCursor cursor(copy.get());
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    return RichText::visibleText(*copy, false);
}

} // namespace

TPandocCheck checkWithPandoc(const QTextDocument& document)
{
    TPandocCheck check;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.rtf"));
    writeFile(path, Rtf::write(document));
    // pandoc can take tens of gigabytes on some documents: it runs under a memory limit.
    const ProcessResult result = run(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("ulimit -v 4194304; exec pandoc -f rtf -t json \"$0\""), path});
    if (result.exitCode != 0) {
        check.detail = QStringLiteral("pandoc failed: ") + QString::fromUtf8(result.err);
        return check;
    }
    QString text;
    collect(QJsonDocument::fromJson(result.out).object().value(QLatin1String("blocks")), text);
    const QString ours = words(textWithoutNoteMarks(document)).join(QString());
    const QString theirs = words(text).join(QString());
    if (nestedTables(document.rootFrame(), 0)) {
        // pandoc leaves nested tables out: its text must be found in ours, in order.
        qsizetype at = 0;
        for (const QString& word : words(text)) {
            const qsizetype found = ours.indexOf(word, at);
            if (found < 0) {
                check.detail =
                    QStringLiteral("pandoc's word \"%1\" is not in ours after %2").arg(word).arg(at);
                return check;
            }
            at = found + word.size();
        }
        check.ok = true;
        return check;
    }
    check.ok = ours == theirs;
    if (!check.ok) {
        qsizetype i = 0;
        while (i < ours.size() && i < theirs.size() && ours[i] == theirs[i])
            ++i;
        check.detail = QStringLiteral("ours: ...%1...\npandoc: ...%2...")
                           .arg(ours.mid(std::max<qsizetype>(0, i - 30), 80),
                                theirs.mid(std::max<qsizetype>(0, i - 30), 80));
    }
    return check;
}

QByteArray pngBytes(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QList<QTextImageFormat> picturesOf(const QTextDocument& document)
{
    QList<QTextImageFormat> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                out.append(it.fragment().charFormat().toImageFormat());
    return out;
}

} // namespace test
