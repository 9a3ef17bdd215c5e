/*
 * Turns a rich-text QTextDocument into the XHTML body of one book page, and gathers the CSS and
 * picture files the pages share. TXhtmlStyles turns each distinct declaration string into a
 * generated class named by a kind letter and a counter, and keeps the rules for StyleSheet.
 * TXhtmlWriter::Body walks the root frame in order: tables become table markup, plain blocks
 * become paragraphs or headings, and list blocks use a stack of open lists. Each block's fragments
 * become spans, links, note marks and pictures, and the notes collected on the way are written
 * after the text. Body resets the output, list stack and notes on each call, but it does not clear
 * the picture map or the styles, so pictures and classes are shared across calls. Page then wraps
 * a body in a whole XHTML document.
 */
#include "compiler/XhtmlWriter.h"

#include "richtext/RichText.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QFont>
#include <QImage>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// Sizes in em of the reader's own font size (12 points, 16 pixels), so that the reader's
// font size setting still scales the book.
QString em(double value)
{
    // Three decimals at most, without trailing zeros: 1.5em, 0.833em, 2em.
    QString number = QString::number(std::round(value * 1000.0) / 1000.0, 'f', 3);
    // Rounding to three places and then trimming zeros gives, for example, 0.83333 → "0.833" and
    // 2.0 → "2.000" → "2." → "2".
    while (number.endsWith(u'0'))
        number.chop(1);
    if (number.endsWith(u'.')) number.chop(1);
    return number + QStringLiteral("em");
}

// 16 pixels make one em, so a 24-pixel margin becomes 1.5em.
QString pixelsAsEm(double pixels)
{
    return em(pixels / 16.0);
}

// Backslashes are escaped before quotes; the other order would double the backslashes just added
// for the quotes. For example, My "Font" becomes "My \"Font\"".
QString cssString(const QString& text)
{
    QString out = text;
    out.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
    return u'"' + out + u'"';
}

// The generic family a reader falls back on when it lacks the author's font.
QString genericFamily(const QString& family)
{
    // The match is by lower-case substring, and monospace names are checked first, so "PT Sans
    // Mono" counts as monospace even though it contains "sans".
    const QString f = family.toLower();
    for (const char* mono : {"courier", "mono", "consolas", "terminal", "fixedsys", "lucida console"})
        if (f.contains(QLatin1String(mono))) return QStringLiteral("monospace");
    for (const char* sans : {"arial", "helvetica", "verdana", "tahoma", "sans", "calibri", "segoe",
                             "trebuchet", "geneva", "ms shell dlg", "system"})
        if (f.contains(QLatin1String(sans))) return QStringLiteral("sans-serif");
    // Any name that matches neither list, such as Times New Roman, falls back to serif.
    return QStringLiteral("serif");
}

QString colourText(const QColor& colour)
{
    // Always #rrggbb; any alpha in the colour is dropped.
    return colour.name(QColor::HexRgb);
}

