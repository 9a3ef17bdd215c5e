#pragma once

// The reader's message boxes and dialogs: the Linux reader's captions and words, shown with
// Windows' own boxes.

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace winreader {

enum class TMessageKind
{
    Error,
    Warning,
    Information,
    Confirmation
};

// A message box with the caption of its kind ("Error", "Warning", "Information", "Confirm").
// Returns the button chosen (IDOK, IDYES ...).
int ShowMessage(HWND owner, const std::wstring& text, TMessageKind kind, UINT buttons = MB_OK);

// Shows the exception being handled; call only inside a catch block.
void ReportCurrentError(HWND owner);

// Runs `command`; an exception it throws is shown, and the reader goes on.
template <typename Command> void Guarded(HWND owner, Command&& command)
{
    try {
        command();
    } catch (...) {
        ReportCurrentError(owner);
    }
}

// The save dialog. `filter` is written "Name (*.x)|*.x|Other (*.y)|*.y"; `filterIndex`
// (1 for the first) is set to the one chosen.
std::optional<std::filesystem::path> AskSaveFile(HWND owner, const std::wstring& title,
                                                 const std::wstring& filter,
                                                 const std::wstring& defaultExtension,
                                                 const std::wstring& fileName, int* filterIndex = nullptr);
std::optional<std::filesystem::path> AskOpenFile(HWND owner, const std::wstring& title,
                                                 const std::wstring& filter);

// The about box of a book: its title and the author's text.
void ShowAboutBook(HWND owner, const std::wstring& title, const std::wstring& authorText);

// Which book to open, for the reader started without one: the recent books and Browse.
// Empty when the reader chose none.
std::filesystem::path ChooseBook(const std::vector<std::filesystem::path>& recentBooks);

} // namespace winreader
