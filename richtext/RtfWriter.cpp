/*
 * Writes a QTextDocument as RTF. TWriter writes the body first, gathering fonts, colours, list
 * families and note numbering as it meets them. It then builds the head (the font, colour and list
 * tables), which goes before the body, since those tables are complete only at the end. Character
 * attributes are written only where they differ from m_state. m_column and m_delimit track the
 * line length and whether text after a control word needs a blank. write runs everything in one
 * go, while TSteppedWriter runs the same steps a slice of time at a time and hands back head and
 * body separately.
 */
#include "richtext/RtfWriter.h"

#include "platform/Win1252.h"
#include "richtext/RichText.h"
#include "richtext/TextAttributes.h"

#include <QHash>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>

namespace Rtf {
namespace {

constexpr int kLineLength = 200;         // text lines are broken after about this many bytes
constexpr int kDefaultTableWidth = 9360; // twips: 6.5 inches
constexpr int kMaxCellRight = 63360;     // twips: 44 inches, the furthest cell boundary written
constexpr qsizetype kMaxAffix = 100;     // the longest text before or after a list number

// The character attributes as the output carries them.
struct TOut
{
    // Index 0 is the default font's family, which the constructor registers first.
    int font = 0;
    int size = 24; // half-points
    bool bold = false, italic = false, underline = false, strike = false;
    int color = 0, background = 0; // colour table index, 0: automatic
    int script = 0;
    bool protect = false, hidden = false, disabled = false;
};

// How a paragraph ends: with nothing (the document's last item), \par, \cell or \nestcell.
enum class TEnd
{
    None,
    Par,
    Cell,
    NestCell
};

// Whether a group's braces balance, reading its escapes and binary data as RTF does.
bool balancedGroup(const QByteArray& group)
{
    if (!group.startsWith('{')) return false;
    int depth = 0;
    const char* p = group.constData();
    const char* end = p + group.size();
    while (p < end) {
        const char c = *p++;
        // A backslash before a non-letter is a control symbol. The escaped character, such as a
        // brace, is skipped so it counts toward no depth.
        if (c == '\\') {
            if (p >= end) return false;
            if (!std::isalpha(static_cast<unsigned char>(*p))) {
                ++p;
                continue;
            }
            const char* word = p;
            while (p < end && std::isalpha(static_cast<unsigned char>(*p)))
                ++p;
            const bool bin = p - word == 3 && std::equal(word, p, "bin");
            qint64 value = 0;
            if (p < end && *p == '-') ++p;
            while (p < end && std::isdigit(static_cast<unsigned char>(*p)))
                value = std::min<qint64>(value * 10 + (*p++ - '0'), qint64(1) << 40);
            if (p < end && *p == ' ') ++p;
            // \binN is followed by N raw bytes, which are skipped, since they may hold braces. A
            // count beyond the end means the group is cut short.
            if (bin) {
                if (value > end - p) return false;
                p += value;
            }
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            // The group must close exactly at the end. Bytes after its matching brace, or never
            // returning to depth 0, make it unbalanced.
            if (--depth == 0) return p == end;
        }
    }
    return false;
}

class TWriter
{
public:
    explicit TWriter(const QTextDocument& document)
        : m_document(document), m_defaultFont(document.defaultFont())
    {
        // Registered first so the default family gets index 0, which the head's \deff0 names.
        fontIndex(familyOf(m_defaultFont));
    }

    QByteArray run()
    {
        start();
        // With no deadline, step writes every item in one call.
        step(std::nullopt);
        return finish();
    }

    // The document's top-level paragraphs and tables a slice at a time: `start`, then
    // `step` until it says it is done, then `finish`. Between two steps the document must
    // not change. The bytes are those of `run`.
    void start()
    {
        // A guess at the body size: the characters, about 24 bytes of control words per block, and
        // some slack.
        m_body.reserve(qsizetype(m_document.characterCount()) + qsizetype(m_document.blockCount()) * 24 +
                       4096);
        m_next = m_document.rootFrame()->begin();
        m_first = true;
    }

    // Writes items until `deadline` has passed (every item without one); true when all
    // are written.
    bool step(std::optional<std::chrono::steady_clock::time_point> deadline)
    {
        while (!m_next.atEnd()) {
            QTextFrame::iterator after = m_next;
            ++after;
            // Looking one item ahead tells writeItem whether this is the last top-level item,
            // which ends without \par, and whether a table follows.
            writeItem(m_next, m_first, after.atEnd(), !after.atEnd() && after.currentFrame(), 0, TEnd::None);
            m_first = false;
            m_next = after;
            // The deadline is checked only after an item, so a step with items left writes at
            // least one even if the deadline has passed.
            if (deadline && std::chrono::steady_clock::now() >= *deadline) return m_next.atEnd();
        }
        return true;
    }

    QByteArray finish()
    {
        // The head is built after the body because the tables it holds fill up while the body is
        // written.
        QByteArray out = head(m_body.size() + 4096);
        out += m_body;
        out += "}\r\n";
        return out;
    }

    // The same bytes in two pieces, without copying the body.
    std::pair<QByteArray, QByteArray> finishPieces()
    {
        m_body += "}\r\n";
        // m_body is moved out, so the writer holds no body afterwards.
        return {head(4096), std::move(m_body)};
    }

