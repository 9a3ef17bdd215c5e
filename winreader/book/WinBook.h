#pragma once

// A compiled book as the Windows reader sees it, in standard C++ with zlib only, so that
// the same code is built for Windows (the reader) and for Linux (the tests, which compare
// it with the Linux reader). All text is UTF-8; paths are std::filesystem::path.
//
// The model follows the Linux reader's book (reader/Book.h) name for name, so that a
// reader of one finds his way in the other.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace winbook {

// What went wrong, with the text the reader shows. The kinds match the Linux reader's
// TFileError, TFormatError and TZipError.
class TBookError : public std::runtime_error
{
public:
    enum class Kind
    {
        File,
        Format,
        Zip
    };
    TBookError(Kind kind, const std::string& text) : std::runtime_error(text), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

enum class TBookForm
{
    Full,
    Section
};

struct TBookSettingsRecord
{
    bool AllowCopy = false;
    bool AllowPrint = false;
    bool AllowFind = false;
    bool AllowSave = false;
    bool RecogniseURLs = false;
    std::string FixedField;
    int HelpChapter = 0; // 0 none, 1 first, 2 last
    std::string Title;
    std::string Identifier;
    std::int32_t PaperColour = DefaultPaperColour; // RGB, red in the low byte; or a system colour
    bool HasAbout = false;
    std::string AuthorText; // lines separated by CR LF

    static constexpr std::int32_t DefaultPaperColour = std::int32_t(-2147483643); // system colour 5
    static bool IsSystemColour(std::int32_t value) { return (std::uint32_t(value) >> 24) == 0x80; }
};

struct TBookChapter
{
    std::string Title;
    std::string Section;   // empty outside sections and for the help chapter
    std::string EntryName; // UTF-8 form of the archive entry's name
    std::vector<std::string> Keys;
    bool IsHelp = false;
};

struct TContentsNode
{
    std::string Text;
    int Chapter = -1;
    std::vector<int> Children;
    bool IsSection() const { return Chapter < 0; }
};

// The option string of a baggage entry, read.
struct TBaggageOptions
{
    int StorageType = 0; // 0 store in book, 1 in dll, 2 hide in book, 3 hide in dll, 4 not stored, 5 command
    bool SaveToDisk = false;
    bool LinkChapter = false;
    std::string ChapterLinks;
    bool DisplayWithText = false;
    int Action = 0; // -1 none, 0 run file, 1 run with arguments, 2 pass to a baggage program, 3 pass to an
                    // outside program
    std::vector<std::string> Description;
    std::vector<std::string> ExtractFiles;
    std::string ActionValue;
    std::vector<std::string> ChapterKeys() const;
};

struct TBookBaggage
{
    std::string Name;
    std::string Options;
    TBaggageOptions Parsed;
    std::string Problem;

    int StorageType() const { return Parsed.StorageType; }
    bool Stored() const { return StorageType() >= 0 && StorageType() <= 3; }
    bool Hidden() const;
    std::string Caption() const;
};

class TZipReader;

class TBook
{
public:
    TBook();
    ~TBook();
    TBook(const TBook&) = delete;
    TBook& operator=(const TBook&) = delete;

    void Open(const std::filesystem::path& bookPath, const std::string& password);

    static std::filesystem::path LocateArchive(const std::filesystem::path& bookPath,
                                               bool* appended = nullptr);
    static bool EndsWithArchive(const std::filesystem::path& path);

    const std::filesystem::path& BookPath() const { return m_bookPath; }
    const std::filesystem::path& ArchivePath() const { return m_archivePath; }
    bool Appended() const { return m_appended; }
    std::filesystem::path BookFolder() const;

    TBookForm Form() const { return m_form; }
    const TBookSettingsRecord& Settings() const { return m_settings; }
    const std::string& IconBytes() const { return m_iconBytes; }

