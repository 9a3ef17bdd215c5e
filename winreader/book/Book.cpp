/*
 * Opens a compiled book and serves its chapters and baggage files from the ZIP archive behind it.
 * Open locates the archive, either appended to the book file or in a ".dat" file beside it. It
 * then reads, in order, the settings record, the icon entry, the table of contents and, in the
 * full form only, the baggage lists and file links into member vectors. The settings entry found
 * decides between the section form, where each archive entry is a chapter, and the full form with
 * section lists. Later calls read chapter data, map chapters and baggage entries to each other
 * through keys matched ignoring case, and extract baggage files.
 */
#include "Baggage.h"
#include "Text.h"
#include "WinBook.h"
#include "ZipReader.h"

#include <algorithm>
#include <fstream>
#include <limits>

namespace winbook {
namespace {

constexpr char32_t kFieldSeparator = 0x00A4;
constexpr char32_t kKeyJoin = 0x00AC;
constexpr char32_t kAuthorMark = 0x00E5;
// The fixed part of a ZIP end record is 22 bytes, and its 16-bit comment length allows at most
// 0xFFFF more. Together they bound how far from the file end the record can start.
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxCommentSize = 0xFFFF;

const std::string kSettingsEntry = "[@@]Settings";
const std::string kSectionSettingsEntry = "1";
const std::string kIconEntry = "[@@]Icon";
const std::string kHelpEntry = "Help For This Book";
const std::string kAnonymousEntry = "[@@]Anonymous";
const std::string kSectionsEntry = "[@@]Sections";
const std::string kBaggageEntry = "[@@]Baggage";
const std::string kOptionsEntry = "[@@]Options";
const std::string kFileLinksEntry = "[@@]FileLinks";

// The most an entry read into memory may hold, and the most chapters, sections and file link
// lines a book may have: far above any real book.
constexpr std::int64_t kBookEntryLimit = std::int64_t(256) << 20;
constexpr std::size_t kMaxBookChapters = 100000;
constexpr std::size_t kMaxFileLinkLines = 100000;
constexpr std::size_t kMaxSections = 10000;

TBookError formatError(const std::string& text)
{
    return TBookError(TBookError::Kind::Format, text);
}

// Entry names and keys are handled as UTF-8, so the join character is appended as its two-byte
// UTF-8 form.
std::string keyJoin()
{
    std::string out;
    AppendUtf8(out, kKeyJoin);
    return out;
}

// A list of the book that holds more lines than `limit` allows.
void checkLines(std::string_view bytes, std::size_t limit, const std::string& list, const std::string& what)
{
    // Lines are counted before the list is split, so an oversized list is refused before its lines
    // are built.
    if (BookListLineCount(bytes) > limit) {
        const std::string n = std::to_string(limit);
        throw formatError(list + " holds more than " + n + " lines, and a book may have at most " + n + " " +
                          what + ".");
    }
}

// The archive's lists are Windows-1252. Decoding here makes titles, section names and keys
// comparable with the UTF-8 names used everywhere else.
std::vector<std::string> decodedLines(std::string_view bytes)
{
    std::vector<std::string> lines = BookListLines(bytes);
    for (std::string& line : lines)
        line = FromWin1252(line);
    return lines;
}

// Windows-1252 letters taken as code points: ASCII letters, the Latin-1 letters from 0xC0 to 0xFF
// without 0xD7 and 0xF7, and a few more. StoredEntryName uses it to spot a drive letter.
bool isLetter(char32_t c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
    if (c >= 0xC0 && c <= 0xFF) return c != 0xD7 && c != 0xF7;
    return c == 0x0160 || c == 0x0161 || c == 0x0152 || c == 0x0153 || c == 0x017D || c == 0x017E ||
           c == 0x0178 || c == 0x0192;
}

bool containsIgnoringCase(const std::vector<std::string>& keys, const std::string& key)
{
    return std::any_of(keys.begin(), keys.end(),
                       [&](const std::string& k) { return SameIgnoringCase(k, key); });
}

// A linear search that keeps the first-seen order and drops repeats.
template <typename T> void addOnce(std::vector<int>& list, T value)
{
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// `path` with its extension (the last "." of the file name on) replaced by `extension`.
std::filesystem::path withExtension(const std::filesystem::path& path, const std::string& extension)
{
    const std::u8string native = path.u8string();
    const std::string text(native.begin(), native.end());
    // For example, "/books/My.Book.exe" becomes "/books/My.Book.dat". "/books/.hidden" keeps its
    // leading dot and becomes "/books/.hidden.dat". "/a.b/book" has its only dot in a folder name
    // and becomes "/a.b/book.dat".
    const std::size_t slash = text.find_last_of("/\\");
    const std::size_t dot = text.rfind('.');
    const bool cut = dot != std::string::npos && (slash == std::string::npos ? dot > 0 : dot > slash + 1);
    return PathFromUtf8((cut ? text.substr(0, dot) : text) + extension);
}

bool isFile(const std::filesystem::path& path)
{
    std::error_code error;
    // The error_code overload makes a missing or unreadable path give false instead of throwing.
    return std::filesystem::is_regular_file(path, error);
}

std::filesystem::path absolutePath(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // When no absolute form can be made, the path is kept as given. Either way it is lexically
    // normalized.
    if (error) absolute = path;
    return absolute.lexically_normal();
}

} // namespace

// --- the settings record ------------------------------------------------------------------------

namespace {

class TSettingsReader
{
public:
    // The stored record is Windows-1252. Decoding it to UTF-32 lets the separator and the marks be
    // compared as single code points.
    TSettingsReader(const std::string& stored, const std::string& source)
        : m_text(DecodeUtf8(FromWin1252(stored))), m_source(source)
    {
    }

