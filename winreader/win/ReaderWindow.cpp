/*
 * Runs the reader's main window. Create registers the window class once and passes the object
 * pointer through CreateWindowExW, so windowProc can route every later message to handle; onCreate
 * builds the controls, menus and contents and opens the book where it was left. Create then fits
 * the window to the monitor's work area, shows it, applies the saved scroll, and posts a message
 * so that load problems are reported once the window is up. ShowChapter and loadChapter replace
 * the page text while keeping the zoom, the contents selection and the find state in step, and
 * savePlace stores the chapter, scroll and zoom once, when the window closes.
 */
#include "win/ReaderWindow.h"

#include "WinBook.h"
#include "win/Baggage.h"
#include "win/Dialogs.h"
#include "win/IconFile.h"
#include "win/Resources.h"
#include "win/Text.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>

namespace winreader {

namespace {

const wchar_t* const kClassName = L"TarnwickBookReader";
// Posted at the end of Create, so the problems box opens after the window is shown.
constexpr UINT WM_SHOW_PROBLEMS = WM_APP + 2;

// The icon of the book's icon file that suits `size`, or none.
HICON iconOf(const std::string& ico, int size)
{
    // The chosen image's bytes are read in place from ico at the image's offset, so ico must hold
    // the whole icon file; the version argument is the one CreateIconFromResourceEx takes for icon
    // formats.
    const std::vector<TIconImage> images = IconImages(ico);
    const int best = BestIconImage(images, size);
    if (best < 0) return nullptr;
    const TIconImage& image = images[size_t(best)];
    auto* bytes = reinterpret_cast<PBYTE>(const_cast<char*>(ico.data() + image.Offset));
    return CreateIconFromResourceEx(bytes, DWORD(image.Size), TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
}

} // namespace

TReaderWindow::TReaderWindow(winbook::TBook& book, TBaggageRunner& runner, TReaderSettings& settings)
    : m_book(book), m_runner(runner), m_settings(settings)
{
    // The key made from the book's path and title names its saved place; the saved zoom is
    // clamped, so a stored value outside the limits is pulled back in.
    m_bookKey = TReaderSettings::BookKey(book.BookPath(), book.Settings().Title);
    m_zoom = std::clamp(m_settings.Place(m_bookKey).Zoom, MinZoom, MaxZoom);
}

TReaderWindow::~TReaderWindow()
{
    // m_window is null once WM_DESTROY has run, so the window is destroyed here only while it is
    // still alive; the accelerator table, fonts and icons are then freed.
    if (m_window) DestroyWindow(m_window);
    if (m_accelerators) DestroyAcceleratorTable(m_accelerators);
    for (HGDIOBJ font : {m_font, m_boldFont, m_headingFont})
        if (font) DeleteObject(font);
    for (HICON icon : {m_bigIcon, m_smallIcon})
        if (icon) DestroyIcon(icon);
}

bool TReaderWindow::Create(int showCommand)
{
    // The class is registered on the first Create only; a failed registration is remembered, so
    // every later Create fails too.
    static const bool classMade = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_READER));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass) != 0;
    }();
    if (!classMade) return false;
    // WM_CREATE runs onCreate before CreateWindowExW returns, and WM_NCCREATE has already set
    // m_window, so a null m_window here means the window was not made.
    CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, Wide(m_book.Settings().Title).c_str(),
                    WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                    CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!m_window) return false;
    // The reader's size, on the screen the window is on.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(m_window, MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT& work = monitor.rcWork;
    // The size is limited to the work area, and the position is clamped so the whole window lies
    // inside it. E.g. on a work area from 0 to 1366 wide with a width of 980, x is clamped between
    // 0 and 386.
    const int width = std::min<int>(Scaled(980, m_dpi), work.right - work.left);
    const int height = std::min<int>(Scaled(680, m_dpi), work.bottom - work.top);
    RECT frame;
    GetWindowRect(m_window, &frame);
    const int x = std::clamp<int>(frame.left, work.left, std::max<int>(work.left, work.right - width));
    const int y = std::clamp<int>(frame.top, work.top, std::max<int>(work.top, work.bottom - height));
    SetWindowPos(m_window, nullptr, x, y, width, height, SWP_NOZORDER);
    ShowWindow(m_window, showCommand);
    UpdateWindow(m_window);
    // The page has its size, and so its scroll range, once it is shown.
    if (m_pendingScroll > 0) m_chapter.SetScrollPosition(m_pendingScroll);
    m_pendingScroll = -1;
    SetFocus(m_chapter.Handle());
    PostMessageW(m_window, WM_SHOW_PROBLEMS, 0, 0);
    return true;
}

