/*
 * Wraps a read-only RichEdit control that shows one chapter at a time. LoadLibrary picks the
 * window class, Create makes and sets up the control and subclasses it, and Load fills it. For
 * RTF, Load streams in PrepareRtf's output, addNotes appends the notes and makes each note mark a
 * link, and markLinks makes each link field's text a link. The ranges they record in m_noteMarks
 * and m_links are what NoteAt, ShowNote and LinkTargetAt search by character position.
 * SetPageColour sets the colours that Load reads, so it belongs before Load; subclassProc filters
 * input through blocks and hides the caret.
 */
#include "win/ChapterView.h"

#include "WinBook.h"
#include "win/NotePopup.h"
#include "win/Pictures.h"
#include "win/RtfPrepare.h"
#include "win/Text.h"

#include <commctrl.h>
#include <commdlg.h>
#include <richedit.h>
#include <windowsx.h>

#include <algorithm>
#include <array>

namespace winreader {

namespace {

const wchar_t* g_editClass = MSFTEDIT_CLASS;

// Called for a matching font; marking it found and returning 0 stops the enumeration at the first
// one.
int CALLBACK hasFace(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// The first of `faces` that this computer has, else the last.
template <size_t N> const wchar_t* firstInstalled(const std::array<const wchar_t*, N>& faces)
{
    HDC screen = GetDC(nullptr);
    // Kept when no face in the list is found.
    const wchar_t* chosen = faces.back();
    for (const wchar_t* face : faces) {
        LOGFONTW font{};
        font.lfCharSet = DEFAULT_CHARSET;
        lstrcpynW(font.lfFaceName, face, LF_FACESIZE);
        bool found = false;
        // Enumerates only families named as lfFaceName, so the callback runs only when that face
        // is installed.
        EnumFontFamiliesExW(screen, &font, hasFace, LPARAM(&found), 0);
        if (found) {
            chosen = face;
            break;
        }
    }
    ReleaseDC(nullptr, screen);
    return chosen;
}

// A read cursor over RTF bytes for EM_STREAMIN; Data must outlive the stream call.
struct TStreamSource
{
    const std::string* Data;
    size_t At = 0;
};

// Hands RichEdit up to `wanted` bytes from where the last call stopped; giving 0 bytes tells it
// the data has ended. For 10000 bytes read 4096 at a time: 4096, 4096, 1808, then 0.
DWORD CALLBACK readStream(DWORD_PTR cookie, LPBYTE buffer, LONG wanted, LONG* given)
{
    auto* source = reinterpret_cast<TStreamSource*>(cookie);
    const size_t count = std::min(size_t(wanted), source->Data->size() - source->At);
    std::copy_n(source->Data->data() + source->At, count, buffer);
    source->At += count;
    *given = LONG(count);
    return 0;
}

// EM_STREAMOUT's sink: each chunk is appended to the string the cookie points to and reported as
// all taken.
DWORD CALLBACK writeStream(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* taken)
{
    reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<const char*>(buffer), size_t(size));
    *taken = size;
    return 0;
}

bool pressed(int key)
{
    // The high bit of GetKeyState is set while the key is down, as of the message being handled.
    return (GetKeyState(key) & 0x8000) != 0;
}

} // namespace

const wchar_t* BookFace()
{
    // Found on the first call only; the fonts are not enumerated again.
    static const wchar_t* face = firstInstalled(
        std::array<const wchar_t*, 4>{L"DejaVu Serif", L"Georgia", L"Cambria", L"Times New Roman"});
    return face;
}

const wchar_t* FixedFace()
{
    static const wchar_t* face = firstInstalled(
        std::array<const wchar_t*, 4>{L"Consolas", L"DejaVu Sans Mono", L"Lucida Console", L"Courier New"});
    return face;
}

bool TChapterView::LoadLibrary()
{
    if (::LoadLibraryW(L"Msftedit.dll")) return true;
    g_editClass = RICHEDIT_CLASSW;
    return ::LoadLibraryW(L"Riched20.dll") != nullptr;
}

void TChapterView::Create(HWND parent, int id)
{
    m_window = CreateWindowExW(WS_EX_CLIENTEDGE, g_editClass, L"",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY |
                                   ES_AUTOVSCROLL | ES_NOHIDESEL | ES_SAVESEL,
                               0, 0, 0, 0, parent, reinterpret_cast<HMENU>(INT_PTR(id)),
                               GetModuleHandleW(nullptr), nullptr);
    // EM_SETTEXTMODE is refused by a control that holds text, so it is emptied first.
    SetWindowTextW(m_window, L"");
    SendMessageW(m_window, EM_SETTEXTMODE, TM_RICHTEXT | TM_MULTILEVELUNDO | TM_MULTICODEPAGE, 0);
    // No undo is kept: the page is read-only, and addNotes' edits need no undoing.
    SendMessageW(m_window, EM_SETUNDOLIMIT, 0, 0);
    // Lifts RichEdit's default limit of 32767 characters so long chapters are not cut.
    SendMessageW(m_window, EM_EXLIMITTEXT, 0, 0x7FFFFFFE);
    // Only EN_LINK notifications, mouse activity over link text, reach the parent.
    SendMessageW(m_window, EM_SETEVENTMASK, 0, ENM_LINK);
    SendMessageW(m_window, EM_SETTARGETDEVICE, 0, 0); // lines wrap at the window's edge
    // The view's address is the subclass data, so the TChapterView must stay where it is while the
    // window lives.
    SetWindowSubclass(m_window, subclassProc, 1, DWORD_PTR(this));
}

void TChapterView::SetPageColour(std::int32_t value)
{
    COLORREF colour;
    if (winbook::TBookSettingsRecord::IsSystemColour(value)) {
        colour = GetSysColor(int(std::uint32_t(value) & 0xFF));
        // CLR_DEFAULT makes setDefaultFormat use CFE_AUTOCOLOR, the system's own text colour.
        m_textColour = CLR_DEFAULT;
    } else {
        colour = COLORREF(std::uint32_t(value) & 0xFFFFFF);
        // Lightness is the mean of the strongest and weakest channel: RGB(40, 60, 200) gives (200
        // + 40) / 2 = 120, under 128, so text is white; RGB(255, 255, 200) gives 227 and black
        // text.
        const int lightness = (std::max({GetRValue(colour), GetGValue(colour), GetBValue(colour)}) +
                               std::min({GetRValue(colour), GetGValue(colour), GetBValue(colour)})) /
                              2;
        m_textColour = lightness < 128 ? RGB(255, 255, 255) : RGB(0, 0, 0);
    }
    m_pageColour = colour;
    // Only the background changes now; the text colour reaches the page at the next Load.
    SendMessageW(m_window, EM_SETBKGNDCOLOR, 0, LPARAM(colour));
}

void TChapterView::SetRecogniseUrls(bool recognise)
{
    SendMessageW(m_window, EM_AUTOURLDETECT, recognise ? AURL_ENABLEURL : 0, 0);
}

void TChapterView::setDefaultFormat(const wchar_t* face)
{
    // Nothing of the chapter shown before stays: every effect off, plain paragraphs.
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_ALL | CFM_BACKCOLOR;
    format.dwEffects = CFE_AUTOBACKCOLOR;
    lstrcpynW(format.szFaceName, face, LF_FACESIZE);
    format.yHeight = 12 * 20; // twips
    format.bCharSet = DEFAULT_CHARSET;
    if (m_textColour == CLR_DEFAULT)
        format.dwEffects |= CFE_AUTOCOLOR;
    else
        format.crTextColor = m_textColour;
    SendMessageW(m_window, EM_SETCHARFORMAT, SCF_ALL, LPARAM(&format));
    // SCF_ALL restyles the text there is; SCF_DEFAULT sets what text inserted later, as by
    // SetWindowTextW, starts with.
    SendMessageW(m_window, EM_SETCHARFORMAT, SCF_DEFAULT, LPARAM(&format));
    PARAFORMAT2 paragraph{};
    paragraph.cbSize = sizeof paragraph;
    // The masked fields left zero mean no indents, no spacing before or after, no numbering,
    // single line spacing and no tab stops.
    paragraph.dwMask = PFM_ALIGNMENT | PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_SPACEBEFORE |
                       PFM_SPACEAFTER | PFM_NUMBERING | PFM_LINESPACING | PFM_TABSTOPS;
    paragraph.wAlignment = PFA_LEFT;
    // EM_SETPARAFORMAT formats the selected paragraphs, so all is selected first.
    SendMessageW(m_window, EM_SETSEL, 0, -1);
    SendMessageW(m_window, EM_SETPARAFORMAT, 0, LPARAM(&paragraph));
}

void TChapterView::streamIn(const std::string& rtf)
{
    TStreamSource source{&rtf};
    EDITSTREAM stream{};
    stream.dwCookie = DWORD_PTR(&source);
    stream.pfnCallback = readStream;
    SendMessageW(m_window, EM_STREAMIN, SF_RTF, LPARAM(&stream));
}

void TChapterView::Load(const std::string& data, bool fixedWidthPlainText)
{
    // Drawing stays off while the text is replaced, restyled and edited, so no step in between is
    // seen.
    SendMessageW(m_window, WM_SETREDRAW, FALSE, 0);
    SetWindowTextW(m_window, L"");
    // These ranges belong to the chapter shown before; kept, they would give its links and notes
    // to positions of the new one.
    m_links.clear();
    m_notes.clear();
    m_noteMarks.clear();
    if (winbook::TBook::IsRtf(data)) {
        setDefaultFormat(BookFace());
        const COLORREF page = m_pageColour;
        // Pictures are decoded against the page colour, copied into the lambda; a text colour goes
        // to PrepareRtf only when the page is not a system colour.
        const TPreparedRtf prepared = PrepareRtf(
            data, [page](const std::string& bytes) { return DecodePicture(bytes, page); },
            m_textColour == CLR_DEFAULT ? std::nullopt : std::optional<unsigned>(m_textColour), BookFace());
        streamIn(prepared.Rtf);
        // Notes first: addNotes inserts text and removes placeholders, so the ranges markLinks
        // records afterwards are those of the final text.
        addNotes(prepared);
        markLinks(prepared.Links);
    } else {
        setDefaultFormat(fixedWidthPlainText ? FixedFace() : BookFace());
        SetWindowTextW(m_window, Wide(winbook::FromWin1252(data)).c_str());
    }
    // The caret and view start at the chapter's top.
    SendMessageW(m_window, EM_SETSEL, 0, 0);
    SendMessageW(m_window, WM_SETREDRAW, TRUE, 0);
    // The frame too: the scroll bar changed while drawing was off, and what it covers of
    // the chapter before must go.
    RedrawWindow(m_window, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN);
}

// The link fields' texts, found in order, made links of the page.
void TChapterView::markLinks(const std::vector<TRtfLink>& links)
{
    FINDTEXTEXW find{};
    // cpMax -1 searches to the end; cpMin moves past each link found, so a text that appears twice
    // maps a second link to its second appearance.
    find.chrg.cpMax = -1;
    for (const TRtfLink& link : links) {
        if (link.Text.empty()) continue;
        find.lpstrText = link.Text.c_str();
        // A text not found records nothing and leaves the search start where it was.
        if (SendMessageW(m_window, EM_FINDTEXTEXW, FR_DOWN | FR_MATCHCASE, LPARAM(&find)) < 0) continue;
        SendMessageW(m_window, EM_EXSETSEL, 0, LPARAM(&find.chrgText));
        CHARFORMAT2W format{};
        format.cbSize = sizeof format;
        format.dwMask = CFM_LINK;
        format.dwEffects = CFE_LINK;
        SendMessageW(m_window, EM_SETCHARFORMAT, SCF_SELECTION, LPARAM(&format));
        m_links.emplace_back(find.chrgText, link.Target);
        find.chrg.cpMin = find.chrgText.cpMax;
    }
}

// The notes listed after the text, and each mark the text shows made a link: the mark is
// found by the placeholder after it, which goes.
void TChapterView::addNotes(const TPreparedRtf& prepared)
{
    if (prepared.Notes.empty()) return;
    // The control refuses edits while read-only, so that is lifted until the placeholders are
    // gone.
    SendMessageW(m_window, EM_SETREADONLY, FALSE, 0);
    // GTL_PRECISE with code page 1200 (UTF-16) gives the exact character count, the end position
    // the selection needs.
    GETTEXTLENGTHEX length{GTL_NUMCHARS | GTL_PRECISE, 1200};
    const LRESULT end = SendMessageW(m_window, EM_GETTEXTLENGTHEX, WPARAM(&length), 0);
    SendMessageW(m_window, EM_SETSEL, WPARAM(end), LPARAM(end));
    // A paragraph of their own: the chapter's last paragraph keeps its format.
    SendMessageW(m_window, EM_REPLACESEL, FALSE, LPARAM(L"\r"));
    TStreamSource source{&prepared.NotesRtf};
    EDITSTREAM stream{};
    stream.dwCookie = DWORD_PTR(&source);
    stream.pfnCallback = readStream;
    // SFF_SELECTION streams the notes in at the collapsed selection after the text instead of
    // replacing everything.
    SendMessageW(m_window, EM_STREAMIN, SF_RTF | SFF_SELECTION, LPARAM(&stream));

    m_notes = prepared.Notes;
    // found[i] is where note i's placeholder is, or -1 when the page does not hold it.
    std::vector<LONG> found(m_notes.size(), -1);
    for (size_t i = 0; i < m_notes.size(); ++i) {
        // Note i's placeholder is the single character kNoteSentinel + i; each search from the
        // start finds the first of it.
        const wchar_t sentinel[2] = {wchar_t(kNoteSentinel + i), 0};
        FINDTEXTEXW find{};
        find.chrg.cpMin = 0;
        find.chrg.cpMax = -1;
        find.lpstrText = sentinel;
        if (SendMessageW(m_window, EM_FINDTEXTEXW, FR_DOWN | FR_MATCHCASE, LPARAM(&find)) >= 0)
            found[i] = find.chrgText.cpMin;
    }
    // The placeholders go, the last first so that those before stay where they are.
    std::vector<LONG> sorted;
    for (const LONG at : found)
        if (at >= 0) sorted.push_back(at);
    std::sort(sorted.begin(), sorted.end());
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
        SendMessageW(m_window, EM_SETSEL, WPARAM(*it), LPARAM(*it + 1));
        SendMessageW(m_window, EM_REPLACESEL, FALSE, LPARAM(L""));
    }
    SendMessageW(m_window, EM_SETREADONLY, TRUE, 0);
    // A note whose placeholder was not found keeps the empty range {0, 0}, which NoteAt never
    // matches.
    m_noteMarks.assign(m_notes.size(), CHARRANGE{0, 0});
    for (size_t i = 0; i < m_notes.size(); ++i) {
        if (found[i] < 0) continue;
        // Each removed placeholder before this one moved it back one: with placeholders at 10, 25
        // and 40, the one at 25 has one before it and ends up at 24.
        const LONG before = LONG(std::lower_bound(sorted.begin(), sorted.end(), found[i]) - sorted.begin());
        const LONG markEnd = found[i] - before;
        // The mark is the Mark.size() characters just before its placeholder: a mark "12" ending
        // at 24 is [22, 24), clamped at the text's start.
        const CHARRANGE mark{std::max<LONG>(0, markEnd - LONG(m_notes[i].Mark.size())), markEnd};
        SendMessageW(m_window, EM_EXSETSEL, 0, LPARAM(&mark));
        CHARFORMAT2W format{};
        format.cbSize = sizeof format;
        format.dwMask = CFM_LINK;
        format.dwEffects = CFE_LINK;
        SendMessageW(m_window, EM_SETCHARFORMAT, SCF_SELECTION, LPARAM(&format));
        m_noteMarks[i] = mark;
    }
}