    // Everything before the body: the font, colour and list tables.
    QByteArray head(qsizetype reserve) const
    {
        QByteArray out;
        out.reserve(reserve);
        out += "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\r\n";
        out += "{\\fonttbl";
        for (qsizetype i = 0; i < m_fonts.size(); ++i) {
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
            // A ";" would end the name early.
            out += escaped(QString(m_fonts.at(i)).replace(u';', u','));
            out += ";}";
        }
        // The colour table opens with an empty entry for the automatic colour, so colorIndex's
        // indexes start at 1.
        out += "}\r\n{\\colortbl ;";
        for (const QColor& c : m_colors)
            out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) +
                   "\\blue" + QByteArray::number(c.blue()) + ';';
        out += "}\r\n";
        // The list tables are written only when some paragraph was in a list.
        if (!m_families.empty()) out += listTables();
        if (!m_noteNumbering.isEmpty()) out += m_noteNumbering + "\r\n";
        out += "\\viewkind4\\uc1\r\n";
        return out;
    }

private:
    // --- output --------------------------------------------------------------------------
    void put(QByteArrayView bytes)
    {
        m_body.append(bytes);
        const qsizetype nl = bytes.lastIndexOf('\n');
        // The column counts bytes since the last line break. For example, "ab\r\ncd" leaves it at
        // 2, and bytes without a break add their length.
        m_column = nl >= 0 ? bytes.size() - nl - 1 : m_column + bytes.size();
        // Raw bytes end a pending control word themselves, so no blank is due after them.
        m_delimit = false;
    }

    // A control word; text after it is set apart by a blank.
    void word(QByteArrayView w)
    {
        put(w);
        m_delimit = true;
    }

    void word(QByteArrayView w, qint64 value)
    {
        put(w);
        put(QByteArray::number(value));
        m_delimit = true;
    }

    void newline() { put("\r\n"); }

    void breakLongLine()
    {
        // Breaks only after a full line and only when no control word awaits its blank.
        if (m_column >= kLineLength && !m_delimit) newline();
    }

    // Text in the output's escapes: Windows-1252 bytes, \'hh above 0x7F, \uN? beyond.
    static QByteArray escaped(QStringView text)
    {
        QByteArray out;
        for (qsizetype i = 0; i < text.size(); ++i)
            appendEscaped(out, text[i].unicode());
        return out;
    }

    static void appendEscaped(QByteArray& out, char16_t c)
    {
        switch (c) {
        case u'\\':
            out += "\\\\";
            return;
        case u'{':
            out += "\\{";
            return;
        case u'}':
            out += "\\}";
            return;
        case u'\t':
            out += "\\tab ";
            return;
        case 0x2028:
            out += "\\line ";
            return;
        case 0x00A0:
            out += "\\~";
            return;
        case 0x00AD:
            out += "\\-";
            return;
        case 0x2011:
            out += "\\_";
            return;
        default:
            break;
        }
        // Other control characters are dropped.
        if (c < 0x20) return;
        if (c < 0x80) {
            out += char(c);
            return;
        }
        // A character with a Windows-1252 byte is written as \'hh. This is skipped when byte and
        // code point are the same value in 0x80–0x9F, since there the byte stands for another
        // character.
        if (const auto b = Win1252::byteOf(c); b && !(*b >= 0x80 && *b < 0xA0 && c == *b)) {
            static const char hex[] = "0123456789abcdef";
            out += "\\'";
            out += hex[*b >> 4];
            out += hex[*b & 15];
            return;
        }
        // The blank ends the control word, so that no reader takes the "?" for its end.
        out += "\\u" + QByteArray::number(qint16(c)) + " ?";
    }

    // The text without the characters the output leaves out.
    static QString writable(const QString& text)
    {
        QString out;
        for (QChar c : text)
            if ((c.unicode() >= 0x20 || c == u'\t') && c != QChar::ObjectReplacementCharacter) out += c;
        return out;
    }

    // Escapes straight into the output, keeping the line length as it goes: no buffer per
    // character and no search for the last line break.
    void text(QStringView s)
    {
        const auto isPlain = [](char16_t c) {
            return c >= 0x20 && c < 0x80 && c != u'\\' && c != u'{' && c != u'}';
        };
        for (qsizetype i = 0; i < s.size();) {
            const char16_t c = s[i].unicode();
            if (isPlain(c)) {
                // Plain characters stand for themselves (after a control word, with a blank);
                // a span of them goes in at once, up to where the line breaks.
                qsizetype end = i + 1;
                while (end < s.size() && isPlain(s[end].unicode()))
                    ++end;
                const int blank = m_delimit ? 1 : 0;
                // The span is cut where the line fills, but at least one character always goes in
                // so the loop moves on. For example, at column 195 after a control word, the blank
                // takes one byte and 4 characters fit before 200.
                const qsizetype room = std::max<qsizetype>(1, kLineLength - (m_column + blank));
                const qsizetype count = std::min(end - i, room);
                qsizetype at = m_body.size();
                // Written straight into m_body rather than through put, so m_column and m_delimit
                // are kept by hand here.
                m_body.resize(at + blank + count);
                char* d = m_body.data() + at;
                if (blank) *d++ = ' ';
                for (qsizetype j = 0; j < count; ++j)
                    d[j] = char(s[i + j].unicode());
                m_column += blank + count;
                m_delimit = false;
                breakLongLine();
                i += count;
                continue;
            }
            ++i;
            // Object replacement characters and control characters other than tab are left out, as
            // in writable.
            if (c == QChar::ObjectReplacementCharacter || (c < 0x20 && c != u'\t')) continue;
            // Anything else is escaped, which sets it apart from a control word before it.
            const qsizetype before = m_body.size();
            appendEscaped(m_body, c);
            // An escaped unit holds no line break; every unit ends complete.
            m_column += m_body.size() - before;
            m_delimit = false;
            breakLongLine();
        }
    }

