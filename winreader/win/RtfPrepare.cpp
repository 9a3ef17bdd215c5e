/*
 * Rewrites a chapter's RTF in one pass for the RichEdit control, and decodes RTF fragments to
 * plain text. PrepareRtf takes the chapter's notes from winbook::ChapterNotes, cut to
 * kMaxNoteMarks, and hands them to a TPreparer, which indexes them by the byte offset of their
 * footnote group and of their \chftn word within the whole chapter. Transform copies the text,
 * replacing footnote groups, \chftn marks, fields, pictures and, when an automatic colour is
 * given, the colour table and each \cf0 after it. field calls Transform again on the field's
 * result. Offsets only line up while every view Transform sees points into the string given to the
 * constructor.
 */
#include "win/RtfPrepare.h"

#include "WinBook.h"
#include "win/Text.h"

#include <cctype>
#include <map>
#include <string_view>

namespace winreader {

namespace {

constexpr size_t npos = std::string::npos;

// ASCII letters only, whatever the locale, as RTF control words use.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A control word: its letters, its number (when it has one) and where the text after it
// starts (a space that ends the word is part of it).
struct TWord
{
    std::string Name;
    bool HasNumber = false;
    // Stays 0 when there is no number, so a bare word such as "\cf" also reads as 0.
    long Number = 0;
    size_t End = 0;
};

// `at` is the backslash. For "\fs21 x" at 0 this gives Name "fs", Number 21 and End 6, past the
// space. A "-" with no digits after it is not a number and is left in the text.
TWord wordAt(std::string_view rtf, size_t at)
{
    TWord word;
    size_t i = at + 1;
    while (i < rtf.size() && isLetter(rtf[i]))
        word.Name += rtf[i++];
    const size_t digits = i;
    if (i < rtf.size() && rtf[i] == '-') ++i;
    while (i < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[i])))
        ++i;
    // At most 11 characters, a sign and ten digits, reach strtol, but End still passes every
    // digit.
    if (i > digits && !(i == digits + 1 && rtf[digits] == '-')) {
        word.HasNumber = true;
        word.Number = std::strtol(std::string(rtf.substr(digits, std::min<size_t>(i - digits, 11))).c_str(),
                                  nullptr, 10);
    } else {
        i = digits;
    }
    // Only one space is the delimiter; any further spaces are text.
    if (i < rtf.size() && rtf[i] == ' ') ++i;
    word.End = i;
    return word;
}

// Where the text after the escape or control word at `at` starts; \binN's bytes included.
size_t afterControl(std::string_view rtf, size_t at)
{
    // Escapes that are not letters take two bytes, except \'hh, which takes four. \binN also skips
    // its N raw bytes, so braces or backslashes inside binary data are never parsed: for "\bin3
    // {}\x" at 0 the result is 8.
    if (at + 1 >= rtf.size()) return rtf.size();
    if (!isLetter(rtf[at + 1])) return rtf[at + 1] == '\'' ? std::min(rtf.size(), at + 4) : at + 2;
    const TWord word = wordAt(rtf, at);
    if (word.Name == "bin" && word.HasNumber && word.Number > 0)
        return std::min(rtf.size(), word.End + size_t(word.Number));
    return word.End;
}

// The "}" that closes the group opened at `open`, or npos.
size_t groupEnd(std::string_view rtf, size_t open)
{
    // `open` must be a "{". Escaped braces and \bin data are stepped over by afterControl, so they
    // never change the depth.
    int depth = 0;
    for (size_t i = open; i < rtf.size();) {
        const char c = rtf[i];
        if (c == '\\') {
            i = afterControl(rtf, i);
            continue;
        }
        if (c == '{') ++depth;
        if (c == '}' && --depth == 0) return i;
        ++i;
    }
    return npos;
}

// Whether the group at `open` starts with the control word `name` ("*" allowed before it).
bool groupIs(std::string_view rtf, size_t open, std::string_view name)
{
    // The optional \* comes first, then any spaces or line breaks. The whole control-word name
    // must match, so a group that starts with a longer word is not taken.
    size_t i = open + 1;
    if (rtf.substr(i, 2) == "\\*") i += 2;
    while (i < rtf.size() && (rtf[i] == ' ' || rtf[i] == '\r' || rtf[i] == '\n'))
        ++i;
    if (i >= rtf.size() || rtf[i] != '\\') return false;
    return wordAt(rtf, i).Name == name;
}

