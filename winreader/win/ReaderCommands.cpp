// The reader window's menus, keys and commands, and the buttons of the book's files.
#include "win/ReaderWindow.h"

#include "WinBook.h"
#include "win/Baggage.h"
#include "win/Dialogs.h"
#include "win/Print.h"
#include "win/Resources.h"
#include "win/Text.h"

#include <shellapi.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace winreader {

namespace {

// StorageType() value that baggageListChanged treats as a command; such an entry can be run but
// never saved to disk.
constexpr int kCommandString = 5;

// A file name made of a chapter title: the characters a file name cannot hold go.
std::wstring fileNameOf(const std::wstring& title)
{
    // Example: " a:b? " becomes " a_b_ " here, then "a_b_" once the blanks at both ends go.
    std::wstring name = title;
    for (wchar_t& c : name)
        if (std::wstring_view(L"/\\:*?\"<>|").find(c) != std::wstring_view::npos) c = L'_';
    // A title of only blanks is erased whole here. find_last_not_of then gives npos, and npos + 1
    // wraps to 0, so the next erase removes nothing and the name falls back to "Chapter".
    name.erase(0, name.find_first_not_of(L" \t"));
    name.erase(name.find_last_not_of(L" \t") + 1);
    return name.empty() ? L"Chapter" : name;
}

// The address a link of the page leads to: its text, or the target of a link field.
std::wstring linkTarget(const std::wstring& text)
{
    // A link field's text holds its target in the first pair of quotes after "HYPERLINK". With no
    // closing quote the whole text is used, as for a plain link.
    const size_t field = text.find(L"HYPERLINK");
    if (field != std::wstring::npos) {
        const size_t open = text.find(L'"', field);
        const size_t close = open == std::wstring::npos ? open : text.find(L'"', open + 1);
        if (close != std::wstring::npos) return text.substr(open + 1, close - open - 1);
    }
    std::wstring target = text;
    if (StartsWithNoCase(target, L"www.")) target.insert(0, L"http://");
    return target;
}

bool isWebLink(const std::wstring& target)
{
    for (const wchar_t* scheme : {L"http://", L"https://", L"ftp://", L"mailto:"})
        if (StartsWithNoCase(target, scheme) && target.size() > wcslen(scheme)) return true;
    return false;
}

bool isEdit(HWND window)
{
    // The buffer only has to hold the edit class's name. A longer class name is cut to 31
    // characters and simply fails the compare.
    wchar_t kind[32] = {};
    GetClassNameW(window, kind, 32);
    return _wcsicmp(kind, WC_EDITW) == 0;
}

} // namespace