    // --- tables of fonts, colours and lists --------------------------------------------------
    static QString familyOf(const QFont& font)
    {
        // The first of families() when it has any, otherwise family().
        return font.families().isEmpty() ? font.family() : font.families().front();
    }

    int fontIndex(const QString& family)
    {
        // Each family name gets one index, in order of first use.
        auto it = m_fontIndex.constFind(family);
        if (it != m_fontIndex.constEnd()) return *it;
        const int index = int(m_fonts.size());
        m_fonts.append(family);
        m_fontIndex.insert(family, index);
        return index;
    }

    int colorIndex(const std::optional<QColor>& color)
    {
        // A missing or invalid colour is automatic (0). Keys are QRgb with alpha dropped, so
        // colours that differ only in alpha share an entry.
        if (!color || !color->isValid()) return 0;
        const QRgb rgb = color->rgb();
        auto it = m_colorIndex.constFind(rgb);
        if (it != m_colorIndex.constEnd()) return *it;
        m_colors.append(QColor(rgb));
        // Appended before the index is taken: with the empty first entry, the first colour gets 1.
        const int index = int(m_colors.size());
        m_colorIndex.insert(rgb, index);
        return index;
    }

    // Where a QTextList sits in the output: its \ls number (its family's position, from 1) and its
    // level, 0–8.
    struct TListPlace
    {
        int ls = 0;
        int level = 0;
    };

    // One \list entry: the format of each level used, by level.
    struct TFamily
    {
        std::map<int, QTextListFormat> levels;
    };

    TListPlace listPlace(const QTextList* list)
    {
        auto it = m_listPlaces.constFind(list);
        if (it != m_listPlaces.constEnd()) return *it;
        const QTextListFormat format = list->format();
        int familyKey;
        // Lists that share a ListId form one family. A list without one gets a negative key of its
        // own: the first list seen gets -1, and the third gets -3.
        if (format.hasProperty(RichText::ListId))
            familyKey = format.intProperty(RichText::ListId);
        else
            familyKey = -1 - int(m_listPlaces.size());
        // Clamped to the nine levels an RTF list holds.
        const int level = std::clamp(format.intProperty(RichText::ListLevel), 0, 8);
        int ls = 0;
        auto family = m_familyIndex.constFind(familyKey);
        if (family != m_familyIndex.constEnd()) {
            ls = *family;
            // A list whose level the family has in another form becomes a family of its own.
            const auto& levels = m_families[size_t(ls) - 1].levels;
            const auto same = levels.find(level);
            if (same != levels.end() && !sameNumbering(same->second, format)) ls = 0;
            // Another list still counting at that level (a copy of a list, say) would be read
            // back as part of it: this one becomes a family of its own.
            if (const QTextList* open = m_openRuns.value(qint64(ls) << 8 | level); open && open != list)
                ls = 0;
        }
        if (ls == 0) {
            m_families.emplace_back();
            ls = int(m_families.size());
            m_familyIndex.insert(familyKey, ls);
        }
        // emplace keeps a format already recorded for the level, so the first list at a level
        // decides the family's numbering there.
        m_families[size_t(ls) - 1].levels.emplace(level, format);
        const TListPlace place{ls, level};
        // Cached per list pointer, so a list keeps one place for the whole write.
        m_listPlaces.insert(list, place);
        return place;
    }

    // Two level formats number alike when style, prefix, suffix and start all agree.
    static bool sameNumbering(const QTextListFormat& a, const QTextListFormat& b)
    {
        return a.style() == b.style() && a.numberPrefix() == b.numberPrefix() &&
               a.numberSuffix() == b.numberSuffix() &&
               a.intProperty(RichText::ListStart) == b.intProperty(RichText::ListStart);
    }

    // The \levelnfc code of a style. 0 is decimal, 1 and 2 are upper and lower roman, 3 and 4 are
    // upper and lower letters, and every other style gets 23, a bullet.
    static int nfcOf(QTextListFormat::Style style)
    {
        switch (style) {
        case QTextListFormat::ListDecimal:
            return 0;
        case QTextListFormat::ListUpperRoman:
            return 1;
        case QTextListFormat::ListLowerRoman:
            return 2;
        case QTextListFormat::ListUpperAlpha:
            return 3;
        case QTextListFormat::ListLowerAlpha:
            return 4;
        default:
            return 23;
        }
    }

