#include "richtext/RtfReader.h"

#include "platform/CodePages.h"
#include "platform/Errors.h"
#include "richtext/RtfCollectors.h"
#include "richtext/RtfSyntax.h"

#include <QHash>
#include <QLocale>
#include <QTextDocument>

#include <algorithm>
#include <map>
#include <string_view>

namespace Rtf {
namespace {

using namespace detail;
using RichText::TPicture;
using RichText::TPictureKind;

// Limits that keep damaged or hostile data from taking the reader anywhere unreasonable.
constexpr int kMaxGroupDepth = 400; // deeper groups are read with their parent's state
constexpr int kMaxTabStops = 64;
constexpr int kMaxTwips = 31680;  // 22 inches, the largest page
constexpr int kMaxSkip = 64;      // longest \ucN fallback
constexpr int kMaxNoteTip = 2000; // characters of a note shown as its mark's tool tip

enum class TDest : quint8
{
    Text,           // the document's text
    Drop,           // read for its control words, text left out
    FontTable,      // font names
    ColorTable,     // colours
    Pict,           // picture data
    FieldInst,      // a field's instruction
    MarkText,       // the text of a list mark (\pntext, \listtext)
    PnText,         // text before or after a legacy list number
    Pn,             // a legacy list definition
    LevelText,      // a list level's text
    ListTable,      // list definitions
    ListOverrides,  // the list override table
    Object,         // an embedded object: its result picture is what shows
    NestTableProps, // the row definition of a nested table
    DefChp,         // the default character attributes
    DefPap,         // the default paragraph attributes
    ShapeInst,      // a shape's properties: only its picture is taken
    ShapeProp,      // one property of a shape
    ShapeName,      // a shape property's name
    ShapePicture,   // the value of a shape's picture property
    Note,           // a footnote or endnote: its text is kept with its mark
};

struct TCharState
{
    int font = -1; // -1: the default font
    int size = 24; // half-points
    bool bold = false, italic = false, underline = false, strike = false;
    int color = -1, background = -1; // colour table index, -1: automatic
    int script = 0;                  // 1 superscript, 2 subscript
    bool protect = false, hidden = false, disabled = false;
    int link = -1; // index into the hyperlinks
    int note = -1; // the note whose mark this is

    bool operator==(const TCharState&) const = default;
};

size_t qHash(const TCharState& c, size_t start = 0)
{
    return qHashMulti(start, c.font, c.size, c.bold, c.italic, c.underline, c.strike, c.color, c.background,
                      c.script, c.protect, c.hidden, c.disabled, c.link, c.note);
}

struct TParaState
{
    int align = 0; // 0 left, 1 right, 2 centre, 3 justified
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0;
    bool slmult = false;
    bool intbl = false;
    int itap = -1; // -1: not given
    bool pagebb = false;
    QList<QTextOption::Tab> tabs;
    QTextOption::TabType tabType = QTextOption::LeftTab;
    int ls = 0, ilvl = 0;
    TPn pn;
};

struct TState
{
    TCharState chr;
    TParaState para;
    TDest dest = TDest::Text;
    bool owner = false; // this group began the destination
    quint8 uc = 1;
    bool inResult = false; // inside an object's result
    bool upr = false;      // inside a \upr group, whose \ud part is the text
    int object = -1;       // the object whose group this is in
    int field = -1;        // the field whose group this is in
    int shape = -1;        // the outermost shape whose group this is in
    int note = -1;         // the note whose group this is in
    bool altShown = false; // a \shppict picture was read here: the \nonshppict after it is not
    qsizetype start = 0;   // offset of the group's "{"
};

struct TFont
{
    QString name;
    int charset = -1;
    int cpg = 0;
    bool named = false;
};

struct TField
{
    QString instruction;
    bool parsed = false;
    int link = -1;
};

enum class TNumbering : quint8
{
    Arabic,
    LowerAlpha,
    UpperAlpha,
    LowerRoman,
    UpperRoman
};

// A footnote or endnote and its mark.
struct TNote
{
    QByteArray group; // the note's whole group
    QString text;
    bool endnote = false;
    bool automatic = true; // the mark is the note's number (\chftn)
    int number = 0;
    int format = -1;       // the mark's format
    qsizetype run = -1;    // the mark's run in the paragraph being read
    quint64 paragraph = 0; // which paragraph that is
};

struct TObject
{
    qsizetype start = 0;
    bool hasPicture = false;
    TPicture picture;
    int width = 0, height = 0; // twips
    int scaleX = 100, scaleY = 100;
};

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

class TParser
{
public:
    TParser(QByteArrayView data, TModel& model)
        : m_data(data), m_model(model), m_lists(model), m_tables(model.body, m_colors)
    {
    }

    void run()
    {
        const char* const begin = m_data.data();
        const char* const end = begin + m_data.size();
        m_p = begin;
        m_end = end;
        // The first group is the document; anything before it is blank.
        while (m_p < end && *m_p != '{')
            ++m_p;
        {
            const char* q = m_p + 1;
            while (q < end && (*q == ' ' || *q == '\r' || *q == '\n' || *q == '\t'))
                ++q;
            m_whole = end - q >= 4 && std::string_view(q, 4) == "\\rtf";
        }
        while (m_p < end) {
            const char c = *m_p;
            if (c == '{') {
                openGroup(m_p - begin);
                ++m_p;
            } else if (c == '}') {
                closeGroup();
                ++m_p;
            } else if (c == '\\') {
                ++m_p;
                controlWord();
            } else {
                textSpan();
            }
        }
        finish();
    }

private:
    // --- groups ------------------------------------------------------------------------
    TState& top() { return m_stack.back(); }

    void openGroup(qsizetype offset)
    {
        flushBytes();
        m_skip = 0;
        m_groupStart = true;
        m_ignoreNext = false;
        if (m_stack.empty()) {
            m_stack.emplace_back();
            m_stack.back().start = offset;
            return;
        }
        if (int(m_stack.size()) >= kMaxGroupDepth) {
            ++m_excessDepth;
            return;
        }
        m_stack.push_back(m_stack.back());
        TState& s = m_stack.back();
        s.owner = false;
        s.start = offset;
        m_star = false;
        m_groupStart = true;
    }

    void closeGroup()
    {
        flushBytes();
        m_skip = 0;
        m_star = false;
        m_groupStart = false;
        m_ignoreNext = false;
        if (m_excessDepth > 0) {
            --m_excessDepth;
            return;
        }
        if (m_stack.size() <= 1) {
            // A document ends with its outermost group: whatever follows is not part of it.
            // A fragment (groups one after another, as some programs write them) reads on.
            if (m_whole) m_p = m_end - 1;
            return;
        }
        endOfGroup(m_p - m_data.data() + 1);
        m_stack.pop_back();
    }

    // What ends with a group; `end` is the offset after its "}" (or the end of the data).
    void endOfGroup(qsizetype end)
    {
        TState& s = top();
        if (s.dest == TDest::FontTable && m_font && int(m_stack.size()) == m_fontDepth) nameFont();
        if (!s.owner) return;
        TState& parent = m_stack[m_stack.size() - 2];
        switch (s.dest) {
        case TDest::Pict:
            finishPicture();
            break;
        case TDest::Pn:
            parent.para.pn = m_pn;
            break;
        case TDest::LevelText:
            if (m_listDef && !m_listDef->levels.empty()) m_listDef->levels.back().text = m_levelText;
            break;
        case TDest::Object:
            finishObject(s.object, end);
            break;
        case TDest::DefChp:
            m_defaultChar = s.chr;
            m_defaultChar.link = -1;
            break;
        case TDest::DefPap:
            m_defaultPara = s.para;
            break;
        case TDest::Note:
            finishNote(s.note, s.start, end);
            break;
        case TDest::ListTable:
            if (m_listDef) {
                m_lists.define(*m_listDef);
                m_listDef = nullptr;
            }
            break;
        default:
            break;
        }
    }