    TBookError damaged(const std::string& why) const
    {
        return formatError("The settings record of " + m_source + " is damaged: " + why + ".");
    }
    // Each field must be closed by a separator. m_number counts fields from 1, so the message
    // names the field that the missing separator should have ended.
    std::u32string field()
    {
        ++m_number;
        const std::size_t end = m_text.find(kFieldSeparator, m_pos);
        if (end == std::u32string::npos) throw damaged("it ends before field " + std::to_string(m_number));
        std::u32string value = m_text.substr(m_pos, end - m_pos);
        m_pos = end + 1;
        return value;
    }
    bool flag()
    {
        const std::u32string value = field();
        // Only a leading '1' means true; "", "0" or any other text is false.
        return !value.empty() && value.front() == '1';
    }
    long long integer(const std::string& what)
    {
        const std::u32string value = field();
        // Surrounding whitespace is trimmed first, so " 2 " reads as 2.
        const std::optional<long long> n = ParseInteger(Trimmed(value));
        if (!n)
            throw damaged("the " + what + " (field " + std::to_string(m_number) + ") is \"" +
                          EncodeUtf8(value) + "\", not a number");
        return *n;
    }
    std::u32string rest() const { return m_text.substr(std::min(m_pos, m_text.size())); }

private:
    std::u32string m_text;
    std::string m_source;
    std::size_t m_pos = 0;
    int m_number = 0;
};

// The fields come in a fixed order, each closed by the separator, and the page colour field exists
// only in the full form. After the last field the text must begin with "###".
TBookSettingsRecord parseSettings(const std::string& stored, TBookForm form, const std::string& source)
{
    TSettingsReader r(stored, source);
    const bool full = form == TBookForm::Full;
    TBookSettingsRecord s;
    s.AllowCopy = r.flag();
    s.AllowPrint = r.flag();
    s.AllowFind = r.flag();
    s.AllowSave = r.flag();
    s.RecogniseURLs = r.flag();
    s.FixedField = EncodeUtf8(r.field());
    const long long help = r.integer("help chapter");
    // Only 1 and 2 place a help chapter, before or after the others (see readContents). Any other
    // number means none.
    s.HelpChapter = help == 1 || help == 2 ? int(help) : 0;
    s.Title = EncodeUtf8(r.field());
    s.Identifier = EncodeUtf8(r.field());
    if (full) {
        const long long colour = r.integer("page colour");
        // Accepted from the int32 minimum up to the uint32 maximum. Values above the int32 maximum
        // keep their 32 bits, so 4294967295 becomes -1 and 16777215 stays 16777215.
        if (colour < std::numeric_limits<std::int32_t>::min() ||
            colour > (long long)std::numeric_limits<std::uint32_t>::max())
            throw r.damaged("the page colour " + std::to_string(colour) + " is not a colour value");
        s.PaperColour = colour < 0 ? std::int32_t(colour) : std::int32_t(std::uint32_t(colour));
    }
    const std::u32string rest = r.rest();
    if (rest.compare(0, 3, U"###") != 0) throw r.damaged("it does not end with its end marker");
    // The author text follows "####" and kAuthorMark and runs to the first end sequence found from
    // index 5. A record whose author text has no end sequence is refused whole.
    if (full && rest.compare(0, 4, U"####") == 0 && rest.size() > 4 && rest[4] == kAuthorMark) {
        const std::u32string end = {kAuthorMark, 0x00BF, '#', '#', '#'};
        const std::size_t at = rest.find(end, 5);
        if (at == std::u32string::npos) throw r.damaged("the author text has no end");
        s.HasAbout = true;
        s.AuthorText = EncodeUtf8(rest.substr(5, at - 5));
    }
    return s;
}

} // namespace

// --- the book -----------------------------------------------------------------------------------

TBook::TBook() = default;
TBook::~TBook() = default;

// Reads at most the last 22 + 65535 bytes and scans backwards, so the record nearest the file end
// wins. A candidate counts only if its comment runs exactly to the file end and it lists at least
// one entry. Its central directory must also end before the record, with a central directory
// header signature at the directory offset, counted from the start of the file.
bool TBook::EndsWithArchive(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < std::streamoff(kEndRecordSize)) return false;
    const std::size_t tailSize =
        std::size_t(std::min<std::streamoff>(size, kEndRecordSize + kMaxCommentSize));
    std::string tail(tailSize, '\0');
    if (!file.seekg(size - std::streamoff(tailSize)) || !file.read(tail.data(), std::streamsize(tailSize)))
        return false;
    auto u16 = [&](std::size_t at) {
        return unsigned(static_cast<unsigned char>(tail[at])) |
               unsigned(static_cast<unsigned char>(tail[at + 1])) << 8;
    };
    auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16; };
    // The end record whose comment runs exactly to the end of the file, pointing at a central
    // directory that lies before it.
    for (std::size_t pos = tailSize - kEndRecordSize + 1; pos-- > 0;) {
        if (u32(pos) != 0x06054b50 || pos + kEndRecordSize + u16(pos + 20) != tailSize) continue;
        const std::uint64_t recordAt = std::uint64_t(size) - tailSize + pos;
        const std::uint64_t cdSize = u32(pos + 12), cdOffset = u32(pos + 16);
        if (u16(pos + 10) == 0 || cdOffset + cdSize > recordAt) continue;
        char head[4];
        // A seek or read that failed for an earlier candidate leaves the stream failed, and
        // clearing it lets the next candidate be checked.
        file.clear();
        if (file.seekg(std::streamoff(cdOffset)) && file.read(head, 4) &&
            std::string_view(head, 4) == std::string_view("PK\1\2", 4))
            return true;
    }
    return false;
}