QString characterDeclarations(const QTextCharFormat& format)
{
    QStringList d;
    // Only the first family is written, followed by a generic fallback.
    const QStringList families = format.fontFamilies().toStringList();
    const QString family = families.isEmpty() ? QString() : families.first();
    if (!family.isEmpty())
        d << QStringLiteral("font-family: ") + cssString(family) + QStringLiteral(", ") +
                 genericFamily(family);
    // The size is relative to the reader's 12 points: 18pt gives 1.5em, and 10pt gives 0.833em.
    if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
        d << QStringLiteral("font-size: ") + em(format.fontPointSize() / 12.0);
    // DemiBold and heavier become bold; lighter weights produce no declaration at all.
    if (format.fontWeight() >= QFont::DemiBold) d << QStringLiteral("font-weight: bold");
    if (format.fontItalic()) d << QStringLiteral("font-style: italic");
    QStringList lines;
    if (format.fontUnderline()) lines << QStringLiteral("underline");
    if (format.fontStrikeOut()) lines << QStringLiteral("line-through");
    if (!lines.isEmpty()) d << QStringLiteral("text-decoration: ") + lines.join(u' ');
    // The declarations are always built in this fixed order, so equal formats give equal strings.
    // Those strings serve as keys both for the page weights in Body and for class reuse in
    // ClassFor.
    switch (format.verticalAlignment()) {
    case QTextCharFormat::AlignSuperScript:
        d << QStringLiteral("vertical-align: super") << QStringLiteral("font-size: smaller");
        break;
    case QTextCharFormat::AlignSubScript:
        d << QStringLiteral("vertical-align: sub") << QStringLiteral("font-size: smaller");
        break;
    default:
        break;
    }
    // Black is the reader's own text colour: a night mode keeps its light text. Disabled
    // text is grey, as the editor shows it.
    if (format.boolProperty(RichText::Disabled)) {
        // Disabled text is grey whatever foreground colour it carries.
        d << QStringLiteral("color: #808080");
    } else if (format.hasProperty(QTextFormat::ForegroundBrush) &&
               format.foreground().style() != Qt::NoBrush) {
        const QColor c = format.foreground().color();
        // An explicit black produces no colour declaration, so it matches text with no colour set.
        if (c.isValid() && c != QColor(Qt::black)) d << QStringLiteral("color: ") + colourText(c);
    }
    if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush) {
        const QColor c = format.background().color();
        // A fully transparent background produces no declaration; any partial alpha is lost by
        // colourText.
        if (c.isValid() && c.alpha() > 0) d << QStringLiteral("background-color: ") + colourText(c);
    }
    // A size given twice (superscript): the explicit size first, "smaller" wins.
    return d.join(QStringLiteral("; "));
}

// For a list item (inList), the left margin and the first-line indent are left out; the item's
// position comes from the list markup.
QString blockDeclarations(const QTextBlockFormat& format, bool inList)
{
    QStringList d;
    // Only the horizontal bits count, and left or default alignment adds nothing.
    switch (format.alignment() & Qt::AlignHorizontal_Mask) {
    case Qt::AlignRight:
        d << QStringLiteral("text-align: right");
        break;
    case Qt::AlignHCenter:
        d << QStringLiteral("text-align: center");
        break;
    case Qt::AlignJustify:
        d << QStringLiteral("text-align: justify");
        break;
    default:
        break;
    }
    if (!inList) {
        // A value must exceed half a pixel to be written, so zero and rounding noise add nothing.
        if (format.leftMargin() > 0.5) d << QStringLiteral("margin-left: ") + pixelsAsEm(format.leftMargin());
        // The indent is compared by absolute value, so a hanging indent of -24 pixels is written
        // as -1.5em.
        if (std::abs(format.textIndent()) > 0.5)
            d << QStringLiteral("text-indent: ") + pixelsAsEm(format.textIndent());
    }
    if (format.rightMargin() > 0.5) d << QStringLiteral("margin-right: ") + pixelsAsEm(format.rightMargin());
    if (format.topMargin() > 0.5) d << QStringLiteral("margin-top: ") + pixelsAsEm(format.topMargin());
    if (format.bottomMargin() > 0.5)
        d << QStringLiteral("margin-bottom: ") + pixelsAsEm(format.bottomMargin());
    return d.join(QStringLiteral("; "));
}

// An empty name gives an empty string, so callers can append the result unconditionally.
QString classAttribute(const QString& name)
{
    return name.isEmpty() ? QString() : QStringLiteral(" class=\"") + name + u'"';
}

// A link a reader can follow: a web or mail address. Links into the author's own files
// or bookmarks have no target in the book and stay plain text.
bool followable(const QString& href)
{
    static const QRegularExpression scheme(QStringLiteral("^(https?|ftp|mailto):"),
                                           QRegularExpression::CaseInsensitiveOption);
    return scheme.match(href).hasMatch();
}