std::wstring special(const std::string& name)
{
    // \par and \line become a space because RtfText gives a single line. Words not in the table
    // give nothing.
    static const std::pair<const char*, const wchar_t*> words[] = {
        {"tab", L"\t"},           {"par", L" "},         {"line", L" "},        {"emdash", L"\u2014"},
        {"endash", L"\u2013"},    {"lquote", L"\u2018"}, {"rquote", L"\u2019"}, {"ldblquote", L"\u201C"},
        {"rdblquote", L"\u201D"}, {"bullet", L"\u2022"}, {"emspace", L" "},     {"enspace", L" "}};
    for (const auto& [word, text] : words)
        if (name == word) return text;
    return {};
}

// Text as RTF: ASCII as it is, the rest as \u characters.
std::string escaped(std::u16string_view text)
{
    std::string out = "{\\uc1 ";
    for (const char16_t c : text) {
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            out += "\\u" + std::to_string(int(static_cast<short>(c))) + "?";
        }
    }
    return out + "}";
}

std::u16string joined(const std::vector<std::u16string>& lines)
{
    std::u16string text;
    for (const std::u16string& line : lines)
        text += (&line == &lines.front() ? u"" : u"\n") + line;
    return text;
}

std::wstring wide(std::u16string_view text)
{
    // Each UTF-16 unit is widened on its own. Windows' 16-bit wchar_t keeps surrogate pairs as
    // they are.
    return std::wstring(text.begin(), text.end());
}

// The notes listed under a rule, in the form of the Linux reader's page.
std::string notesRtf(const std::vector<winbook::TChapterNote>& notes, const std::wstring& face,
                     std::optional<unsigned> colour)
{
    // Only printable ASCII that cannot end or break the font table entry is kept from the face
    // name.
    std::string name;
    for (const wchar_t c : face)
        if (c >= 0x20 && c < 0x7F && c != ';' && c != '{' && c != '}' && c != '\\') name += char(c);
    std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 " + name + ";}}";
    std::string plain = "\\pard\\plain\\f0\\fs21"; // a little smaller than the text
    if (colour) {
        // Red is in the low byte, so 0x00FF8040 gives \red64\green128\blue255.
        out += "{\\colortbl;\\red" + std::to_string(*colour & 0xFF) + "\\green" +
               std::to_string(*colour >> 8 & 0xFF) + "\\blue" + std::to_string(*colour >> 16 & 0xFF) + ";}";
        plain += "\\cf1";
    }
    out += "\n";
    bool first = true;
    // Footnotes first, then endnotes. Each kind gets a heading only when it has a note. The first
    // heading gets space and a rule above it, and a later one is separated by a \par.
    for (const bool endnotes : {false, true}) {
        bool any = false;
        for (const winbook::TChapterNote& note : notes) {
            if (note.Endnote != endnotes) continue;
            if (!any) {
                out += first ? "" : "\\par\n";
                out += plain + (first ? "\\sb360\\brdrt\\brdrs\\brdrw10\\brsp80" : "\\sb120") +
                       "\\sa80\\fs22\\b " + (endnotes ? "Endnotes" : "Notes") + "\\b0";
                first = false;
            }
            any = true;
            out += "\\par\n" + plain + "\\sa40 " + escaped(winbook::NoteListLine(note));
            // The note's later paragraphs are indented 360 twips, a quarter of an inch.
            for (size_t i = 1; i < note.Lines.size(); ++i)
                out += "\\par\n" + plain + "\\li360\\sa40 " + escaped(note.Lines[i]);
        }
    }
    return out + "}";
}

// Holds the state of one chapter: the note indexes, the colour-table entry found while
// transforming, and Links, gathered in the order of the text.
class TPreparer
{
public:
    TPreparer(const TPictureDecoder& decode, std::optional<unsigned> autoColour, std::string_view whole,
              const std::vector<winbook::TChapterNote>& notes)
        : m_decode(decode), m_autoColour(autoColour), m_whole(whole), m_notes(notes)
    {
        // Notes past kMaxNoteMarks get no index. A negative Group or MarkWord means the note has
        // none.
        for (size_t i = 0; i < notes.size() && i < kMaxNoteMarks; ++i) {
            if (notes[i].Group >= 0) m_byGroup[notes[i].Group] = i;
            if (notes[i].MarkWord >= 0) m_byMarkWord[notes[i].MarkWord] = i;
        }
    }
    std::string Transform(std::string_view rtf);
    std::vector<TRtfLink> Links;

private:
    long long offsetOf(std::string_view rtf, size_t at) const
    {
        // `rtf` must lie inside m_whole. field passes pieces of its group, which is itself a piece
        // of the chapter, so the offsets stay those of the whole chapter.
        return (long long)(rtf.data() + at - m_whole.data());
    }
    // The placeholder after the mark of note `index`.
    static std::string sentinel(size_t index)
    {
        return "{\\uc0\\u" + std::to_string(int(static_cast<short>(kNoteSentinel + index))) + " }";
    }
    std::string noteGroup(size_t index) const;