int TChapterView::NoteAt(long position) const
{
    // Ranges are half-open: the character at cpMax is past the mark.
    for (size_t i = 0; i < m_noteMarks.size(); ++i)
        if (position >= m_noteMarks[i].cpMin && position < m_noteMarks[i].cpMax) return int(i);
    return -1;
}

void TChapterView::ShowNote(int index)
{
    // Indices out of range, -1 from NoteAt included, show nothing.
    if (index < 0 || size_t(index) >= m_noteMarks.size()) return;
    const CHARRANGE& range = m_noteMarks[size_t(index)];
    POINTL start{}, end{};
    SendMessageW(m_window, EM_POSFROMCHAR, WPARAM(&start), range.cpMin);
    SendMessageW(m_window, EM_POSFROMCHAR, WPARAM(&end), range.cpMax);
    HDC dc = GetDC(m_window);
    TEXTMETRICW metrics{};
    // The line height comes from the font selected into the window's DC.
    GetTextMetricsW(dc, &metrics);
    ReleaseDC(m_window, dc);
    // At least one pixel wide, even when the mark's end reports the same x.
    RECT mark{start.x, start.y, std::max(end.x, start.x + 1), start.y + metrics.tmHeight};
    // A RECT is two POINTs, so both corners go to screen coordinates, where the popup is placed.
    MapWindowPoints(m_window, nullptr, reinterpret_cast<POINT*>(&mark), 2);
    const TRtfNote& note = m_notes[size_t(index)];
    ShowNotePopup(m_window, mark, note.Title, note.Text);
}