    QByteArray listTables() const
    {
        QByteArray out = "{\\*\\listtable\r\n";
        for (size_t f = 0; f < m_families.size(); ++f) {
            const int id = int(f) + 1;
            out += "{\\list\\listtemplateid" + QByteArray::number(id) + "\\listsimple0\r\n";
            // Every family defines all nine levels. A level no list used gets a disc bullet.
            for (int level = 0; level < 9; ++level) {
                const auto it = m_families[f].levels.find(level);
                QTextListFormat format;
                format.setStyle(QTextListFormat::ListDisc);
                if (it != m_families[f].levels.end()) format = it->second;
                const int nfc = nfcOf(format.style());
                out += "{\\listlevel\\levelnfc" + QByteArray::number(nfc) + "\\levelnfcn" +
                       QByteArray::number(nfc) + "\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat";
                out += QByteArray::number(
                    format.hasProperty(RichText::ListStart) ? format.intProperty(RichText::ListStart) : 1);
                if (nfc == 23) {
                    const QString bullet = format.style() == QTextListFormat::ListCircle ? QStringLiteral("o")
                                           : format.style() == QTextListFormat::ListSquare
                                               ? QStringLiteral("\u25AA")
                                               : QStringLiteral("\u2022");
                    // The level text starts with its length as a \'hh byte, here 1 for the single
                    // bullet character.
                    out += "{\\leveltext\\'01" + escaped(bullet) + ";}{\\levelnumbers;}";
                } else {
                    // The level text states its length: only characters that are written count.
                    const QString prefix = writable(format.numberPrefix()).left(kMaxAffix);
                    const QString suffix =
                        writable(format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix()
                                                                                   : QStringLiteral("."))
                            .left(kMaxAffix);
                    // The length counts the prefix, the level-number placeholder and the suffix,
                    // kept within one byte. Prefix "(" and suffix ")" at level 0 give \'03, then
                    // "(", \'00, ")".
                    const int length = std::min<int>(255, int(prefix.size() + 1 + suffix.size()));
                    out += "{\\leveltext\\'" + QByteArray::number(length, 16).rightJustified(2, '0') +
                           escaped(prefix) + "\\'0" + QByteArray::number(level) + escaped(suffix) + ";}";
                    // \levelnumbers gives the 1-based position of the placeholder in the level
                    // text, just after the prefix.
                    out += "{\\levelnumbers\\'" +
                           QByteArray::number(prefix.size() + 1, 16).rightJustified(2, '0') + ";}";
                }
                out += "\\fi-360\\li" + QByteArray::number(720 + 360 * level) + "}\r\n";
            }
            out += "\\listid" + QByteArray::number(id) + "}\r\n";
        }
        out += "}\r\n{\\*\\listoverridetable";
        for (size_t f = 0; f < m_families.size(); ++f) {
            // A list whose levels start elsewhere than 1 states the starts in its override too:
            // readers that number by the override (RichEdit among them) start where the list
            // table says.
            const auto& levels = m_families[f].levels;
            const bool restarts = std::any_of(levels.begin(), levels.end(), [](const auto& level) {
                return level.second.hasProperty(RichText::ListStart) &&
                       level.second.intProperty(RichText::ListStart) != 1;
            });
            out += "{\\listoverride\\listid" + QByteArray::number(f + 1);
            if (restarts) {
                out += "\\listoverridecount9";
                for (int level = 0; level < 9; ++level) {
                    const auto it = levels.find(level);
                    const int start = it != levels.end() && it->second.hasProperty(RichText::ListStart)
                                          ? it->second.intProperty(RichText::ListStart)
                                          : 1;
                    out += "{\\lfolevel\\listoverridestartat\\levelstartat" + QByteArray::number(start) + '}';
                }
            } else {
                // With \listoverridecount0 the override only names its list.
                out += "\\listoverridecount0";
            }
            // The \ls number equals the family's position, the number listPlace hands out.
            out += "\\ls" + QByteArray::number(f + 1) + '}';
        }
        out += "}\r\n";
        return out;
    }

    // --- character attributes ------------------------------------------------------------------
    // The same, for a format of the document's own (by its index), worked out once.
    const TOut& outOf(int index, const QTextCharFormat& format)
    {
        // Converted once per format index. Fonts and colours get their table entries on the first
        // conversion.
        auto it = m_outs.constFind(index);
        if (it == m_outs.constEnd()) it = m_outs.insert(index, outOf(format));
        return *it;
    }

    TOut outOf(const QTextCharFormat& format)
    {
        const TTextAttributes a = TTextAttributes::FromFormat(format, m_defaultFont);
        TOut o;
        o.font = fontIndex(a.Name);
        // Half-points, rounded and kept to 2–3276: 10.5 pt gives 21.
        o.size = std::clamp(int(std::lround(a.Size * 2)), 2, 3276);
        o.bold = a.Bold;
        o.italic = a.Italic;
        o.underline = a.Underline;
        o.strike = a.StrikeOut;
        o.color = colorIndex(a.Color);
        o.background = colorIndex(a.BackColor);
        o.script = a.SubscriptStyle == TSubscriptStyle::Superscript ? 1
                   : a.SubscriptStyle == TSubscriptStyle::Subscript ? 2
                                                                    : 0;
        o.protect = a.Protected;
        o.hidden = a.Hidden;
        o.disabled = a.Disabled;
        return o;
    }