// The characters a URI carries as they are (RFC 3986: unreserved and reserved, and the
// percent sign of an escape); brackets only around a host that is an IPv6 address.
bool uriCharacter(char c, bool brackets)
{
    // Brackets are allowed only when the host is an IPv6 literal; otherwise they get
    // percent-escaped.
    if (c == '[' || c == ']') return brackets;
    // The '\0' guard is needed because strchr would otherwise match the string's own terminator.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("-._~:/?#@!$&'()*+,;=%", c) != nullptr);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

// Returns an empty string for anything a reader could not follow; writeInline then writes the text
// with no anchor.
QString TXhtmlWriter::LinkUri(const QString& href)
{
    // Tolerant reading encodes blanks and a "%" that starts no escape, and keeps the escapes
    // already there, so that nothing is encoded twice; the encoded form has every other
    // character that needs it as UTF-8 escapes, and a host in its ASCII form.
    const QString trimmed = href.trimmed();
    if (!followable(trimmed)) return {};
    const QUrl url(trimmed, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty()) return {};
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto")) {
        // A bare "mailto:" with neither address nor query is rejected.
        if (url.path().isEmpty() && url.query().isEmpty()) return {};
    } else if (url.host().isEmpty()) {
        return {};
    }
    const QByteArray encoded = url.toEncoded(QUrl::FullyEncoded);
    // A colon inside the host only occurs in an IPv6 literal, and that decides whether brackets
    // pass through.
    const bool ipv6Host = url.host().contains(u':');
    QString out;
    out.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded.at(i);
        // A "%" not followed by two hex digits becomes "%25", while an existing escape such as
        // "%2F" is kept as it is.
        if (c == '%' &&
            !(i + 2 < encoded.size() && isHexDigit(encoded.at(i + 1)) && isHexDigit(encoded.at(i + 2))))
            out += QLatin1String("%25");
        else if (uriCharacter(c, ipv6Host))
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1").arg(uchar(c), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

namespace {

// Every piece of the paragraph is hidden text: the paragraph is not part of the book.
bool whollyHidden(const QTextBlock& block)
{
    // any stays false for a block with no valid fragments, so an empty paragraph is not treated as
    // hidden and still gets its empty line.
    bool any = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid()) continue;
        if (!fragment.charFormat().boolProperty(RichText::Hidden)) return false;
        any = true;
    }
    return any;
}

// How deep a list is nested: the level it was read with, or the indent the editor gave it.
int listDepth(const QTextListFormat& format)
{
    // The two properties add up, so a list read at level 1 and indented once more has depth 2.
    return format.intProperty(RichText::ListLevel) + format.indent();
}

bool isNoteMark(const QTextCharFormat& format)
{
    // Having the property at all marks a note, whatever its value.
    return format.hasProperty(RichText::NoteGroup);
}

} // namespace

// Returns an empty name for empty declarations. The kind letter is part of the key, so the same
// declarations used as 'p' and as 'c' get separate classes. Each kind counts on its own: the first
// new 'p' class is p1, and the next is p2.
QString TXhtmlStyles::ClassFor(char kind, const QString& declarations)
{
    if (declarations.isEmpty()) return QString();
    const QString key = QChar::fromLatin1(kind) + declarations;
    const auto found = m_classes.constFind(key);
    if (found != m_classes.cend()) return *found;
    const QString name = QChar::fromLatin1(kind) + QString::number(++m_counts[kind]);
    m_classes.insert(key, name);
    // Rules are kept in order of first use, one per distinct kind and declarations.
    m_rules << u'.' + name + QStringLiteral(" { ") + declarations + QStringLiteral("; }");
    return name;
}