std::string TChapterView::LinkTargetAt(long position) const
{
    // The first range holding the position wins; web addresses the control recognised have no
    // entry and give an empty string.
    for (const auto& [range, target] : m_links)
        if (position >= range.cpMin && position < range.cpMax) return target;
    return {};
}

void TChapterView::ShowMessage(const std::wstring& text)
{
    // The message has no link fields, so the old link ranges go.
    m_links.clear();
    setDefaultFormat(BookFace());
    SetWindowTextW(m_window, WithCrLf(text).c_str());
}

void TChapterView::SetZoom(double factor)
{
    // EM_SETZOOM takes a ratio: factor 1.25 becomes 1250/1000. The numerator is rounded and kept
    // in 16..63000, a zoom between 0.016 and 63.
    const int numerator = std::clamp(int(factor * 1000 + 0.5), 16, 63000);
    SendMessageW(m_window, EM_SETZOOM, WPARAM(numerator), 1000);
}

bool TChapterView::SelectOccurrence(const std::wstring& text, bool matchCase, int occurrence)
{
    FINDTEXTEXW find{};
    find.chrg.cpMin = 0;
    find.chrg.cpMax = -1;
    find.lpstrText = text.c_str();
    const WPARAM flags = FR_DOWN | (matchCase ? FR_MATCHCASE : 0);
    // Each search starts at the end of the match before, so matches never overlap, as FindAll
    // counts them: occurrence 2 takes three searches.
    for (int i = 0; i <= occurrence; ++i) {
        if (SendMessageW(m_window, EM_FINDTEXTEXW, flags, LPARAM(&find)) < 0) return false;
        find.chrg.cpMin = find.chrgText.cpMax;
    }
    // Selecting goes through subclassProc, which hides the caret again.
    SendMessageW(m_window, EM_EXSETSEL, 0, LPARAM(&find.chrgText));
    SendMessageW(m_window, EM_SCROLLCARET, 0, 0);
    return true;
}