// An archive appended to the book file is preferred. Otherwise a ".dat" file with the same stem
// beside the book must hold one. *appended tells which case applies.
std::filesystem::path TBook::LocateArchive(const std::filesystem::path& bookPath, bool* appended)
{
    if (!isFile(bookPath))
        throw TBookError(TBookError::Kind::File, "The book " + ShownPath(bookPath) + " does not exist.");
    const std::filesystem::path absolute = absolutePath(bookPath);
    if (EndsWithArchive(bookPath)) {
        if (appended) *appended = true;
        return absolute;
    }
    const std::filesystem::path data = withExtension(absolute, ".dat");
    if (appended) *appended = false;
    if (isFile(data)) {
        if (EndsWithArchive(data)) return data;
        throw TBookError(TBookError::Kind::File, "The book's data file " + ShownPath(data) +
                                                     " is damaged: it holds no book archive.");
    }
    throw TBookError(TBookError::Kind::File, "The book's data cannot be found: " + ShownPath(absolute) +
                                                 " carries no book archive, and there is no data file " +
                                                 FileNameOf(data) + " beside it.");
}

std::filesystem::path TBook::BookFolder() const
{
    return m_bookPath.parent_path();
}

void TBook::Open(const std::filesystem::path& bookPath, const std::string& password)
{
    // Everything from a previously opened book is cleared before reading. readSettings must come
    // first, since m_form and m_settings steer readContents and readBaggage. Errors from locating
    // the archive propagate unchanged. A TBookError raised while reading is rethrown as a File
    // error that adds the book's path to the original message.
    m_bookPath = absolutePath(bookPath);
    m_archivePath = LocateArchive(m_bookPath, &m_appended);
    m_chapters.clear();
    m_contents.clear();
    m_contentsProblems.clear();
    m_baggage.clear();
    m_baggageProblem.clear();
    m_fileLinks.clear();
    m_iconBytes.clear();
    m_zip = std::make_unique<TZipReader>(m_archivePath, password, kBookEntryLimit);
    try {
        m_zip->ReadZip();
        readSettings();
        m_iconBytes = entry(kIconEntry);
        readContents();
        readBaggage();
    } catch (const TBookError& error) {
        throw TBookError(TBookError::Kind::File, "The book " + ShownPath(m_archivePath) +
                                                     " cannot be read; it may be damaged.\n" + error.what());
    }
}