    void setState(const TOut& o)
    {
        // Writes control words only for attributes that differ from m_state and updates m_state,
        // so a run of alike fragments adds no words.
        TOut& s = m_state;
        auto flag = [&](bool& current, bool wanted, const char* on, const char* off) {
            if (current != wanted) {
                word(wanted ? on : off);
                current = wanted;
            }
        };
        if (s.font != o.font) word("\\f", s.font = o.font);
        if (s.size != o.size) word("\\fs", s.size = o.size);
        flag(s.bold, o.bold, "\\b", "\\b0");
        flag(s.italic, o.italic, "\\i", "\\i0");
        flag(s.underline, o.underline, "\\ul", "\\ulnone");
        flag(s.strike, o.strike, "\\strike", "\\strike0");
        if (s.color != o.color) word("\\cf", s.color = o.color);
        // The background goes out as \highlight, indexing the same colour table as \cf.
        if (s.background != o.background) word("\\highlight", s.background = o.background);
        if (s.script != o.script) {
            word(o.script == 1 ? "\\super" : o.script == 2 ? "\\sub" : "\\nosupersub");
            s.script = o.script;
        }
        flag(s.protect, o.protect, "\\protect", "\\protect0");
        flag(s.hidden, o.hidden, "\\v", "\\v0");
        flag(s.disabled, o.disabled, "\\disabled", "\\disabled0");
    }

    // --- paragraphs --------------------------------------------------------------------------
    void paragraphAttributes(const QTextBlock& block, int depth)
    {
        const QTextBlockFormat format = block.blockFormat();
        // \pard resets paragraph attributes, so each paragraph states only what differs from the
        // defaults.
        word("\\pard");
        // Depth 1 is a top-level table cell. From depth 2 on, \itap names the nesting level.
        if (depth >= 1) word("\\intbl");
        if (depth >= 2) word("\\itap", depth);
        const Qt::Alignment align = format.alignment() & Qt::AlignHorizontal_Mask;
        if (align & Qt::AlignRight)
            word("\\qr");
        else if (align & Qt::AlignHCenter)
            word("\\qc");
        else if (align & Qt::AlignJustify)
            word("\\qj");
        const RichText::TIndents indents = RichText::indentsOf(block);
        if (indents.first) word("\\fi", indents.first);
        if (indents.left) word("\\li", indents.left);
        if (indents.right) word("\\ri", indents.right);
        if (const int sb = RichText::pixelsToTwips(format.topMargin())) word("\\sb", sb);
        if (const int sa = RichText::pixelsToTwips(format.bottomMargin())) word("\\sa", sa);
        const double height = format.lineHeight();
        switch (format.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight:
            // A proportional height in percent becomes \sl in 240ths with \slmult1: 150% gives
            // \sl360. 100% is the default and writes nothing.
            if (height > 0 && std::abs(height - 100) > 0.01) {
                word("\\sl", std::lround(height * 240 / 100));
                word("\\slmult1");
            }
            break;
        case QTextBlockFormat::MinimumHeight:
            if (const int sl = RichText::pixelsToTwips(height); sl > 0) {
                word("\\sl", sl);
                word("\\slmult0");
            }
            break;
        case QTextBlockFormat::FixedHeight:
            if (const int sl = RichText::pixelsToTwips(height); sl > 0) {
                // A negative \sl means exactly this height, a positive one at least this height.
                word("\\sl", -sl);
                word("\\slmult0");
            }
            break;
        default:
            break;
        }
        for (const QTextOption::Tab& tab : RichText::tabStopsOf(format)) {
            if (tab.type == QTextOption::RightTab)
                word("\\tqr");
            else if (tab.type == QTextOption::CenterTab)
                word("\\tqc");
            else if (tab.type == QTextOption::DelimiterTab)
                word("\\tqdec");
            word("\\tx", std::lround(tab.position));
        }
        if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) word("\\pagebb");
        // A heading keeps its level as the paragraph's outline level (0 is the top).
        if (const int heading = format.headingLevel(); heading >= 1 && heading <= 9)
            word("\\outlinelevel", heading - 1);
        if (const QTextList* list = block.textList()) {
            const TListPlace place = listPlace(list);
            // As a reader counts: a paragraph ends the runs of the deeper levels of its family
            // and counts on the run of its own level.
            for (int deeper = place.level + 1; deeper < 9; ++deeper)
                m_openRuns.remove(qint64(place.ls) << 8 | deeper);
            m_openRuns.insert(qint64(place.ls) << 8 | place.level, list);
            // The \listtext group carries the mark as it is shown, ended by a tab.
            word("\\ls", place.ls);
            word("\\ilvl", place.level);
            put("{\\listtext ");
            put(escaped(RichText::listMark(block)));
            put("\\tab}");
        }
    }

    void closeLink()
    {
        // Closes the result's inner group, the \fldrslt group and the \field group. It then
        // returns to the attributes from before the link, since those set inside the groups end
        // with them.
        if (!m_linkOpen) return;
        put("}}}");
        m_state = m_savedState;
        m_linkOpen = false;
        m_link.clear();
    }

