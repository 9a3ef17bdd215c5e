// Finding text in the whole book: the find bar beneath the page and the list of matches.
// A search goes on from the match shown, or from where the reader is, across chapters and
// round the end of the book.
#include "win/ReaderWindow.h"

#include "WinBook.h"
#include "win/Resources.h"
#include "win/Text.h"

#include <algorithm>

namespace winreader {

void TReaderWindow::createFindControls()
{
    m_findLabel = makeControl(WC_STATICW, L"Find:", SS_CENTERIMAGE | SS_NOPREFIX, IDC_FIND_LABEL);
    m_findEdit = makeControl(WC_EDITW, L"", WS_TABSTOP | ES_AUTOHSCROLL, IDC_FIND_EDIT, WS_EX_CLIENTEDGE);
    SendMessageW(m_findEdit, EM_SETCUEBANNER, TRUE, LPARAM(L"Find in the whole book"));
    m_findNext = makeControl(WC_BUTTONW, L"&Next", WS_TABSTOP | BS_PUSHBUTTON, IDC_FIND_NEXT);
    m_findPrevious = makeControl(WC_BUTTONW, L"&Previous", WS_TABSTOP | BS_PUSHBUTTON, IDC_FIND_PREVIOUS);
    m_matchCase = makeControl(WC_BUTTONW, L"&Match case", WS_TABSTOP | BS_AUTOCHECKBOX, IDC_MATCH_CASE);
    m_findResult = makeControl(WC_STATICW, L"", SS_CENTERIMAGE | SS_NOPREFIX, IDC_FIND_RESULT);
    m_resultsLabel = makeControl(WC_STATICW, L"Search Results", SS_NOPREFIX, IDC_RESULTS_LABEL);
    m_results = makeControl(WC_LISTVIEWW, L"", WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                            IDC_RESULTS, WS_EX_CLIENTEDGE);
    ListView_SetExtendedListViewStyle(m_results, LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = Scaled(220, m_dpi);
    column.pszText = const_cast<wchar_t*>(L"Chapter");
    ListView_InsertColumn(m_results, 0, &column);
    column.cx = Scaled(600, m_dpi);
    column.pszText = const_cast<wchar_t*>(L"Text");
    ListView_InsertColumn(m_results, 1, &column);
    // Hidden controls are out of Tab's way and their keys do nothing.
    for (HWND control : {m_findLabel, m_findEdit, m_findNext, m_findPrevious, m_matchCase, m_findResult,
                         m_resultsLabel, m_results})
        EnableWindow(control, FALSE);
}

// Reads through a buffer one longer than the length, since GetWindowTextW counts the ending null
// in its size; the resize then drops that null, so an empty edit gives an empty string.
std::wstring TReaderWindow::findEditText() const
{
    const int length = GetWindowTextLengthW(m_findEdit);
    std::wstring text(size_t(length) + 1, L'\0');
    GetWindowTextW(m_findEdit, text.data(), length + 1);
    text.resize(size_t(length));
    return text;
}

bool TReaderWindow::matchCase() const
{
    return SendMessageW(m_matchCase, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Does nothing until the result label has been made; ShowChapter calls this as well.
void TReaderWindow::setFindResult(const std::wstring& text)
{
    if (m_findResult) SetWindowTextW(m_findResult, text.c_str());
}

// Shows and enables the bar only when the book allows finding, but not the results list, which
// fillResults shows once a search has matches. Selecting all the edit's text lets a new word
// replace the last one as it is typed.
void TReaderWindow::showFindBar()
{
    if (!m_book.Settings().AllowFind) return;
    m_findVisible = true;
    for (HWND control : {m_findLabel, m_findEdit, m_findNext, m_findPrevious, m_matchCase, m_findResult}) {
        EnableWindow(control, TRUE);
        ShowWindow(control, SW_SHOW);
    }
    layout();
    SetFocus(m_findEdit);
    SendMessageW(m_findEdit, EM_SETSEL, 0, -1);
}

// Hides the bar and the results and clears the page's selection. It keeps m_matches and
// m_searchedText, so F3 can still go on with the last search.
void TReaderWindow::hideFindBar()
{
    m_findVisible = m_resultsVisible = false;
    for (HWND control : {m_findLabel, m_findEdit, m_findNext, m_findPrevious, m_matchCase, m_findResult,
                         m_resultsLabel, m_results}) {
        ShowWindow(control, SW_HIDE);
        EnableWindow(control, FALSE);
    }
    m_chapter.ClearSelection();
    layout();
    SetFocus(m_chapter.Handle());
}

void TReaderWindow::findNext(bool backward)
{
    if (!m_book.Settings().AllowFind) return;
    // F3 and Shift+F3 go on with the last search, in the whole book.
    const std::wstring typed = findEditText();
    // The edit's text is used only while the bar is shown; with the bar hidden or its edit empty,
    // the last searched text is used, and with neither the bar opens instead.
    if (m_findVisible && !typed.empty())
        findText(typed, backward);
    else if (!m_searchedText.empty())
        findText(m_searchedText, backward);
    else
        showFindBar();
}

// Row i of the list is match i, so goToMatch can select a row by the match's index. The label
// gives the count, and the label and list are shown and enabled only when there are matches.
void TReaderWindow::fillResults()
{
    ListView_DeleteAllItems(m_results);
    for (size_t i = 0; i < m_matches.size(); ++i) {
        const std::wstring chapter = Wide(m_book.Chapters()[size_t(m_matches[i].Chapter)].Title);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = int(i);
        item.pszText = const_cast<wchar_t*>(chapter.c_str());
        ListView_InsertItem(m_results, &item);
        ListView_SetItemText(m_results, int(i), 1, const_cast<wchar_t*>(m_matches[i].Line.c_str()));
    }
    SetWindowTextW(
        m_resultsLabel,
        m_matches.empty()
            ? L"Search Results"
            : Fill(L"Search Results: %1 in the book", {std::to_wstring(m_matches.size())}).c_str());
    m_resultsVisible = !m_matches.empty();
    for (HWND control : {m_resultsLabel, m_results}) {
        EnableWindow(control, m_resultsVisible);
        ShowWindow(control, m_resultsVisible ? SW_SHOW : SW_HIDE);
    }
    layout();
}

bool TReaderWindow::findText(const std::wstring& text, bool backward)
{
    const bool caseMatters = matchCase();
    // The book is searched again only when the text or the case setting differs from the last
    // search; otherwise the stored matches and m_matchIndex are kept, so Next steps on from the
    // match shown. A new search sets m_matchIndex to -1, so it starts from the reader's place.
    if (text != m_searchedText || caseMatters != m_searchedCase) {
        HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        m_matches = SearchBook(m_book, text, caseMatters);
        SetCursor(previous);
        m_searchedText = text;
        m_searchedCase = caseMatters;
        m_matchIndex = -1;
        fillResults();
    }
    if (m_matches.empty()) {
        setFindResult(L"Not found");
        m_chapter.ClearSelection();
        return false;
    }
    // From the match shown, or from where the reader is in the book.
    const int count = int(m_matches.size());
    // Stepping from the match shown applies only while that match is in the current chapter; once
    // the reader has moved to another chapter, the search starts from the reader's place instead.
    const bool showing = m_matchIndex >= 0 && m_matches[size_t(m_matchIndex)].Chapter == m_current;
    int next = -1;
    if (showing) {
        next = m_matchIndex + (backward ? -1 : 1);
    } else {
        // A match is before the place when it is in an earlier chapter, or in this chapter with an
        // occurrence below m_findFrom. E.g. in chapter 3 with m_findFrom 2, match (3, 1) is before
        // and (3, 2) is not.
        const auto before = [&](const TBookMatch& m) {
            return m.Chapter < m_current || (m.Chapter == m_current && m.Occurrence < m_findFrom);
        };
        if (backward) {
            // The last match in list order that is before the place, or -1 when there is none.
            for (int i = count - 1; i >= 0 && next < 0; --i)
                if (before(m_matches[size_t(i)])) next = i;
        } else {
            // The first match in list order that is not before the place; with none, the distance
            // is count, which the wrap below turns into 0.
            next = int(std::find_if_not(m_matches.begin(), m_matches.end(), before) - m_matches.begin());
        }
    }
    bool wrapped = false;
    // Going past either end wraps round: forward to 0, backward to count - 1. E.g. with 5 matches
    // and match 4 shown, Next gives 5 and so match 0; the note then replaces the "n of m" that
    // goToMatch wrote.
    if (next < 0 || next >= count) {
        next = backward ? count - 1 : 0;
        wrapped = true;
    }
    goToMatch(next);
    if (wrapped && showing) setFindResult(Fill(L"Searched from the %1", {backward ? L"end" : L"beginning"}));
    return true;
}

void TReaderWindow::goToMatch(int index)
{
    // Out-of-range indexes are ignored. The chapter is changed first because ShowChapter resets
    // m_matchIndex and m_findFrom; both are set after it.
    if (index < 0 || index >= int(m_matches.size())) return;
    const TBookMatch& match = m_matches[size_t(index)];
    if (match.Chapter != m_current) ShowChapter(match.Chapter);
    m_matchIndex = index;
    highlightMatch();
    // This occurrence counts as passed, so a later search from the reader's place starts after it.
    m_findFrom = match.Occurrence + 1;
    m_updating = true;
    // Index -1 clears selection and focus from every row; then both are set on the match's row,
    // which is scrolled into view. m_updating is raised only around these list changes.
    ListView_SetItemState(m_results, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(m_results, index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(m_results, index, FALSE);
    m_updating = false;
    setFindResult(Fill(L"%1 of %2", {std::to_wstring(index + 1), std::to_wstring(m_matches.size())}));
}

// Selects the match shown in the page; the page shows its selection even without the focus.
void TReaderWindow::highlightMatch()
{
    // Does nothing when no match is shown or the match is in another chapter; loadChapter calls
    // this after each new text.
    if (m_matchIndex < 0 || m_matchIndex >= int(m_matches.size())) return;
    const TBookMatch& match = m_matches[size_t(m_matchIndex)];
    if (match.Chapter == m_current)
        m_chapter.SelectOccurrence(m_searchedText, m_searchedCase, match.Occurrence);
}

} // namespace winreader
