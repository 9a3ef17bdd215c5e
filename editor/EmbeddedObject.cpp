/*
 * Builds and reads the rich-text groups of embedded files. packageData writes a file as an OLE 1
 * "Package" stream, and parsePackage reads one back through a bounds-checked reader. resultFor
 * chooses the picture the object shows, and objectGroup wraps the stream's hex and that picture
 * into one group. describe and rescaled work on existing group text: the first pulls out the class
 * and the data, the second replaces the scale control words of the object and its picture.
 */
#include "editor/EmbeddedObject.h"

#include "platform/Win1252.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QtEndian>

namespace EmbeddedObject {

namespace {

void putLong(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putString(QByteArray& out, const QString& text)
{
    // The text is encoded lossily to Windows-1252 and ended with a NUL, the form that zeroString
    // reads back.
    out += Win1252::encodeLossy(text);
    out += '\0';
}

// A reader over object data that fails softly: every read past the end gives nothing.
struct TReader
{
    const QByteArray& data;
    qsizetype at = 0;
    // Set false by the first failing read and never reset, so one check after a run of reads
    // covers all of them.
    bool ok = true;

    quint32 longValue()
    {
        if (at + 4 > data.size()) {
            ok = false;
            return 0;
        }
        const quint32 v = qFromLittleEndian<quint32>(data.constData() + at);
        at += 4;
        return v;
    }
    quint16 shortValue()
    {
        if (at + 2 > data.size()) {
            ok = false;
            return 0;
        }
        const quint16 v = qFromLittleEndian<quint16>(data.constData() + at);
        at += 2;
        return v;
    }
    QString zeroString()
    {
        // The string runs to the next NUL, which is skipped; with no NUL the read fails without
        // moving.
        const qsizetype end = data.indexOf('\0', at);
        if (end < 0) {
            ok = false;
            return QString();
        }
        const QString s = Win1252::decode(data.mid(at, end - at));
        at = end + 1;
        return s;
    }
    QByteArray bytes(quint32 count)
    {
        // Compared against the bytes left, which is never negative because at never passes the
        // end. For example, with 10 bytes and at 8, a count of at most 2 is allowed.
        if (count > quint32(data.size() - at)) {
            ok = false;
            return QByteArray();
        }
        const QByteArray b = data.mid(at, qsizetype(count));
        at += qsizetype(count);
        return b;
    }
};

QByteArray hexLines(const QByteArray& bytes)
{
    QByteArray out;
    const QByteArray hex = bytes.toHex();
    out.reserve(hex.size() + hex.size() / 64 * 2 + 2);
    // Each line holds 128 hex digits (64 bytes) and starts with CRLF. So 100 bytes give lines of
    // 128 and 72 digits, and no bytes give an empty result.
    for (qsizetype i = 0; i < hex.size(); i += 128) {
        out += "\r\n";
        out += hex.mid(i, 128);
    }
    return out;
}

QByteArray pictureGroup(const RichText::TPicture& p, int scale)
{
    QByteArray out = "{\\pict";
    // Any kind other than Jpeg is written as PNG.
    out += p.Kind == RichText::TPictureKind::Jpeg ? "\\jpegblip" : "\\pngblip";
    out += "\\picw" + QByteArray::number(p.Size.width()) + "\\pich" + QByteArray::number(p.Size.height());
    // The goal size in twips is written only when both sides are positive, and scale words only
    // when the scale differs from 100.
    if (p.Goal.width() > 0 && p.Goal.height() > 0)
        out += "\\picwgoal" + QByteArray::number(p.Goal.width()) + "\\pichgoal" +
               QByteArray::number(p.Goal.height());
    if (scale != 100)
        out += "\\picscalex" + QByteArray::number(scale) + "\\picscaley" + QByteArray::number(scale);
    out += hexLines(p.Data);
    out += '}';
    return out;
}

// The largest size a picture is shown at when it is embedded: wider pictures are scaled down.
constexpr int kShownWidth = 600;

} // namespace

QByteArray packageData(const TPackage& package)
{
    // The packager's native data: a header, the label, the source path, the path the file
    // is unpacked to, and the file.
    QByteArray native;
    // Two header bytes, which parsePackage reads back as one short.
    native += char(2);
    native += char(0);
    putString(native, package.Label);
    putString(native, package.SourcePath);
    putLong(native, 0x00030000);
    // The length counts the encoded path and its NUL, as putString writes them next.
    putLong(native, quint32(Win1252::encodeLossy(package.SourcePath).size() + 1));
    putString(native, package.SourcePath);
    putLong(native, quint32(package.Data.size()));
    native += package.Data;

    QByteArray out;
    putLong(out, 0x00000501); // OLE 1 version
    putLong(out, 2);          // an embedded object
    // The class name's length: the seven letters of Package plus its NUL.
    putLong(out, 8);
    out += QByteArrayLiteral("Package\0");
    putLong(out, 0); // topic
    putLong(out, 0); // item
    putLong(out, quint32(native.size()));
    out += native;
    putLong(out, 0x00000501); // no presentation data of its own: the result picture shows it
    putLong(out, 0);
    return out;
}

std::optional<TPackage> parsePackage(const QByteArray& objectData)
{
    TReader r{objectData};
    r.longValue(); // version
    // Only an embedded object, type 2, is accepted; the version is read and ignored.
    if (r.longValue() != 2) return std::nullopt;
    const quint32 classLength = r.longValue();
    const QByteArray className = r.bytes(classLength);
    // The class name may keep its NUL, hence startsWith rather than an exact match.
    if (!r.ok || !className.startsWith("Package")) return std::nullopt;
    r.bytes(r.longValue()); // topic
    r.bytes(r.longValue()); // item
    const quint32 nativeSize = r.longValue();
    const QByteArray native = r.bytes(nativeSize);
    // Any short read up to here, including a native size beyond the data, gives nothing.
    if (!r.ok) return std::nullopt;
    TReader n{native};
    TPackage package;
    // The fields are read in packageData's order. The long after the source path is skipped
    // unchecked, and any failed read rejects the whole package.
    n.shortValue();
    package.Label = n.zeroString();
    package.SourcePath = n.zeroString();
    n.longValue();
    n.bytes(n.longValue()); // the unpacking path
    package.Data = n.bytes(n.longValue());
    if (!n.ok) return std::nullopt;
    return package;
}

QImage fileIcon(const QString& label)
{
    // A page with a folded corner and the file's extension, the name below it.
    const int width = 96, height = 72;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The page is 28 by 36 pixels at x 34, centred on the 96-pixel width, with an 8-pixel folded
    // corner drawn as two lines.
    const QRectF page(34, 4, 28, 36);
    QPainterPath path;
    path.moveTo(page.topLeft());
    path.lineTo(page.right() - 8, page.top());
    path.lineTo(page.right(), page.top() + 8);
    path.lineTo(page.bottomRight());
    path.lineTo(page.bottomLeft());
    path.closeSubpath();
    p.setPen(QPen(QColor(0x2b, 0x3a, 0x4a), 1.2));
    p.setBrush(QColor(0xf4, 0xf6, 0xf8));
    p.drawPath(path);
    p.drawLine(QPointF(page.right() - 8, page.top()), QPointF(page.right() - 8, page.top() + 8));
    p.drawLine(QPointF(page.right() - 8, page.top() + 8), QPointF(page.right(), page.top() + 8));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(8);
    font.setBold(true);
    p.setFont(font);
    // At most four letters of the suffix are shown, upper-cased, on a blue band; a label with no
    // suffix gets no band.
    const QString extension = QFileInfo(label).suffix().toUpper().left(4);
    if (!extension.isEmpty()) {
        p.fillRect(QRectF(page.left() - 3, page.top() + 18, page.width() + 6, 11), QColor(0x2f, 0x6f, 0xb8));
        p.setPen(Qt::white);
        p.drawText(QRectF(page.left() - 3, page.top() + 18, page.width() + 6, 11), Qt::AlignCenter,
                   extension);
    }
    font.setBold(false);
    font.setPixelSize(10);
    p.setFont(font);
    p.setPen(Qt::black);
    // Long names are cut in the middle to fit 92 pixels, keeping both the start and the extension.
    const QString name = QFontMetrics(font).elidedText(label, Qt::ElideMiddle, width - 4);
    p.drawText(QRectF(2, 44, width - 4, 26), Qt::AlignHCenter | Qt::AlignTop, name);
    p.end();
    return image;
}

RichText::TPicture resultFor(const TPackage& package)
{
    QBuffer buffer;
    buffer.setData(package.Data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format is detected from the bytes themselves, not from the label.
    const QByteArray format = reader.format();
    QImage image = reader.read();
    RichText::TPicture picture;
    // Data that no image reader decodes shows the file icon, which is returned without a goal size
    // computed here.
    if (image.isNull()) {
        image = fileIcon(package.Label);
        picture = RichText::pictureFromImage(image, QSizeF(image.size()));
        return picture;
    }
    // PNG and JPEG keep their own bytes; other readable formats are re-encoded by
    // pictureFromImage.
    if (format == "png" || format == "jpeg") {
        picture.Kind = format == "png" ? RichText::TPictureKind::Png : RichText::TPictureKind::Jpeg;
        picture.Data = package.Data;
        picture.Size = image.size();
    } else {
        picture = RichText::pictureFromImage(image, QSizeF());
    }
    QSizeF shown(image.size());
    // Only the width is capped, keeping the proportions: a 1200 by 800 picture is shown at 600 by
    // 400 pixels, then turned into twips.
    if (shown.width() > kShownWidth) shown = shown * (kShownWidth / shown.width());
    picture.Goal = QSize(RichText::pixelsToTwips(shown.width()), RichText::pixelsToTwips(shown.height()));
    return picture;
}

QByteArray objectGroup(const TPackage& package, const RichText::TPicture& result, int scale)
{
    QByteArray out = "{\\object\\objemb";
    // The object's width and height come from the result picture's goal size.
    out += "\\objw" + QByteArray::number(result.Goal.width()) + "\\objh" +
           QByteArray::number(result.Goal.height());
    if (scale != 100)
        out += "\\objscalex" + QByteArray::number(scale) + "\\objscaley" + QByteArray::number(scale);
    // The class, the hex stream and the result picture follow in that order, and the same scale
    // goes to both the object and the picture.
    out += "{\\*\\objclass Package}{\\*\\objdata";
    out += hexLines(packageData(package));
    out += "}{\\result{";
    out += pictureGroup(result, scale);
    out += "}}}";
    return out;
}

TInfo describe(const QByteArray& group)
{
    TInfo info;
    static const QRegularExpression objclass(QStringLiteral(R"(\{\\\*\\objclass\s?([^}]*)\})"));
    const QString text = QString::fromLatin1(group);
    const QRegularExpressionMatch m = objclass.match(text);
    // The class name is the text after the objclass word up to the closing brace, trimmed; Latin-1
    // keeps each byte as one character.
    if (m.hasMatch()) info.ClassName = m.captured(1).trimmed();
    const qsizetype start = group.indexOf("{\\*\\objdata");
    if (start >= 0) {
        // 11 is the length of "{\*\objdata". The hex runs to the next brace or backslash, and
        // fromHex skips the line breaks inside it.
        qsizetype at = start + 11;
        QByteArray hex;
        while (at < group.size() && group[at] != '}' && group[at] != '{' && group[at] != '\\')
            hex += group[at++];
        const QByteArray data = QByteArray::fromHex(hex);
        info.DataBytes = data.size();
        info.Package = parsePackage(data);
        // The size is that of the whole object stream, or of the embedded file when the stream is
        // a package.
        if (info.Package) info.DataBytes = info.Package->Data.size();
    }
    return info;
}

QByteArray rescaled(const QByteArray& group, int percent)
{
    const qsizetype data = group.indexOf("{\\*\\objdata");
    const qsizetype result = group.indexOf("{\\result");
    // A group with neither object data nor a result is returned unchanged.
    if (data < 0 && result < 0) return group;
    static const QRegularExpression objectScale(QStringLiteral(R"(\\objscale[xy]-?\d+ ?)"));
    static const QRegularExpression pictScale(QStringLiteral(R"(\\picscale[xy]-?\d+ ?)"));
    const qsizetype headEnd = data >= 0 ? data : result;
    QString head = QString::fromLatin1(group.left(headEnd));
    // The head is everything before the object data, or before the result when there is none. Its
    // old scale words are dropped, and unless the scale is 100, new ones go right after
    // "{\object", for example "\objscalex150\objscaley150" for 150.
    head.remove(objectScale);
    const QString scale = QString::number(percent);
    if (percent != 100)
        head.insert(qsizetype(QStringLiteral("{\\object").size()),
                    QStringLiteral("\\objscalex%1\\objscaley%1").arg(scale));
    QByteArray out = head.toLatin1();
    if (result < 0) return out + group.mid(headEnd);
    out += group.mid(headEnd, result - headEnd);
    const qsizetype pict = group.indexOf("{\\pict", result);
    // Without a picture in the result, only the object's scale changes.
    if (pict < 0) return out + group.mid(result);
    // The picture's control words run up to its data.
    qsizetype wordsEnd = pict + 6;
    // The scan stops at the first character that cannot belong to a control word, such as the CR
    // that hexLines puts before the data.
    while (wordsEnd < group.size()) {
        const char c = group[wordsEnd];
        if (c == '\\' || c == '-' || (c >= 'a' && c <= 'z') ||
            (c >= '0' && c <= '9' && group[wordsEnd - 1] != ' ' && group[wordsEnd - 1] != '\n'))
            ++wordsEnd;
        else
            break;
    }
    QString words = QString::fromLatin1(group.mid(pict, wordsEnd - pict));
    // Old picture scale words are dropped, and unless the scale is 100, new ones are appended
    // after the remaining words.
    words.remove(pictScale);
    if (percent != 100) words += QStringLiteral("\\picscalex%1\\picscaley%1").arg(scale);
    out += group.mid(result, pict - result);
    out += words.toLatin1();
    out += group.mid(wordsEnd);
    return out;
}

} // namespace EmbeddedObject