    void openLink(const QString& href)
    {
        // Saved because attributes set inside the field's groups end when the groups close.
        m_savedState = m_state;
        QString target = href;
        QString instruction;
        // A target that starts with "#" is a place in the document. It is written with \l and
        // without the "#".
        if (target.startsWith(u'#')) {
            instruction = QStringLiteral("HYPERLINK \\l \"");
            target.remove(0, 1);
        } else {
            instruction = QStringLiteral("HYPERLINK \"");
        }
        // Backslashes and quotes are escaped inside the quoted argument, as hyperlinkTarget reads
        // them back.
        target.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
        instruction += target + u'"';
        put("{\\field{\\*\\fldinst{");
        put(escaped(instruction));
        put("}}{\\fldrslt{");
        m_linkOpen = true;
        m_link = href;
    }

    void picture(const QTextImageFormat& format)
    {
        const QByteArray group = format.property(RichText::ObjectGroup).toByteArray();
        // A stored group whose braces balance is written back unchanged, instead of a new \pict.
        if (!group.isEmpty() && balancedGroup(group)) {
            put(group);
            return;
        }
        std::optional<RichText::TPicture> picture = RichText::pictureOf(format);
        const QSizeF shown(format.width(), format.height());
        // Without stored data, the image is fetched from the document and encoded anew at its
        // shown size. If no image can be had, nothing is written.
        if (!picture || picture->Data.isEmpty()) {
            const QImage image = RichText::imageOf(m_document, format);
            if (image.isNull()) return;
            picture = RichText::pictureFromImage(image, shown);
        } else if (shown.width() > 0 && shown.height() > 0) {
            // A picture shown at another size than it was read at (resized in the editor).
            const QSizeF original = picture->displaySize(QImage());
            // A difference of more than half a pixel on either side counts as resized. The goal
            // then becomes the shown size in twips, at 100% scale.
            if (std::abs(original.width() - shown.width()) > 0.5 ||
                std::abs(original.height() - shown.height()) > 0.5) {
                picture->Goal =
                    QSize(RichText::pixelsToTwips(shown.width()), RichText::pixelsToTwips(shown.height()));
                picture->Scale = QSize(100, 100);
            }
        }
        const RichText::TPicture& p = *picture;
        put("{\\pict");
        switch (p.Kind) {
        case RichText::TPictureKind::Png:
            put("\\pngblip");
            break;
        case RichText::TPictureKind::Jpeg:
            put("\\jpegblip");
            break;
        case RichText::TPictureKind::Emf:
            put("\\emfblip");
            break;
        case RichText::TPictureKind::Wmf:
            put("\\wmetafile" + QByteArray::number(p.KindParam));
            break;
        case RichText::TPictureKind::Dib:
            put("\\dibitmap" + QByteArray::number(p.KindParam));
            break;
        case RichText::TPictureKind::Ddb:
            put("\\wbitmap" + QByteArray::number(p.KindParam));
            break;
        case RichText::TPictureKind::MacPict:
            put("\\macpict");
            break;
        case RichText::TPictureKind::OS2Metafile:
            put("\\pmmetafile" + QByteArray::number(p.KindParam));
            break;
        }
        if (p.Size.width() > 0) put("\\picw" + QByteArray::number(p.Size.width()));
        if (p.Size.height() > 0) put("\\pich" + QByteArray::number(p.Size.height()));
        if (p.Goal.width() > 0) put("\\picwgoal" + QByteArray::number(p.Goal.width()));
        if (p.Goal.height() > 0) put("\\pichgoal" + QByteArray::number(p.Goal.height()));
        if (p.Scale.width() != 100) put("\\picscalex" + QByteArray::number(p.Scale.width()));
        if (p.Scale.height() != 100) put("\\picscaley" + QByteArray::number(p.Scale.height()));
        // p.Extra goes out as it stands, after the size words.
        put(p.Extra);
        newline();
        static const char hex[] = "0123456789abcdef";
        const qsizetype n = p.Data.size();
        QByteArray line;
        // The data goes out as hex, 64 bytes (128 digits) a line. Each line is built in one buffer
        // and put at once.
        for (qsizetype i = 0; i < n; i += 64) {
            const qsizetype end = std::min(n, i + 64);
            line.resize((end - i) * 2 + 2);
            char* d = line.data();
            for (qsizetype j = i; j < end; ++j) {
                const auto b = static_cast<unsigned char>(p.Data[j]);
                *d++ = hex[b >> 4];
                *d++ = hex[b & 15];
            }
            *d++ = '\r';
            *d++ = '\n';
            put(line);
        }
        put("}");
    }

    // A footnote or endnote mark and the note's group after it, as it was read.
    void noteMark(const QTextCharFormat& format, const QString& text)
    {
        const QByteArray group = format.property(RichText::NoteGroup).toByteArray();
        const bool automatic = format.boolProperty(RichText::NoteAuto);
        // Only the first acceptable numbering is kept, and it is written in the head.
        if (m_noteNumbering.isEmpty()) {
            // Control words only: nothing in it may open or close a group.
            const QByteArray numbering = format.property(RichText::NoteNumbering).toByteArray();
            if (std::all_of(numbering.begin(), numbering.end(),
                            [](char c) { return c == '\\' || std::isalnum(static_cast<unsigned char>(c)); }))
                m_noteNumbering = numbering;
        }
        // A note cut short is left out; its mark stays as text.
        const bool whole = balancedGroup(group);
        // An automatic mark becomes \chftn, which readers number themselves. Any other mark is
        // written as its text.
        if (automatic && whole)
            word("\\chftn");
        else
            this->text(text);
        if (whole) put(group);
    }

