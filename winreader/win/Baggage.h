#pragma once

// What a book's files and programs (its baggage) do when their buttons are clicked, on
// Windows: stored files (and the files each one needs beside it) are extracted into a
// private folder of the reader's own, which goes when the reader ends; files that are not
// stored are found in the book's folder, never outside it; command strings run with "><"
// standing for the book's path. Every failure throws a winbook::TBookError whose text
// names the entry and the cause, in the Linux reader's words.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace winbook {
class TBook;
}

namespace winreader {

// Splits an argument string the way option strings write arguments: blanks (spaces and
// tabs) separate arguments, double quotes enclose an argument (or a part of one) that
// holds blanks and are dropped, "" is an empty argument, and an unclosed quote runs to
// the end. Backslashes stay as they are.
std::vector<std::wstring> SplitArguments(std::wstring_view text);

// Every "><" in each argument replaced by the book's path, after splitting.
std::vector<std::wstring> SubstituteBookPath(std::vector<std::wstring> arguments,
                                             const std::wstring& bookPath);

// A command line that a program's startup code (CommandLineToArgvW and the C runtime)
// splits back into exactly `program` and `arguments`.
std::wstring CommandLineOf(const std::wstring& program, const std::vector<std::wstring>& arguments);

// The name a stored file is extracted under: its caption with every character that a
// Windows file name cannot hold (or that would lead elsewhere) made "_", and device names
// (CON, NUL, COM1 ...) and names of dots alone changed, so that it stays in its folder.
std::wstring SafeFileName(std::wstring_view caption);

// Where a file that is not stored lies: `relative` inside the book's folder. A full path
// from the author's computer is looked for by its file name; a name that climbs out of the
// folder ("..") is refused with a TBookError.
std::filesystem::path BesideBook(const std::filesystem::path& folder, std::wstring_view relative);

// Writes the file at `path` through `write`: beside it first, renamed into place once it is
// complete, so that a failure leaves what was there. A failure throws a TBookError (File)
// with `errorPattern`, %1 the path and %2 Windows' reason.
void WriteFileSafely(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write,
                     std::wstring_view errorPattern = L"%1 cannot be written: %2.");

// The Linux desktop's open command, which books made for both systems name: "xdg-open
// TARGET" opens on Windows what the shell opens for TARGET, a web or mail address as it
// stands or a file of the book's folder. Empty for any other command.
std::optional<std::filesystem::path> DesktopOpenTarget(const std::vector<std::wstring>& arguments,
                                                       const std::filesystem::path& bookFolder);

// True for a Windows program (an "MZ" executable).
bool LooksLikeProgram(const std::filesystem::path& path);
// True for a document that Windows runs rather than opens (a batch file, a script, a
// shortcut, an installer ...): opening it starts a program as surely as a program does.
bool RunsWhenOpened(const std::filesystem::path& path);

// What clicking a baggage entry starts: a program with its arguments, or a document that
// Windows opens with the program it chooses for the file.
struct TBaggageLaunch
{
    enum TKind
    {
        lkProgram,
        lkDocument
    };
    TKind Kind = lkProgram;
    std::filesystem::path Program; // the program's path, or the document's
    std::vector<std::wstring> Arguments;
    std::filesystem::path WorkingFolder;
    // Whether the launch starts a program of the book (a program, or a document that runs).
    bool StartsProgram() const { return Kind == lkProgram || RunsWhenOpened(Program); }
    // The command as the trust question shows it.
    std::wstring CommandText() const;
};

class TBaggageRunner
{
public:
    explicit TBaggageRunner(winbook::TBook& book);
    // Removes the private folder and what was extracted into it.
    ~TBaggageRunner();
    TBaggageRunner(const TBaggageRunner&) = delete;
    TBaggageRunner& operator=(const TBaggageRunner&) = delete;

    // Works out what entry `index` starts, extracting what it needs.
    TBaggageLaunch Prepare(int index);
    // Starts it. Throws TBookError (File) when it cannot start or ends at once with an error.
    void Start(const TBaggageLaunch& launch);
    // Saves the entry's file at `path` (only for an entry that may be saved).
    void Save(int index, const std::filesystem::path& path);

    // The private folder where stored files go; made on first use.
    std::filesystem::path WorkFolder();

    // Starts a launch; returns an empty string, or why it could not start. By default
    // programs start with CreateProcess and documents open with ShellExecute; tests
    // replace it.
    std::function<std::wstring(const TBaggageLaunch&)> Starter;

private:
    std::filesystem::path fileOf(int index, std::filesystem::path* workingFolder);
    std::filesystem::path extract(int index, const std::filesystem::path& folder);
    void extractCompanions(int index, const std::filesystem::path& folder);
    std::filesystem::path resolveProgram(const std::wstring& name) const;
    std::filesystem::path besideBook(const std::string& name) const;
    TBaggageLaunch launchFile(const std::filesystem::path& file, const std::filesystem::path& folder,
                              const std::vector<std::wstring>& arguments);
    TBaggageLaunch launchWith(int programIndex, const std::filesystem::path& file);
    TBaggageLaunch prepareCommand(int index);
    TBaggageLaunch passToProgram(int index, const std::filesystem::path& file,
                                 const std::filesystem::path& folder);

    winbook::TBook& m_book;
    std::filesystem::path m_folder;
    std::set<std::wstring> m_extracted; // paths written this session
};

} // namespace winreader