void TChapterView::ClearSelection()
{
    CHARRANGE range{};
    SendMessageW(m_window, EM_EXGETSEL, 0, LPARAM(&range));
    // The selection collapses to its start, leaving the caret where a match began.
    SendMessageW(m_window, EM_SETSEL, WPARAM(range.cpMin), LPARAM(range.cpMin));
}

void TChapterView::Copy()
{
    // WM_COPY goes straight to the control's own procedure, past subclassProc.
    if (m_allowCopy) DefSubclassProc(m_window, WM_COPY, 0, 0);
}

void TChapterView::SelectAll()
{
    if (m_allowCopy) SendMessageW(m_window, EM_SETSEL, 0, -1);
}

int TChapterView::ScrollPosition() const
{
    POINT point{};
    SendMessageW(m_window, EM_GETSCROLLPOS, 0, LPARAM(&point));
    // The vertical scroll offset in pixels; the horizontal one is not kept.
    return point.y;
}

void TChapterView::SetScrollPosition(int position)
{
    POINT point{0, position};
    SendMessageW(m_window, EM_SETSCROLLPOS, 0, LPARAM(&point));
}

std::string TChapterView::Rtf() const
{
    std::string text;
    EDITSTREAM stream{};
    stream.dwCookie = DWORD_PTR(&text);
    stream.pfnCallback = writeStream;
    SendMessageW(m_window, EM_STREAMOUT, SF_RTF, LPARAM(&stream));
    return text;
}