    std::string field(std::string_view group);
    std::string picture(std::string_view group);
    std::string colourTable(std::string_view group);
    const TPictureDecoder& m_decode;
    std::optional<unsigned> m_autoColour;
    // Stays -1 until the colour table is met, so \cf0 before the table is left as it is.
    int m_autoIndex = -1; // the colour table's entry for the automatic colour
    std::string_view m_whole;
    const std::vector<winbook::TChapterNote>& m_notes;
    std::map<long long, size_t> m_byGroup, m_byMarkWord;
};

// A note's group leaves the text; a mark that was not made of a \chftn word gets its
// placeholder here, an automatic one its number first.
std::string TPreparer::noteGroup(size_t index) const
{
    const winbook::TChapterNote& note = m_notes[index];
    // An automatic note with a \chftn word gets its number and placeholder where that word is, so
    // its group gives nothing.
    if (note.Automatic && note.MarkWord >= 0) return {};
    return (note.Automatic ? "{\\super" + escaped(note.Mark) + "}" : std::string()) + sentinel(index);
}

std::string TPreparer::Transform(std::string_view rtf)
{
    std::string out;
    out.reserve(rtf.size());
    for (size_t i = 0; i < rtf.size();) {
        if (rtf[i] == '\\') {
            const size_t next = afterControl(rtf, i);
            // The word is parsed only when \cf0 may need rewriting.
            const TWord word =
                m_autoIndex >= 0 && i + 1 < rtf.size() && isLetter(rtf[i + 1]) ? wordAt(rtf, i) : TWord{};
            if (word.Name == "cf" && word.Number == 0) {
                // With a table of three entries, "\cf0 " becomes "\cf3 ". The space is kept only
                // when wordAt took one as the delimiter.
                out += "\\cf" + std::to_string(m_autoIndex) + (rtf[next - 1] == ' ' ? " " : "");
            } else if (rtf.compare(i, 6, "\\chftn") == 0 && wordAt(rtf, i).Name == "chftn") {
                // A note's number: shown here when its note is listed, else nothing.
                const auto found = m_byMarkWord.find(offsetOf(rtf, i));
                // A mark whose note has no index is dropped.
                if (found != m_byMarkWord.end())
                    out += escaped(m_notes[found->second].Mark) + sentinel(found->second);
            } else {
                out.append(rtf.substr(i, next - i));
            }
            i = next;
            continue;
        }
        // The footnote group leaves the text whether or not its note is indexed. An unclosed one
        // ends the output there.
        if (rtf[i] == '{' && groupIs(rtf, i, "footnote")) {
            const size_t end = groupEnd(rtf, i);
            const auto found = m_byGroup.find(offsetOf(rtf, i));
            if (found != m_byGroup.end()) out += noteGroup(found->second);
            if (end == npos) break;
            i = end + 1;
            continue;
        }
        const bool field_ = rtf[i] == '{' && groupIs(rtf, i, "field");
        const bool picture_ = rtf[i] == '{' && groupIs(rtf, i, "pict");
        const bool colours = rtf[i] == '{' && m_autoColour && groupIs(rtf, i, "colortbl");
        // An unclosed field, picture or colour table is copied one byte at a time like ordinary
        // text.
        if (field_ || picture_ || colours) {
            const size_t end = groupEnd(rtf, i);
            if (end != npos) {
                const std::string_view group = rtf.substr(i, end - i + 1);
                out += field_ ? field(group) : picture_ ? picture(group) : colourTable(group);
                i = end + 1;
                continue;
            }
        }
        out += rtf[i++];
    }
    return out;
}

