/*
 * Shows one note at a time in a popup of its own window class, registered on first use.
 * ShowNotePopup destroys any earlier popup, measures the title and body with fonts for the owner's
 * DPI, and places the window by the mark within the monitor's work area. It then hands a heap
 * TNote to the window through GWLP_USERDATA. popupProc paints from that TNote and closes the
 * window on Escape, Enter, Space, a click or loss of activation. WM_NCDESTROY frees the TNote and
 * clears g_popup, the handle that NotePopupWindow reports.
 */
#include "win/NotePopup.h"

#include "win/Dpi.h"
#include "win/Text.h"

#include <algorithm>
#include <memory>

namespace winreader {

namespace {

const wchar_t* const kClass = L"TarnwickNotePopup";
// Set when a popup is created and cleared in that window's WM_NCDESTROY.
HWND g_popup = nullptr;

// Owned by the popup window through GWLP_USERDATA; its destructor deletes both GDI fonts.
struct TNote
{
    std::wstring Title, Text;
    HFONT Font = nullptr, Bold = nullptr;
    // Margin and Gap are replaced by DPI-scaled values, and TitleHeight by the measured title
    // height in pixels.
    int Margin = 8, Gap = 4, TitleHeight = 0;
    ~TNote()
    {
        if (Font) DeleteObject(Font);
        if (Bold) DeleteObject(Bold);
    }
};

TNote* noteOf(HWND window)
{
    return reinterpret_cast<TNote*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void paint(HWND window, const TNote& note)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_INFOBK));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    RECT text = client;
    InflateRect(&text, -note.Margin, -note.Margin);
    HGDIOBJ old = SelectObject(dc, note.Bold);
    DrawTextW(dc, note.Title.c_str(), int(note.Title.size()), &text, DT_NOPREFIX | DT_SINGLELINE);
    // The body starts TitleHeight + Gap below the top margin, matching the height computed in
    // ShowNotePopup.
    text.top += note.TitleHeight + note.Gap;
    SelectObject(dc, note.Font);
    // The same WithCrLf conversion is used when measuring, so the drawn body wraps as it was
    // measured.
    const std::wstring body = WithCrLf(note.Text);
    DrawTextW(dc, body.c_str(), int(body.size()), &text, DT_NOPREFIX | DT_WORDBREAK | DT_EXPANDTABS);
    SelectObject(dc, old);
    EndPaint(window, &ps);
}

LRESULT CALLBACK popupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        // Before the TNote is attached, painting is left to DefWindowProc.
        if (TNote* note = noteOf(window)) {
            paint(window, *note);
            return 0;
        }
        break;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE || wParam == VK_RETURN || wParam == VK_SPACE) DestroyWindow(window);
        return 0;
    case WM_ACTIVATE:
        // A click elsewhere takes the activation away: the note goes.
        if (LOWORD(wParam) == WA_INACTIVE) PostMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_LBUTTONUP:
        DestroyWindow(window);
        return 0;
    case WM_NCDESTROY:
        // The last message the window gets. g_popup is cleared only when it is this window, so a
        // newer popup's handle is kept.
        delete noteOf(window);
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (g_popup == window) g_popup = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void registerClass()
{
    // Stays false if registration fails, so the next call tries again.
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_DROPSHADOW;
    type.lpfnWndProc = popupProc;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    type.lpszClassName = kClass;
    registered = RegisterClassExW(&type) != 0;
}

} // namespace

HWND NotePopupWindow()
{
    return g_popup;
}

void ShowNotePopup(HWND owner, const RECT& mark, const std::wstring& title, const std::wstring& text)
{
    // Destroying the earlier popup runs its WM_NCDESTROY, which clears g_popup before it is set
    // again.
    if (g_popup) DestroyWindow(g_popup);
    registerClass();
    const UINT dpi = DpiOf(owner);
    auto note = std::make_unique<TNote>();
    note->Title = title;
    note->Text = text.empty() ? std::wstring(L"(This note has no text.)") : text;
    LOGFONTW font = MessageFontFor(dpi);
    note->Font = CreateFontIndirectW(&font);
    font.lfWeight = FW_BOLD;
    note->Bold = CreateFontIndirectW(&font);
    note->Margin = Scaled(8, dpi);
    note->Gap = Scaled(4, dpi);

    // The size the text takes at most about 420 pixels wide.
    HDC dc = GetDC(owner);
    HGDIOBJ old = SelectObject(dc, note->Bold);
    // DT_CALCRECT returns the title's width in right and its height in bottom. The body below
    // wraps at 420 pixels at 96 DPI.
    RECT titleRect{0, 0, Scaled(420, dpi), 0};
    DrawTextW(dc, note->Title.c_str(), int(note->Title.size()), &titleRect,
              DT_NOPREFIX | DT_SINGLELINE | DT_CALCRECT);
    SelectObject(dc, note->Font);
    const std::wstring body = WithCrLf(note->Text);
    RECT bodyRect{0, 0, Scaled(420, dpi), 0};
    DrawTextW(dc, body.c_str(), int(body.size()), &bodyRect,
              DT_NOPREFIX | DT_WORDBREAK | DT_EXPANDTABS | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(owner, dc);
    note->TitleHeight = titleRect.bottom;
    // At 96 DPI, with a title 150 wide and 16 high and a body 420 wide and 60 high, the width is
    // 420 + 16 + 2 = 438 and the height is 16 + 4 + 60 + 16 + 2 = 98.
    const int width = std::max(titleRect.right, bodyRect.right) + 2 * note->Margin + 2;
    const int height = titleRect.bottom + note->Gap + bodyRect.bottom + 2 * note->Margin + 2;

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromRect(&mark, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& room = monitor.rcWork;
    // Keeps the popup within the work area horizontally; a note wider than the area starts at its
    // left edge.
    int x = std::clamp(int(mark.left), int(room.left), std::max(int(room.left), int(room.right) - width));
    int y = mark.bottom + Scaled(4, dpi);
    // Goes below the mark when it fits, otherwise above it, but never above the work area's top.
    if (y + height > room.bottom) y = std::max(int(room.top), int(mark.top) - height - Scaled(4, dpi));

    // Owned by the top-level window, and WS_EX_TOOLWINDOW keeps it off the taskbar.
    HWND top = GetAncestor(owner, GA_ROOT);
    g_popup = CreateWindowExW(WS_EX_TOOLWINDOW, kClass, title.c_str(), WS_POPUP | WS_BORDER, x, y, width,
                              height, top, nullptr, GetModuleHandleW(nullptr), nullptr);
    // On failure the unique_ptr still owns the note and frees it on return.
    if (!g_popup) return;
    // From here the window owns the note, and WM_NCDESTROY deletes it.
    SetWindowLongPtrW(g_popup, GWLP_USERDATA, LONG_PTR(note.release()));
    ShowWindow(g_popup, SW_SHOW);
    // Focus lets the popup receive the keys that close it, and losing activation later closes it
    // too.
    SetFocus(g_popup);
}

} // namespace winreader