LRESULT CALLBACK TReaderWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE brings the pointer given to CreateWindowExW. Messages sent before it, such as
    // WM_GETMINMAXINFO, find no stored pointer and go to DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TReaderWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(self));
        self->m_window = window;
    }
    auto* self = reinterpret_cast<TReaderWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);
    // No exception crosses into Windows: one that a command did not catch is shown, and the
    // reader goes on.
    try {
        return self->handle(message, wParam, lParam);
    } catch (...) {
        // The error is reported against the window, and the message counts as handled.
        ReportCurrentError(window);
        return 0;
    }
}

LRESULT TReaderWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        onCreate();
        return 0;
    case WM_SIZE:
        layout();
        return 0;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        // The window cannot be dragged smaller than 480 by 320 at 96 DPI, scaled to the window's
        // DPI.
        limits->ptMinTrackSize = {Scaled(480, m_dpi), Scaled(320, m_dpi)};
        return 0;
    }
    case WM_PAINT:
        paint();
        return 0;
    case WM_COMMAND:
        command(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_NOTIFY:
        return onNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_CHAPTER_ZOOM:
        // wParam carries a signed step added to the zoom; SetZoom clamps the total.
        SetZoom(m_zoom + int(INT_PTR(wParam)));
        return 0;
    case WM_DPICHANGED:
        // The high word is the new DPI, and the rectangle is where Windows suggests the window
        // should go.
        onDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_SETCURSOR:
        // Over the splitter in the client area, the resize cursor replaces the class's arrow;
        // elsewhere DefWindowProcW sets the usual cursor.
        if (LOWORD(lParam) == HTCLIENT && reinterpret_cast<HWND>(wParam) == m_window) {
            POINT at;
            GetCursorPos(&at);
            ScreenToClient(m_window, &at);
            if (onSplitter(at.x, at.y)) {
                SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
                return TRUE;
            }
        }
        break;
    case WM_LBUTTONDOWN:
        if (onSplitter(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) {
            m_dragging = true;
            SetCapture(m_window);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (m_dragging) {
            // The splitter position is stored in 96-DPI units, so it keeps its place when the DPI
            // changes; e.g. x = 420 at 144 DPI stores 280.
            m_leftWidth = MulDiv(GET_X_LPARAM(lParam), int(kBaseDpi), int(m_dpi));
            layout();
        }
        return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        // Capture is released only on the button going up; when the capture was already taken
        // away, the drag just ends.
        if (m_dragging && message == WM_LBUTTONUP) ReleaseCapture();
        m_dragging = false;
        return 0;
    case WM_SHOW_PROBLEMS:
        showProblems();
        return 0;
    case WM_CLOSE:
        onClose();
        return 0;
    case WM_DESTROY:
        // Clearing m_window lets the destructor skip DestroyWindow; the quit message ends the
        // message loop.
        m_window = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

void TReaderWindow::onCreate()
{
    // The DPI comes first because the fonts and control sizes depend on it, and the page's options
    // are set before openAtPlace loads the first chapter. The last SetZoom applies the saved zoom
    // and updates the status text and the zoom commands.
    m_dpi = DpiOf(m_window);
    createFonts();
    createControls();
    applyFonts();
    buildMenus();
    buildAccelerators();
    buildContents();
    buildBaggageList();
    setWindowIcon();
    const winbook::TBookSettingsRecord& settings = m_book.Settings();
    m_chapter.SetAllowCopy(settings.AllowCopy);
    m_chapter.SetPageColour(settings.PaperColour);
    m_chapter.SetRecogniseUrls(settings.RecogniseURLs);
    openAtPlace();
    SetZoom(m_zoom);
}

void TReaderWindow::onClose()
{
    // The place is saved while the page still exists, since savePlace may read its scroll
    // position.
    savePlace();
    DestroyWindow(m_window);
}

bool TReaderWindow::PreTranslate(MSG& message)
{
    if (!m_window) return false;
    // Accelerators come first, so shortcuts win over dialog keys; IsDialogMessageW then handles
    // Tab and the other keys among the child controls.
    if (m_accelerators && TranslateAcceleratorW(m_window, m_accelerators, &message)) return true;
    return IsDialogMessageW(m_window, &message) != 0;
}

void TReaderWindow::onDpiChanged(UINT dpi, const RECT& suggested)
{
    // Fonts, toolbar and icons are made again for the new DPI, the window moves to the suggested
    // rectangle, and the zoom is reapplied because the page's scale includes m_dpi.
    m_dpi = dpi;
    createFonts();
    applyFonts();
    createToolbar();
    setWindowIcon();
    SetWindowPos(m_window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    SetZoom(m_zoom);
    layout();
    InvalidateRect(m_window, nullptr, TRUE);
}

void TReaderWindow::paint()
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_window, &paint);
    SetBkMode(dc, TRANSPARENT);
    RECT rect = m_headingRect;
    const UINT format = DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX | DT_TOP;
    HGDIOBJ old = SelectObject(dc, m_font);
    // The section, when there is one, goes on the first line in grey; DT_CALCRECT measures its
    // height so that the chapter title, in the heading font, is drawn beneath it.
    if (!m_headingSection.empty()) {
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        RECT line = rect;
        DrawTextW(dc, m_headingSection.c_str(), -1, &line, format | DT_CALCRECT);
        DrawTextW(dc, m_headingSection.c_str(), -1, &rect, format);
        rect.top += line.bottom - line.top;
    }
    SelectObject(dc, m_headingFont);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(dc, m_heading.c_str(), -1, &rect, format);
    SelectObject(dc, old);
    paintBaggageBox(dc);
    EndPaint(m_window, &paint);
}

// The box of the files and programs: an etched frame with its name in the top edge.
void TReaderWindow::paintBaggageBox(HDC dc)
{
    if (IsRectEmpty(&m_baggageRect)) return;
    const wchar_t* name = L"Files and Programs";
    HGDIOBJ old = SelectObject(dc, m_font);
    SIZE text{};
    GetTextExtentPoint32W(dc, name, int(wcslen(name)), &text);
    RECT frame = m_baggageRect;
    // The etched frame's top edge runs through the middle of the name. The label rectangle, 2
    // pixels wider on each side, is filled with the face colour to break the edge, and the name is
    // drawn there.
    frame.top += text.cy / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    const int inset = Scaled(8, m_dpi);
    RECT label{m_baggageRect.left + inset, m_baggageRect.top, m_baggageRect.left + inset + text.cx + 4,
               m_baggageRect.top + text.cy};
    FillRect(dc, &label, GetSysColorBrush(COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    TextOutW(dc, label.left + 2, label.top, name, int(wcslen(name)));
    SelectObject(dc, old);
}

void TReaderWindow::setWindowIcon()
{
    const std::string& ico = m_book.IconBytes();
    // Without an icon in the book, the class icon stays. An old icon is destroyed only after
    // WM_SETICON has the new one in place, and a size that gives no icon keeps the previous one.
    if (ico.empty()) return;
    HICON big = iconOf(ico, MetricFor(SM_CXICON, m_dpi));
    HICON small = iconOf(ico, MetricFor(SM_CXSMICON, m_dpi));
    if (big) SendMessageW(m_window, WM_SETICON, ICON_BIG, LPARAM(big));
    if (small) SendMessageW(m_window, WM_SETICON, ICON_SMALL, LPARAM(small));
    if (big) {
        if (m_bigIcon) DestroyIcon(m_bigIcon);
        m_bigIcon = big;
    }
    if (small) {
        if (m_smallIcon) DestroyIcon(m_smallIcon);
        m_smallIcon = small;
    }
}

void TReaderWindow::showProblems()
{
    std::wstring problems;
    for (const std::string& problem : m_book.ContentsProblems())
        problems += (problems.empty() ? L"" : L"\n") + Wide(problem);
    if (!m_book.BaggageProblem().empty())
        problems += (problems.empty() ? L"" : L"\n") + Wide(m_book.BaggageProblem());
    if (!problems.empty()) ShowMessage(m_window, problems, TMessageKind::Warning);
}

// Shows the chapter where the book was left, or the first.
void TReaderWindow::openAtPlace()
{
    // With no chapters m_current stays -1, so the status shows no chapter number and both chapter
    // commands stay disabled.
    if (m_book.Chapters().empty()) {
        m_heading = Wide(m_book.Settings().Title);
        m_chapter.ShowMessage(L"This book has no chapters.");
        enableCommand(IDM_PREVIOUS, false);
        enableCommand(IDM_NEXT, false);
        updatePosition();
        return;
    }
    const TReaderSettings::TPlace place = m_settings.Place(m_bookKey);
    // The saved chapter is used only if the book still has it; the saved scroll is kept only with
    // it, and Create applies it once the page has its size.
    const bool known = place.Chapter >= 0 && place.Chapter < int(m_book.Chapters().size());
    ShowChapter(known ? place.Chapter : 0);
    if (known && place.Scroll > 0) m_pendingScroll = place.Scroll;
}

void TReaderWindow::savePlace()
{
    // Saving happens only once; while a scroll is still pending, that value is saved rather than
    // the page's current position.
    if (m_placeSaved) return;
    m_placeSaved = true;
    TReaderSettings::TPlace place;
    place.Chapter = m_current;
    place.Scroll = m_pendingScroll >= 0 ? m_pendingScroll : m_chapter.ScrollPosition();
    place.Zoom = m_zoom;
    m_settings.SetPlace(m_bookKey, place);
}

double TReaderWindow::ZoomFactor(int step)
{
    // Each step scales by 1.15 after clamping: step 2 gives 1.3225 and step -1 about 0.87.
    return std::pow(1.15, std::clamp(step, MinZoom, MaxZoom));
}

void TReaderWindow::SetZoom(int step)
{
    m_zoom = std::clamp(step, MinZoom, MaxZoom);
    // RichEdit measures points by the system's DPI; the window's may differ.
    m_chapter.SetZoom(ZoomFactor(m_zoom) * double(m_dpi) / double(SystemDpi()));
    // The zoom commands are disabled at the limits and Reset at step 0, so they cannot ask for a
    // step the clamp would refuse.
    enableCommand(IDM_ZOOM_IN, m_zoom < MaxZoom);
    enableCommand(IDM_ZOOM_OUT, m_zoom > MinZoom);
    enableCommand(IDM_ZOOM_RESET, m_zoom != 0);
    updatePosition();
}

void TReaderWindow::updatePosition()
{
    std::wstring text;
    if (m_current >= 0)
        text = Fill(L"Chapter %1 of %2",
                    {std::to_wstring(m_current + 1), std::to_wstring(m_book.Chapters().size())});
    // The zoom is shown only when it is not step 0; e.g. step 3 gives 1.520875, shown as 152%.
    if (m_zoom != 0) text += Fill(L"  \u2022  %1%", {std::to_wstring(std::lround(ZoomFactor(m_zoom) * 100))});
    if (m_status) SendMessageW(m_status, SB_SETTEXTW, 1, LPARAM(text.c_str()));
}

void TReaderWindow::ShowChapter(int index)
{
    // Out-of-range indexes are ignored.
    if (index < 0 || index >= int(m_book.Chapters().size())) return;
    m_current = index;
    const winbook::TBookChapter& chapter = m_book.Chapters()[size_t(index)];
    m_heading = Wide(chapter.Title);
    m_headingSection = Wide(chapter.Section);
    // A new chapter has no match shown and no occurrences passed, so loadChapter's highlightMatch
    // selects nothing and the next search starts at the chapter's top.
    m_findFrom = 0;
    m_matchIndex = -1;
    setFindResult(L"");
    loadChapter();
    m_chapter.SetScrollPosition(0);

    // m_updating is raised only while the contents tree's selection is changed from here.
    m_updating = true;
    if (size_t(index) < m_chapterItems.size() && m_chapterItems[size_t(index)]) {
        TreeView_SelectItem(m_contents, m_chapterItems[size_t(index)]);
        TreeView_EnsureVisible(m_contents, m_chapterItems[size_t(index)]);
    }
    m_updating = false;

    showChapterButtons(index);
    updatePosition();
    enableCommand(IDM_PREVIOUS, index > 0);
    enableCommand(IDM_NEXT, index + 1 < int(m_book.Chapters().size()));
    // Only the heading's area is repainted.
    InvalidateRect(m_window, &m_headingRect, TRUE);
}

void TReaderWindow::loadChapter()
{
    try {
        // A chapter that fails to load shows the error text in the page instead, and the zoom is
        // then set on whatever text the page holds.
        m_chapter.Load(m_book.ChapterData(m_current), m_settings.FixedWidthPlainText());
    } catch (const std::exception& error) {
        m_chapter.ShowMessage(L"This chapter cannot be shown.\n\n" + Wide(error.what()));
    }
    m_chapter.SetZoom(ZoomFactor(m_zoom) * double(m_dpi) / double(SystemDpi()));
    // A new text: the match shown, if any, is selected again.
    highlightMatch();
}

} // namespace winreader