    // Skips a group's content quickly, up to (not including) its closing brace.
    void skipGroup()
    {
        int depth = 1;
        while (m_p < m_end) {
            const char c = *m_p;
            if (c == '\\') {
                ++m_p;
                if (m_p >= m_end) break;
                if (!isLetter(*m_p)) {
                    ++m_p;
                    continue;
                }
                const char* word = m_p;
                while (m_p < m_end && isLetter(*m_p))
                    ++m_p;
                const bool bin = m_p - word == 3 && std::string_view(word, 3) == "bin";
                qint64 value = 0;
                if (m_p < m_end && *m_p == '-') ++m_p;
                int digits = 0;
                while (m_p < m_end && isDigit(*m_p)) {
                    if (digits++ < 10) value = value * 10 + (*m_p - '0');
                    ++m_p;
                }
                if (m_p < m_end && *m_p == ' ') ++m_p;
                if (bin) m_p += std::min<qint64>(value, m_end - m_p);
                continue;
            }
            if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (--depth == 0) return;
            }
            ++m_p;
        }
    }

    void setDest(TDest dest)
    {
        top().dest = dest;
        top().owner = true;
    }

    // --- text ----------------------------------------------------------------------------
    // Plain characters between control words.
    void textSpan()
    {
        const TDest dest = top().dest;
        if (dest == TDest::Pict) {
            pictureHex();
            return;
        }
        const char* p = m_p;
        while (p < m_end) {
            const char c = *p;
            if (c == '\\' || c == '{' || c == '}') break;
            if (static_cast<unsigned char>(c) < 0x20) {
                if (p > m_p) break;
                ++p;
                m_p = p;
                if (c == '\t') special(u'\t');
                continue;
            }
            if (m_skip > 0) {
                --m_skip;
                ++p;
                m_p = p;
                continue;
            }
            if (dest == TDest::FontTable && c == ';') {
                if (p > m_p) break;
                m_p = ++p;
                nameFont();
                continue;
            }
            if (dest == TDest::ColorTable && c == ';') {
                m_p = ++p;
                m_colors.append(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
                m_colorSet = false;
                m_red = m_green = m_blue = 0;
                continue;
            }
            ++p;
        }
        if (p > m_p) {
            m_groupStart = false;
            if (collectsText(dest)) m_bytes.append(m_p, p - m_p);
        }
        m_p = p;
    }

    static bool collectsText(TDest dest)
    {
        switch (dest) {
        case TDest::Text:
        case TDest::FontTable:
        case TDest::FieldInst:
        case TDest::MarkText:
        case TDest::PnText:
        case TDest::LevelText:
        case TDest::ShapeName:
        case TDest::Note:
            return true;
        default:
            return false;
        }
    }

    void pictureHex()
    {
        const char* p = m_p;
        QByteArray& data = m_pict.Data;
        while (p < m_end) {
            const char c = *p;
            if (c == '\\' || c == '{' || c == '}') break;
            ++p;
            if (!isHex(c)) continue;
            if (m_nibble < 0) {
                m_nibble = hexValue(c);
            } else {
                data.append(char(m_nibble << 4 | hexValue(c)));
                m_nibble = -1;
            }
        }
        m_p = p;
    }

    int codePageOf(int fontNumber) const
    {
        const auto it = m_fonts.constFind(fontNumber < 0 ? m_deff : fontNumber);
        if (it != m_fonts.constEnd()) {
            if (it->cpg > 0) return it->cpg;
            if (it->charset >= 0) {
                const int cp = CodePages::fromCharset(it->charset);
                if (cp == CodePages::kSymbol) return CodePages::symbolCodePage(it->name);
                if (cp == 1252 && m_codePage == 10000) return 10000;
                if (cp != 0) return cp;
            }
        }
        return m_codePage;
    }

    CodePages::TDecoder& decoder(int codePage)
    {
        if (m_lastDecoder && m_lastDecoder->codePage() == codePage) return *m_lastDecoder;
        auto& slot = m_decoders[codePage];
        if (!slot) slot = std::make_unique<CodePages::TDecoder>(codePage);
        m_lastDecoder = slot.get();
        return *slot;
    }

    void flushBytes()
    {
        if (m_bytes.isEmpty()) return;
        const TState& s = top();
        int codePage = codePageOf(s.dest == TDest::FontTable ? m_fontNumber : s.chr.font);
        if (s.dest == TDest::FontTable && CodePages::isSymbol(codePage))
            codePage = 1252; // a symbol font's name is in letters
        const QString text = decoder(codePage).decode(m_bytes);
        m_bytes.resize(0); // keeps its room for the next text
        appendText(text);
    }

    void appendText(const QString& text)
    {
        TState& s = top();
        switch (s.dest) {
        case TDest::Text: {
            const int format = formatIndex(s.chr);
            if (!m_para.runs.empty() && m_para.runs.back().format == format && !m_para.runs.back().picture)
                m_para.runs.back().text += text;
            else
                m_para.runs.push_back(TRun{text, format, nullptr});
            break;
        }
        case TDest::FontTable:
            if (m_font && !m_font->named) m_fontName += text;
            break;
        case TDest::FieldInst:
            if (s.field >= 0) m_fields[size_t(s.field)].instruction += text;
            break;
        case TDest::MarkText:
            m_marker += text;
            break;
        case TDest::PnText:
            (m_pnAfter ? m_pn.after : m_pn.before) += text;
            break;
        case TDest::LevelText:
            m_levelText += text;
            break;
        case TDest::ShapeName:
            m_shapeName += text;
            break;
        case TDest::Note:
            if (s.note >= 0) m_notes[size_t(s.note)].text += text;
            break;
        default:
            break;
        }
    }

    // A character given by a control word or \uN.
    void special(char32_t c)
    {
        flushBytes();
        if (c > 0xFFFF) {
            const char16_t pair[2] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
            appendText(QString::fromUtf16(pair, 2));
        } else {
            appendText(QString(QChar(char16_t(c))));
        }
    }

    void unicode(int value)
    {
        qint64 v = value;
        if (v < 0) v += 65536;
        if (v >= 0 && v <= 0x10FFFF && v != 0) {
            const int cp = codePageOf(top().chr.font);
            if (CodePages::isSymbol(cp) && v >= 0xF020 && v <= 0xF0FF)
                v = CodePages::symbolChar(cp, static_cast<unsigned char>(v - 0xF000));
            special(char32_t(v));
        }
        m_skip = top().uc;
    }

    // --- character formats --------------------------------------------------------------
    int formatIndex(const TCharState& c)
    {
        if (m_lastFormatValid && m_lastFormatState == c) return m_lastFormat;
        auto it = m_formatIndex.constFind(c);
        int index;
        if (it != m_formatIndex.constEnd()) {
            index = *it;
        } else {
            index = int(m_model.formats.size());
            m_model.formats.push_back(makeFormat(c));
            m_formatStates.push_back(c);
            m_formatIndex.insert(c, index);
        }
        m_lastFormatState = c;
        m_lastFormat = index;
        m_lastFormatValid = true;
        return index;
    }

    QColor color(int index) const
    {
        return index >= 0 && index < m_colors.size() ? m_colors.at(index) : QColor();
    }

    QTextCharFormat makeFormat(const TCharState& c) const
    {
        QTextCharFormat f;
        const auto font = m_fonts.constFind(c.font < 0 ? m_deff : c.font);
        if (font != m_fonts.constEnd() && !font->name.isEmpty()) f.setFontFamilies({font->name});
        f.setFontPointSize(c.size / 2.0);
        if (c.bold) f.setFontWeight(QFont::Bold);
        if (c.italic) f.setFontItalic(true);
        if (c.underline) f.setFontUnderline(true);
        if (c.strike) f.setFontStrikeOut(true);
        if (const QColor fg = color(c.color); fg.isValid()) f.setForeground(fg);
        if (const QColor bg = color(c.background); bg.isValid()) f.setBackground(bg);
        if (c.script == 1)
            f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (c.script == 2)
            f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        if (c.protect) f.setProperty(RichText::Protected, true);
        if (c.hidden) f.setProperty(RichText::Hidden, true);
        if (c.disabled) f.setProperty(RichText::Disabled, true);
        if (c.link >= 0 && c.link < m_links.size()) {
            f.setAnchor(true);
            f.setAnchorHref(m_links.at(c.link));
        }
        if (c.note >= 0) {
            const TNote& note = m_notes[size_t(c.note)];
            if (note.automatic) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
            if (!note.group.isEmpty()) {
                f.setProperty(RichText::NoteGroup, note.group);
                f.setProperty(RichText::NoteEndnote, note.endnote);
                f.setProperty(RichText::NoteAuto, note.automatic);
                f.setProperty(RichText::NoteNumbering, numberingWords());
                QString tip = note.text;
                tip.replace(QChar::LineSeparator, u'\n');
                tip = tip.trimmed();
                if (tip.size() > kMaxNoteTip) tip = tip.left(kMaxNoteTip) + QChar(0x2026);
                f.setToolTip(tip);
            }
        }
        return f;
    }

    void resetChar(TCharState& c)
    {
        const int link = c.link;
        c = m_defaultChar;
        c.link = link;
    }

    // --- fonts, lists -----------------------------------------------------------------------
    void nameFont()
    {
        flushBytes();
        if (m_font && !m_font->named) {
            m_font->name = m_fontName.trimmed();
            m_font->named = true;
        }
        m_fontName.clear();
    }

    // --- paragraphs and tables ------------------------------------------------------------
    static int itapOf(const TParaState& p)
    {
        if (p.itap >= 0) return std::min(p.itap, kMaxTableDepth);
        return p.intbl ? 1 : 0;
    }

    QTextBlockFormat blockFormat(const TParaState& p) const
    {
        QTextBlockFormat b;
        switch (p.align) {
        case 1:
            b.setAlignment(Qt::AlignRight);
            break;
        case 2:
            b.setAlignment(Qt::AlignHCenter);
            break;
        case 3:
            b.setAlignment(Qt::AlignJustify);
            break;
        default:
            b.setAlignment(Qt::AlignLeft);
            break;
        }
        if (p.li) b.setLeftMargin(RichText::twipsToPixels(p.li));
        if (p.ri) b.setRightMargin(RichText::twipsToPixels(p.ri));
        if (p.fi) b.setTextIndent(RichText::twipsToPixels(p.fi));
        if (p.sb) b.setTopMargin(RichText::twipsToPixels(p.sb));
        if (p.sa) b.setBottomMargin(RichText::twipsToPixels(p.sa));
        if (p.sl != 0) {
            if (p.slmult) {
                const int percent = std::clamp(p.sl * 100 / 240, 10, 1000);
                if (percent != 100 && p.sl > 0)
                    b.setLineHeight(percent, QTextBlockFormat::ProportionalHeight);
            } else if (p.sl > 0) {
                b.setLineHeight(RichText::twipsToPixels(p.sl), QTextBlockFormat::MinimumHeight);
            } else {
                b.setLineHeight(RichText::twipsToPixels(-p.sl), QTextBlockFormat::FixedHeight);
            }
        }
        if (!p.tabs.isEmpty()) {
            QVariantList stops;
            for (const QTextOption::Tab& tab : p.tabs)
                stops.append(QVariant::fromValue(tab));
            b.setProperty(RichText::TabStops, stops);
        }
        if (p.pagebb) b.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        return b;
    }

    // Ends the paragraph being read; `depth` overrides the table depth its attributes give.
    void endParagraph(int depth = -1)
    {
        flushBytes();
        dropPendingMark();
        TState& s = top();
        TParagraph p = std::move(m_para);
        m_para = TParagraph();
        p.block = blockFormat(s.para);
        if (m_pageBreak) {
            p.block.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            m_pageBreak = false;
        }
        p.markFormat = formatIndex(s.chr);
        if (s.para.ls > 0)
            p.list = m_lists.tableList(s.para.ls, std::clamp(s.para.ilvl, 0, 8));
        else if (s.para.pn.active)
            p.list = m_lists.legacyList(s.para.pn);
        if (!s.para.pn.active) m_lists.endLegacyLists();
        if (p.list >= 0) {
            // Qt draws the mark left of the text: the text starts at the left indent, and the
            // first-line indent is kept for writing back.
            p.block.setProperty(RichText::ListMarkIndent, RichText::twipsToPixels(s.para.fi));
            p.block.clearProperty(QTextFormat::TextIndent);
        } else if (!m_marker.isEmpty()) {
            p.runs.insert(p.runs.begin(), TRun{m_marker, p.markFormat, nullptr});
        }
        RichText::layoutTabs(p.block, s.para.li, s.para.fi, p.list >= 0);
        m_marker.clear();
        ++m_paragraphs;
        m_tables.place(std::move(p), depth >= 0 ? depth : itapOf(s.para));
    }

    // \cell and \nestcell: the paragraph being read is the cell's last.
    void cellEnd(int depth)
    {
        depth = std::clamp(depth, 1, kMaxTableDepth);
        endParagraph(depth);
        m_tables.endCell(depth);
    }

    // \row and \nestrow.
    void rowEnd(int depth)
    {
        depth = std::clamp(depth, 1, kMaxTableDepth);
        flushBytes();
        if (!m_para.empty() || !m_marker.isEmpty()) cellEnd(depth);
        m_tables.endRow(depth);
    }

    int nestedDepth() { return std::max(2, itapOf(top().para)); }

    int rowDefDepth() { return top().dest == TDest::NestTableProps ? nestedDepth() : 1; }

    // --- pictures and objects ------------------------------------------------------------
    void startPicture()
    {
        const TState& s = top();
        const bool wanted =
            s.dest == TDest::Text || s.dest == TDest::ShapePicture || (s.object >= 0 && s.inResult);
        if (!wanted) {
            skipGroup();
            return;
        }
        setDest(TDest::Pict);
        m_pict = TPicture();
        m_pictKindSet = false;
        m_nibble = -1;
    }

    void finishPicture()
    {
        TPicture picture = std::move(m_pict);
        m_pict = TPicture();
        if (!m_pictKindSet) {
            if (picture.Data.startsWith("\x89PNG"))
                picture.Kind = TPictureKind::Png;
            else if (picture.Data.startsWith("\xFF\xD8\xFF"))
                picture.Kind = TPictureKind::Jpeg;
            else
                picture.Kind = TPictureKind::Wmf;
        }
        const TState& s = top();
        if (s.object >= 0 && s.inResult) {
            TObject& object = m_objects[size_t(s.object)];
            if (!object.hasPicture) {
                object.picture = std::move(picture);
                object.hasPicture = true;
            }
            return;
        }
        if (s.object >= 0) return;
        if (s.shape >= 0 && m_stack[m_stack.size() - 2].dest == TDest::ShapePicture)
            m_shapePictures[size_t(s.shape)] = true;
        auto run = std::make_shared<TPictureRun>();
        run->picture = std::move(picture);
        m_para.runs.push_back(TRun{QString(), formatIndex(m_stack[m_stack.size() - 2].chr), std::move(run)});
    }

    // --- notes ------------------------------------------------------------------------------
    static QString numberText(int n, TNumbering style)
    {
        switch (style) {
        case TNumbering::Arabic:
            return QString::number(n);
        case TNumbering::LowerAlpha:
        case TNumbering::UpperAlpha: {
            // a..z, then aa..zz, as word processors count notes
            const QChar letter(char16_t((style == TNumbering::LowerAlpha ? u'a' : u'A') + (n - 1) % 26));
            return QString((n - 1) / 26 + 1, letter);
        }
        case TNumbering::LowerRoman:
        case TNumbering::UpperRoman: {
            static const std::pair<int, const char*> numerals[] = {
                {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
                {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
            QString out;
            int rest = n;
            for (const auto& [value, text] : numerals)
                for (; rest >= value; rest -= value)
                    out += QLatin1String(text);
            return style == TNumbering::UpperRoman ? out.toUpper() : out;
        }
        }
        return QString::number(n);
    }

    // The note numbering as control words.
    QByteArray numberingWords() const
    {
        static const char* const styles[] = {"ar", "alc", "auc", "rlc", "ruc"};
        return "\\ftnn" + QByteArray(styles[int(m_footnoteStyle)]) + "\\aftnn" +
               QByteArray(styles[int(m_endnoteStyle)]) + "\\ftnstart" + QByteArray::number(m_footnoteStart) +
               "\\aftnstart" + QByteArray::number(m_endnoteStart);
    }

    QString noteNumber(const TNote& note) const
    {
        return numberText(note.number, note.endnote ? m_endnoteStyle : m_footnoteStyle);
    }

    // \chftn in the text: the mark of the note that follows, shown as its number.
    void noteMark(const TCharState& chr)
    {
        dropPendingMark();
        const int index = int(m_notes.size());
        TNote note;
        note.number = m_footnoteStart + m_footnotes++;
        TCharState mark = chr;
        mark.note = index;
        note.run = qsizetype(m_para.runs.size());
        note.paragraph = m_paragraphs;
        m_notes.push_back(note);
        note.format = formatIndex(mark);
        m_notes.back().format = note.format;
        m_para.runs.push_back(TRun{noteNumber(m_notes.back()), note.format, nullptr});
        m_pendingNote = index;
    }

    // A mark whose note did not follow it is no mark: it shows nothing and takes no number.
    void dropPendingMark()
    {
        if (m_pendingNote < 0) return;
        TNote& note = m_notes[size_t(m_pendingNote)];
        m_pendingNote = -1;
        if (note.paragraph != m_paragraphs || note.run < 0 || note.run >= qsizetype(m_para.runs.size()) ||
            m_para.runs[size_t(note.run)].format != note.format)
            return;
        m_para.runs[size_t(note.run)].text.clear();
        --m_footnotes;
    }

    // {\footnote ...}: the note of the mark before it. A note without an automatic mark takes
    // the character before it (the author's own mark, "*" say) as its mark.
    void startNote()
    {
        TState& s = top();
        int index = m_pendingNote;
        m_pendingNote = -1;
        if (index >= 0 && (m_notes[size_t(index)].paragraph != m_paragraphs ||
                           m_notes[size_t(index)].run >= qsizetype(m_para.runs.size()) ||
                           !m_notes[size_t(index)].group.isEmpty()))
            index = -1;
        if (index < 0) {
            TRun* last = m_para.runs.empty() ? nullptr : &m_para.runs.back();
            if (!last || last->picture || last->text.isEmpty() ||
                size_t(last->format) >= m_formatStates.size() ||
                m_formatStates[size_t(last->format)].note >= 0) {
                noteMark(s.chr);
                index = m_pendingNote;
                m_pendingNote = -1;
            } else {
                qsizetype cut = last->text.size() - 1;
                if (cut > 0 && last->text.at(cut).isLowSurrogate() &&
                    last->text.at(cut - 1).isHighSurrogate())
                    --cut;
                const QString markText = last->text.mid(cut);
                TCharState mark = m_formatStates[size_t(last->format)];
                last->text.truncate(cut);
                if (last->text.isEmpty()) m_para.runs.pop_back();
                index = int(m_notes.size());
                TNote note;
                note.automatic = false;
                note.run = qsizetype(m_para.runs.size());
                note.paragraph = m_paragraphs;
                m_notes.push_back(note);
                mark.note = index;
                const int format = formatIndex(mark);
                m_notes.back().format = format;
                m_para.runs.push_back(TRun{markText, format, nullptr});
            }
        }
        setDest(TDest::Note);
        s.note = index;
    }

    // The note's group has been read: its mark takes the note (and an endnote its number).
    void finishNote(int index, qsizetype start, qsizetype end)
    {
        if (index < 0 || size_t(index) >= m_notes.size()) return;
        TNote& note = m_notes[size_t(index)];
        if (end > start) note.group = m_data.sliced(start, end - start).toByteArray();
        if (note.endnote && note.automatic) {
            --m_footnotes;
            note.number = m_endnoteStart + m_endnotes++;
        }
        if (note.paragraph == m_paragraphs && note.run >= 0 && note.run < qsizetype(m_para.runs.size()) &&
            m_para.runs[size_t(note.run)].format == note.format && note.automatic)
            m_para.runs[size_t(note.run)].text = noteNumber(note);
        if (note.format >= 0 && size_t(note.format) < m_model.formats.size())
            m_model.formats[size_t(note.format)] = makeFormat(m_formatStates[size_t(note.format)]);
    }

    void addPictureWord(std::string_view word, int value)
    {
        m_pict.Extra += '\\';
        m_pict.Extra += QByteArray(word.data(), qsizetype(word.size()));
        m_pict.Extra += QByteArray::number(value);
    }

    void finishObject(int index, qsizetype end)
    {
        if (index < 0 || size_t(index) >= m_objects.size()) return;
        TObject& object = m_objects[size_t(index)];
        auto run = std::make_shared<TPictureRun>();
        if (object.hasPicture) {
            run->picture = std::move(object.picture);
        } else {
            run->picture.Goal = QSize(std::clamp(object.width * object.scaleX / 100, 0, kMaxTwips),
                                      std::clamp(object.height * object.scaleY / 100, 0, kMaxTwips));
        }
        if (end > object.start)
            run->objectGroup = m_data.sliced(object.start, end - object.start).toByteArray();
        const TState& parent = m_stack[m_stack.size() - 2];
        if (parent.dest == TDest::Text && !(parent.object >= 0))
            m_para.runs.push_back(TRun{QString(), formatIndex(parent.chr), std::move(run)});
    }

    // --- control words ----------------------------------------------------------------------
    void controlWord()
    {
        if (m_p >= m_end) return;
        const char c = *m_p;
        if (!isLetter(c)) {
            ++m_p;
            controlSymbol(c);
            return;
        }
        const char* word = m_p;
        while (m_p < m_end && isLetter(*m_p))
            ++m_p;
        const qsizetype length = m_p - word;
        bool negative = false;
        if (m_p + 1 < m_end && *m_p == '-' && isDigit(m_p[1])) {
            negative = true;
            ++m_p;
        }
        bool hasParam = false;
        qint64 value = 0;
        int digits = 0;
        while (m_p < m_end && isDigit(*m_p)) {
            hasParam = true;
            if (digits++ < 10) value = value * 10 + (*m_p - '0');
            ++m_p;
        }
        if (m_p < m_end && *m_p == ' ') ++m_p;
        value = std::clamp<qint64>(negative ? -value : value, -2147483647, 2147483647);
        const std::string_view name(word, size_t(std::min<qsizetype>(length, 64)));
        const Kw kw = length > 32 ? Kw::Unknown : keyword(name);

        if (kw == Kw::k_bin) {
            const qint64 n = std::clamp<qint64>(value, 0, m_end - m_p);
            if (top().dest == TDest::Pict && m_skip == 0) m_pict.Data.append(m_p, n);
            m_p += n;
            if (m_skip > 0) --m_skip;
            return;
        }
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        const bool star = m_star;
        m_firstInGroup = m_groupStart || star;
        m_star = false;
        m_groupStart = false;
        if (m_ignoreNext) {
            m_ignoreNext = false;
            return;
        }
        flushBytes();
        if (kw == Kw::Skipped || (star && !isDestination(kw))) {
            skipGroup();
            return;
        }
        apply(kw, name, int(value), hasParam);
    }

    static bool isDestination(Kw kw)
    {
        switch (kw) {
        case Kw::k_fonttbl:
        case Kw::k_colortbl:
        case Kw::k_listtable:
        case Kw::k_listoverridetable:
        case Kw::k_list:
        case Kw::k_listlevel:
        case Kw::k_leveltext:
        case Kw::k_listoverride:
        case Kw::k_listtext:
        case Kw::k_pntext:
        case Kw::k_pn:
        case Kw::k_pntxtb:
        case Kw::k_pntxta:
        case Kw::k_pict:
        case Kw::k_shppict:
        case Kw::k_object:
        case Kw::k_result:
        case Kw::k_field:
        case Kw::k_fldinst:
        case Kw::k_fldrslt:
        case Kw::k_nesttableprops:
        case Kw::k_defchp:
        case Kw::k_defpap:
        case Kw::k_ud:
        case Kw::k_upr:
        case Kw::k_shp:
        case Kw::k_shpgrp:
        case Kw::k_shpinst:
        case Kw::k_shprslt:
        case Kw::k_sp:
        case Kw::k_sn:
        case Kw::k_sv:
        case Kw::k_footnote:
            return true;
        default:
            return false;
        }
    }

    void controlSymbol(char c)
    {
        if (c == '\'') {
            if (!(m_p + 1 < m_end && isHex(m_p[0]) && isHex(m_p[1]))) {
                // A broken escape: its one hex digit goes with it.
                if (m_p < m_end && isHex(m_p[0])) ++m_p;
                return;
            }
            {
                const char byte = char(hexValue(m_p[0]) << 4 | hexValue(m_p[1]));
                m_p += 2;
                if (m_skip > 0) {
                    --m_skip;
                    return;
                }
                if (collectsText(top().dest)) m_bytes.append(byte);
            }
            return;
        }
        if (c == '*') {
            // "\*" marks a destination to skip when unknown; elsewhere in a group it marks only
            // the control word after it.
            if (m_groupStart)
                m_star = true;
            else
                m_ignoreNext = true;
            m_groupStart = false;
            return;
        }
        m_groupStart = false;
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        switch (c) {
        case '\\':
        case '{':
        case '}':
            if (collectsText(top().dest))
                m_bytes.append(c);
            else if (top().dest == TDest::FontTable)
                m_bytes.append(c);
            return;
        case '~':
            special(0x00A0);
            return;
        case '-':
            special(0x00AD);
            return;
        case '_':
            special(0x2011);
            return;
        case '\r':
        case '\n':
            flushBytes();
            if (top().dest == TDest::Text) endParagraph();
            return;
        case '\t':
            special(u'\t');
            return;
        default:
            return;
        }
    }

    // Whether a control word may take effect where it stands: destinations open only where
    // they belong (a list mark inside an object is no list mark), and table definitions only
    // where tables are.
    static bool belongsHere(Kw kw, const TState& s)
    {
        switch (kw) {
        case Kw::k_fonttbl:
        case Kw::k_colortbl:
        case Kw::k_listtable:
        case Kw::k_listoverridetable:
        case Kw::k_listtext:
        case Kw::k_pntext:
        case Kw::k_pn:
        case Kw::k_nesttableprops:
        case Kw::k_defchp:
        case Kw::k_defpap:
        case Kw::k_upr:
            return s.dest == TDest::Text;
        case Kw::k_leveltext:
            return s.dest == TDest::ListTable;
        case Kw::k_ud:
            return s.upr;
        case Kw::k_shpinst:
            return s.shape >= 0 &&
                   (s.dest == TDest::Text || s.dest == TDest::ShapeInst || (s.object >= 0 && s.inResult));
        case Kw::k_sp:
            return s.dest == TDest::ShapeInst || s.dest == TDest::ShapeProp;
        case Kw::k_sn:
        case Kw::k_sv:
            return s.dest == TDest::ShapeProp;
        case Kw::k_footnote:
            return s.dest == TDest::Text && s.note < 0;
        case Kw::k_trowd:
        case Kw::k_trleft:
        case Kw::k_trgaph:
        case Kw::k_cellx:
        case Kw::k_clvmgf:
        case Kw::k_clvmrg:
        case Kw::k_clmgf:
        case Kw::k_clmrg:
        case Kw::k_clcbpat:
        case Kw::k_clbrdrt:
        case Kw::k_clbrdrl:
        case Kw::k_clbrdrb:
        case Kw::k_clbrdrr:
        case Kw::k_trbrdrt:
        case Kw::k_trbrdrl:
        case Kw::k_trbrdrb:
        case Kw::k_trbrdrr:
        case Kw::k_trbrdrh:
        case Kw::k_trbrdrv:
            return s.dest == TDest::Text || s.dest == TDest::NestTableProps;
        default:
            return true;
        }
    }

    void apply(Kw kw, std::string_view name, int value, bool hasParam)
    {
        TState& s = top();
        if (!belongsHere(kw, s)) {
            if (isDestination(kw) && m_firstInGroup) skipGroup();
            return;
        }
        TCharState& chr = s.chr;
        TParaState& para = s.para;
        const bool on = !hasParam || value != 0;
        const int twips = std::clamp(value, -kMaxTwips, kMaxTwips);
        switch (kw) {
        // --- document ---
        // The character set is the document's: a word in an inner group (an object's, say)
        // changes nothing, else the rest of the document would read in another code page.
        case Kw::k_ansi:
            if (m_stack.size() <= 1) m_codePage = 1252;
            break;
        case Kw::k_mac:
            if (m_stack.size() <= 1) m_codePage = 10000;
            break;
        case Kw::k_pc:
            if (m_stack.size() <= 1) m_codePage = 437;
            break;
        case Kw::k_pca:
            if (m_stack.size() <= 1) m_codePage = 850;
            break;
        case Kw::k_ansicpg:
            if (value > 0 && m_stack.size() <= 1) m_codePage = value;
            break;
        case Kw::k_deff:
            m_deff = value;
            break;
        case Kw::k_uc:
            s.uc = quint8(std::clamp(value, 0, kMaxSkip));
            break;
        case Kw::k_u:
            unicode(value);
            break;
        case Kw::k_upr:
            setDest(TDest::Drop);
            s.upr = true;
            break;
        case Kw::k_ud:
            setDest(TDest::Text);
            break;

        // --- fonts and colours ---
        case Kw::k_fonttbl:
            setDest(TDest::FontTable);
            break;
        case Kw::k_f:
            if (s.dest == TDest::FontTable) {
                nameFont();
                m_fontNumber = value;
                m_font = &m_fonts[value];
                *m_font = TFont();
                m_fontDepth = int(m_stack.size());
            } else {
                chr.font = value;
            }
            break;
        case Kw::k_fcharset:
            if (s.dest == TDest::FontTable && m_font) m_font->charset = value;
            break;
        case Kw::k_cpg:
            if (s.dest == TDest::FontTable && m_font) m_font->cpg = value;
            break;
        case Kw::k_colortbl:
            setDest(TDest::ColorTable);
            break;
        case Kw::k_red:
            m_red = std::clamp(value, 0, 255);
            m_colorSet = true;
            break;
        case Kw::k_green:
            m_green = std::clamp(value, 0, 255);
            m_colorSet = true;
            break;
        case Kw::k_blue:
            m_blue = std::clamp(value, 0, 255);
            m_colorSet = true;
            break;

        // --- list tables ---
        case Kw::k_listtable:
            setDest(TDest::ListTable);
            break;
        case Kw::k_list:
            if (s.dest == TDest::ListTable) {
                setDest(TDest::ListTable);
                m_pendingList = TListDef();
                m_listDef = &m_pendingList;
            }
            break;
        case Kw::k_listlevel:
            if (m_listDef && s.dest == TDest::ListTable && m_listDef->levels.size() < 9)
                m_listDef->levels.emplace_back();
            break;
        case Kw::k_levelnfc:
        case Kw::k_levelnfcn:
            if (m_listDef && !m_listDef->levels.empty()) m_listDef->levels.back().nfc = value;
            break;
        case Kw::k_levelstartat:
            if (m_listDef && !m_listDef->levels.empty())
                m_listDef->levels.back().start = std::clamp(value, 0, 32767);
            break;
        case Kw::k_leveltext:
            setDest(TDest::LevelText);
            m_levelText.clear();
            break;
        case Kw::k_listid:
            if (s.dest == TDest::ListTable && m_listDef)
                m_listDef->id = value;
            else if (s.dest == TDest::ListOverrides)
                m_overrideList = value;
            break;
        case Kw::k_listoverridetable:
            setDest(TDest::ListOverrides);
            break;
        case Kw::k_listoverride:
            m_overrideList = 0;
            break;
        case Kw::k_ls:
            if (s.dest == TDest::ListOverrides)
                m_lists.mapOverride(value, m_overrideList);
            else
                para.ls = value;
            break;
        case Kw::k_ilvl:
            para.ilvl = std::clamp(value, 0, 8);
            break;
        case Kw::k_listtext:
        case Kw::k_pntext:
            setDest(TDest::MarkText);
            m_marker.clear();
            break;

        // --- legacy lists ---
        case Kw::k_pn:
            setDest(TDest::Pn);
            m_pn = TPn();
            m_pn.active = true;
            break;
        case Kw::k_pnlvlblt:
            m_pn.bullet = true;
            m_pn.style = QTextListFormat::ListDisc;
            break;
        case Kw::k_pnlvlbody:
            m_pn.bullet = false;
            if (m_pn.style == QTextListFormat::ListDisc) m_pn.style = QTextListFormat::ListDecimal;
            break;
        case Kw::k_pnlvl:
            m_pn.level = std::clamp(value - 1, 0, 8);
            break;
        case Kw::k_pnlvlcont:
            m_pn.active = false;
            break;
        case Kw::k_pndec:
            setPnNumber(QTextListFormat::ListDecimal);
            break;
        case Kw::k_pnucltr:
            setPnNumber(QTextListFormat::ListUpperAlpha);
            break;
        case Kw::k_pnlcltr:
            setPnNumber(QTextListFormat::ListLowerAlpha);
            break;
        case Kw::k_pnucrm:
            setPnNumber(QTextListFormat::ListUpperRoman);
            break;
        case Kw::k_pnlcrm:
            setPnNumber(QTextListFormat::ListLowerRoman);
            break;
        case Kw::k_pnstart:
            m_pn.start = std::clamp(value, 0, 32767);
            break;
        case Kw::k_pntxtb:
        case Kw::k_pntxta:
            if (s.dest != TDest::Pn) {
                skipGroup();
                break;
            }
            setDest(TDest::PnText);
            m_pnAfter = kw == Kw::k_pntxta;
            (m_pnAfter ? m_pn.after : m_pn.before).clear();
            break;

        // --- pictures and objects ---
        case Kw::k_pict:
            startPicture();
            break;
        case Kw::k_pngblip:
            setPictureKind(TPictureKind::Png, 0);
            break;
        case Kw::k_jpegblip:
            setPictureKind(TPictureKind::Jpeg, 0);
            break;
        case Kw::k_emfblip:
            setPictureKind(TPictureKind::Emf, 0);
            break;
        case Kw::k_wmetafile:
            setPictureKind(TPictureKind::Wmf, value);
            break;
        case Kw::k_dibitmap:
            setPictureKind(TPictureKind::Dib, value);
            break;
        case Kw::k_wbitmap:
            setPictureKind(TPictureKind::Ddb, value);
            break;
        case Kw::k_macpict:
            setPictureKind(TPictureKind::MacPict, 0);
            break;
        case Kw::k_pmmetafile:
            setPictureKind(TPictureKind::OS2Metafile, value);
            break;
        case Kw::k_picw:
            m_pict.Size.setWidth(std::clamp(value, 0, 1000000));
            break;
        case Kw::k_pich:
            m_pict.Size.setHeight(std::clamp(value, 0, 1000000));
            break;
        case Kw::k_picwgoal:
            m_pict.Goal.setWidth(std::clamp(value, 0, 10 * kMaxTwips));
            break;
        case Kw::k_pichgoal:
            m_pict.Goal.setHeight(std::clamp(value, 0, 10 * kMaxTwips));
            break;
        case Kw::k_picscalex:
            m_pict.Scale.setWidth(std::clamp(value, 1, 10000));
            break;
        case Kw::k_picscaley:
            m_pict.Scale.setHeight(std::clamp(value, 1, 10000));
            break;
        case Kw::k_piccropl:
        case Kw::k_piccropr:
        case Kw::k_piccropt:
        case Kw::k_piccropb:
        case Kw::k_picbpp:
        case Kw::k_wbmbitspixel:
        case Kw::k_wbmplanes:
        case Kw::k_wbmwidthbytes:
            if (s.dest == TDest::Pict) addPictureWord(name, value);
            break;
        case Kw::k_picbmp:
            if (s.dest == TDest::Pict) m_pict.Extra += "\\picbmp";
            break;
        // A picture in its new form (\shppict) and in its old one for older readers
        // (\nonshppict): the new one is read, the old one only when it stands alone.
        case Kw::k_shppict:
            if (m_firstInGroup && m_stack.size() >= 2) m_stack[m_stack.size() - 2].altShown = true;
            break;
        case Kw::k_nonshppict:
            if (m_stack.size() >= 2 && m_stack[m_stack.size() - 2].altShown) {
                m_stack[m_stack.size() - 2].altShown = false;
                skipGroup();
            }
            break;

        // --- shapes: a picture in a shape's "pib" property is the shape's picture; the shape's
        // result (\shprslt, the form for older readers) is read only when there was none.
        case Kw::k_shp:
        case Kw::k_shpgrp:
            if (m_firstInGroup && s.shape < 0) {
                s.shape = int(m_shapePictures.size());
                m_shapePictures.push_back(false);
            }
            break;
        case Kw::k_shpinst:
            setDest(TDest::ShapeInst);
            break;
        case Kw::k_shprslt:
            if (s.shape >= 0 && m_shapePictures[size_t(s.shape)]) skipGroup();
            break;
        case Kw::k_sp:
            if (s.dest == TDest::ShapeInst)
                setDest(TDest::ShapeProp);
            else if (m_firstInGroup)
                skipGroup();
            break;
        case Kw::k_sn:
            setDest(TDest::ShapeName);
            m_shapeName.clear();
            break;
        case Kw::k_sv:
            if (m_shapeName.trimmed() == QLatin1String("pib"))
                setDest(TDest::ShapePicture);
            else
                skipGroup();
            break;

        // --- notes ---
        case Kw::k_chftn:
            if (s.dest == TDest::Text && s.note < 0) noteMark(chr);
            break;
        case Kw::k_footnote:
            // A note is a group of its own: the word starts it.
            if (m_firstInGroup)
                startNote();
            else
                skipGroup();
            break;
        case Kw::k_ftnalt:
            if (s.dest == TDest::Note && s.note >= 0) m_notes[size_t(s.note)].endnote = true;
            break;
        case Kw::k_ftnstart:
            m_footnoteStart = std::clamp(value, 1, 32767);
            break;
        case Kw::k_aftnstart:
            m_endnoteStart = std::clamp(value, 1, 32767);
            break;
        case Kw::k_ftnnar:
            m_footnoteStyle = TNumbering::Arabic;
            break;
        case Kw::k_ftnnalc:
            m_footnoteStyle = TNumbering::LowerAlpha;
            break;
        case Kw::k_ftnnauc:
            m_footnoteStyle = TNumbering::UpperAlpha;
            break;
        case Kw::k_ftnnrlc:
            m_footnoteStyle = TNumbering::LowerRoman;
            break;
        case Kw::k_ftnnruc:
            m_footnoteStyle = TNumbering::UpperRoman;
            break;
        case Kw::k_aftnnar:
            m_endnoteStyle = TNumbering::Arabic;
            break;
        case Kw::k_aftnnalc:
            m_endnoteStyle = TNumbering::LowerAlpha;
            break;
        case Kw::k_aftnnauc:
            m_endnoteStyle = TNumbering::UpperAlpha;
            break;
        case Kw::k_aftnnrlc:
            m_endnoteStyle = TNumbering::LowerRoman;
            break;
        case Kw::k_aftnnruc:
            m_endnoteStyle = TNumbering::UpperRoman;
            break;
        case Kw::k_object:
            // An object is a group of its own: the word starts it.
            if (!m_firstInGroup) {
                break;
            }
            if (s.object >= 0 || (s.dest != TDest::Text)) {
                skipGroup();
                break;
            }
            setDest(TDest::Object);
            s.object = int(m_objects.size());
            m_objects.push_back(TObject{s.start, false, TPicture(), 0, 0, 100, 100});
            break;
        case Kw::k_objw:
            if (s.object >= 0) m_objects[size_t(s.object)].width = std::clamp(value, 0, kMaxTwips);
            break;
        case Kw::k_objh:
            if (s.object >= 0) m_objects[size_t(s.object)].height = std::clamp(value, 0, kMaxTwips);
            break;
        case Kw::k_result:
            if (s.object >= 0) s.inResult = true;
            break;

        // --- fields ---
        case Kw::k_field:
            s.field = int(m_fields.size());
            m_fields.emplace_back();
            break;
        case Kw::k_fldinst:
            if (s.field < 0 || s.dest != TDest::Text) {
                skipGroup();
                break;
            }
            setDest(TDest::FieldInst);
            break;
        case Kw::k_fldrslt:
            if (s.field >= 0 && s.dest == TDest::Text) {
                TField& field = m_fields[size_t(s.field)];
                if (!field.parsed) {
                    field.parsed = true;
                    const QString target = hyperlinkTarget(field.instruction);
                    if (!target.isEmpty()) {
                        field.link = int(m_links.size());
                        m_links.append(target);
                    }
                    field.instruction.clear();
                }
                if (field.link >= 0) chr.link = field.link;
            }
            break;

        // --- tables ---
        case Kw::k_nesttableprops:
            setDest(TDest::NestTableProps);
            break;
        case Kw::k_nonesttables:
            skipGroup();
            break;
        case Kw::k_defchp:
            setDest(TDest::DefChp);
            chr = TCharState();
            break;
        case Kw::k_defpap:
            setDest(TDest::DefPap);
            para = TParaState();
            break;
        case Kw::k_trowd:
            m_tables.rowDef(rowDefDepth()) = TRowDef();
            break;
        case Kw::k_trleft:
            m_tables.rowDef(rowDefDepth()).left = std::clamp(value, -kMaxTwips, kMaxTwips);
            break;
        case Kw::k_trgaph:
            m_tables.rowDef(rowDefDepth()).gap = std::clamp(value, 0, 1440);
            break;
        case Kw::k_cellx: {
            TRowDef& def = m_tables.rowDef(rowDefDepth());
            if (int(def.cells.size()) < kMaxCellsPerRow) {
                def.pending.right = std::clamp(value, -kMaxTwips, 2 * kMaxTwips);
                def.cells.push_back(def.pending);
            }
            def.pending = TCellDef();
            break;
        }
        case Kw::k_clvmgf:
            m_tables.rowDef(rowDefDepth()).pending.vmergeFirst = true;
            break;
        case Kw::k_clvmrg:
            m_tables.rowDef(rowDefDepth()).pending.vmergeNext = true;
            break;
        case Kw::k_clmgf:
            m_tables.rowDef(rowDefDepth()).pending.mergeFirst = true;
            break;
        case Kw::k_clmrg:
            m_tables.rowDef(rowDefDepth()).pending.mergeNext = true;
            break;
        case Kw::k_clcbpat:
            m_tables.rowDef(rowDefDepth()).pending.background = value;
            break;
        case Kw::k_clbrdrt:
        case Kw::k_clbrdrl:
        case Kw::k_clbrdrb:
        case Kw::k_clbrdrr:
        case Kw::k_trbrdrt:
        case Kw::k_trbrdrl:
        case Kw::k_trbrdrb:
        case Kw::k_trbrdrr:
        case Kw::k_trbrdrh:
        case Kw::k_trbrdrv:
            m_borderPending = true;
            break;
        case Kw::k_brdrnone:
        case Kw::k_brdrnil:
            m_borderPending = false;
            break;

        // --- breaks and special characters ---
        case Kw::k_par:
        case Kw::k_sect:
            if (s.dest == TDest::Text)
                endParagraph();
            else if (s.dest == TDest::Note)
                special(QChar::LineSeparator);
            break;
        case Kw::k_page:
            if (s.dest == TDest::Text) {
                endParagraph();
                m_pageBreak = true;
            }
            break;
        case Kw::k_line:
            special(QChar::LineSeparator);
            break;
        case Kw::k_tab:
            special(u'\t');
            break;
        case Kw::k_cell:
            if (s.dest == TDest::Text) cellEnd(1);
            break;
        case Kw::k_nestcell:
            if (s.dest == TDest::Text) cellEnd(nestedDepth());
            break;
        case Kw::k_row:
            if (s.dest == TDest::Text || s.dest == TDest::NestTableProps) rowEnd(1);
            break;
        case Kw::k_nestrow:
            if (s.dest == TDest::Text || s.dest == TDest::NestTableProps) rowEnd(nestedDepth());
            break;
        case Kw::k_lquote:
            special(0x2018);
            break;
        case Kw::k_rquote:
            special(0x2019);
            break;
        case Kw::k_ldblquote:
            special(0x201C);
            break;
        case Kw::k_rdblquote:
            special(0x201D);
            break;
        case Kw::k_bullet:
            special(0x2022);
            break;
        case Kw::k_endash:
            special(0x2013);
            break;
        case Kw::k_emdash:
            special(0x2014);
            break;
        case Kw::k_enspace:
            special(0x2002);
            break;
        case Kw::k_emspace:
            special(0x2003);
            break;
        case Kw::k_qmspace:
            special(0x2005);
            break;
        case Kw::k_zwj:
            special(0x200D);
            break;
        case Kw::k_zwnj:
            special(0x200C);
            break;
        case Kw::k_ltrmark:
            special(0x200E);
            break;
        case Kw::k_rtlmark:
            special(0x200F);
            break;
        case Kw::k_zwbo:
            special(0x200B);
            break;

        // --- character attributes ---
        case Kw::k_plain:
            resetChar(chr);
            break;
        case Kw::k_b:
            chr.bold = on;
            break;
        case Kw::k_i:
            chr.italic = on;
            break;
        case Kw::k_ul:
        case Kw::k_uld:
        case Kw::k_uldash:
        case Kw::k_uldashd:
        case Kw::k_uldashdd:
        case Kw::k_uldb:
        case Kw::k_ulhwave:
        case Kw::k_ulldash:
        case Kw::k_ulth:
        case Kw::k_ulthd:
        case Kw::k_ulthdash:
        case Kw::k_ulthdashd:
        case Kw::k_ulthdashdd:
        case Kw::k_ulthldash:
        case Kw::k_ululdbwave:
        case Kw::k_ulw:
        case Kw::k_ulwave:
            chr.underline = on;
            break;
        case Kw::k_ulnone:
            chr.underline = false;
            break;
        case Kw::k_strike:
        case Kw::k_striked:
            chr.strike = on;
            break;
        case Kw::k_cf:
            chr.color = value;
            break;
        case Kw::k_cb:
        case Kw::k_highlight:
        case Kw::k_chcbpat:
            chr.background = value;
            break;
        case Kw::k_super:
            chr.script = on ? 1 : 0;
            break;
        case Kw::k_sub:
            chr.script = on ? 2 : 0;
            break;
        case Kw::k_nosupersub:
            chr.script = 0;
            break;
        case Kw::k_up:
            chr.script = on ? 1 : 0;
            break;
        case Kw::k_dn:
            chr.script = on ? 2 : 0;
            break;
        case Kw::k_protect:
            chr.protect = on;
            break;
        case Kw::k_v:
            chr.hidden = on;
            break;
        case Kw::k_disabled:
            chr.disabled = on;
            break;
        case Kw::k_fs:
            if (hasParam)
                chr.size = std::clamp(value, 2, 3276);
            else
                chr.size = 24;
            break;

        // --- paragraph attributes ---
        case Kw::k_pard: {
            para = m_defaultPara;
            break;
        }
        case Kw::k_ql:
            para.align = 0;
            break;
        case Kw::k_qr:
            para.align = 1;
            break;
        case Kw::k_qc:
            para.align = 2;
            break;
        case Kw::k_qj:
        case Kw::k_qd:
            para.align = 3;
            break;
        case Kw::k_fi:
            para.fi = twips;
            break;
        case Kw::k_li:
        case Kw::k_lin:
            para.li = twips;
            break;
        case Kw::k_ri:
        case Kw::k_rin:
            para.ri = twips;
            break;
        case Kw::k_sb:
            para.sb = std::clamp(twips, 0, kMaxTwips);
            break;
        case Kw::k_sa:
            para.sa = std::clamp(twips, 0, kMaxTwips);
            break;
        case Kw::k_sl:
            para.sl = twips;
            break;
        case Kw::k_slmult:
            para.slmult = on;
            break;
        case Kw::k_intbl:
            para.intbl = on;
            break;
        case Kw::k_itap:
            para.itap = std::clamp(value, 0, kMaxTableDepth);
            break;
        case Kw::k_pagebb:
            para.pagebb = on;
            break;
        case Kw::k_tqr:
            para.tabType = QTextOption::RightTab;
            break;
        case Kw::k_tqc:
            para.tabType = QTextOption::CenterTab;
            break;
        case Kw::k_tqdec:
            para.tabType = QTextOption::DelimiterTab;
            break;
        case Kw::k_tx:
            if (para.tabs.size() < kMaxTabStops) {
                QTextOption::Tab tab;
                tab.position = std::clamp(value, 0, 2 * kMaxTwips); // twips until the paragraph is laid out
                tab.type = para.tabType;
                if (tab.type == QTextOption::DelimiterTab)
                    tab.delimiter = QLocale::c().decimalPoint().front();
                para.tabs.append(tab);
            }
            para.tabType = QTextOption::LeftTab;
            break;
        case Kw::k_tb:
            para.tabType = QTextOption::LeftTab;
            break;

        case Kw::Unknown:
            // Any border style after a cell or row border word means the table has lines.
            if (m_borderPending && name.size() > 4 && name.substr(0, 4) == "brdr" && name != "brdrw" &&
                name != "brdrcf" && name != "brdrsp") {
                m_tables.rowDef(rowDefDepth()).borders = true;
                m_borderPending = false;
            }
            break;
        default:
            break;
        }
    }

    void setPnNumber(QTextListFormat::Style style)
    {
        m_pn.style = style;
        m_pn.bullet = false;
    }

    void setPictureKind(TPictureKind kind, int param)
    {
        if (top().dest != TDest::Pict) return;
        m_pict.Kind = kind;
        m_pict.KindParam = param;
        m_pictKindSet = true;
    }

    // --- the end ----------------------------------------------------------------------------
    void finish()
    {
        flushBytes();
        // Groups left open by a document cut short end here; an object cut short keeps only
        // its picture.
        const qsizetype end = m_data.size();
        while (m_stack.size() > 1) {
            TState& s = top();
            if (s.owner && s.dest == TDest::Object) {
                TObject& object = m_objects[size_t(s.object)];
                object.start = end; // no whole group to keep
            }
            endOfGroup(end);
            m_stack.pop_back();
            flushBytes();
        }
        if (m_stack.empty()) m_stack.emplace_back();
        // The last paragraph; an empty one after a table is the paragraph that follows it.
        const bool empty = m_para.empty() && m_marker.isEmpty();
        endParagraph(empty ? 0 : -1);
        m_tables.closeDeeperThan(0);
    }

    QByteArrayView m_data;
    TModel& m_model;
    const char* m_p = nullptr;
    const char* m_end = nullptr;

    std::vector<TState> m_stack;
    int m_excessDepth = 0;
    bool m_star = false;
    bool m_groupStart = false;   // nothing has come since the group's "{"
    bool m_ignoreNext = false;   // the next control word is to be ignored
    bool m_firstInGroup = false; // the control word being applied starts its group
    int m_skip = 0;

    int m_codePage = 1252;
    int m_deff = 0;
    std::map<int, std::unique_ptr<CodePages::TDecoder>> m_decoders;
    CodePages::TDecoder* m_lastDecoder = nullptr;
    QByteArray m_bytes;

    QHash<int, TFont> m_fonts;
    TFont* m_font = nullptr;
    int m_fontNumber = 0;
    int m_fontDepth = 0;
    QString m_fontName;

    QList<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSet = false;

    TCharState m_defaultChar;
    TParaState m_defaultPara;
    QHash<TCharState, int> m_formatIndex;
    TCharState m_lastFormatState;
    int m_lastFormat = 0;
    bool m_lastFormatValid = false;

    TParagraph m_para;
    QString m_marker;
    bool m_pageBreak = false;

    TListCollector m_lists;
    TListDef m_pendingList;
    TListDef* m_listDef = nullptr;
    QString m_levelText;
    int m_overrideList = 0;
    TPn m_pn;
    bool m_pnAfter = false;

    TTableCollector m_tables;
    bool m_borderPending = false;

    TPicture m_pict;
    bool m_pictKindSet = false;
    int m_nibble = -1;
    std::vector<TObject> m_objects;

    std::vector<TField> m_fields;
    QStringList m_links;

    bool m_whole = false;              // the data is a whole document, not a fragment
    std::vector<bool> m_shapePictures; // per shape: whether its picture property was read
    QString m_shapeName;
    std::vector<TCharState> m_formatStates; // the state of each format
    std::vector<TNote> m_notes;
    int m_pendingNote = -1;   // the note whose mark was read last, until its group comes
    quint64 m_paragraphs = 0; // paragraphs ended so far
    int m_footnotes = 0, m_endnotes = 0;
    int m_footnoteStart = 1, m_endnoteStart = 1;
    TNumbering m_footnoteStyle = TNumbering::Arabic;
    TNumbering m_endnoteStyle = TNumbering::LowerRoman;
};

} // namespace

bool isRtf(QByteArrayView data)
{
    qsizetype i = 0;
    if (data.startsWith("\xEF\xBB\xBF")) i = 3;
    auto blanks = [&] {
        while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
            ++i;
    };
    blanks();
    if (i >= data.size() || data[i] != '{') return false;
    // "{\rtf1", or a fragment that some programs write: a group that starts with a control word.
    ++i;
    blanks();
    return i + 1 < data.size() && data[i] == '\\' && isLetter(data[i + 1]);
}

void read(QByteArrayView data, QTextDocument& document, const QString& source)
{
    if (!isRtf(data))
        throw TFormatError(QStringLiteral("%1 is not a rich-text (RTF) document.")
                               .arg(source.isEmpty() ? QStringLiteral("The text") : source));
    TModel model;
    TParser(data, model).run();
    build(model, document);
}

} // namespace Rtf
