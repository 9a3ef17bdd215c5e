// The reader window's controls: made once, given the fonts of the window's DPI, and laid
// out whenever the window's size, DPI or the parts shown change.
#include "win/ReaderWindow.h"

#include "WinBook.h"
#include "win/Resources.h"
#include "win/Text.h"

#include <algorithm>

namespace winreader {

namespace {

// The gap between the contents and the page; onSplitter treats a point in this gap as the
// splitter.
constexpr int kSplitter = 6; // the splitter's width at 96 DPI
// Space between controls at 96 DPI; every use goes through Scaled.
constexpr int kMargin = 4;

// A caption shown on a button: "&" stands for itself.
std::wstring buttonText(const std::wstring& caption)
{
    std::wstring text;
    for (const wchar_t c : caption) {
        // Every "&" is doubled so the button shows it as written instead of as a mnemonic.
        // Example: "R&D" becomes "R&&D".
        if (c == L'&') text += L'&';
        text += c;
    }
    return text;
}

int fontHeight(HWND window, HFONT font)
{
    // The font is selected into the window's DC only for the measurement, then the old one is put
    // back before the DC is released.
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    // tmHeight is the line height in pixels, and the layout builds its row heights from it.
    return metrics.tmHeight;
}

void place(HWND control, int x, int y, int width, int height)
{
    // A window too small for the layout can give negative sizes; they become 0. Controls not yet
    // created are skipped.
    if (control) MoveWindow(control, x, y, std::max(0, width), std::max(0, height), TRUE);
}

} // namespace

HWND TReaderWindow::makeControl(const wchar_t* kind, const std::wstring& text, DWORD style, int id,
                                DWORD exStyle)
{
    // Controls start with no size; layout() places them. WS_CLIPSIBLINGS keeps overlapping
    // siblings from drawing over one another.
    HWND control =
        CreateWindowExW(exStyle, kind, text.c_str(), WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, m_window,
                        reinterpret_cast<HMENU>(INT_PTR(id)), GetModuleHandleW(nullptr), nullptr);
    // FALSE: no repaint now, since the control has not been placed yet.
    SendMessageW(control, WM_SETFONT, WPARAM(m_font), FALSE);
    return control;
}

void TReaderWindow::createFonts()
{
    // Fonts from an earlier DPI are deleted before new ones replace them.
    for (HGDIOBJ font : {m_font, m_boldFont, m_headingFont})
        if (font) DeleteObject(font);
    LOGFONTW font = MessageFontFor(m_dpi);
    m_font = CreateFontIndirectW(&font);
    // The bold font and the heading font come from the same system message font at this DPI.
    font.lfWeight = FW_BOLD;
    m_boldFont = CreateFontIndirectW(&font);
    // The heading keeps the bold weight set above and is 1.3 times as tall. Example: an lfHeight
    // of -12 gives -15.6, truncated to -15.
    font.lfHeight = LONG(font.lfHeight * 1.3);
    m_headingFont = CreateFontIndirectW(&font);
}

void TReaderWindow::applyFonts()
{
    // Each child control gets the new font except the chapter page.
    for (HWND child = GetWindow(m_window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (child != m_chapter.Handle()) SendMessageW(child, WM_SETFONT, WPARAM(m_font), TRUE);
    // Overrides the plain font the loop just gave the Contents label.
    SendMessageW(m_contentsLabel, WM_SETFONT, WPARAM(m_boldFont), TRUE);
    if (m_results) ListView_SetColumnWidth(m_results, 0, Scaled(220, m_dpi));
}

// The tool bar holds what the book allows: the chapters, then Find, Print and Save.
void TReaderWindow::createToolbar()
{
    // Any earlier tool bar is destroyed and a new one built, whose buttons use the bitmap size for
    // the current DPI.
    if (m_toolbar) DestroyWindow(m_toolbar);
    m_toolbar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                                WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_LIST | CCS_TOP | CCS_NODIVIDER,
                                0, 0, 0, 0, m_window, reinterpret_cast<HMENU>(INT_PTR(IDC_TOOLBAR)),
                                GetModuleHandleW(nullptr), nullptr);
    SendMessageW(m_toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(m_toolbar, WM_SETFONT, WPARAM(m_font), FALSE);
    // From 120 DPI on, the large standard bitmaps are used.
    const bool large = m_dpi >= 120;
    TBADDBITMAP standard{HINST_COMMCTRL, UINT_PTR(large ? IDB_STD_LARGE_COLOR : IDB_STD_SMALL_COLOR)};
    // TB_ADDBITMAP returns the index of the first image it added, so each STD_ or HIST_ image is
    // an offset from its base.
    const int standardBase = int(SendMessageW(m_toolbar, TB_ADDBITMAP, 0, LPARAM(&standard)));
    TBADDBITMAP history{HINST_COMMCTRL, UINT_PTR(large ? IDB_HIST_LARGE_COLOR : IDB_HIST_SMALL_COLOR)};
    const int historyBase = int(SendMessageW(m_toolbar, TB_ADDBITMAP, 0, LPARAM(&history)));
    const winbook::TBookSettingsRecord& s = m_book.Settings();
    std::vector<TBBUTTON> buttons;
    const auto add = [&](int image, int id, const wchar_t* text) {
        TBBUTTON button{};
        button.iBitmap = image;
        button.idCommand = id;
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE | BTNS_SHOWTEXT;
        // iString points at a string literal, which lives as long as the program.
        button.iString = INT_PTR(text);
        buttons.push_back(button);
    };
    add(historyBase + HIST_BACK, IDM_PREVIOUS, L"Previous Chapter");
    add(historyBase + HIST_FORWARD, IDM_NEXT, L"Next Chapter");
    // The separator is added only when a Find, Print or Save button follows it.
    if (s.AllowFind || s.AllowPrint || s.AllowSave) {
        TBBUTTON separator{};
        separator.fsStyle = BTNS_SEP;
        buttons.push_back(separator);
    }
    if (s.AllowFind) add(standardBase + STD_FIND, IDM_FIND, L"Find...");
    if (s.AllowPrint) add(standardBase + STD_PRINT, IDM_PRINT, L"Print Chapter...");
    if (s.AllowSave) add(standardBase + STD_FILESAVE, IDM_SAVE_CHAPTER, L"Save Chapter As...");
    SendMessageW(m_toolbar, TB_ADDBUTTONSW, buttons.size(), LPARAM(buttons.data()));
    SendMessageW(m_toolbar, TB_AUTOSIZE, 0, 0);
    // New buttons start enabled, so Previous and Next are set from the current chapter. Example:
    // with chapter 0 shown Previous is gray; with m_current -1 both are gray.
    enableCommand(IDM_PREVIOUS, m_current > 0);
    enableCommand(IDM_NEXT, m_current >= 0 && m_current + 1 < int(m_book.Chapters().size()));
}

// The controls in the order Tab visits them: contents, page, the chapter's buttons, the
// find bar and its results, the files and programs.
void TReaderWindow::createControls()
{
    createToolbar();
    m_status = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0,
                               0, m_window, reinterpret_cast<HMENU>(INT_PTR(IDC_STATUS)),
                               GetModuleHandleW(nullptr), nullptr);
    // TTM_SETMAXTIPWIDTH lets long descriptions wrap over several lines. TTS_NOPREFIX shows "&"
    // literally.
    m_tooltip =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0,
                        0, 0, 0, m_window, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(m_tooltip, TTM_SETMAXTIPWIDTH, 0, Scaled(420, m_dpi));

    m_contentsLabel = makeControl(WC_STATICW, L"Contents", WS_VISIBLE | SS_NOPREFIX, IDC_CONTENTS_LABEL);
    m_hasSections = std::any_of(m_book.Contents().begin(), m_book.Contents().end(),
                                [](const winbook::TContentsNode& node) { return node.IsSection(); });
    // Buttons and lines are shown only when the contents have sections, since a flat list has
    // nothing to expand.
    m_contents = makeControl(WC_TREEVIEWW, L"",
                             WS_VISIBLE | WS_TABSTOP | TVS_SHOWSELALWAYS | TVS_DISABLEDRAGDROP |
                                 (m_hasSections ? TVS_HASBUTTONS | TVS_LINESATROOT | TVS_HASLINES : 0),
                             IDC_CONTENTS, WS_EX_CLIENTEDGE);
    m_chapter.Create(m_window, IDC_CHAPTER);
    // The label stays hidden until showChapterButtons has buttons to show beside it.
    m_withChapter =
        makeControl(WC_STATICW, L"With this chapter:", SS_NOPREFIX | SS_CENTERIMAGE, IDC_WITH_CHAPTER);
    createFindControls();

    // The files list and its buttons are created hidden; buildBaggageList shows them only when the
    // book has a visible file.
    m_baggageList = makeControl(
        WC_LISTVIEWW, L"", WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
        IDC_BAGGAGE_LIST, WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(m_baggageList, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH;
    column.cx = Scaled(240, m_dpi);
    ListView_InsertColumn(m_baggageList, 0, &column);
    m_runButton = makeControl(WC_BUTTONW, L"&Open", WS_TABSTOP | BS_PUSHBUTTON, IDC_RUN_BAGGAGE);
    m_saveButton = makeControl(WC_BUTTONW, L"Save to &Disk...", WS_TABSTOP | BS_PUSHBUTTON, IDC_SAVE_BAGGAGE);
    m_showButton = makeControl(WC_BUTTONW, L"Show &Chapter", WS_TABSTOP | BS_PUSHBUTTON, IDC_SHOW_CHAPTER);
}

void TReaderWindow::setTip(HWND control, const std::wstring& text)
{
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // TTF_IDISHWND makes uId the control's handle, and TTF_SUBCLASS lets the tooltip watch that
    // control's mouse messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_window;
    tool.uId = UINT_PTR(control);
    tool.lpszText = const_cast<wchar_t*>(text.c_str());
    // m_tipped records which controls already have a tool. The first call for a control adds one,
    // later calls only change its text.
    const bool known = !m_tipped.insert(control).second;
    SendMessageW(m_tooltip, known ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0, LPARAM(&tool));
}

int TReaderWindow::textWidth(const std::wstring& text, HFONT font) const
{
    // Pixel width of the text in the given font, measured on the window's DC.
    HDC dc = GetDC(m_window);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(m_window, dc);
    return size.cx;
}

bool TReaderWindow::onSplitter(int x, int y) const
{
    RECT tree, page;
    GetWindowRect(m_contents, &tree);
    GetWindowRect(m_chapter.Handle(), &page);
    // Both rectangles are turned from screen into client coordinates so they can be compared with
    // the mouse point.
    MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&tree), 2);
    MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&page), 2);
    // The point must lie in the gap between the tree's right edge and the page's left edge, at or
    // below the top of the tree.
    return x >= tree.right && x < page.left && y >= tree.top;
}