// What the page refuses when its text may not be copied: copying, cutting, selecting by
// keyboard or mouse, and dragging text out.
bool TChapterView::blocks(UINT message, WPARAM wParam) const
{
    if (m_allowCopy) return false;
    switch (message) {
    case WM_COPY:
    case WM_CUT:
    // A double click would select a word.
    case WM_LBUTTONDBLCLK:
    case WM_CONTEXTMENU:
        return true;
    case WM_MOUSEMOVE:
        // Moving with the left button down selects text or drags it out.
        return (wParam & MK_LBUTTON) != 0;
    case WM_LBUTTONDOWN:
        // Shift with a click extends the selection; a plain click still passes, so links work.
        return (wParam & MK_SHIFT) != 0;
    case WM_KEYDOWN: {
        const bool control = pressed(VK_CONTROL), shift = pressed(VK_SHIFT);
        // Ctrl+C, Ctrl+X and Ctrl+Insert copy or cut; Ctrl+A selects all.
        if (control && (wParam == 'C' || wParam == 'X' || wParam == 'A' || wParam == VK_INSERT)) return true;
        // Shift+Delete cuts; Shift with a moving key extends the selection.
        if (shift && (wParam == VK_DELETE || wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_UP ||
                      wParam == VK_DOWN || wParam == VK_HOME || wParam == VK_END || wParam == VK_PRIOR ||
                      wParam == VK_NEXT))
            return true;
        return false;
    }
    default:
        return false;
    }
}