    const std::vector<TBookChapter>& Chapters() const { return m_chapters; }
    const std::vector<TContentsNode>& Contents() const { return m_contents; }
    const std::vector<std::string>& ContentsProblems() const { return m_contentsProblems; }
    // The chapter's bytes as stored (RTF, or Windows-1252 plain text).
    std::string ChapterData(int chapter);
    static bool IsRtf(const std::string& data);

    const std::vector<TBookBaggage>& Baggage() const { return m_baggage; }
    const std::string& BaggageProblem() const { return m_baggageProblem; }
    std::vector<int> LinkedBaggage(int chapter) const;
    std::vector<int> LinkedChapters(int baggage) const;
    int FindBaggage(const std::string& name) const;
    std::string StoredEntryName(int baggage);
    // Writes a stored file's bytes to `out`.
    void ExtractBaggage(int baggage, std::ostream& out);

    const std::vector<std::pair<std::string, std::vector<int>>>& FileLinks() const { return m_fileLinks; }

private:
    std::string entry(const std::string& name, bool* found = nullptr);
    int indexOf(const std::string& name) const;
    void readSettings();
    void readContents();
    void readSectionForm();
    void readFullForm();
    void addHelp();
    int addChapter(TBookChapter chapter, bool inSection);
    void readBaggage();
    void readFileLinks();

    std::unique_ptr<TZipReader> m_zip;
    std::filesystem::path m_bookPath;
    std::filesystem::path m_archivePath;
    bool m_appended = false;
    TBookForm m_form = TBookForm::Full;
    TBookSettingsRecord m_settings;
    std::string m_iconBytes;
    std::vector<TBookChapter> m_chapters;
    std::vector<TContentsNode> m_contents;
    std::vector<std::string> m_contentsProblems;
    std::vector<TBookBaggage> m_baggage;
    std::string m_baggageProblem;
    std::vector<std::pair<std::string, std::vector<int>>> m_fileLinks;
};

// A one-line description of what a baggage entry does, as the Linux reader words it.
std::string BaggageActionText(const TBook& book, int index);

// The visible text of a chapter, as the Linux reader's ChapterPlainText gives it: UTF-8,
// paragraphs end in "\n"; formatting, pictures and hidden text left out; the notes whose
// marks it shows listed after it (see NotesListing).
std::string ChapterPlainText(const std::string& data);

// A footnote or endnote whose mark a chapter's text shows.
struct TChapterNote
{
    std::u16string Mark;               // as the text shows it
    std::vector<std::u16string> Lines; // the note's paragraphs
    bool Endnote = false;
    bool Automatic = true;   // the mark is the note's number
    long long Group = -1;    // where the note's group starts in the chapter's RTF (bytes)
    long long MarkWord = -1; // where the \chftn word its mark is made of starts; -1 for none
};

// The notes of an RTF chapter, in the order of its text.
std::vector<TChapterNote> ChapterNotes(const std::string& data);

// What a note is listed under: "1." for a numbered mark, the author's own mark as it is.
std::u16string NoteLabel(const TChapterNote& note);
// The first line a note is listed in: its label and its first paragraph, which already begins
// with the author's own mark when the note repeats it.
std::u16string NoteListLine(const TChapterNote& note);

// The notes listed as the readers' dumps show them after a chapter's text: "--- Notes" and a
// line for each footnote (its label and its first paragraph, further paragraphs indented on
// lines of their own), then "--- Endnotes" likewise; every line ends in "\n". Empty without
// notes.
std::u16string NotesListing(const std::vector<TChapterNote>& notes);

// Prints the book exactly as the Linux reader's --dump does (the same lines, the same
// words, the same order); the book's path is shown in the platform's own form.
bool DumpBook(TBook& book, std::string& out, std::string& err);

// Windows-1252 to UTF-8 and back (the back way returns false when a character has no byte).
std::string FromWin1252(const std::string& bytes);
bool ToWin1252(const std::string& utf8, std::string& bytes);

} // namespace winbook