void TReaderWindow::layout()
{
    // A resize that arrives before the controls exist does nothing.
    if (!m_window || !m_contents) return;
    RECT client;
    GetClientRect(m_window, &client);
    // The tool bar and status bar size themselves first, and their heights then bound everything
    // else.
    SendMessageW(m_toolbar, TB_AUTOSIZE, 0, 0);
    SendMessageW(m_status, WM_SIZE, 0, 0);
    RECT bar, status;
    GetWindowRect(m_toolbar, &bar);
    GetWindowRect(m_status, &status);
    // The first status part takes all but 240 scaled pixels; -1 makes the second run to the right
    // edge.
    const int parts[2] = {std::max(0, int(client.right) - Scaled(240, m_dpi)), -1};
    SendMessageW(m_status, SB_SETPARTS, 2, LPARAM(parts));
    const int margin = Scaled(kMargin, m_dpi);
    const int top = bar.bottom - bar.top + margin;
    int bottom = client.bottom - (status.bottom - status.top) - margin;
    // The results panel spans the full width directly above the status bar, and the space left
    // below shrinks by its height.
    if (m_resultsVisible) {
        const int height = Scaled(170, m_dpi), label = fontHeight(m_window, m_font) + margin;
        place(m_resultsLabel, margin, bottom - height, client.right - 2 * margin, label);
        place(m_results, margin, bottom - height + label, client.right - 2 * margin, height - label);
        bottom -= height + margin;
    }
    // The page column starts past the contents column and the splitter gap.
    const int left = layoutLeft(top, bottom) + Scaled(kSplitter, m_dpi);
    const int right = client.right - margin;
    // The heading area has one line of the plain font when the book has sections, plus one heading
    // line and a margin. The window paints it itself in m_headingRect.
    const int headingHeight =
        (m_hasSections ? fontHeight(m_window, m_font) : 0) + fontHeight(m_window, m_headingFont) + margin;
    m_headingRect = RECT{left + margin, top, right, top + headingHeight};
    // The find bar sits at the bottom of the page column, and the chapter buttons sit above it.
    bottom -= layoutFindBar(left, right, bottom);
    const int buttons = m_chapterButtons.empty() ? 0 : fontHeight(m_window, m_font) + Scaled(14, m_dpi);
    if (buttons) layoutChapterButtons(left, right, bottom - buttons);
    // The page fills what is left between the heading and the chapter buttons.
    place(m_chapter.Handle(), left, m_headingRect.bottom, right - left,
          bottom - buttons - m_headingRect.bottom);
    // The heading and the file box are painted by the window itself, so the whole window is
    // repainted.
    InvalidateRect(m_window, nullptr, TRUE);
}