std::string TBook::entry(const std::string& name, bool* found)
{
    std::string raw, data;
    // Names are UTF-8 while the archive stores Windows-1252, so a name with no Windows-1252 form
    // counts as not found. Both a missing and an empty entry return "", and only `found` tells
    // them apart.
    const bool present = m_zip && ToWin1252(name, raw) && m_zip->UnZipToBuffer(raw, data);
    if (found) *found = present;
    return data;
}

int TBook::indexOf(const std::string& name) const
{
    std::string raw;
    return m_zip && ToWin1252(name, raw) ? m_zip->IndexOf(raw) : -1;
}

void TBook::readSettings()
{
    std::string name;
    // When both settings entries exist, the full-form one wins and fixes m_form for the rest of
    // Open.
    if (indexOf(kSettingsEntry) >= 0) {
        m_form = TBookForm::Full;
        name = kSettingsEntry;
    } else if (indexOf(kSectionSettingsEntry) >= 0) {
        m_form = TBookForm::Section;
        name = kSectionSettingsEntry;
    } else {
        throw formatError(ShownPath(m_archivePath) + " holds no book settings; it is not a compiled book.");
    }
    m_settings = parseSettings(entry(name), m_form, ShownPath(m_archivePath));
}

// Returns the new chapter's index. A chapter inside a section gets no top-level node; readFullForm
// puts its index into the section node's children instead.
int TBook::addChapter(TBookChapter chapter, bool inSection)
{
    m_chapters.push_back(std::move(chapter));
    const int index = int(m_chapters.size()) - 1;
    if (!inSection) {
        TContentsNode node;
        node.Text = m_chapters.back().Title;
        node.Chapter = index;
        m_contents.push_back(std::move(node));
    }
    return index;
}

void TBook::addHelp()
{
    // Added only when its entry exists. The fixed entry name serves as both title and entry name.
    if (indexOf(kHelpEntry) < 0) return;
    TBookChapter help;
    help.Title = kHelpEntry;
    help.EntryName = kHelpEntry;
    help.IsHelp = true;
    addChapter(std::move(help), false);
}

void TBook::readContents()
{
    if (m_settings.HelpChapter == 1) addHelp();
    if (m_form == TBookForm::Section)
        readSectionForm();
    else
        readFullForm();
    if (m_settings.HelpChapter == 2) addHelp();
}

void TBook::readSectionForm()
{
    // Every entry but the settings and the help chapter is a chapter, in archive order.
    if (std::size_t(m_zip->Count()) > kMaxBookChapters + 2)
        throw formatError("The book has more than " + std::to_string(kMaxBookChapters) +
                          " chapters, the most a book may have.");
    for (int i = 0; i < m_zip->Count(); ++i) {
        const std::string name = FromWin1252(m_zip->Entry(i).Name);
        if (name == kSectionSettingsEntry || name == kHelpEntry) continue;
        TBookChapter chapter;
        chapter.Title = name;
        chapter.EntryName = name;
        chapter.Keys = {name};
        addChapter(std::move(chapter), false);
    }
}

void TBook::readFullForm()
{
    bool found = false;
    const std::string sections = entry(kSectionsEntry, &found);
    // Without a sections list, the book is one flat list of chapters taken from the anonymous
    // list.
    if (!found) {
        const std::string titles = entry(kAnonymousEntry, &found);
        checkLines(titles, kMaxBookChapters, "The list of chapters", "chapters");
        for (const std::string& title : decodedLines(titles)) {
            TBookChapter chapter;
            chapter.Title = title;
            chapter.EntryName = "Anonymous" + keyJoin() + title;
            // A chapter of a book without sections is linked as "¬title".
            chapter.Keys = {keyJoin() + title, chapter.EntryName};
            addChapter(std::move(chapter), false);
        }
        return;
    }
    checkLines(sections, kMaxSections, "The list of sections", "sections");
    for (const std::string& section : decodedLines(sections)) {
        TContentsNode node;
        node.Text = section;
        bool listFound = false;
        // Each section's chapter list is an entry named after the section. The chapter limit is
        // checked on the running total before this section's chapters are added. A missing list is
        // recorded in m_contentsProblems instead of thrown, and the section node is still added.
        const std::string list = entry(section, &listFound);
        if (m_chapters.size() + BookListLineCount(list) > kMaxBookChapters)
            throw formatError("The book has more than " + std::to_string(kMaxBookChapters) +
                              " chapters (counted to the chapter list of section \"" + section +
                              "\"), the most a book may have.");
        if (!listFound)
            m_contentsProblems.push_back("The chapter list of section \"" + section +
                                         "\" is missing from the book.");
        for (const std::string& title : decodedLines(list)) {
            TBookChapter chapter;
            chapter.Title = title;
            chapter.Section = section;
            chapter.EntryName = section + keyJoin() + title;
            chapter.Keys = {chapter.EntryName};
            node.Children.push_back(addChapter(std::move(chapter), true));
        }
        m_contents.push_back(std::move(node));
    }
}