    void paragraph(const QTextBlock& block, int depth, TEnd end)
    {
        paragraphAttributes(block, depth);
        bool empty = true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QTextCharFormat format = fragment.charFormat();
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            // Only a change of target closes the open field and opens another, so adjacent
            // fragments of one link share a field.
            if (href != m_link) {
                closeLink();
                if (!href.isEmpty()) openLink(href);
            }
            setState(outOf(fragment.charFormatIndex(), format));
            const QString text = fragment.text();
            // An image fragment may hold several object replacement characters, and each one
            // becomes a picture.
            if (format.isImageFormat()) {
                for (QChar c : text)
                    if (c == QChar::ObjectReplacementCharacter) picture(format.toImageFormat());
            } else if (format.hasProperty(RichText::NoteGroup)) {
                noteMark(format, text);
            } else {
                this->text(text);
            }
            empty = false;
        }
        closeLink();
        // An empty paragraph still takes its block's character format, so it is written with the
        // attributes the block carries.
        if (empty) setState(outOf(block.charFormatIndex(), block.charFormat()));
        switch (end) {
        case TEnd::None:
            break;
        case TEnd::Par:
            word("\\par");
            break;
        case TEnd::Cell:
            word("\\cell");
            break;
        case TEnd::NestCell:
            word("\\nestcell");
            break;
        }
        // Every ended paragraph starts a new output line.
        if (end != TEnd::None) newline();
    }

    // Writes the blocks and tables from `begin` to `end`; the last block ends with `last`.
    void writeRange(QTextFrame::iterator begin, QTextFrame::iterator end, int depth, TEnd last)
    {
        // Gathered first, so each item knows whether it is last and whether a table comes next.
        std::vector<QTextFrame::iterator> items;
        for (auto it = begin; it != end && !it.atEnd(); ++it)
            items.push_back(it);
        for (size_t i = 0; i < items.size(); ++i) {
            const bool isLast = i + 1 == items.size();
            writeItem(items[i], i == 0, isLast, !isLast && items[i + 1].currentFrame(), depth, last);
        }
    }

    // One paragraph or table of a range: `first` and `isLast` place it in the range,
    // `tableFollows` says whether a table comes next.
    void writeItem(const QTextFrame::iterator& it, bool first, bool isLast, bool tableFollows, int depth,
                   TEnd last)
    {
        {
            if (QTextFrame* frame = it.currentFrame()) {
                // A frame that is not a table has its content written at the same depth, each of
                // its paragraphs ending in \par.
                if (auto* table = qobject_cast<QTextTable*>(frame))
                    writeTable(table, depth + 1);
                else
                    writeRange(frame->begin(), frame->end(), depth, TEnd::Par);
                if (isLast && last != TEnd::None && last != TEnd::Par) {
                    // A cell that ends in a table still needs its last paragraph.
                    word("\\pard\\intbl");
                    if (depth >= 2) word("\\itap", depth);
                    word(last == TEnd::Cell ? "\\cell" : "\\nestcell");
                    newline();
                }
                return;
            }
            const QTextBlock block = it.currentBlock();
            // Qt keeps an empty paragraph before a table that starts a document or a cell.
            if (first && tableFollows && block.length() <= 1 && !block.textList()) return;
            // Only a range's last item takes the range's ending; the others end with \par.
            paragraph(block, depth, isLast ? last : TEnd::Par);
        }
    }

    void writeTable(const QTextTable* table, int depth)
    {
        const QTextTableFormat format = table->format();
        const int columns = table->columns();
        const QList<QTextLength> constraints = format.columnWidthConstraints();
        // Columns default to equal shares of 6.5 inches, so 3 columns get 3120 twips each. Fixed
        // widths convert from pixels, and percentages take that share of 6.5 inches.
        std::vector<int> widths(size_t(columns), kDefaultTableWidth / std::max(1, columns));
        for (int c = 0; c < columns && c < constraints.size(); ++c) {
            const QTextLength& length = constraints.at(c);
            if (length.type() == QTextLength::FixedLength)
                widths[size_t(c)] = std::max(1, RichText::pixelsToTwips(length.rawValue()));
            else if (length.type() == QTextLength::PercentageLength)
                widths[size_t(c)] =
                    std::max(1, int(std::lround(length.rawValue() * kDefaultTableWidth / 100)));
        }
        // Cell boundaries stay within what a reader takes (ours keeps them to 44 inches): a
        // wider table is narrowed in proportion, every column keeping some width, so that no
        // two boundaries fall together and no cell is lost.
        const qint64 total = std::accumulate(widths.begin(), widths.end(), qint64(0));
        if (total > kMaxCellRight)
            for (int& width : widths)
                width = std::max(1, int(qint64(width) * (kMaxCellRight - columns) / total));
        // Borders come from the TableBorders property when it is set, otherwise from a border
        // width above 0.
        const bool borders = format.hasProperty(RichText::TableBorders)
                                 ? format.boolProperty(RichText::TableBorders)
                                 : format.border() > 0;
        // The cell padding becomes \trgaph, kept to 0–1440 twips.
        const int gap = std::clamp(RichText::pixelsToTwips(format.cellPadding()), 0, 1440);
        for (int r = 0; r < table->rows(); ++r) {
            std::vector<QTextTableCell> cells;
            QByteArray definition = "\\trowd\\trgaph" + QByteArray::number(gap) + "\\trleft0";
            int right = 0;
            for (int c = 0; c < columns;) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (!cell.isValid()) {
                    ++c;
                    continue;
                }
                // A spanning cell adds all its columns' widths to one boundary and moves c past
                // them.
                const int span = std::max(1, cell.columnSpan());
                for (int k = 0; k < span && c + k < columns; ++k)
                    right += widths[size_t(c + k)];
                // A cell met below its own first row continues a vertical merge (\clvmrg). The
                // first row of a taller cell starts the merge (\clvmgf).
                if (cell.row() != r)
                    definition += "\\clvmrg";
                else if (cell.rowSpan() > 1)
                    definition += "\\clvmgf";
                if (borders)
                    definition +=
                        "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
                        "\\clbrdrr\\brdrs\\brdrw10";
                const QTextCharFormat cellFormat = cell.format();
                if (cellFormat.hasProperty(QTextFormat::BackgroundBrush) &&
                    cellFormat.background().style() != Qt::NoBrush)
                    definition +=
                        "\\clcbpat" + QByteArray::number(colorIndex(cellFormat.background().color()));
                definition += "\\cellx" + QByteArray::number(right);
                cells.push_back(cell);
                c += span;
            }
            // A top-level row writes its definition before its cells. A nested row writes it after
            // them, in \nesttableprops.
            if (depth == 1) {
                word(definition);
                newline();
            }
            const TEnd end = depth == 1 ? TEnd::Cell : TEnd::NestCell;
            for (const QTextTableCell& cell : cells) {
                // A merged continuation writes an empty cell.
                if (cell.row() != r) {
                    word("\\pard\\intbl");
                    if (depth >= 2) word("\\itap", depth);
                    word(end == TEnd::Cell ? "\\cell" : "\\nestcell");
                    newline();
                    continue;
                }
                writeRange(cell.begin(), cell.end(), depth, end);
            }
            if (depth == 1) {
                word("\\row");
            } else {
                put("{\\*\\nesttableprops");
                put(definition);
                // The \nonesttables group gives readers without nested tables a paragraph break
                // instead.
                put("\\nestrow}{\\nonesttables\\par}");
            }
            newline();
        }
    }

    const QTextDocument& m_document;
    const QFont m_defaultFont;
    QTextFrame::iterator m_next; // the stepped writer's next top-level item
    bool m_first = true;
    QByteArray m_body;
    // Bytes since the last line break in the output.
    qsizetype m_column = 0;
    // A control word was just written, so text after it needs a blank.
    bool m_delimit = false;
    TOut m_state;
    QHash<int, TOut> m_outs; // by the document's format index
    // m_state as it was when the open link began, restored when it closes.
    TOut m_savedState;
    bool m_linkOpen = false;
    // The href of the open link, empty when none is open.
    QString m_link;
    QByteArray m_noteNumbering; // the note numbering, when there are notes

    QStringList m_fonts;
    QHash<QString, int> m_fontIndex;
    QList<QColor> m_colors;
    QHash<QRgb, int> m_colorIndex;
    QHash<const QTextList*, TListPlace> m_listPlaces;
    QHash<int, int> m_familyIndex;
    QHash<qint64, const QTextList*> m_openRuns; // (ls, level) -> the list counting there
    // The list families in \ls order: family n has \ls and \listid n + 1.
    std::vector<TFamily> m_families;
};

} // namespace

QByteArray write(const QTextDocument& document)
{
    return TWriter(document).run();
}

struct TSteppedWriter::TState
{
    explicit TState(const QTextDocument& document) : Writer(document) {}
    TWriter Writer;
};

// Construction starts the writer; Step then writes a slice at a time.
TSteppedWriter::TSteppedWriter(const QTextDocument& document) : m_state(std::make_unique<TState>(document))
{
    m_state->Writer.start();
}

TSteppedWriter::~TSteppedWriter() = default;

bool TSteppedWriter::Step(std::chrono::steady_clock::duration budget)
{
    // Once all items are written, further steps do nothing.
    if (m_done) return true;
    // Even with a zero budget, a step writes one item when any is left.
    m_done = m_state->Writer.step(std::chrono::steady_clock::now() + budget);
    return m_done;
}

TSteppedWriter::TPieces TSteppedWriter::FinishInPieces()
{
    // Whatever Step left unwritten is written without a deadline before the pieces are handed
    // back. The body is moved out, so the writer's body is empty afterwards.
    while (!m_done)
        m_done = m_state->Writer.step(std::nullopt);
    auto [head, body] = m_state->Writer.finishPieces();
    return TPieces{std::move(head), std::move(body)};
}

} // namespace Rtf