// The contents, and the book's files and programs beneath them; returns the right edge.
int TReaderWindow::layoutLeft(int top, int bottom)
{
    RECT client;
    GetClientRect(m_window, &client);
    const int margin = Scaled(kMargin, m_dpi);
    // m_leftWidth is in 96-DPI units. Example at 96 DPI with a client width of 500 and m_leftWidth
    // 300: the upper bound is max(120, 260) = 260, so width is 260. The column is never narrower
    // than 120.
    const int width = std::clamp(Scaled(m_leftWidth, m_dpi), Scaled(120, m_dpi),
                                 std::max(Scaled(120, m_dpi), int(client.right) - Scaled(240, m_dpi)));
    const int line = fontHeight(m_window, m_font);
    place(m_contentsLabel, margin, top, width - margin, line + margin);
    int treeBottom = bottom;
    m_baggageRect = RECT{};
    if (m_hasBaggage) {
        // The file box takes the lower two fifths. Example: top 34 and bottom 434 put boxTop at 34
        // + 400 * 3 / 5 = 274.
        const int boxTop = top + (bottom - top) * 3 / 5;
        const int button = line + Scaled(12, m_dpi);
        // The window draws the box itself (paintBaggageBox): a box control would be
        // drawn over the controls in it, or leave what they drew where they no longer are.
        m_baggageRect = RECT{margin, boxTop, width, bottom};
        const int inner = margin * 2;
        const int listTop = boxTop + line + margin;
        const int buttonsTop = bottom - inner - button;
        place(m_baggageList, margin + inner, listTop, width - margin - 2 * inner,
              buttonsTop - margin - listTop);
        // With no column headers, this makes the single column fill the list's width.
        ListView_SetColumnWidth(m_baggageList, 0, LVSCW_AUTOSIZE_USEHEADER);
        int x = margin + inner;
        // Open, Save and Show sit in a row, each as wide as its own text plus 16 scaled pixels.
        for (HWND control : {m_runButton, m_saveButton, m_showButton}) {
            wchar_t text[64];
            GetWindowTextW(control, text, 64);
            const int w = textWidth(text, m_font) + Scaled(16, m_dpi);
            place(control, x, buttonsTop, w, button);
            x += w + margin;
        }
        treeBottom = boxTop - margin;
    }
    // Without files the tree runs down to bottom; with them, it stops just above the box.
    place(m_contents, margin, top + line + margin, width - margin, treeBottom - top - line - margin);
    return width;
}

