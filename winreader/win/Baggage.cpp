/*
 * Turns a book's baggage entries into launches and saved files on Windows. TBaggageRunner::Prepare
 * reads an entry from the TBook. It sends command strings to prepareCommand and every other entry
 * through fileOf, which either extracts a stored file (with the companion files the entry lists)
 * into a numbered subfolder of a private temporary folder, or finds an unstored file beside the
 * book. The entry's action then chooses between launchFile and passToProgram, and Start hands the
 * resulting TBaggageLaunch to Starter or to defaultStart. The runner remembers its private folder
 * and the paths it has written, so repeated clicks reuse extracted files, and its destructor
 * removes the whole folder.
 */
#include "win/Baggage.h"

#include "WinBook.h"
#include "win/Text.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <random>
#include <streambuf>

namespace fs = std::filesystem;
using winbook::TBookError;

namespace winreader {

namespace {

// StorageType() value that Prepare sends to prepareCommand, and that Save and passToProgram refuse
// as a file.
constexpr int kCommandString = 5;
// StorageType() value of an unstored entry. fileOf looks for such an entry beside the book and
// refuses any other unstored type as a command.
constexpr int kNotStored = 4;

// Messages are converted to UTF-8 for TBookError. Kind File is used for disk and process failures,
// and Format (below) for what the book itself asks.
TBookError fileError(const std::wstring& text)
{
    return TBookError(TBookError::Kind::File, Utf8(text));
}

TBookError formatError(const std::wstring& text)
{
    return TBookError(TBookError::Kind::Format, Utf8(text));
}

// Works on a copy because the argument is const. make_preferred turns "/" into "\" so messages
// show the Windows form of the path.
std::wstring shown(const fs::path& path)
{
    return fs::path(path).make_preferred().wstring();
}

// The file-name part of a baggage name (which may hold the author's folders).
std::wstring fileNamePart(const std::string& name)
{
    const std::wstring wide = Wide(name);
    // Both separators are searched because the author's name may use either, so "a/b\c.txt" yields
    // "c.txt". A name with no separator is returned whole.
    const size_t slash = wide.find_last_of(L"/\\");
    return slash == std::wstring::npos ? wide : wide.substr(slash + 1);
}

// The segment must be non-empty, hold only dots and blanks, and contain at least one dot. "."
// alone is excluded because it does not climb. ". ." passes, while " " (no dot) and "a.." do not.
bool onlyDots(std::wstring_view segment)
{
    // Windows drops dots and blanks at the end of a name: "..", "..." and ". ." all climb.
    return !segment.empty() && segment.find_first_not_of(L". ") == std::wstring_view::npos &&
           segment.find(L'.') != std::wstring_view::npos && segment != L".";
}

// A stream over a Windows file handle, which keeps Windows' reason when a write fails.
class THandleBuffer : public std::streambuf
{
public:
    // The caller keeps ownership of the handle. No put area is set, so ostream::write reaches
    // xsputn and single characters reach overflow, each going straight to WriteFile.
    explicit THandleBuffer(HANDLE handle) : m_handle(handle) {}
    // Zero until a WriteFile call fails, then that call's GetLastError code. WriteFileSafely reads
    // it after flushing.
    DWORD Error() const { return m_error; }

protected:
    // Writes in pieces of at most 1 << 20 bytes so each count fits a DWORD; a 3 MiB request makes
    // three WriteFile calls. Returning fewer bytes than asked makes the ostream set badbit.
    std::streamsize xsputn(const char* data, std::streamsize size) override
    {
        std::streamsize done = 0;
        while (done < size) {
            DWORD written = 0;
            const DWORD chunk = DWORD(std::min<std::streamsize>(size - done, 1 << 20));
            // A call that reports success but writes nothing counts as a failure, otherwise the
            // loop would spin forever.
            if (!WriteFile(m_handle, data + done, chunk, &written, nullptr) || written == 0) {
                m_error = GetLastError();
                return done;
            }
            done += written;
        }
        return done;
    }
    // An eof argument is answered with a non-eof value so a flush is not taken as a failure. A
    // byte that cannot be written returns eof, which fails the stream.
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

private:
    HANDLE m_handle;
    DWORD m_error = 0;
};

// Streams an unstored file into Save's output 64 KiB at a time. The loop also runs after a short
// final read, writing in.gcount() bytes: a 100 000-byte file is written as 65 536 and then 34 464
// bytes.
void copyFile(const fs::path& source, const std::wstring& name, std::ostream& out)
{
    std::ifstream in(source, std::ios::binary);
    if (!in)
        throw fileError(Fill(L"The file \"%1\" cannot be read (looked for %2): %3.",
                             {name, shown(source), SystemErrorText(GetLastError())}));
    std::array<char, 1 << 16> chunk;
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
        out.write(chunk.data(), in.gcount());
        // Stops at the first failed write; WriteFileSafely then finds the failure through the
        // buffer's error or the stream state.
        if (!out) return;
    }
}

// An argument as the C runtime reads it back: quoted when it holds blanks or quotes or is
// empty; backslashes doubled before a quote.
std::wstring quoted(const std::wstring& argument)
{
    // An argument with no whitespace and no quote passes unchanged. An empty one must be quoted to
    // survive as an argument.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring text = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes matter only before a quote. There they are doubled and one more escapes the
        // quote, so a\"b becomes a\\\"b. Elsewhere they are copied as counted.
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

// Opens documents with ShellExecuteExW's open verb. NO_UI suppresses the shell's own error
// dialogs, and NOASYNC lets the call finish before it returns. Programs start through
// CreateProcessW with the line from CommandLineOf. Returns an empty string on success, or the
// message Start throws.
std::wstring defaultStart(const TBaggageLaunch& launch)
{
    const std::wstring folder = launch.WorkingFolder.wstring();
    if (launch.Kind == TBaggageLaunch::lkDocument) {
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
        info.lpVerb = L"open";
        info.lpFile = launch.Program.c_str();
        info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
        info.nShow = SW_SHOWNORMAL;
        // Every ShellExecuteExW failure is reported with the same message, whatever the reason.
        if (ShellExecuteExW(&info)) return {};
        return Fill(L"No program on this computer opens %1.", {shown(launch.Program)});
    }
    std::wstring command = CommandLineOf(launch.Program.wstring(), launch.Arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Giving the path as lpApplicationName stops Windows from searching for the program.
    // CreateProcessW needs the command line in a writable buffer, hence command.data(). No handles
    // are inherited.
    if (!CreateProcessW(launch.Program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process))
        return Fill(L"The program %1 cannot be started: %2.",
                    {shown(launch.Program), SystemErrorText(GetLastError())});
    // A program that ends at once with an error (an option it does not know, a file it
    // cannot read) is reported; one still running after a moment is left to run.
    std::wstring failure;
    DWORD code = 0;
    // Waits at most 1500 ms. A timeout or an exit status of 0 leaves failure empty. The process is
    // never stopped here, and both handles are closed either way.
    if (WaitForSingleObject(process.hProcess, 1500) == WAIT_OBJECT_0 &&
        GetExitCodeProcess(process.hProcess, &code) && code != 0)
        failure = Fill(L"The program %1 ended at once with an error (it ended with status %2).",
                       {shown(launch.Program), std::to_wstring(code)});
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return failure;
}

// The Linux desktop's "open with the program the user chose" (xdg-open), which books made
// for both systems name: on Windows it is the shell's own open.
bool isDesktopOpen(const std::wstring& program)
{
    // Compares without regard to case, and only the bare name: a path ending in xdg-open does not
    // match.
    return _wcsicmp(program.c_str(), L"xdg-open") == 0;
}

// A web or mail address, which the shell opens in the user's browser or mail program.
bool isAddress(const std::wstring& text)
{
    for (const wchar_t* scheme : {L"http://", L"https://", L"ftp://", L"mailto:"})
        if (_wcsnicmp(text.c_str(), scheme, wcslen(scheme)) == 0) return true;
    return false;
}

// A program on the PATH, as the command line would find it.
fs::path findOnPath(const std::wstring& name)
{
    // The empty extension comes first, so an exact match is tried before suffixed names. A name
    // that already has an extension is tried only as it stands.
    std::vector<std::wstring> extensions{L""};
    if (fs::path(name).extension().empty()) {
        wchar_t buffer[1024];
        const DWORD size = GetEnvironmentVariableW(L"PATHEXT", buffer, DWORD(std::size(buffer)));
        // If PATHEXT is unset or does not fit the 1024-character buffer, the four usual extensions
        // are used instead.
        const std::wstring list = size && size < std::size(buffer) ? buffer : L".COM;.EXE;.BAT;.CMD";
        // The <= lets the last item without a trailing ';' be taken: ".COM;.EXE" gives ".COM" then
        // ".EXE". Empty items such as those from ";;" are skipped.
        for (size_t at = 0; at <= list.size();) {
            const size_t end = std::min(list.find(L';', at), list.size());
            if (end > at) extensions.push_back(list.substr(at, end - at));
            at = end + 1;
        }
    }
    // The first call returns the size including the terminator, and the second returns the
    // characters copied, which trims it. An unset PATH leaves an empty string whose single empty
    // entry is skipped as not absolute.
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring path(size, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
    for (size_t at = 0; at <= path.size();) {
        const size_t end = std::min(path.find(L';', at), path.size());
        const fs::path folder(path.substr(at, end - at));
        at = end + 1;
        if (!folder.is_absolute()) continue; // never the current folder
        for (const std::wstring& extension : extensions) {
            const fs::path candidate = folder / (name + extension);
            std::error_code error;
            // The first regular file wins, in PATH order and then extension order. Directories and
            // errors count as not found.
            if (fs::is_regular_file(candidate, error)) return candidate;
        }
    }
    return {};
}

} // namespace

// Writes to path + ".tw-new", opened with no sharing and truncated if left over. The steps run in
// order: write, flush, read the buffer's error, close, then MoveFileExW over any existing file. An
// exception from write closes and deletes the temporary file and is rethrown unchanged. Any other
// failure deletes it and throws a File error.
void WriteFileSafely(const fs::path& path, const std::function<void(std::ostream&)>& write,
                     std::wstring_view errorPattern)
{
    fs::path temporary = path;
    temporary += L".tw-new";
    HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw fileError(Fill(errorPattern, {shown(path), SystemErrorText(GetLastError())}));
    THandleBuffer buffer(handle);
    std::ostream out(&buffer);
    DWORD error = 0;
    try {
        write(out);
        out.flush();
        error = buffer.Error();
        // A stream that failed without a WriteFile error, for instance because write set failbit
        // itself, still gets a reason: ERROR_WRITE_FAULT.
        if (!error && !out) error = ERROR_WRITE_FAULT;
    } catch (...) {
        CloseHandle(handle);
        DeleteFileW(temporary.c_str());
        throw;
    }
    // Closed before the rename, so all written data is in the file before it takes its final name.
    CloseHandle(handle);
    if (!error && !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        error = GetLastError();
    if (error) {
        DeleteFileW(temporary.c_str());
        throw fileError(Fill(errorPattern, {shown(path), SystemErrorText(error)}));
    }
}

// A quote toggles quoting and marks an argument as begun, which is how "" yields an empty
// argument. `a "b c" ""` gives a, b c and an empty string; `x"y z"w` gives xy zw.
std::vector<std::wstring> SplitArguments(std::wstring_view text)
{
    std::vector<std::wstring> arguments;
    std::wstring current;
    bool inArgument = false, isQuoted = false;
    for (const wchar_t c : text) {
        if (c == L'"') {
            isQuoted = !isQuoted;
            inArgument = true;
        } else if (!isQuoted && (c == L' ' || c == L'\t')) {
            if (inArgument) arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) arguments.push_back(current);
    return arguments;
}

std::vector<std::wstring> SubstituteBookPath(std::vector<std::wstring> arguments,
                                             const std::wstring& bookPath)
{
    // The search resumes after the inserted path, so a "><" inside the book's path is not replaced
    // again. "-f><" with path C:\b.tw becomes "-fC:\b.tw".
    for (std::wstring& argument : arguments)
        for (size_t at = argument.find(L"><"); at != std::wstring::npos;
             at = argument.find(L"><", at + bookPath.size()))
            argument.replace(at, 2, bookPath);
    return arguments;
}

std::wstring CommandLineOf(const std::wstring& program, const std::vector<std::wstring>& arguments)
{
    // The program's name is read up to the next quote, without escapes: a path holds none.
    std::wstring line = L"\"" + program + L"\"";
    // Each argument is quoted on its own and joined by single spaces.
    for (const std::wstring& argument : arguments)
        line += L" " + quoted(argument);
    return line;
}

std::wstring SafeFileName(std::wstring_view caption)
{
    // Characters below 32 and the reserved set become "_", so "a/b:c" becomes "a_b_c".
    std::wstring name(caption);
    for (wchar_t& c : name)
        if (c < 32 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) c = L'_';
    // Windows drops dots and blanks at the end of a name.
    while (!name.empty() && (name.back() == L'.' || name.back() == L' '))
        name.pop_back();
    // A caption of dots or blanks alone, such as "..", is empty after trimming and becomes "file",
    // so it cannot name a parent folder.
    if (name.empty()) return L"file";
    // A device name, with any extension, names the device rather than a file.
    const std::wstring stem = Folded(name.substr(0, name.find(L'.')));
    static const std::array<std::wstring_view, 6> devices{L"con", L"prn",    L"aux",
                                                          L"nul", L"conin$", L"conout$"};
    // Only COM or LPT followed by one digit counts: "COM1" becomes "_COM1", while "COM10" (a stem
    // of five characters) is kept.
    const bool numbered = stem.size() == 4 && (stem.rfind(L"com", 0) == 0 || stem.rfind(L"lpt", 0) == 0) &&
                          stem[3] >= L'0' && stem[3] <= L'9';
    if (numbered || std::find(devices.begin(), devices.end(), stem) != devices.end()) name.insert(0, L"_");
    return name;
}

std::optional<fs::path> DesktopOpenTarget(const std::vector<std::wstring>& arguments,
                                          const fs::path& bookFolder)
{
    // Only a command of exactly two words starting with xdg-open qualifies; "xdg-open a b" gives
    // nullopt. An address is returned as it stands, and anything else must resolve inside the
    // book's folder or BesideBook throws.
    if (arguments.size() != 2 || !isDesktopOpen(arguments.front())) return std::nullopt;
    return isAddress(arguments[1]) ? fs::path(arguments[1]) : BesideBook(bookFolder, arguments[1]);
}

fs::path BesideBook(const fs::path& folder, std::wstring_view relative)
{
    const auto refuse = [&] {
        return formatError(
            Fill(L"The file \"%1\" would lie outside the book's folder %2; the book cannot use it.",
                 {std::wstring(relative), shown(folder)}));
    };
    fs::path path = fs::path(std::wstring(relative)).make_preferred();
    // A full path from the author's computer (a drive, a share or a root) is looked for by
    // its file name beside the book.
    if (path.has_root_name() || path.has_root_directory()) path = path.filename();
    // A bare root such as "C:\" has no file name left and is refused, as is an empty name.
    if (path.empty()) throw refuse();
    // Each segment is checked before joining, catching ".." and the forms Windows would trim to
    // it, such as "..." or ". .".
    for (const fs::path& segment : path)
        if (onlyDots(segment.wstring())) throw refuse();
    // Both paths are normalised lexically, without touching the disk. The result's path relative
    // to the folder must not start with ".." or be "." (the folder itself), and is empty when the
    // two cannot be related. With folder C:\book, "docs\x.pdf" gives C:\book\docs\x.pdf.
    const fs::path base = folder.lexically_normal();
    const fs::path resolved = (base / path).lexically_normal();
    const fs::path inside = resolved.lexically_relative(base);
    if (inside.empty() || *inside.begin() == L".." || inside == L".") throw refuse();
    return resolved;
}

bool LooksLikeProgram(const fs::path& path)
{
    // Reads only the first two bytes. A missing, unreadable or shorter file is not a program.
    std::ifstream in(path, std::ios::binary);
    char head[2] = {};
    return in.read(head, 2) && head[0] == 'M' && head[1] == 'Z';
}

bool RunsWhenOpened(const fs::path& path)
{
    // Matched against the extension with its dot, case-folded, so "Setup.EXE" matches. A name with
    // no extension never matches, and "a.tar.gz" is judged by ".gz".
    static const std::array<std::wstring_view, 27> running{L".exe",         L".com",
                                                           L".bat",         L".cmd",
                                                           L".scr",         L".pif",
                                                           L".cpl",         L".msi",
                                                           L".msp",         L".msc",
                                                           L".vbs",         L".vbe",
                                                           L".js",          L".jse",
                                                           L".wsf",         L".wsh",
                                                           L".ps1",         L".hta",
                                                           L".lnk",         L".url",
                                                           L".reg",         L".inf",
                                                           L".jar",         L".appref-ms",
                                                           L".application", L".settingcontent-ms",
                                                           L".library-ms"};
    const std::wstring extension = Folded(path.extension().wstring());
    return std::find(running.begin(), running.end(), extension) != running.end();
}

std::wstring TBaggageLaunch::CommandText() const
{
    // Joined with plain spaces and no quoting, so the text is for showing only; CommandLineOf
    // builds the line that is actually run.
    std::wstring text = Program.wstring();
    for (const std::wstring& argument : Arguments)
        text += L" " + argument;
    return text;
}

TBaggageRunner::TBaggageRunner(winbook::TBook& book) : m_book(book) {}

TBaggageRunner::~TBaggageRunner()
{
    // Only a folder that WorkFolder made is removed, and errors go to error_code so the destructor
    // does not throw.
    if (m_folder.empty()) return;
    std::error_code error;
    fs::remove_all(m_folder, error);
}

fs::path TBaggageRunner::WorkFolder()
{
    // The folder is made once and then reused for the runner's lifetime.
    if (!m_folder.empty()) return m_folder;
    wchar_t temp[MAX_PATH + 1];
    const DWORD size = GetTempPathW(DWORD(std::size(temp)), temp);
    // GetTempPathW returns 0 on failure, or the size it needs when the buffer is too small; both
    // are refused.
    if (size == 0 || size > MAX_PATH)
        throw fileError(L"A private working folder cannot be made: there is no temporary folder.");
    std::random_device random;
    const wchar_t* letters = L"abcdefghijklmnopqrstuvwxyz0123456789";
    DWORD error = 0;
    // Up to 50 random names are tried. CreateDirectoryW fails on an existing folder, so a success
    // is always a new folder; a name clash retries, and any other error stops and is reported.
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::wstring name = L"tarnwick-book-";
        for (int i = 0; i < 8; ++i)
            name += letters[random() % 36];
        const fs::path folder = fs::path(temp) / name;
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            m_folder = folder;
            return m_folder;
        }
        error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) break;
    }
    throw fileError(
        Fill(L"A private working folder cannot be made in %1: %2.", {shown(temp), SystemErrorText(error)}));
}

fs::path TBaggageRunner::besideBook(const std::string& name) const
{
    // Baggage names are UTF-8 in the book and are widened before BesideBook checks them.
    return BesideBook(m_book.BookFolder(), Wide(name));
}

fs::path TBaggageRunner::extract(int index, const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw fileError(Fill(L"The folder %1 cannot be made.", {shown(folder)}));
    // The file is named by its caption through SafeFileName, not by its stored name.
    const fs::path path = folder / SafeFileName(Wide(m_book.Baggage().at(size_t(index)).Caption()));
    // A path written earlier this session is reused if it is still a regular file; one that has
    // gone is written again.
    if (m_extracted.count(path.wstring()) && fs::is_regular_file(path, error)) return path;
    WriteFileSafely(path, [&](std::ostream& out) { m_book.ExtractBaggage(index, out); });
    // Recorded only after WriteFileSafely returns, since a failed write throws first.
    m_extracted.insert(path.wstring());
    return path;
}

void TBaggageRunner::extractCompanions(int index, const fs::path& folder)
{
    const winbook::TBookBaggage& item = m_book.Baggage().at(size_t(index));
    // Each name must match a baggage entry or the entry cannot run. Unstored companions are
    // skipped, and stored ones land in the same folder so the entry finds them beside it.
    for (const std::string& name : item.Parsed.ExtractFiles) {
        const int j = m_book.FindBaggage(name);
        if (j < 0)
            throw formatError(Fill(L"The file \"%1\" that \"%2\" needs is not among the book's baggage.",
                                   {fileNamePart(name), Wide(item.Caption())}));
        // Files that are not stored lie beside the book already.
        if (m_book.Baggage().at(size_t(j)).Stored()) extract(j, folder);
    }
}

// workingFolder must point to a path; it receives the folder the launch runs in. Entry 3, when
// stored, goes to WorkFolder()\3.
fs::path TBaggageRunner::fileOf(int index, fs::path* workingFolder)
{
    const winbook::TBookBaggage& item = m_book.Baggage().at(size_t(index));
    if (item.Stored()) {
        // Each entry has a folder of its own, with the files it needs beside it.
        const fs::path folder = WorkFolder() / std::to_wstring(index);
        const fs::path path = extract(index, folder);
        extractCompanions(index, folder);
        *workingFolder = folder;
        return path;
    }
    // An unstored entry must be of kNotStored storage; any other type is a command and has no
    // file.
    if (item.StorageType() != kNotStored)
        throw formatError(Fill(L"\"%1\" is a command, not a file.", {Wide(item.Caption())}));
    const fs::path path = besideBook(item.Name);
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        throw fileError(Fill(L"The file \"%1\" cannot be found. The book expects it at %2.",
                             {Wide(item.Name), shown(path)}));
    *workingFolder = path.parent_path();
    if (!item.Parsed.ExtractFiles.empty()) {
        // The book's folder is not written to: the files it needs go to a private folder,
        // where the program runs.
        const fs::path folder = WorkFolder() / std::to_wstring(index);
        fs::create_directories(folder, error);
        extractCompanions(index, folder);
        *workingFolder = folder;
    }
    return path;
}

fs::path TBaggageRunner::resolveProgram(const std::wstring& name) const
{
    if (name.find_first_of(L"/\\") != std::wstring::npos) {
        // A program the book names by its full path is the computer's; any other path is
        // the book's own, inside its folder.
        const fs::path given(name);
        // Absolute names are used as given after normalising. Relative names with a separator must
        // lie inside the book's folder, and bare names are searched on PATH only.
        const fs::path path =
            given.is_absolute() ? given.lexically_normal() : BesideBook(m_book.BookFolder(), name);
        std::error_code error;
        if (!fs::is_regular_file(path, error))
            throw fileError(
                Fill(L"The program \"%1\" cannot be found (looked for %2).", {name, shown(path)}));
        return path;
    }
    const fs::path found = findOnPath(name);
    if (found.empty()) throw fileError(Fill(L"The program \"%1\" cannot be found on this computer.", {name}));
    return found;
}

TBaggageLaunch TBaggageRunner::launchFile(const fs::path& file, const fs::path& folder,
                                          const std::vector<std::wstring>& arguments)
{
    TBaggageLaunch launch;
    launch.Program = file;
    launch.WorkingFolder = folder;
    // Only an MZ file becomes a program and receives the arguments. Any other file opens as a
    // document, and the arguments are not passed.
    if (!LooksLikeProgram(file)) {
        // A document opens with the program Windows chooses for it.
        launch.Kind = TBaggageLaunch::lkDocument;
        return launch;
    }
    launch.Arguments = arguments;
    return launch;
}

TBaggageLaunch TBaggageRunner::launchWith(int programIndex, const fs::path& file)
{
    TBaggageLaunch launch;
    // The program is another baggage entry, extracted or found through fileOf, and it runs in that
    // entry's working folder; the file is its only argument.
    launch.Program = fileOf(programIndex, &launch.WorkingFolder);
    launch.Arguments = {file.wstring()};
    return launch;
}

TBaggageLaunch TBaggageRunner::prepareCommand(int index)
{
    const winbook::TBookBaggage& item = m_book.Baggage().at(size_t(index));
    // Substitution runs after splitting, so a book path with blanks stays one argument: `viewer
    // "><"` gives viewer and the whole path.
    std::vector<std::wstring> arguments =
        SubstituteBookPath(SplitArguments(Wide(item.Parsed.ActionValue)), m_book.BookPath().wstring());
    // A blank value, or one starting with "", leaves no program to run.
    if (arguments.empty() || arguments.front().empty())
        throw formatError(Fill(L"The button \"%1\" has no command to run.", {Wide(item.Caption())}));
    TBaggageLaunch launch;
    launch.WorkingFolder = m_book.BookFolder();
    if (const auto target = DesktopOpenTarget(arguments, m_book.BookFolder())) {
        launch.Kind = TBaggageLaunch::lkDocument;
        launch.Program = *target;
        return launch;
    }
    launch.Program = resolveProgram(arguments.front());
    launch.Arguments.assign(arguments.begin() + 1, arguments.end());
    return launch;
}

TBaggageLaunch TBaggageRunner::passToProgram(int index, const fs::path& file, const fs::path& folder)
{
    const winbook::TBookBaggage& item = m_book.Baggage().at(size_t(index));
    const std::string& value = item.Parsed.ActionValue;
    // Action 2 requires the value to name another baggage entry that is not a command string and
    // not the entry itself.
    if (item.Parsed.Action == 2) {
        const int program = m_book.FindBaggage(value);
        if (program < 0 || program == index ||
            m_book.Baggage().at(size_t(program)).StorageType() == kCommandString)
            throw formatError(Fill(L"The program \"%1\" that opens \"%2\" is not among the book's baggage.",
                                   {fileNamePart(value), Wide(item.Caption())}));
        return launchWith(program, file);
    }
    std::wstring trimmed = Wide(value);
    // On an all-blank value the first erase empties the string, and npos + 1 wraps to 0, so the
    // second erase does nothing.
    trimmed.erase(0, trimmed.find_first_not_of(L" \t\r\n"));
    trimmed.erase(trimmed.find_last_not_of(L" \t\r\n") + 1);
    if (trimmed.empty())
        throw formatError(Fill(L"No program is set to open \"%1\".", {Wide(item.Caption())}));
    // The value is first tried as a baggage name; only if that fails is it read as a command of
    // this computer.
    const int program = m_book.FindBaggage(Utf8(trimmed));
    if (program >= 0 && program != index &&
        m_book.Baggage().at(size_t(program)).StorageType() != kCommandString)
        return launchWith(program, file);
    // A program of this computer, perhaps with arguments of its own before the file.
    std::vector<std::wstring> arguments = SplitArguments(trimmed);
    // A bare xdg-open launches the file itself, as launchFile decides for it.
    if (arguments.size() == 1 && isDesktopOpen(arguments.front())) return launchFile(file, folder, {});
    TBaggageLaunch launch;
    launch.Program = resolveProgram(arguments.front());
    launch.Arguments.assign(arguments.begin() + 1, arguments.end());
    // The file goes last, after the value's own arguments.
    launch.Arguments.push_back(file.wstring());
    launch.WorkingFolder = folder;
    return launch;
}

TBaggageLaunch TBaggageRunner::Prepare(int index)
{
    const winbook::TBookBaggage& item = m_book.Baggage().at(size_t(index));
    // A problem recorded for the entry is reported before anything is extracted.
    if (!item.Problem.empty()) throw formatError(Wide(item.Problem));
    if (item.StorageType() == kCommandString) return prepareCommand(index);

    fs::path folder;
    const fs::path file = fileOf(index, &folder);
    // -1 and 0 launch the file without arguments, 1 passes the split action value, 2 and 3 hand
    // the file to another program, and any other value is refused.
    switch (item.Parsed.Action) {
    case -1:
    case 0:
        return launchFile(file, folder, {});
    case 1:
        return launchFile(file, folder, SplitArguments(Wide(item.Parsed.ActionValue)));
    case 2:
    case 3:
        return passToProgram(index, file, folder);
    default:
        throw formatError(Fill(L"\"%1\" asks for an action this reader does not know (%2).",
                               {Wide(item.Caption()), std::to_wstring(item.Parsed.Action)}));
    }
}

void TBaggageRunner::Start(const TBaggageLaunch& launch)
{
    // A Starter that is set replaces defaultStart; in both, an empty string means the launch
    // started.
    const std::wstring failure = Starter ? Starter(launch) : defaultStart(launch);
    if (!failure.empty()) throw fileError(failure);
}

void TBaggageRunner::Save(int index, const fs::path& path)
{
    const winbook::TBookBaggage& item = m_book.Baggage().at(size_t(index));
    // Refused unless the entry allows saving and is not hidden.
    if (!item.Parsed.SaveToDisk || item.Hidden())
        throw formatError(Fill(L"The book does not let \"%1\" be saved.", {Wide(item.Caption())}));
    if (item.StorageType() == kCommandString)
        throw formatError(Fill(L"\"%1\" is a command, not a file.", {Wide(item.Caption())}));
    if (item.Stored()) {
        WriteFileSafely(path, [&](std::ostream& out) { m_book.ExtractBaggage(index, out); });
        return;
    }
    // BesideBook runs before WriteFileSafely, so a name outside the book's folder throws before
    // any file is created.
    const fs::path source = besideBook(item.Name);
    WriteFileSafely(path, [&](std::ostream& out) { copyFile(source, Wide(item.Name), out); });
}

} // namespace winreader