void TBook::readBaggage()
{
    // Baggage is read only in the full form and only when at least one list is present. List
    // problems go to m_baggageProblem instead of being thrown, so Open still succeeds with the
    // chapters.
    if (m_form != TBookForm::Full) return;
    bool namesFound = false, optionsFound = false;
    const std::string names = entry(kBaggageEntry, &namesFound);
    const std::string options = entry(kOptionsEntry, &optionsFound);
    if (!namesFound && !optionsFound) return;
    // Damaged baggage lists leave the chapters readable; the reader is told.
    const std::string damaged = "The baggage of the book is damaged: ";
    if (namesFound != optionsFound) {
        m_baggageProblem = damaged + "its list of " + (namesFound ? "options" : "names") + " is missing.";
        return;
    }
    std::vector<std::pair<std::string, std::string>> entries;
    try {
        entries = BaggageFromText(names, options, "the book");
    } catch (const TBookError& error) {
        m_baggageProblem = damaged + error.what();
        return;
    }
    for (const auto& [name, optionText] : entries) {
        TBookBaggage item;
        item.Name = name;
        item.Options = optionText;
        try {
            item.Parsed = ParseBaggageOptions(optionText, name);
        } catch (const TBookError& error) {
            item.Problem = error.what();
            const char first = optionText.empty() ? '\0' : optionText.front();
            // For an unreadable option string, the storage type falls back to the first byte when
            // it is a digit 0 to 5, and otherwise to store-in-book. The action is set to none, and
            // the message stays in Problem.
            item.Parsed.StorageType = first >= '0' && first <= '5' ? first - '0' : kStoreInBook;
            item.Parsed.Action = kActionNone;
        }
        m_baggage.push_back(std::move(item));
    }
    // File links are read after the baggage because their indices point into m_baggage. Books
    // whose baggage lists are absent or damaged skip them.
    readFileLinks();
}

void TBook::readFileLinks()
{
    const std::string links = entry(kFileLinksEntry);
    try {
        checkLines(links, kMaxFileLinkLines, "The list of file links", "file links");
    } catch (const TBookError& error) {
        m_baggageProblem = std::string("The baggage of the book is damaged: ") + error.what();
        return;
    }
    // Each line has the form "key=index;index;...". For example, "Intro=0; 2;;x" gives key "Intro"
    // and indices 0 and 2. Pieces are trimmed, empty ones are skipped, and those that are not
    // numbers or do not fit in int are dropped. Lines with no "=" are ignored.
    for (const std::string& line : decodedLines(links)) {
        // The indices never hold "=", so a key that does is still found.
        const std::size_t eq = line.rfind('=');
        if (eq == std::string::npos) continue;
        std::vector<int> indices;
        const std::u32string values = DecodeUtf8(line.substr(eq + 1));
        std::size_t start = 0;
        for (std::size_t i = 0; i <= values.size(); ++i) {
            if (i < values.size() && values[i] != ';') continue;
            const auto piece = std::u32string_view(values).substr(start, i - start);
            start = i + 1;
            if (piece.empty()) continue;
            const std::optional<long long> n = ParseInteger(Trimmed(piece));
            if (n && *n >= std::numeric_limits<int>::min() && *n <= std::numeric_limits<int>::max())
                indices.push_back(int(*n));
        }
        m_fileLinks.emplace_back(line.substr(0, eq), std::move(indices));
    }
}