// A field becomes the text it shows; a link field's target is remembered.
std::string TPreparer::field(std::string_view group)
{
    std::wstring instruction;
    std::string_view result;
    // Only the field's own subgroups are looked at. Control words at field level are stepped over.
    for (size_t i = 1; i + 1 < group.size();) {
        if (group[i] == '\\') {
            i = afterControl(group, i);
            continue;
        }
        if (group[i] != '{') {
            ++i;
            continue;
        }
        const size_t end = groupEnd(group, i);
        if (end == npos) break;
        const std::string_view inner = group.substr(i + 1, end - i - 1);
        if (groupIs(group, i, "fldinst")) instruction = RtfText(std::string(inner));
        if (groupIs(group, i, "fldrslt")) {
            // The result starts after the \fldrslt word and ends before the group's "}". It stays
            // a view into the chapter, so Transform's offsets still hold for it.
            const size_t start = wordAt(group, group.find("\\fldrslt", i)).End;
            result = group.substr(start, end - start);
        }
        i = end + 1;
    }
    // Nine is the length of "hyperlink".
    const size_t mark = Folded(instruction).find(L"hyperlink");
    if (mark != std::wstring::npos) {
        std::wstring rest = instruction.substr(mark + 9);
        // For HYPERLINK \l "ch2" the quoted text is the target, and the \l before the quote makes
        // it "#ch2". Without quotes, the first word after the field name is taken.
        const size_t open = rest.find(L'"'), close = open == npos ? npos : rest.find(L'"', open + 1);
        std::wstring target;
        if (close != npos) {
            target = rest.substr(open + 1, close - open - 1);
        } else {
            const size_t first = rest.find_first_not_of(L" \t");
            target = first == npos ? L"" : rest.substr(first, rest.find_first_of(L" \t", first) - first);
        }
        // A link to a place in the book itself ("\l"): no web page.
        if (rest.substr(0, open == npos ? rest.size() : open).find(L"\\l") != npos) target = L"#" + target;
        // Only link fields are remembered, but every field's result is still written out.
        Links.push_back({Utf8(target), RtfText(std::string(result))});
    }
    // Any control words of the result group's own stay with its text.
    std::string out = "{";
    out += Transform(result);
    out += '}';
    return out;
}

// The colour table gains the colour given as its last entry, which text of the automatic
// colour (\cf0, which RichEdit versions read as "automatic" whatever the table says) is
// given instead.
std::string TPreparer::colourTable(std::string_view group)
{
    const unsigned colour = *m_autoColour;
    int entries = 0;
    // "{\colortbl;\red0\green0\blue0;}" has two ";", for entries 0 and 1, so the entry added here
    // is entry 2.
    for (size_t i = 0; i < group.size(); ++i)
        entries += group[i] == ';' ? 1 : 0;
    m_autoIndex = entries;
    return std::string(group.substr(0, group.size() - 1)) + "\\red" + std::to_string(colour & 0xFF) +
           "\\green" + std::to_string(colour >> 8 & 0xFF) + "\\blue" + std::to_string(colour >> 16 & 0xFF) +
           ";}";
}