// Returns the fixed base rules followed by every rule created so far, so it has to be called after
// the last page's Body; rules added later are not in it.
QByteArray TXhtmlStyles::StyleSheet() const
{
    QString css = QStringLiteral("/* Tarnwick Pro */\n"
                                 "body { margin: 0 0.5em; }\n"
                                 "p { margin: 0; }\n"
                                 "img { max-width: 100%; height: auto; }\n"
                                 "table { border-collapse: collapse; margin: 0.5em 0; }\n"
                                 "td { vertical-align: top; padding: 0.1em 0.3em; }\n"
                                 "table.bordered td { border: 1px solid #808080; }\n"
                                 "ol, ul { margin: 0.3em 0; }\n"
                                 "nav ol { list-style-type: none; }\n"
                                 "a.noteref { vertical-align: super; font-size: smaller; "
                                 "line-height: 0; text-decoration: none; }\n"
                                 "aside.note { font-size: smaller; margin: 0.5em 0; }\n"
                                 "div.cover { text-align: center; margin: 0; padding: 0; }\n"
                                 "div.cover img { max-height: 100%; }\n");
    for (const QString& rule : m_rules)
        css += rule + u'\n';
    return css.toUtf8();
}

// Only a reference is kept, so the styles object must outlive the writer.
TXhtmlWriter::TXhtmlWriter(TXhtmlStyles& styles) : m_styles(styles) {}

QString TXhtmlWriter::Escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // A valid surrogate pair is copied whole before the checks below, which would otherwise
        // drop both halves.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        // Lone surrogates, U+FFFE, U+FFFF and control characters other than tab, LF and CR are
        // dropped.
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF ||
            (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r'))
            continue; // XML cannot carry it
        // Apostrophes are left as they are; every attribute this writer builds uses double quotes.
        switch (u) {
        case u'&':
            out += QLatin1String("&amp;");
            break;
        case u'<':
            out += QLatin1String("&lt;");
            break;
        case u'>':
            out += QLatin1String("&gt;");
            break;
        case u'"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray TXhtmlWriter::Page(const QString& title, const QString& language, const QString& styleSheet,
                              const QString& body, const QString& extraHead)
{
    // The same escaped language goes into both xml:lang and lang.
    const QString lang = Escaped(language);
    // The title and stylesheet href are escaped, but extraHead and body go in exactly as given, so
    // they must already be well-formed XHTML.
    QString page = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                                  "<html xmlns=\"http://www.w3.org/1999/xhtml\" "
                                  "xmlns:epub=\"http://www.idpf.org/2007/ops\" xml:lang=\"") +
                   lang + QStringLiteral("\" lang=\"") + lang +
                   QStringLiteral("\">\n<head>\n<meta charset=\"UTF-8\"/>\n<title>") + Escaped(title) +
                   QStringLiteral("</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"") +
                   Escaped(styleSheet) + QStringLiteral("\"/>\n") + extraHead +
                   QStringLiteral("</head>\n<body>\n") + body + QStringLiteral("</body>\n</html>\n");
    // UTF-8, matching the encoding the XML declaration states.
    return page.toUtf8();
}

QString TXhtmlWriter::Body(const QTextDocument& document)
{
    // The helpers reach the document through m_document only for the length of this call.
    m_document = &document;
    m_out.clear();
    m_lists.clear();
    m_notes.clear();
    // The character format of most of the text is the page's own: it goes on one division
    // around the page, and only text that differs from it needs a span.
    QHash<QString, qsizetype> weights;
    // Counts characters per character-declaration string; images are left out so they cannot sway
    // the page style.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && !fragment.charFormat().isImageFormat())
                weights[characterDeclarations(fragment.charFormat())] += fragment.length();
        }
    }
    m_pageDeclarations.clear();
    qsizetype heaviest = 0;
    for (auto it = weights.cbegin(); it != weights.cend(); ++it) {
        // Ties go to the lexicographically smaller string, so the result does not depend on hash
        // order. For example, {"": 10, "font-weight: bold": 10} gives "", which means no page
        // division at all.
        if (it.value() > heaviest || (it.value() == heaviest && it.key() < m_pageDeclarations)) {
            heaviest = it.value();
            m_pageDeclarations = it.key();
        }
    }
    // Lists are closed before the notes are written, so no note aside ends up inside a list.
    writeFrameItems(document.rootFrame());
    closeLists();
    writeNotes();
    m_document = nullptr;
    // The page class is looked up after the walk, so it may get a higher number than span classes
    // created during it.
    const QString page = m_styles.ClassFor('c', m_pageDeclarations);
    // std::exchange hands the text back and leaves m_out empty for the next call.
    if (page.isEmpty()) return std::exchange(m_out, QString());
    return QStringLiteral("<div class=\"") + page + QStringLiteral("\">\n") +
           std::exchange(m_out, QString()) + QStringLiteral("</div>\n");
}