// The menus hold what the book allows.
void TReaderWindow::buildMenus()
{
    // Each item is added only when the book's settings allow it, and command() checks the same
    // settings again, so a removed item cannot be reached another way.
    const winbook::TBookSettingsRecord& s = m_book.Settings();
    const bool hasHelp = std::any_of(m_book.Chapters().begin(), m_book.Chapters().end(),
                                     [](const winbook::TBookChapter& c) { return c.IsHelp; });
    HMENU bar = CreateMenu();
    HMENU book = CreatePopupMenu();
    if (s.AllowSave) AppendMenuW(book, MF_STRING, IDM_SAVE_CHAPTER, L"&Save Chapter As...\tCtrl+S");
    if (s.AllowPrint) AppendMenuW(book, MF_STRING, IDM_PRINT, L"&Print Chapter...\tCtrl+P");
    // The separator is added only when something stands above Close.
    if (s.AllowSave || s.AllowPrint) AppendMenuW(book, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(book, MF_STRING, IDM_CLOSE, L"&Close\tCtrl+Q");
    AppendMenuW(bar, MF_POPUP, UINT_PTR(book), L"&Book");
    // The Edit and Help menus are left out entirely when they would be empty; Book, View and Go
    // always appear.
    if (s.AllowCopy || s.AllowFind) {
        HMENU edit = CreatePopupMenu();
        if (s.AllowCopy) {
            AppendMenuW(edit, MF_STRING, IDM_COPY, L"&Copy\tCtrl+C");
            AppendMenuW(edit, MF_STRING, IDM_SELECT_ALL, L"Select &All\tCtrl+A");
        }
        if (s.AllowCopy && s.AllowFind) AppendMenuW(edit, MF_SEPARATOR, 0, nullptr);
        if (s.AllowFind) {
            AppendMenuW(edit, MF_STRING, IDM_FIND, L"&Find...\tCtrl+F");
            AppendMenuW(edit, MF_STRING, IDM_FIND_NEXT, L"Find &Next\tF3");
            AppendMenuW(edit, MF_STRING, IDM_FIND_PREVIOUS, L"Find Pre&vious\tShift+F3");
        }
        AppendMenuW(bar, MF_POPUP, UINT_PTR(edit), L"&Edit");
    }
    HMENU view = CreatePopupMenu();
    AppendMenuW(view, MF_STRING, IDM_ZOOM_IN, L"Zoom &In\tCtrl++");
    AppendMenuW(view, MF_STRING, IDM_ZOOM_OUT, L"Zoom &Out\tCtrl+-");
    AppendMenuW(view, MF_STRING, IDM_ZOOM_RESET, L"&Actual Size\tCtrl+0");
    AppendMenuW(view, MF_SEPARATOR, 0, nullptr);
    // The check mark starts from the stored setting; toggleFixedWidth keeps it in step afterwards.
    AppendMenuW(view, MF_STRING | (m_settings.FixedWidthPlainText() ? MF_CHECKED : 0), IDM_FIXED_WIDTH,
                L"&Fixed-Width Font for Plain Text");
    AppendMenuW(bar, MF_POPUP, UINT_PTR(view), L"&View");
    HMENU go = CreatePopupMenu();
    AppendMenuW(go, MF_STRING, IDM_PREVIOUS, L"&Previous Chapter\tAlt+Left");
    AppendMenuW(go, MF_STRING, IDM_NEXT, L"&Next Chapter\tAlt+Right");
    AppendMenuW(bar, MF_POPUP, UINT_PTR(go), L"&Go");
    if (hasHelp || s.HasAbout) {
        HMENU help = CreatePopupMenu();
        if (hasHelp) AppendMenuW(help, MF_STRING, IDM_HELP, L"&How to Use This Book\tF1");
        if (s.HasAbout) AppendMenuW(help, MF_STRING, IDM_ABOUT, L"&About This Book...");
        AppendMenuW(bar, MF_POPUP, UINT_PTR(help), L"&Help");
    }
    SetMenu(m_window, bar);
}

// The keys of the commands the book allows.
void TReaderWindow::buildAccelerators()
{
    const winbook::TBookSettingsRecord& s = m_book.Settings();
    // These keys are always present. Zoom In is bound to '=' with and without Shift, and to the
    // keypad '+', so both Ctrl+= and Ctrl++ work; Zoom Out and Actual Size also get their keypad
    // keys.
    std::vector<ACCEL> keys{
        {FALT | FVIRTKEY, VK_LEFT, IDM_PREVIOUS},
        {FALT | FVIRTKEY, VK_RIGHT, IDM_NEXT},
        {FCONTROL | FVIRTKEY, 'Q', IDM_CLOSE},
        {FCONTROL | FVIRTKEY, VK_OEM_PLUS, IDM_ZOOM_IN},
        {FCONTROL | FSHIFT | FVIRTKEY, VK_OEM_PLUS, IDM_ZOOM_IN},
        {FCONTROL | FVIRTKEY, VK_ADD, IDM_ZOOM_IN},
        {FCONTROL | FVIRTKEY, VK_OEM_MINUS, IDM_ZOOM_OUT},
        {FCONTROL | FVIRTKEY, VK_SUBTRACT, IDM_ZOOM_OUT},
        {FCONTROL | FVIRTKEY, '0', IDM_ZOOM_RESET},
        {FCONTROL | FVIRTKEY, VK_NUMPAD0, IDM_ZOOM_RESET},
    };
    // Keys of commands the book forbids are never added, so they cannot bypass the missing menu
    // items.
    if (s.AllowSave) keys.push_back({FCONTROL | FVIRTKEY, 'S', IDM_SAVE_CHAPTER});
    if (s.AllowPrint) keys.push_back({FCONTROL | FVIRTKEY, 'P', IDM_PRINT});
    if (s.AllowCopy) {
        keys.push_back({FCONTROL | FVIRTKEY, 'C', IDM_COPY});
        keys.push_back({FCONTROL | FVIRTKEY, VK_INSERT, IDM_COPY});
        keys.push_back({FCONTROL | FVIRTKEY, 'A', IDM_SELECT_ALL});
    }
    if (s.AllowFind) {
        keys.push_back({FCONTROL | FVIRTKEY, 'F', IDM_FIND});
        keys.push_back({FVIRTKEY, VK_F3, IDM_FIND_NEXT});
        keys.push_back({FSHIFT | FVIRTKEY, VK_F3, IDM_FIND_PREVIOUS});
    }
    if (std::any_of(m_book.Chapters().begin(), m_book.Chapters().end(),
                    [](const winbook::TBookChapter& c) { return c.IsHelp; }))
        keys.push_back({FVIRTKEY, VK_F1, IDM_HELP});
    // The table is built from however many keys the book allows.
    m_accelerators = CreateAcceleratorTableW(keys.data(), int(keys.size()));
}

void TReaderWindow::enableCommand(int id, bool enabled)
{
    // Before the window exists there is neither a menu nor a tool bar to update.
    if (!m_window) return;
    // The tool bar buttons carry the same IDM_ ids as the menu items, so one call grays or enables
    // both.
    if (HMENU menu = GetMenu(m_window))
        EnableMenuItem(menu, UINT(id), MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    if (m_toolbar)
        SendMessageW(m_toolbar, TB_ENABLEBUTTON, WPARAM(id), MAKELPARAM(enabled ? TRUE : FALSE, 0));
}

void TReaderWindow::command(int id, int code, HWND control)
{
    // Chapter buttons have ids IDC_LINK_FIRST + baggage index (see showChapterButtons). A non-null
    // control means the id came from a real button, not from a menu or key, so the difference is
    // the baggage index.
    if (id >= IDC_LINK_FIRST && control) return runBaggage(id - IDC_LINK_FIRST);
    switch (id) {
    case IDOK:
    case IDCANCEL:
        return dialogKey(id);
    case IDM_SAVE_CHAPTER:
        return saveChapter();
    case IDM_PRINT:
        return print();
    case IDM_CLOSE:
        return onClose();
    case IDM_COPY:
        return copy();
    case IDM_SELECT_ALL:
        return selectAll();
    case IDM_FIND:
        return showFindBar();
    case IDM_FIND_NEXT:
    case IDC_FIND_NEXT:
        return findNext(false);
    case IDM_FIND_PREVIOUS:
    case IDC_FIND_PREVIOUS:
        return findNext(true);
    case IDM_ZOOM_IN:
        // m_zoom is a step count where 0 is actual size; SetZoom gets the next step up or down.
        return SetZoom(m_zoom + 1);
    case IDM_ZOOM_OUT:
        return SetZoom(m_zoom - 1);
    case IDM_ZOOM_RESET:
        return SetZoom(0);
    case IDM_FIXED_WIDTH:
        return toggleFixedWidth();
    case IDM_PREVIOUS:
        return previousChapter();
    case IDM_NEXT:
        return nextChapter();
    case IDM_HELP:
        return help();
    case IDM_ABOUT:
        return about();
    case IDC_RUN_BAGGAGE:
        return runBaggage(selectedBaggage());
    case IDC_SAVE_BAGGAGE:
        return saveBaggage(selectedBaggage());
    case IDC_SHOW_CHAPTER:
        return showBaggageChapter(selectedBaggage());
    case IDC_MATCH_CASE:
        // Any click on Match case empties m_searchedText.
        m_searchedText.clear();
        return;
    case IDC_FIND_EDIT:
        // Typing in the find box clears the last result message and the chapter's selection. Other
        // notifications from the box are ignored.
        if (code == EN_CHANGE) {
            setFindResult(L"");
            m_chapter.ClearSelection();
        }
        return;
    default:
        return;
    }
}

// Enter and Escape, which the window gets as a dialog does: Enter acts on the control
// that has the focus, Escape closes the find bar.
void TReaderWindow::dialogKey(int id)
{
    HWND focus = GetFocus();
    if (id == IDOK) {
        // Enter in the find box searches forward, and Enter in the files list opens the selected
        // file.
        if (focus == m_findEdit) findNext(false);
        if (focus == m_baggageList) runBaggage(selectedBaggage());
        if (focus == m_results) {
            // Enter in the results list jumps to the selected match, then gives the page the focus
            // so the reader sees it.
            goToMatch(ListView_GetNextItem(m_results, -1, LVNI_SELECTED));
            SetFocus(m_chapter.Handle());
        }
        return;
    }
    // Escape hides the find bar only when the focus is in one of its controls or the results;
    // elsewhere it does nothing.
    const bool inFind = focus == m_findEdit || focus == m_findNext || focus == m_findPrevious ||
                        focus == m_matchCase || focus == m_results;
    if (inFind) hideFindBar();
}

LRESULT TReaderWindow::onNotify(const NMHDR& header)
{
    if (header.hwndFrom == m_contents && header.code == TVN_SELCHANGEDW) {
        const auto& change = reinterpret_cast<const NMTREEVIEWW&>(header);
        // The item's lParam is its chapter index, or -1 for a section without chapters (see
        // buildContents).
        const int chapter = int(change.itemNew.lParam);
        // m_updating is set while buildContents fills the tree, so selections made then load
        // nothing. The check against m_current avoids reloading the chapter already shown.
        if (!m_updating && chapter >= 0 && chapter != m_current) ShowChapter(chapter);
    } else if (header.hwndFrom == m_baggageList) {
        if (header.code == LVN_ITEMCHANGED) baggageListChanged();
        if (header.code == LVN_ITEMACTIVATE) runBaggage(selectedBaggage());
        if (header.code == LVN_GETINFOTIPW) {
            // The tip text is written into the notification's own buffer, hence the const_cast.
            auto& tip = const_cast<NMLVGETINFOTIPW&>(reinterpret_cast<const NMLVGETINFOTIPW&>(header));
            LVITEMW item{};
            item.mask = LVIF_PARAM;
            item.iItem = tip.iItem;
            // The row's lParam is the baggage index, which differs from the row when hidden
            // entries are skipped. lstrcpynW cuts the tip to the control's buffer size.
            if (ListView_GetItem(m_baggageList, &item) && tip.cchTextMax > 0)
                lstrcpynW(tip.pszText, descriptionTip(int(item.lParam)).c_str(), tip.cchTextMax);
        }
    } else if (header.hwndFrom == m_results && header.code == LVN_ITEMACTIVATE) {
        goToMatch(reinterpret_cast<const NMITEMACTIVATE&>(header).iItem);
        SetFocus(m_chapter.Handle());
    } else if (header.hwndFrom == m_chapter.Handle() && header.code == EN_LINK) {
        const auto& link = reinterpret_cast<const ENLINK&>(header);
        // Only the button release follows a link, so one click opens it once.
        if (link.msg == WM_LBUTTONUP) followLink(link);
    }
    return 0;
}

void TReaderWindow::previousChapter()
{
    // Steps that run off either end are left to ShowChapter.
    ShowChapter(m_current - 1);
}

void TReaderWindow::nextChapter()
{
    ShowChapter(m_current + 1);
}

void TReaderWindow::saveChapter()
{
    if (!m_book.Settings().AllowSave || m_current < 0) return;
    // The extension offered and the filter listed first both follow the chapter's stored format.
    const std::string data = m_book.ChapterData(m_current);
    const bool rtf = winbook::TBook::IsRtf(data);
    const std::wstring extension = rtf ? L"rtf" : L"txt";
    const auto path = AskSaveFile(
        m_window, L"Save Chapter As",
        rtf ? L"Rich Text File (*.rtf)|*.rtf|Text File (*.txt)|*.txt"
            : L"Text File (*.txt)|*.txt|Rich Text File (*.rtf)|*.rtf",
        extension, fileNameOf(Wide(m_book.Chapters()[size_t(m_current)].Title)) + L"." + extension);
    if (!path) return;
    // The chapter as the book holds it, in the format the name asks for.
    const std::wstring chosen = Folded(path->extension().wstring());
    // An explicit ".rtf" or ".txt" decides the format. Any other extension keeps the stored one,
    // so an RTF chapter saved as "x.doc" is written as RTF.
    const bool wantRtf = chosen == L".rtf" || (chosen != L".txt" && rtf);
    std::string bytes = data;
    // A plain-text chapter asked for as RTF is written from the page control's RTF, not from the
    // book.
    if (wantRtf && !rtf) bytes = m_chapter.Rtf();
    if (!wantRtf && rtf) {
        std::string text;
        // RTF saved as text: the plain text gets Windows line ends, "a\nb" becoming "a\r\nb".
        for (const char c : winbook::ChapterPlainText(data))
            text += c == '\n' ? std::string("\r\n") : std::string(1, c);
        // If the text fits Windows-1252 it is written in that code page; otherwise it is written
        // as UTF-8 with a byte-order mark.
        if (!winbook::ToWin1252(text, bytes)) bytes = "\xEF\xBB\xBF" + text;
    }
    WriteFileSafely(
        *path, [&](std::ostream& out) { out.write(bytes.data(), std::streamsize(bytes.size())); },
        L"The file \"%1\" cannot be written: %2.");
}

void TReaderWindow::print()
{
    // The book's title becomes the print job's name. A cancelled print dialog returns false, which
    // changes nothing here; a failing printer throws.
    if (m_book.Settings().AllowPrint)
        PrintRichEdit(m_window, m_chapter.Handle(), Wide(m_book.Settings().Title));
}

void TReaderWindow::copy()
{
    if (!m_book.Settings().AllowCopy) return;
    HWND focus = GetFocus();
    // When an edit such as the find box has the focus, Copy acts on its text rather than on the
    // chapter.
    if (focus && isEdit(focus))
        SendMessageW(focus, WM_COPY, 0, 0);
    else
        m_chapter.Copy();
}

void TReaderWindow::selectAll()
{
    if (!m_book.Settings().AllowCopy) return;
    HWND focus = GetFocus();
    if (focus && isEdit(focus))
        SendMessageW(focus, EM_SETSEL, 0, -1);
    else
        m_chapter.SelectAll();
}

void TReaderWindow::about()
{
    if (m_book.Settings().HasAbout)
        ShowAboutBook(m_window, Wide(m_book.Settings().Title), Wide(m_book.Settings().AuthorText));
}

void TReaderWindow::help()
{
    // Every help chapter is shown in turn, so when there are several the last one stays on screen.
    for (int i = 0; i < int(m_book.Chapters().size()); ++i)
        if (m_book.Chapters()[size_t(i)].IsHelp) ShowChapter(i);
}

void TReaderWindow::toggleFixedWidth()
{
    const bool fixed = !m_settings.FixedWidthPlainText();
    m_settings.SetFixedWidthPlainText(fixed);
    CheckMenuItem(GetMenu(m_window), IDM_FIXED_WIDTH, MF_BYCOMMAND | (fixed ? MF_CHECKED : MF_UNCHECKED));
    // The setting only changes how plain-text chapters look, so only such a chapter is reloaded.
    if (m_current >= 0 && !winbook::TBook::IsRtf(m_book.ChapterData(m_current))) loadChapter();
}

void TReaderWindow::followLink(const ENLINK& link)
{
    // A note reference opens its note and is never treated as an address.
    if (const int note = m_chapter.NoteAt(link.chrg.cpMin); note >= 0) {
        m_chapter.ShowNote(note);
        return;
    }
    // The buffer has room for the range plus the terminating null that EM_GETTEXTRANGE writes. A
    // reversed range is clamped to 0 characters.
    std::wstring text(size_t(std::max<LONG>(0, link.chrg.cpMax - link.chrg.cpMin)) + 1, L'\0');
    TEXTRANGEW range{link.chrg, text.data()};
    // Trimmed to the character count the control returns, so the null is dropped.
    text.resize(size_t(SendMessageW(m_chapter.Handle(), EM_GETTEXTRANGE, 0, LPARAM(&range))));
    const std::string field = m_chapter.LinkTargetAt(link.chrg.cpMin);
    // A target stored for the link field is preferred; otherwise the target is read out of the
    // link's visible text.
    const std::wstring target = field.empty() ? linkTarget(text) : Wide(field);
    if (!isWebLink(target))
        throw winbook::TBookError(
            winbook::TBookError::Kind::Format,
            Utf8(Fill(L"The link %1 does not lead to a web page; the book cannot follow it.", {target})));
    // ShellExecuteW reports success with a value above 32. Failure is raised as a file error, as a
    // non-web link is raised as a format error.
    if (INT_PTR(ShellExecuteW(m_window, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) <= 32)
        throw winbook::TBookError(winbook::TBookError::Kind::File,
                                  Utf8(Fill(L"No web browser could be started for %1.", {target})));
}

// --- the book's files and programs -------------------------------------------------------

int TReaderWindow::selectedBaggage() const
{
    // Returns the baggage index stored in the row's lParam, not the row number; -1 when no row is
    // selected or the row cannot be read.
    const int row = ListView_GetNextItem(m_baggageList, -1, LVNI_SELECTED);
    if (row < 0) return -1;
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    return ListView_GetItem(m_baggageList, &item) ? int(item.lParam) : -1;
}

std::wstring TReaderWindow::descriptionTip(int index) const
{
    std::wstring tip;
    // at() throws on an index outside the book's files. The description lines are joined by line
    // breaks.
    for (const std::string& line : m_book.Baggage().at(size_t(index)).Parsed.Description)
        tip += (tip.empty() ? L"" : L"\n") + Wide(line);
    std::wstring action = Wide(winbook::BaggageActionText(m_book, index));
    if (!action.empty()) {
        // Only the first letter is uppercased. Example: lines "A" and "B" with action "opens the
        // file" give "A\nB\n(Opens the file)".
        CharUpperBuffW(action.data(), 1);
        tip += (tip.empty() ? L"(" : L"\n(") + action + L")";
    }
    return tip;
}

void TReaderWindow::baggageListChanged()
{
    const int i = selectedBaggage();
    const winbook::TBookBaggage* item = i >= 0 ? &m_book.Baggage().at(size_t(i)) : nullptr;
    // A command entry can be run but never saved, whatever its SaveToDisk flag says.
    const bool command = item && item->StorageType() == kCommandString;
    EnableWindow(m_runButton, item != nullptr);
    EnableWindow(m_saveButton, item && item->Parsed.SaveToDisk && !command);
    EnableWindow(m_showButton, item && !m_book.LinkedChapters(i).empty());
    // A button that cannot be used says why.
    setTip(m_saveButton, IsWindowEnabled(m_saveButton) || !item ? L"Save the selected file to disk"
                         : command                              ? L"A command cannot be saved to disk"
                                   : L"The book does not let this file be saved");
    setTip(m_showButton, IsWindowEnabled(m_showButton) || !item
                             ? L"Show the chapter that refers to the selected file"
                             : L"No chapter of the book refers to this file");
    setTip(m_runButton,
           item ? L"Open or run the selected file" : L"Choose a file or program in the list first");
}

void TReaderWindow::runBaggage(int index)
{
    if (index < 0 || index >= int(m_book.Baggage().size())) return;
    // The wait cursor covers Prepare and Start; the previous cursor is put back afterwards, even
    // when the reader declines.
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    Guarded(m_window, [&] {
        // Prepared before any question so the prompt can show the exact command that would run.
        const TBaggageLaunch launch = m_runner.Prepare(index);
        if (AskBeforePrograms && launch.StartsProgram() && !m_settings.ProgramsAllowed(m_bookKey)) {
            // The normal cursor comes back before the prompt so the reader is not shown a busy
            // pointer while deciding.
            SetCursor(previous);
            const std::wstring question = Fill(
                L"The button \"%1\" of this book starts a program on your computer:\n\n%2\n\nStart it, and "
                L"let this book start programs from now on? Answer No unless you trust whoever gave you "
                L"the book.",
                {Wide(m_book.Baggage()[size_t(index)].Caption()), launch.CommandText()});
            // No is the default button. Answering No returns from the lambda, so nothing starts
            // and the permission stays unset.
            if (ShowMessage(m_window, question, TMessageKind::Confirmation, MB_YESNO | MB_DEFBUTTON2) !=
                IDYES)
                return;
            // Yes is remembered for this book under m_bookKey, and later launches are not asked
            // about.
            m_settings.SetProgramsAllowed(m_bookKey, true);
        }
        m_runner.Start(launch);
    });
    SetCursor(previous);
}

void TReaderWindow::saveBaggage(int index)
{
    if (index < 0 || index >= int(m_book.Baggage().size())) return;
    Guarded(m_window, [&] {
        const std::wstring caption = Wide(m_book.Baggage()[size_t(index)].Caption());
        if (const auto path =
                AskSaveFile(m_window, L"Save File As", L"All Files (*)|*.*", L"", SafeFileName(caption)))
            m_runner.Save(index, *path);
    });
}

void TReaderWindow::showBaggageChapter(int index)
{
    if (index < 0 || index >= int(m_book.Baggage().size())) return;
    const std::vector<int> chapters = m_book.LinkedChapters(index);
    if (chapters.empty()) return;
    // Each click shows the next linked chapter after the one shown, then the first again.
    int next = chapters.front();
    // Example: with linked chapters 2, 5 and 9 and chapter 5 shown, the loop picks 9. With 9 shown
    // none is later, so it wraps to 2.
    for (const int c : chapters)
        if (c > m_current) {
            next = c;
            break;
        }
    ShowChapter(next);
}

} // namespace winreader
