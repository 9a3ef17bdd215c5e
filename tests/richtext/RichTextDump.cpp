/*
 * Turns a QTextDocument into text for comparing documents: one line per paragraph with its table
 * cell path and paragraph attributes, then one indented line per run of neighbouring fragments
 * whose character attributes give the same key. blockKey and runKey build those keys from the
 * document's attribute types, and dumpDocument walks the blocks and merges fragments by comparing
 * keys. Picture bytes, object groups and note groups appear as short hashes, so two dumps match
 * when that content matches.
 */
#include "tests/richtext/RichTextDump.h"

#include "richtext/RichText.h"
#include "richtext/TextAttributes.h"

#include <cmath>

#include <QCryptographicHash>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

namespace test {
namespace {

QString colour(const std::optional<QColor>& c)
{
    // A colour that is not set prints as "auto", so an unset colour and an explicit one give
    // different keys.
    return c ? c->name() : QStringLiteral("auto");
}

QString hash(const QByteArray& bytes)
{
    // Only the first 12 hex digits of the SHA-1 are kept, which is enough to tell contents apart
    // without printing the bytes.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(12));
}

QString runKey(const QTextCharFormat& format, const QFont& font)
{
    // Attributes are read against the document's default font, which dumpDocument passes in for
    // every fragment.
    const TTextAttributes a = TTextAttributes::FromFormat(format, font);
    QString key = QStringLiteral("%1 %2").arg(a.Name).arg(a.Size);
    if (a.Bold) key += QStringLiteral(" b");
    if (a.Italic) key += QStringLiteral(" i");
    if (a.Underline) key += QStringLiteral(" u");
    if (a.StrikeOut) key += QStringLiteral(" s");
    if (a.Color) key += QStringLiteral(" fg=") + colour(a.Color);
    if (a.BackColor) key += QStringLiteral(" bg=") + colour(a.BackColor);
    if (a.SubscriptStyle == TSubscriptStyle::Superscript) key += QStringLiteral(" super");
    if (a.SubscriptStyle == TSubscriptStyle::Subscript) key += QStringLiteral(" sub");
    if (a.Protected) key += QStringLiteral(" protected");
    if (a.Hidden) key += QStringLiteral(" hidden");
    if (a.Disabled) key += QStringLiteral(" disabled");
    if (format.isAnchor()) key += QStringLiteral(" link=") + format.anchorHref();
    // A note mark is keyed by its group's hash, its endnote and automatic flags, and its tooltip,
    // so a changed note text changes the key.
    if (format.hasProperty(RichText::NoteGroup))
        key += QStringLiteral(" note=%1%2%3 tip=%4")
                   .arg(hash(format.property(RichText::NoteGroup).toByteArray()))
                   .arg(format.boolProperty(RichText::NoteEndnote) ? QStringLiteral(" endnote") : QString())
                   .arg(format.boolProperty(RichText::NoteAuto) ? QStringLiteral(" auto") : QString())
                   .arg(format.toolTip());
    if (format.isImageFormat()) {
        const QTextImageFormat image = format.toImageFormat();
        // The width and height are rounded to whole pixels, so sizes that differ by less than half
        // a pixel give the same key.
        key += QStringLiteral(" image %1x%2").arg(qRound(image.width())).arg(qRound(image.height()));
        if (const auto picture = RichText::pictureOf(format))
            key += QStringLiteral(" kind=%1 data=%2 size=%3x%4")
                       .arg(int(picture->Kind))
                       .arg(hash(picture->Data))
                       .arg(picture->Size.width())
                       .arg(picture->Size.height());
        const QByteArray group = format.property(RichText::ObjectGroup).toByteArray();
        // An empty or absent object group adds nothing to the key.
        if (!group.isEmpty()) key += QStringLiteral(" object=") + hash(group);
    }
    return key;
}

QString blockKey(const QTextBlock& block)
{
    const TParaAttributes p = TParaAttributes::FromBlock(block);
    const RichText::TIndents indents = RichText::indentsOf(block);
    QString key = QStringLiteral("align=%1 li=%2 fi=%3 ri=%4 sb=%5 sa=%6 line=%7/%8")
                      .arg(int(p.Alignment))
                      .arg(indents.left)
                      .arg(indents.first)
                      .arg(indents.right)
                      .arg(p.SpaceBefore)
                      .arg(p.SpaceAfter)
                      .arg(int(p.LineSpacingRule))
                      .arg(p.LineSpacing);
    const QTextBlockFormat format = block.blockFormat();
    // The stops from RichText::tabStopsOf are printed with rounded positions, and the format's own
    // tab positions are converted to twips.
    for (const QTextOption::Tab& tab : RichText::tabStopsOf(format))
        key += QStringLiteral(" tab=%1/%2").arg(std::lround(tab.position)).arg(int(tab.type));
    for (const QTextOption::Tab& tab : format.tabPositions())
        key += QStringLiteral(" at=%1").arg(RichText::pixelsToTwips(tab.position));
    if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) key += QStringLiteral(" pagebreak");
    if (const QTextList* list = block.textList())
        key += QStringLiteral(" list=%1 level=%2 mark=%3")
                   .arg(int(list->format().style()))
                   .arg(list->format().intProperty(RichText::ListLevel))
                   .arg(RichText::listMark(block));
    return key;
}

} // namespace

QString dumpDocument(const QTextDocument& document)
{
    QString out;
    const QFont font = document.defaultFont();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        QString where;
        // Each pass prepends the current cell and moves to the enclosing table, so the outermost
        // cell comes first; for example, cell 1,0 inside outer cell 0,2 gives "[0,2 1x1][1,0
        // 1x1]".
        for (QTextTable* table = cursor.currentTable(); table;) {
            const QTextTableCell cell = table->cellAt(block.position());
            where.prepend(QStringLiteral("[%1,%2 %3x%4]")
                              .arg(cell.row())
                              .arg(cell.column())
                              .arg(cell.rowSpan())
                              .arg(cell.columnSpan()));
            QTextCursor outer(&const_cast<QTextDocument&>(document));
            // The position just before the table's first position lies in the enclosing table, or
            // in no table, which ends the loop. The const_cast is there because QTextCursor needs
            // a non-const document, and this cursor only reads.
            outer.setPosition(table->firstPosition() - 1);
            table = outer.currentTable();
        }
        out += where + blockKey(block) + u'\n';
        QString key, text;
        auto flush = [&] {
            if (!text.isEmpty()) out += QStringLiteral("  {%1} \"%2\"\n").arg(key, text);
            text.clear();
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString k = runKey(fragment.charFormat(), font);
            // A change of key ends the pending run, and fragments with equal keys are joined even
            // when Qt keeps them separate.
            if (k != key) flush();
            key = k;
            text += fragment.text();
        }
        // This writes the block's last run, because the loop only flushes when a key changes.
        flush();
    }
    return out;
}

QString normalisedSpace(const QString& text)
{
    // QString::simplified trims the ends and turns each inner run of whitespace, including line
    // ends, into one space.
    return text.simplified();
}

} // namespace test