void TXhtmlWriter::writeFrameItems(const QTextFrame* frame)
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (const QTextFrame* child = it.currentFrame()) {
            // Any frame ends the open lists, so a list never continues across a table.
            closeLists();
            if (const auto* table = qobject_cast<const QTextTable*>(child))
                writeTable(table);
            else
                writeFrameItems(child);
        } else if (const QTextBlock block = it.currentBlock(); block.isValid()) {
            // A document that starts with a table has an empty paragraph before it, which the
            // text document needs and the author never wrote.
            auto next = it;
            // Only skipped when all of these hold: it is the root frame's first item, it holds
            // nothing but its paragraph mark (length 1), it is no list item, and the next item is
            // a frame.
            if (it == frame->begin() && frame == m_document->rootFrame() && block.length() <= 1 &&
                !block.textList() && !(++next).atEnd() && next.currentFrame())
                continue;
            writeBlock(block);
        }
    }
}

void TXhtmlWriter::writeTable(const QTextTable* table)
{
    // A table with the borders property gets the "bordered" class from the base sheet.
    const bool borders = table->format().property(RichText::TableBorders).toBool();
    m_out += borders ? QStringLiteral("<table class=\"bordered\">\n") : QStringLiteral("<table>\n");
    for (int r = 0; r < table->rows(); ++r) {
        m_out += QStringLiteral("<tr>");
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            // cellAt on a covered position returns the spanning cell, whose origin differs; a 2×2
            // cell at (0,0) therefore makes (0,1), (1,0) and (1,1) write nothing.
            if (!cell.isValid() || cell.row() != r || cell.column() != c)
                continue; // covered by a spanning cell
            m_out += QStringLiteral("<td");
            if (cell.rowSpan() > 1) m_out += QStringLiteral(" rowspan=\"%1\"").arg(cell.rowSpan());
            if (cell.columnSpan() > 1) m_out += QStringLiteral(" colspan=\"%1\"").arg(cell.columnSpan());
            // A shaded cell keeps its shading.
            const QBrush shading = cell.format().background();
            // Only a visible shading colour gets a class; a transparent or missing brush leaves
            // the cell plain.
            if (shading.style() != Qt::NoBrush && shading.color().isValid() && shading.color().alpha() > 0)
                m_out += classAttribute(m_styles.ClassFor('d', QStringLiteral("background-color: ") +
                                                                   colourText(shading.color())));
            m_out += u'>';
            // A cell holds blocks and further tables, in order; its lists end with it.
            const QList<OpenList> outer = std::exchange(m_lists, {});
            bool afterFrame = false;
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                if (const QTextFrame* child = it.currentFrame()) {
                    closeLists();
                    if (const auto* inner = qobject_cast<const QTextTable*>(child))
                        writeTable(inner);
                    else
                        writeFrameItems(child);
                    afterFrame = true;
                } else if (const QTextBlock block = it.currentBlock(); block.isValid()) {
                    // The empty paragraph that follows a table at the end of a cell is no
                    // line of its own.
                    auto next = it;
                    // Skipped only when the empty, non-list block comes right after a frame and is
                    // the last item in the cell.
                    if (afterFrame && block.length() <= 1 && !block.textList() && (++next).atEnd()) continue;
                    writeBlock(block);
                    afterFrame = false;
                }
            }
            closeLists();
            m_lists = outer;
            m_out += QStringLiteral("</td>");
        }
        m_out += QStringLiteral("</tr>\n");
    }
    m_out += QStringLiteral("</table>\n");
}