// Copy and Select All, for a book whose text may be copied.
void TChapterView::contextMenu(LPARAM at)
{
    POINT point{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    // An lParam of -1 means the menu came from the keyboard, with no mouse point, so it opens at
    // the page's top-left corner.
    if (at == LPARAM(-1)) {
        point = {};
        ClientToScreen(m_window, &point);
    }
    CHARRANGE range{};
    SendMessageW(m_window, EM_EXGETSEL, 0, LPARAM(&range));
    HMENU menu = CreatePopupMenu();
    // Copy is greyed while nothing is selected.
    AppendMenuW(menu, MF_STRING | (range.cpMin == range.cpMax ? MF_GRAYED : 0), 1, L"&Copy\tCtrl+C");
    AppendMenuW(menu, MF_STRING, 2, L"Select &All\tCtrl+A");
    // TPM_RETURNCMD returns the chosen item's id, 0 when the menu is dismissed, instead of sending
    // WM_COMMAND.
    const int chosen =
        int(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, 0, m_window, nullptr));
    DestroyMenu(menu);
    if (chosen == 1) Copy();
    if (chosen == 2) SelectAll();
}

LRESULT CALLBACK TChapterView::subclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                            DWORD_PTR data)
{
    auto* view = reinterpret_cast<TChapterView*>(data);
    // Blocked messages are swallowed before the control sees them.
    if (view->blocks(message, wParam)) return 0;
    switch (message) {
    case WM_MOUSEWHEEL:
        // Ctrl+wheel zooms through the parent instead of RichEdit's own zoom; any delta above zero
        // is one step in, below zero one step out.
        if (GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL) {
            const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
            if (delta != 0) SendMessageW(GetParent(window), WM_CHAPTER_ZOOM, WPARAM(delta > 0 ? 1 : -1), 0);
            return 0;
        }
        break;
    case WM_CONTEXTMENU:
        view->contextMenu(lParam);
        return 0;
    case WM_GETDLGCODE:
        // Tab moves on to the next control; arrows and characters stay with the page.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_KEYDOWN:
    case EM_SETSEL:
    case EM_EXSETSEL: {
        // A page to read, not to type in: no blinking caret, whatever moved it.
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        if (GetFocus() == window) HideCaret(window);
        return result;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, subclassProc, 1);
        break;
    default:
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace winreader