// A PNG or JPEG picture becomes a bitmap of the same size on the page.
std::string TPreparer::picture(std::string_view group)
{
    // Pictures holding \bin data, pictures other than PNG or JPEG, and those the decoder cannot
    // read are returned unchanged.
    std::string kept, hex;
    bool compressed = false;
    long width = 0, height = 0;
    bool hasGoal = false;
    for (size_t i = 1; i + 1 < group.size();) {
        const char c = group[i];
        if (c == '\\') {
            const size_t next = afterControl(group, i);
            const TWord word = isLetter(group[i + 1]) ? wordAt(group, i) : TWord{};
            if (word.Name == "bin") return std::string(group); // raw bytes: left as they are
            if (word.Name == "pngblip" || word.Name == "jpegblip") compressed = true;
            if (word.Name == "picw") width = word.Number;
            if (word.Name == "pich") height = word.Number;
            // When either goal size is given, neither is added.
            if (word.Name == "picwgoal" || word.Name == "pichgoal") hasGoal = true;
            if (word.Name == "picwgoal" || word.Name == "pichgoal" || word.Name == "picscalex" ||
                word.Name == "picscaley" || word.Name.rfind("piccrop", 0) == 0)
                kept += "\\" + word.Name + std::to_string(word.Number);
            i = next;
        } else if (c == '{') {
            const size_t end = groupEnd(group, i);
            // Hex digits are taken only from the picture group itself, never from groups inside
            // it.
            i = end == npos ? group.size() : end + 1; // {\*\blipuid ...} and the like
        } else {
            if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
            ++i;
        }
    }
    if (!compressed || !m_decode || hex.size() < 2) return std::string(group);
    // An odd last hex digit is dropped.
    std::string bytes(hex.size() / 2, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    const std::optional<TDib> dib = m_decode(bytes);
    if (!dib) return std::string(group);
    if (!hasGoal) {
        // Shown at the size it was drawn for, at 96 pixels to the inch.
        kept += "\\picwgoal" + std::to_string((width > 0 ? width : dib->Width) * 15);
        kept += "\\pichgoal" + std::to_string((height > 0 ? height : dib->Height) * 15);
    }
    // The size given is the decoded bitmap's. The goal, scale and crop words kept from the source
    // still set its size on the page.
    std::string out = "{\\pict\\dibitmap0\\picw" + std::to_string(dib->Width) + "\\pich" +
                      std::to_string(dib->Height) + kept + "\n";
    static const char digits[] = "0123456789abcdef";
    out.reserve(out.size() + dib->Bytes.size() * 2 + dib->Bytes.size() / 32 + 2);
    for (size_t i = 0; i < dib->Bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(dib->Bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
        // A line break after every 64 bytes, or 128 hex digits.
        if (i % 64 == 63) out += '\n';
    }
    return out + "}";
}

} // namespace

std::wstring RtfText(const std::string& rtf)
{
    std::wstring text;
    // Bytes from \'hh escapes and plain text are gathered and decoded together before each control
    // word and at the end.
    std::string bytes; // Windows-1252 bytes not yet decoded
    const auto flush = [&] {
        if (!bytes.empty()) text += Wide(winbook::FromWin1252(bytes));
        bytes.clear();
    };
    int skip = 0, unicodeSkip = 1;
    for (size_t i = 0; i < rtf.size();) {
        const char c = rtf[i];
        // Groups starting with "\*" leave nothing in the text.
        if (c == '{' && rtf.compare(i + 1, 2, "\\*") == 0) {
            const size_t end = groupEnd(rtf, i);
            i = end == npos ? rtf.size() : end + 1;
            continue;
        }
        if (c == '\\' && i + 1 < rtf.size()) {
            const char next = rtf[i + 1];
            const size_t after = afterControl(rtf, i);
            if (skip > 0) {
                --skip;
            } else if (next == '\'') {
                bytes += char(std::strtol(rtf.substr(i + 2, 2).c_str(), nullptr, 16));
            } else if (!isLetter(next)) {
                // Only \\, \{, \} and \~ (a non-breaking space) give a character. Other symbols
                // give nothing.
                if (next == '\\' || next == '{' || next == '}') bytes += next;
                if (next == '~') bytes += '\xA0';
            } else {
                const TWord word = wordAt(rtf, i);
                flush();
                if (word.Name == "uc" && word.HasNumber) unicodeSkip = int(word.Number);
                if (word.Name == "u" && word.HasNumber) {
                    text += wchar_t(word.Number < 0 ? word.Number + 65536 : word.Number);
                    skip = unicodeSkip;
                }
                text += special(word.Name);
            }
            i = after;
            continue;
        }
        // Braces and raw line breaks are never text.
        if (c != '{' && c != '}' && c != '\r' && c != '\n') {
            if (skip > 0)
                --skip;
            else
                bytes += c;
        }
        ++i;
    }
    flush();
    return text;
}

TPreparedRtf PrepareRtf(const std::string& rtf, const TPictureDecoder& decode,
                        std::optional<unsigned> autoColour, const std::wstring& face)
{
    std::vector<winbook::TChapterNote> notes = winbook::ChapterNotes(rtf);
    // Cutting here keeps every placeholder inside the private-use area and keeps the indexes of
    // the notes the same as those of the page's list.
    if (notes.size() > kMaxNoteMarks) notes.resize(kMaxNoteMarks);
    TPreparer preparer(decode, autoColour, rtf, notes);
    TPreparedRtf prepared;
    prepared.Rtf = preparer.Transform(rtf);
    prepared.Links = std::move(preparer.Links);
    // Each entry's index is the one its placeholder encodes.
    for (const winbook::TChapterNote& note : notes)
        prepared.Notes.push_back({wide(note.Mark), (note.Endnote ? L"Endnote " : L"Note ") + wide(note.Mark),
                                  wide(joined(note.Lines))});
    // Without notes, NotesRtf stays empty.
    if (!notes.empty()) prepared.NotesRtf = notesRtf(notes, face, autoColour);
    return prepared;
}

} // namespace winreader
