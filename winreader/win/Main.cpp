// tarnwick-reader.exe: the program every Windows book starts as. It finds the book archive
// appended to its own file, or in the .dat file of the same name beside it, and shows the
// book; with --dump it prints the book instead, without a window.
#include "WinBook.h"
#include "win/Baggage.h"
#include "win/BookPassword.h"
#include "win/ChapterView.h"
#include "win/CommandLine.h"
#include "win/Console.h"
#include "win/Dialogs.h"
#include "win/ReaderWindow.h"
#include "win/Settings.h"
#include "win/Text.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>

namespace fs = std::filesystem;
using namespace winreader;

namespace {

fs::path programPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (size < path.size()) {
            path.resize(size);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Text for standard output or standard error; a windowed start with nowhere to write
// shows it in a message box instead.
void tell(TStream stream, const std::wstring& text)
{
    if (!WriteText(stream, Utf8(text)))
        ShowMessage(nullptr, text, stream == TStream::Err ? TMessageKind::Error : TMessageKind::Information);
}

int dump(winbook::TBook& book)
{
    std::string out, err;
    const bool ok = winbook::DumpBook(book, out, err);
    WriteText(TStream::Out, out);
    if (!err.empty()) WriteText(TStream::Err, err);
    return ok ? 0 : 1;
}

// Opens the book, asking for another while the one chosen cannot be read. Null when the
// reader gave up (the exit status is then in `status`).
std::unique_ptr<winbook::TBook> openBook(fs::path path, bool choose, bool dumping,
                                         const std::wstring& program, int& status)
{
    TReaderSettings& settings = TReaderSettings::User();
    for (;;) {
        if (choose) {
            path = ChooseBook(settings.RecentBooks());
            status = 0;
            if (path.empty()) return nullptr;
        }
        auto book = std::make_unique<winbook::TBook>();
        try {
            book->Open(path, BuiltInBookPassword());
            if (!dumping) settings.AddRecentBook(path);
            return book;
        } catch (const std::exception& error) {
            status = 1;
            if (dumping) {
                tell(TStream::Err, program + L": " + Wide(error.what()) + L"\n");
                return nullptr;
            }
            ShowMessage(nullptr, Wide(error.what()), TMessageKind::Error);
            if (!choose) return nullptr;
            settings.RemoveRecentBook(path);
        }
    }
}

int runWindow(winbook::TBook& book, bool askBeforePrograms)
{
    INITCOMMONCONTROLSEX controls{sizeof controls,
                                  ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    if (!TChapterView::LoadLibrary()) {
        ShowMessage(nullptr,
                    L"The book cannot be shown: Windows' rich text control (Msftedit.dll) is missing.",
                    TMessageKind::Error);
        return 1;
    }
    TBaggageRunner runner(book);
    TReaderWindow window(book, runner, TReaderSettings::User());
    window.AskBeforePrograms = askBeforePrograms;
    if (!window.Create(SW_SHOWDEFAULT)) {
        ShowMessage(nullptr, L"The reader's window cannot be made: " + SystemErrorText(GetLastError()) + L".",
                    TMessageKind::Error);
        return 1;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (window.PreTranslate(message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

int run()
{
    const fs::path self = programPath();
    // Messages name the reader, whatever the book's file is called, as the Linux reader's do.
    const std::wstring program = L"tarnwick-reader";
    const TCommandLine line = ParseCommandLine(ProcessArguments());
    if (!line.Error.empty()) {
        tell(TStream::Err, program + L": " + line.Error + L"\nTry --help.\n");
        return 2;
    }
    if (line.Help) {
        tell(TStream::Out, UsageText(self.filename().wstring()));
        return 0;
    }
    const fs::path bookPath = line.BookGiven ? fs::absolute(fs::path(line.Book)) : self;
    // The program alone, carrying no book and given none, asks which book to open.
    bool choose = false;
    if (!line.BookGiven && !line.Dump) {
        try {
            winbook::TBook::LocateArchive(bookPath);
        } catch (const winbook::TBookError& error) {
            choose = error.kind() == winbook::TBookError::Kind::File;
        }
    }
    int status = 0;
    std::unique_ptr<winbook::TBook> book = openBook(bookPath, choose, line.Dump, program, status);
    if (!book) return status;
    if (line.Dump) return dump(*book);
    // A book the reader was given (or chose) did not come as a program of its own.
    return runWindow(*book, line.BookGiven || choose);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    try {
        return run();
    } catch (const std::exception& error) {
        tell(TStream::Err, L"tarnwick-reader: " + Wide(error.what()) + L"\n");
    } catch (...) {
        tell(TStream::Err, L"tarnwick-reader: an unexpected error occurred.\n");
    }
    return 1;
}