void TXhtmlWriter::closeLists(int keep)
{
    // Pops from the innermost outward until keep lists remain, closing each one's open item before
    // its list.
    while (m_lists.size() > keep) {
        const OpenList top = m_lists.takeLast();
        if (top.itemOpen) m_out += QStringLiteral("</li>\n");
        m_out += top.ordered ? QStringLiteral("</ol>\n") : QStringLiteral("</ul>\n");
    }
}

void TXhtmlWriter::writeBlock(const QTextBlock& block)
{
    const QTextList* list = block.textList();
    // The paragraph mark that ends every document is no line (nor list item) of its own.
    if (block.length() <= 1 && m_document && block == m_document->lastBlock()) return;
    // Hidden text stays in the author's file, not in the book.
    if (whollyHidden(block)) return;
    if (!list) {
        closeLists();
        // An empty heading is no heading a reader could list: an empty line.
        const int heading = block.text().trimmed().isEmpty() ? 0 : block.blockFormat().headingLevel();
        const QString tag =
            heading >= 1 && heading <= 6 ? QStringLiteral("h%1").arg(heading) : QStringLiteral("p");
        m_out += u'<' + tag +
                 classAttribute(m_styles.ClassFor('p', blockDeclarations(block.blockFormat(), false))) + u'>';
        writeInline(block);
        m_out += QStringLiteral("</") + tag + QStringLiteral(">\n");
        return;
    }
    const QTextListFormat lf = list->format();
    const int depth = listDepth(lf);
    // Lists deeper than this one, and other lists at its depth, end here.
    while (!m_lists.isEmpty() &&
           (m_lists.last().depth > depth || (m_lists.last().depth == depth && m_lists.last().list != list)))
        closeLists(int(m_lists.size()) - 1);
    const int number = RichText::listItemNumber(block);
    // A fresh ol or ul opens whenever the innermost open list is not this block's list.
    if (m_lists.isEmpty() || m_lists.last().list != list) {
        // A deeper list is part of the item before it.
        if (!m_lists.isEmpty() && !m_lists.last().itemOpen) {
            m_out += QStringLiteral("<li>");
            m_lists.last().itemOpen = true;
        }
        const int style = int(lf.style());
        // In Qt's Style enum the bullets are Disc -1, Circle -2 and Square -3, and Decimal (-4)
        // and the letter and Roman styles lie below, so this test picks the numbered styles.
        const bool ordered = style <= int(QTextListFormat::ListDecimal);
        QString type;
        switch (lf.style()) {
        case QTextListFormat::ListCircle:
            type = QStringLiteral("circle");
            break;
        case QTextListFormat::ListSquare:
            type = QStringLiteral("square");
            break;
        case QTextListFormat::ListLowerAlpha:
            type = QStringLiteral("lower-alpha");
            break;
        case QTextListFormat::ListUpperAlpha:
            type = QStringLiteral("upper-alpha");
            break;
        case QTextListFormat::ListLowerRoman:
            type = QStringLiteral("lower-roman");
            break;
        case QTextListFormat::ListUpperRoman:
            type = QStringLiteral("upper-roman");
            break;
        default:
            break;
        }
        // Disc and decimal are the defaults, so they get no type and ClassFor returns no class.
        const QString cls =
            m_styles.ClassFor('l', type.isEmpty() ? QString() : QStringLiteral("list-style-type: ") + type);
        // An ordered list starts at the number its first item shows.
        const QString start =
            ordered && number != 1 ? QStringLiteral(" start=\"%1\"").arg(number) : QString();
        m_out += (ordered ? QStringLiteral("<ol") : QStringLiteral("<ul")) + classAttribute(cls) + start +
                 QStringLiteral(">\n");
        // The number is stored as one less than the first item's, so that item passes the sequence
        // check below without a value attribute.
        m_lists.append({list, depth, ordered, false, number - 1});
    }
    OpenList& current = m_lists.last();
    // The previous item is closed only now, so a nested list written in between stays inside it.
    if (current.itemOpen) m_out += QStringLiteral("</li>\n");
    m_out += QStringLiteral("<li") +
             classAttribute(m_styles.ClassFor('p', blockDeclarations(block.blockFormat(), true)));
    // An item whose number does not follow the one before says its own.
    if (current.ordered && number != current.number + 1) m_out += QStringLiteral(" value=\"%1\"").arg(number);
    m_out += u'>';
    current.number = number;
    current.itemOpen = true;
    writeInline(block);
}