std::string TBook::ChapterData(int chapter)
{
    // at() throws std::out_of_range for a bad index. A missing entry is reported as "section -
    // title" when the chapter has a section.
    const TBookChapter& c = m_chapters.at(std::size_t(chapter));
    bool found = false;
    std::string data = entry(c.EntryName, &found);
    if (!found)
        throw formatError("The chapter \"" + (c.Section.empty() ? c.Title : c.Section + " - " + c.Title) +
                          "\" is missing from the book " + ShownPath(m_archivePath) + ".");
    return data;
}

bool TBook::IsRtf(const std::string& data)
{
    std::size_t i = 0;
    // Leading spaces, tabs and line breaks are skipped before "{\rtf" is matched,
    // case-sensitively.
    while (i < data.size() && (data[i] == ' ' || data[i] == '\r' || data[i] == '\n' || data[i] == '\t'))
        ++i;
    return data.compare(i, 5, "{\\rtf") == 0;
}

std::vector<int> TBook::LinkedBaggage(int chapter) const
{
    std::vector<int> result;
    const std::vector<std::string>& keys = m_chapters.at(std::size_t(chapter)).Keys;
    // Every file link whose key matches any of the chapter's keys, ignoring case, adds its
    // indices. Only indices inside m_baggage that name an entry that is not hidden are added, in
    // first-seen order without repeats.
    for (const auto& [key, indices] : m_fileLinks) {
        if (!containsIgnoringCase(keys, key)) continue;
        for (const int i : indices)
            if (i >= 0 && std::size_t(i) < m_baggage.size() && !m_baggage[std::size_t(i)].Hidden())
                addOnce(result, i);
    }
    return result;
}

std::vector<int> TBook::LinkedChapters(int baggage) const
{
    std::vector<int> result;
    const TBookBaggage& item = m_baggage.at(std::size_t(baggage));
    // The reverse direction uses the entry's own option string, not the file links. Its chapter
    // keys are matched, ignoring case, against every chapter's keys, and only entries with
    // LinkChapter set give any chapters.
    if (!item.Parsed.LinkChapter) return result;
    for (const std::string& key : item.Parsed.ChapterKeys())
        for (std::size_t c = 0; c < m_chapters.size(); ++c)
            if (containsIgnoringCase(m_chapters[c].Keys, key)) addOnce(result, int(c));
    return result;
}

int TBook::FindBaggage(const std::string& name) const
{
    // An exact match is preferred over one that differs only in case. Among equal matches, the
    // first entry wins.
    for (std::size_t i = 0; i < m_baggage.size(); ++i)
        if (m_baggage[i].Name == name) return int(i);
    for (std::size_t i = 0; i < m_baggage.size(); ++i)
        if (SameIgnoringCase(m_baggage[i].Name, name)) return int(i);
    return -1;
}

std::string TBook::StoredEntryName(int baggage)
{
    // The compiler stores a file under its full path; the separators and the drive may have
    // been written either way.
    const std::string name = m_baggage.at(std::size_t(baggage)).Name;
    std::string slashes = name;
    std::replace(slashes.begin(), slashes.end(), '\\', '/');
    std::u32string bare = DecodeUtf8(slashes);
    // The drive test runs on code points, so a non-ASCII drive letter counts as one character. The
    // leading slashes left after the drive are then dropped.
    if (bare.size() >= 2 && bare[1] == ':' && isLetter(bare[0])) bare = bare.substr(2);
    const std::size_t first = bare.find_first_not_of(U'/');
    bare = first == std::u32string::npos ? std::u32string() : bare.substr(first);
    const std::string bareText = EncodeUtf8(bare);
    std::string backslashes = bareText;
    std::replace(backslashes.begin(), backslashes.end(), '/', '\\');
    // For example, "C:\Docs\a.txt" is tried as itself, then as "C:/Docs/a.txt", "Docs/a.txt",
    // "/Docs/a.txt" and "Docs\a.txt". The first name the archive holds is returned, or "" when it
    // holds none.
    for (const std::string& candidate : {name, slashes, bareText, "/" + bareText, backslashes})
        if (!candidate.empty() && indexOf(candidate) >= 0) return candidate;
    return {};
}

void TBook::ExtractBaggage(int baggage, std::ostream& out)
{
    const std::string name = StoredEntryName(baggage);
    if (name.empty())
        throw formatError("The file \"" + m_baggage.at(std::size_t(baggage)).Caption() +
                          "\" is missing from the book " + ShownPath(m_archivePath) + ".");
    std::string raw;
    // The conversion's result can go unchecked: indexOf found this name only after the same
    // conversion succeeded.
    ToWin1252(name, raw);
    m_zip->UnZipToStream(raw, out);
}

} // namespace winbook