// The find bar at the bottom of the page, when shown; returns its height.
int TReaderWindow::layoutFindBar(int left, int right, int bottom)
{
    // Returns 0 when the bar is hidden, so the caller's bottom stays unchanged.
    if (!m_findVisible) return 0;
    const int margin = Scaled(kMargin, m_dpi);
    const int height = fontHeight(m_window, m_font) + Scaled(12, m_dpi);
    const int y = bottom - height;
    int x = left;
    const auto fixed = [&](HWND control, int width) {
        place(control, x, y, width, height);
        x += width + margin;
    };
    const auto widthOf = [&](HWND control, int extra) {
        wchar_t text[64];
        GetWindowTextW(control, text, 64);
        return textWidth(text, m_font) + Scaled(extra, m_dpi);
    };
    fixed(m_findLabel, widthOf(m_findLabel, 2));
    // Room for the longest word of the result.
    const int result = textWidth(L"Searched from the beginning", m_font) + margin;
    const int rest = widthOf(m_findNext, 16) + widthOf(m_findPrevious, 16) + widthOf(m_matchCase, 24) +
                     result + 4 * margin;
    // The edit gets whatever the fixed parts leave, but never less than 80 scaled pixels; the
    // result label then takes the rest of the row.
    fixed(m_findEdit, std::max(Scaled(80, m_dpi), right - x - rest));
    fixed(m_findNext, widthOf(m_findNext, 16));
    fixed(m_findPrevious, widthOf(m_findPrevious, 16));
    fixed(m_matchCase, widthOf(m_matchCase, 24));
    place(m_findResult, x, y, std::max(0, right - x), height);
    // The margin is included so the caller leaves a gap above the bar.
    return height + margin;
}