void TXhtmlWriter::writeInline(const QTextBlock& block)
{
    // A null openHref means no anchor is open, while an empty one would compare equal to "no link"
    // for the href test.
    QString openHref;
    bool wroteSomething = false;
    auto closeLink = [&] {
        if (!openHref.isNull()) m_out += QStringLiteral("</a>");
        openHref = QString();
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid()) continue;
        const QTextCharFormat format = fragment.charFormat();
        if (format.boolProperty(RichText::Hidden)) continue;
        if (isNoteMark(format)) {
            // A note's mark links to the note, which a reader shows where the mark is.
            closeLink();
            writeNoteMark(fragment.text(), format);
            wroteSomething = true;
            continue;
        }
        // A link that is not followable yields an empty href, which closes any open anchor and
        // leaves the text plain.
        const QString href = format.isAnchor() ? LinkUri(format.anchorHref()) : QString();
        // Adjacent fragments with the same target share one anchor.
        if (href != openHref) {
            closeLink();
            if (!href.isEmpty()) {
                m_out += QStringLiteral("<a href=\"") + Escaped(href) + QStringLiteral("\">");
                openHref = href;
            }
        }
        // The anchor is settled before the picture, so a linked picture ends up inside its link.
        if (format.isImageFormat()) {
            writePicture(format.toImageFormat());
            wroteSomething = true;
            continue;
        }
        QString text = fragment.text();
        // The replacement characters stand for objects already written as pictures, and they would
        // otherwise appear as stray glyphs.
        text.remove(QChar::ObjectReplacementCharacter);
        if (text.isEmpty()) continue;
        QString escaped = Escaped(text);
        // These replacements run after escaping; Escaped keeps these characters unchanged.
        escaped.replace(QChar::LineSeparator, QLatin1String("<br/>"));
        escaped.replace(QChar::ParagraphSeparator, QLatin1String("<br/>"));
        escaped.replace(u'\n', QLatin1String("<br/>"));
        const QString declarations = characterDeclarations(format);
        // Text that matches the page's own declarations needs no span, since the page division
        // already carries them.
        const QString cls =
            declarations == m_pageDeclarations ? QString() : m_styles.ClassFor('c', declarations);
        if (cls.isEmpty())
            m_out += escaped;
        else
            m_out += QStringLiteral("<span class=\"") + cls + QStringLiteral("\">") + escaped +
                     QStringLiteral("</span>");
        wroteSomething = true;
    }
    closeLink();
    // An empty paragraph keeps its line, as it does on screen.
    if (!wroteSomething) m_out += QStringLiteral("<br/>");
}

void TXhtmlWriter::writeNoteMark(const QString& markText, const QTextCharFormat& format)
{
    // Numbers are 1-based in order of the marks, and mark n links to id nN while the note links
    // back to rN.
    const int n = int(m_notes.size()) + 1;
    QString label = markText;
    label.remove(QChar::ObjectReplacementCharacter);
    label = label.trimmed();
    // A mark with no visible text is labelled with its number.
    if (label.isEmpty()) label = QString::number(n);
    m_notes.append({label, RichText::noteText(format), format.boolProperty(RichText::NoteEndnote)});
    m_out += QStringLiteral("<a epub:type=\"noteref\" class=\"noteref\" href=\"#n%1\" id=\"r%1\">").arg(n) +
             Escaped(label) + QStringLiteral("</a>");
}

