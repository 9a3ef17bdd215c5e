/*
 * Shows the reader's modal windows: message boxes with a caption and icon per kind, file open and
 * save dialogs, the About box, and the dialog that picks a recent book or browses for one. Each
 * custom dialog gets its state through DialogBoxParamW's lParam and stores the pointer in
 * DWLP_USER on WM_INITDIALOG; its procedure reads it back on later messages. That state lives on
 * the caller's stack for as long as the modal dialog runs. The About box sizes its labels to their
 * texts and grows the window by as much.
 */
#include "win/Dialogs.h"

#include "WinBook.h"
#include "win/Dpi.h"
#include "win/Resources.h"
#include "win/Text.h"

#include <commdlg.h>

#include <algorithm>
#include <exception>

namespace fs = std::filesystem;

namespace winreader {

namespace {

std::wstring filterText(const std::wstring& filter)
{
    // The common dialogs want each filter name and pattern ended by a NUL and the list by two:
    // "Books|*.exe" becomes "Books\0*.exe\0\0".
    std::wstring text = filter;
    std::replace(text.begin(), text.end(), L'|', L'\0');
    return text + L'\0' + L'\0';
}

// The static `control` made tall enough for its text at its width; returns how much it grew.
int fitText(HWND dialog, int control)
{
    HWND label = GetDlgItem(dialog, control);
    RECT rect;
    GetWindowRect(label, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    const int length = GetWindowTextLengthW(label);
    // Room for the NUL GetWindowTextW writes, trimmed off afterwards.
    std::wstring text(size_t(length) + 1, L'\0');
    GetWindowTextW(label, text.data(), length + 1);
    text.resize(size_t(length));
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    RECT needed{0, 0, rect.right - rect.left, 0};
    // Measured in the label's own font at its width, wrapping at words; an empty label is measured
    // as one blank so it keeps a line's height.
    DrawTextW(dc, text.empty() ? L" " : text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    // The label takes the measured height, shorter or taller, but only growth is returned, so
    // nothing below moves up.
    const int grow = std::max(0, int(needed.bottom) - int(rect.bottom - rect.top));
    SetWindowPos(label, nullptr, rect.left, rect.top, rect.right - rect.left, needed.bottom, SWP_NOZORDER);
    return grow;
}

// Moves `control` down by `by` pixels.
void moveDown(HWND dialog, int control, int by)
{
    HWND window = GetDlgItem(dialog, control);
    RECT rect;
    GetWindowRect(window, &rect);
    // Window rectangles are in screen coordinates; SetWindowPos wants the dialog's client ones.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    SetWindowPos(window, nullptr, rect.left, rect.top + by, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
}

struct TAboutTexts
{
    std::wstring Title;
    std::wstring Author;
    HFONT TitleFont = nullptr;
};

void initAbout(HWND dialog, TAboutTexts& texts)
{
    SetWindowTextW(dialog, Fill(L"About %1", {texts.Title}).c_str());
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font, &font);
    font.lfWeight = FW_BOLD;
    // Scaling keeps lfHeight's sign: -12 becomes -16, the fraction dropped.
    font.lfHeight = LONG(font.lfHeight * 1.4);
    // The font belongs to `texts` and is deleted when the dialog is destroyed.
    texts.TitleFont = CreateFontIndirectW(&font);
    SendDlgItemMessageW(dialog, IDC_ABOUT_TITLE, WM_SETFONT, WPARAM(texts.TitleFont), FALSE);
    SetDlgItemTextW(dialog, IDC_ABOUT_TITLE, texts.Title.c_str());
    SetDlgItemTextW(dialog, IDC_ABOUT_AUTHOR, WithCrLf(texts.Author).c_str());
    // The author text moves down by what the title grew, the OK button by what both grew, and the
    // dialog grows by that total.
    const int titleGrew = fitText(dialog, IDC_ABOUT_TITLE);
    moveDown(dialog, IDC_ABOUT_AUTHOR, titleGrew);
    const int grew = titleGrew + fitText(dialog, IDC_ABOUT_AUTHOR);
    moveDown(dialog, IDOK, grew);
    RECT window;
    GetWindowRect(dialog, &window);
    SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left, window.bottom - window.top + grew,
                 SWP_NOZORDER | SWP_NOMOVE);
}

INT_PTR CALLBACK aboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG stores it, which is why WM_DESTROY checks it.
    auto* texts = reinterpret_cast<TAboutTexts*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        initAbout(dialog, *reinterpret_cast<TAboutTexts*>(lParam));
        return TRUE;
    case WM_COMMAND:
        // OK and Cancel both close the box with IDOK.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, IDOK);
        return TRUE;
    case WM_DESTROY:
        if (texts && texts->TitleFont) DeleteObject(texts->TitleFont);
        return FALSE;
    default:
        return FALSE;
    }
}

struct TChooseState
{
    // The caller's list, in list-box order; Chosen stays empty unless a book is picked.
    const std::vector<fs::path>* Recent = nullptr;
    fs::path Chosen;
};

void recentChanged(HWND dialog, const TChooseState& state)
{
    const LRESULT row = SendDlgItemMessageW(dialog, IDC_RECENT_LIST, LB_GETCURSEL, 0, 0);
    // With no recent books the list holds only a message, so OK stays off even when that row is
    // selected.
    EnableWindow(GetDlgItem(dialog, IDOK), row != LB_ERR && !state.Recent->empty());
}