void TReaderWindow::layoutChapterButtons(int left, int right, int top)
{
    const int margin = Scaled(kMargin, m_dpi);
    const int height = fontHeight(m_window, m_font) + Scaled(10, m_dpi);
    int x = left;
    const int labelWidth = textWidth(L"With this chapter:", m_font) + margin;
    place(m_withChapter, x, top + margin, labelWidth, height);
    x += labelWidth + margin;
    for (HWND button : m_chapterButtons) {
        wchar_t text[256];
        GetWindowTextW(button, text, 256);
        // Each button is capped at the room left before the right edge, so buttons that do not fit
        // shrink to zero width.
        const int width = std::min(textWidth(text, m_font) + Scaled(20, m_dpi), std::max(0, right - x));
        place(button, x, top + margin, width, height);
        x += width + margin;
    }
}

void TReaderWindow::buildContents()
{
    // While this is set, onNotify ignores selection changes caused by the insertions.
    m_updating = true;
    // m_chapterItems maps a chapter index to its tree item. Chapters that the contents never name
    // keep a null item.
    m_chapterItems.assign(m_book.Chapters().size(), nullptr);
    const auto insert = [&](HTREEITEM parent, const std::string& text, int chapter, bool bold) {
        const std::wstring wide = Wide(text);
        TVINSERTSTRUCTW item{};
        item.hParent = parent;
        item.hInsertAfter = TVI_LAST;
        item.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_STATE;
        item.item.pszText = const_cast<wchar_t*>(wide.c_str());
        item.item.lParam = chapter;
        item.item.state = item.item.stateMask = bold ? TVIS_BOLD : 0;
        return TreeView_InsertItem(m_contents, &item);
    };
    for (const winbook::TContentsNode& node : m_book.Contents()) {
        if (!node.IsSection()) {
            // Chapter numbers outside the book are skipped instead of indexed.
            if (node.Chapter >= 0 && size_t(node.Chapter) < m_chapterItems.size())
                m_chapterItems[size_t(node.Chapter)] = insert(TVI_ROOT, node.Text, node.Chapter, false);
            continue;
        }
        // A section shows its first chapter.
        HTREEITEM section =
            insert(TVI_ROOT, node.Text, node.Children.empty() ? -1 : node.Children.front(), true);
        for (const int c : node.Children)
            if (c >= 0 && size_t(c) < m_chapterItems.size())
                m_chapterItems[size_t(c)] = insert(section, m_book.Chapters()[size_t(c)].Title, c, false);
        TreeView_Expand(m_contents, section, TVE_EXPAND);
    }
    m_updating = false;
}