void TXhtmlWriter::writeNotes()
{
    // Footnotes, then endnotes, each after the chapter's text; the note's number leads back
    // to its mark.
    for (const bool endnotes : {false, true}) {
        for (qsizetype i = 0; i < m_notes.size(); ++i) {
            const Note& note = m_notes[i];
            if (note.endnote != endnotes) continue;
            const int n = int(i) + 1;
            m_out += QStringLiteral("<aside epub:type=\"%1\" class=\"note\" id=\"n%2\">\n")
                         .arg(endnotes ? QStringLiteral("endnote") : QStringLiteral("footnote"))
                         .arg(n);
            // Each line of the note text becomes its own paragraph, and only the first one carries
            // the link back to the mark.
            QStringList paragraphs = note.text.split(u'\n');
            for (qsizetype p = 0; p < paragraphs.size(); ++p) {
                QString text = Escaped(paragraphs[p].trimmed());
                text.replace(QChar::LineSeparator, QLatin1String("<br/>"));
                m_out += QStringLiteral("<p>");
                if (p == 0)
                    m_out += QStringLiteral("<a href=\"#r%1\">").arg(n) + Escaped(note.mark) +
                             QStringLiteral("</a> ");
                m_out += text + QStringLiteral("</p>\n");
            }
            m_out += QStringLiteral("</aside>\n");
        }
    }
}

void TXhtmlWriter::writePicture(const QTextImageFormat& format)
{
    QByteArray data;
    QString extension, mediaType;
    double width = 0;
    const std::optional<RichText::TPicture> picture = RichText::pictureOf(format);
    // GIF is recognised by its signature, whatever Kind the picture reports.
    if (picture && picture->Data.startsWith("GIF8")) {
        data = picture->Data;
        extension = QStringLiteral("gif");
        mediaType = QStringLiteral("image/gif");
    } else if (picture && picture->Kind == RichText::TPictureKind::Png) {
        data = picture->Data;
        extension = QStringLiteral("png");
        mediaType = QStringLiteral("image/png");
    } else if (picture && picture->Kind == RichText::TPictureKind::Jpeg) {
        data = picture->Data;
        extension = QStringLiteral("jpg");
        mediaType = QStringLiteral("image/jpeg");
    }
    QImage image;
    if (picture) image = RichText::decodePicture(*picture);
    // Falls back to the document's own image when the picture cannot be decoded itself.
    if (image.isNull() && m_document) image = RichText::imageOf(*m_document, format);
    if (picture) width = picture->displaySize(image).width();
    // Width comes first from the picture's display size, then from the format's width, and last
    // from the image's pixel width.
    if (width <= 0) width = format.width() > 0 ? format.width() : image.width();
    if (data.isEmpty()) {
        // Every other kind (metafiles, bitmaps) goes in as PNG.
        if (image.isNull()) return; // nothing a reader could show
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        extension = QStringLiteral("png");
        mediaType = QStringLiteral("image/png");
    }
    // The map is keyed by the file bytes, so identical pictures are stored once. Names follow the
    // order of first use, so the third distinct picture becomes images/picture3.png, and the map
    // is kept across calls to Body.
    QString& fileName = m_pictureFiles[data];
    if (fileName.isEmpty()) {
        fileName = QStringLiteral("images/picture%1.%2").arg(m_pictures.size() + 1).arg(extension);
        m_pictures.append({fileName, mediaType, data});
    }
    const QString cls =
        width > 0 ? m_styles.ClassFor('i', QStringLiteral("width: ") + pixelsAsEm(width)) : QString();
    m_out += QStringLiteral("<img src=\"") + fileName + QStringLiteral("\" alt=\"\"") + classAttribute(cls) +
             QStringLiteral("/>");
}