void initChoose(HWND dialog, const TChooseState& state)
{
    HWND list = GetDlgItem(dialog, IDC_RECENT_LIST);
    for (const fs::path& path : *state.Recent)
        SendMessageW(list, LB_ADDSTRING, 0, LPARAM(path.stem().c_str()));
    if (state.Recent->empty()) {
        SendMessageW(list, LB_ADDSTRING, 0, LPARAM(L"No book has been opened yet."));
        // With nothing to pick, Browse becomes the default button and takes the focus.
        SendMessageW(dialog, DM_SETDEFID, IDC_BROWSE, 0);
        SetFocus(GetDlgItem(dialog, IDC_BROWSE));
    } else {
        SendMessageW(list, LB_SETCURSEL, 0, 0);
        SetFocus(list);
    }
    recentChanged(dialog, state);
}

void chooseCommand(HWND dialog, TChooseState& state, WPARAM wParam)
{
    const int id = LOWORD(wParam);
    const LRESULT row = SendDlgItemMessageW(dialog, IDC_RECENT_LIST, LB_GETCURSEL, 0, 0);
    // The row must also index a real book, which rules out the message row.
    const bool picked = row != LB_ERR && size_t(row) < state.Recent->size();
    if (id == IDC_RECENT_LIST && HIWORD(wParam) == LBN_SELCHANGE) recentChanged(dialog, state);
    // A double click on a row does what OK does.
    if ((id == IDOK || (id == IDC_RECENT_LIST && HIWORD(wParam) == LBN_DBLCLK)) && picked) {
        state.Chosen = (*state.Recent)[size_t(row)];
        EndDialog(dialog, IDOK);
    } else if (id == IDC_BROWSE) {
        // Cancelling the file dialog leaves this dialog open.
        if (const auto path =
                AskOpenFile(dialog, L"Open Book", L"Books (*.exe;*.dat)|*.exe;*.dat|All Files (*)|*.*")) {
            state.Chosen = *path;
            EndDialog(dialog, IDOK);
        }
    } else if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
    }
}

INT_PTR CALLBACK chooseProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = reinterpret_cast<TChooseState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        initChoose(dialog, *reinterpret_cast<TChooseState*>(lParam));
        return FALSE; // the focus is set
    case WM_COMMAND:
        if (state) chooseCommand(dialog, *state, wParam);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

int ShowMessage(HWND owner, const std::wstring& text, TMessageKind kind, UINT buttons)
{
    const wchar_t* caption = L"Information";
    UINT icon = MB_ICONINFORMATION;
    switch (kind) {
    case TMessageKind::Error:
        caption = L"Error";
        icon = MB_ICONERROR;
        break;
    case TMessageKind::Warning:
        caption = L"Warning";
        icon = MB_ICONWARNING;
        break;
    case TMessageKind::Confirmation:
        caption = L"Confirm";
        icon = MB_ICONQUESTION;
        break;
    case TMessageKind::Information:
        break;
    }
    // `buttons` is combined with the kind's icon; the result is MessageBoxW's, such as IDOK or
    // IDYES.
    return MessageBoxW(owner, WithCrLf(text).c_str(), caption, buttons | icon);
}

void ReportCurrentError(HWND owner)
{
    try {
        // Only for use inside a catch handler: the bare throw rethrows the exception being handled
        // so its type can be told.
        throw;
    } catch (const std::exception& error) {
        ShowMessage(owner, Wide(error.what()), TMessageKind::Error);
    } catch (...) {
        ShowMessage(owner, L"An unexpected error occurred.", TMessageKind::Error);
    }
}

std::optional<fs::path> AskSaveFile(HWND owner, const std::wstring& title, const std::wstring& filter,
                                    const std::wstring& defaultExtension, const std::wstring& fileName,
                                    int* filterIndex)
{
    std::wstring buffer = fileName;
    // The suggested name is padded to 32768 characters, the room the dialog may write the chosen
    // path into.
    buffer.resize(32768, L'\0');
    const std::wstring filters = filterText(filter);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = DWORD(buffer.size());
    dialog.lpstrTitle = title.c_str();
    // Added when a name is typed without an extension.
    dialog.lpstrDefExt = defaultExtension.empty() ? nullptr : defaultExtension.c_str();
    dialog.Flags =
        OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_HIDEREADONLY;
    if (!GetSaveFileNameW(&dialog)) return std::nullopt;
    // The 1-based index of the filter in use when the dialog closed.
    if (filterIndex) *filterIndex = int(dialog.nFilterIndex);
    // c_str stops the path at the NUL after the name the dialog wrote.
    return fs::path(buffer.c_str());
}

std::optional<fs::path> AskOpenFile(HWND owner, const std::wstring& title, const std::wstring& filter)
{
    std::wstring buffer(32768, L'\0');
    const std::wstring filters = filterText(filter);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = DWORD(buffer.size());
    dialog.lpstrTitle = title.c_str();
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&dialog)) return std::nullopt;
    return fs::path(buffer.c_str());
}

void ShowAboutBook(HWND owner, const std::wstring& title, const std::wstring& authorText)
{
    TAboutTexts texts{title, authorText};
    // `texts` stays on this stack until the modal box closes, which DWLP_USER relies on.
    DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUT), owner, aboutProc, LPARAM(&texts));
}

fs::path ChooseBook(const std::vector<fs::path>& recentBooks)
{
    TChooseState state;
    state.Recent = &recentBooks;
    // No owner window; an empty path means the dialog was cancelled or closed.
    if (DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_OPENBOOK), nullptr, chooseProc,
                        LPARAM(&state)) != IDOK)
        return {};
    return state.Chosen;
}

} // namespace winreader