void TReaderWindow::buildBaggageList()
{
    const std::vector<winbook::TBookBaggage>& baggage = m_book.Baggage();
    int row = 0;
    for (int i = 0; i < int(baggage.size()); ++i) {
        // Hidden files get no row. lParam keeps the baggage index, so with file 0 hidden, row 0
        // carries index 1.
        if (baggage[size_t(i)].Hidden()) continue;
        const std::wstring caption = Wide(baggage[size_t(i)].Caption());
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = row++;
        item.pszText = const_cast<wchar_t*>(caption.c_str());
        item.lParam = i;
        ListView_InsertItem(m_baggageList, &item);
    }
    m_hasBaggage = row > 0;
    // The list and its three buttons are shown or hidden together; m_hasBaggage tells layoutLeft
    // whether to reserve the box.
    const int show = row > 0 ? SW_SHOW : SW_HIDE;
    for (HWND control : {m_baggageList, m_runButton, m_saveButton, m_showButton})
        ShowWindow(control, show);
    // The first row starts selected so the buttons can act at once.
    if (row > 0)
        ListView_SetItemState(m_baggageList, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // Also runs for an empty list, which leaves every button disabled.
    baggageListChanged();
}

void TReaderWindow::destroyChapterButtons()
{
    for (HWND button : m_chapterButtons) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = m_window;
        tool.uId = UINT_PTR(button);
        // The tooltip and m_tipped drop a button before it is destroyed. A new button may reuse
        // the old handle value, and setTip would then send an update for a tool that no longer
        // exists.
        SendMessageW(m_tooltip, TTM_DELTOOLW, 0, LPARAM(&tool));
        m_tipped.erase(button);
        DestroyWindow(button);
    }
    m_chapterButtons.clear();
}

// The buttons of the book's files that the chapter names, beneath it.
void TReaderWindow::showChapterButtons(int chapter)
{
    // Checked before the buttons are destroyed, because a destroyed button cannot tell whether it
    // had the focus.
    const bool hadFocus =
        std::find(m_chapterButtons.begin(), m_chapterButtons.end(), GetFocus()) != m_chapterButtons.end();
    destroyChapterButtons();
    HWND after = m_withChapter;
    for (const int i : m_book.LinkedBaggage(chapter)) {
        if (i < 0 || size_t(i) >= m_book.Baggage().size()) continue;
        HWND button = makeControl(WC_BUTTONW, buttonText(Wide(m_book.Baggage()[size_t(i)].Caption())),
                                  WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, IDC_LINK_FIRST + i);
        // Each button is placed after the previous one in the window order, starting at the label,
        // so Tab reaches them straight after it instead of at the end.
        SetWindowPos(button, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        setTip(button, descriptionTip(i));
        m_chapterButtons.push_back(button);
        after = button;
    }
    ShowWindow(m_withChapter, m_chapterButtons.empty() ? SW_HIDE : SW_SHOW);
    // When the focused button has gone, the focus moves to the page and is not lost.
    if (hadFocus) SetFocus(m_chapter.Handle());
    // The row of buttons appears or disappears, so the page's height changes.
    layout();
}

} // namespace winreader
