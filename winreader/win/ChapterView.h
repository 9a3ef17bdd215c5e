#pragma once

// The page of a chapter: a read-only RichEdit control on the book's page colour. RTF
// chapters stream in as they are; plain text reads in the book face (or a fixed-width one
// when the reader asks). When the book does not let its text be copied, the reader cannot
// select, copy or drag anything out of it (the reader's own search still shows its match).

#include "win/RtfPrepare.h"

#include <windows.h>

#include <commctrl.h>
#include <richedit.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace winreader {

// Sent to the page's parent: Ctrl and the mouse wheel, wParam +1 to zoom in, -1 to zoom out.
constexpr UINT WM_CHAPTER_ZOOM = WM_APP + 1;

class TChapterView
{
public:
    // Loads the RichEdit library; false when there is none.
    static bool LoadLibrary();

    void Create(HWND parent, int id);
    HWND Handle() const { return m_window; }

    void SetAllowCopy(bool allow) { m_allowCopy = allow; }
    bool AllowCopy() const { return m_allowCopy; }
    // The page colour: an RGB value (red in the low byte) or a system colour (0x80 in the
    // high byte, its index in the low one). Text without a colour of its own is drawn in a
    // colour that can be read on a colour of the author's.
    void SetPageColour(std::int32_t value);
    void SetRecogniseUrls(bool recognise);

    // Shows a chapter as the book stores it: RTF, or Windows-1252 plain text.
    void Load(const std::string& data, bool fixedWidthPlainText);
    // Shows a message of the reader's in place of a chapter.
    void ShowMessage(const std::wstring& text);

    // Draws the text `factor` times its size.
    void SetZoom(double factor);

    // Selects occurrence `occurrence` (0 for the first) of `text` and scrolls it into view;
    // false when the page holds fewer.
    bool SelectOccurrence(const std::wstring& text, bool matchCase, int occurrence);
    void ClearSelection();
    void Copy();
    void SelectAll();

    int ScrollPosition() const;
    void SetScrollPosition(int position);

    // The text shown, as RTF.
    std::string Rtf() const;

    // Where the link of the chapter's text at `position` leads; empty for text that is not
    // one of the chapter's link fields (a web address the page recognised, say).
    std::string LinkTargetAt(long position) const;

    // The footnote or endnote whose mark (a link of the page) is at `position`, or -1; the
    // chapter's notes are listed after its text.
    int NoteAt(long position) const;
    // Shows note `index` beside its mark.
    void ShowNote(int index);

private:
    static LRESULT CALLBACK subclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR data);
    bool blocks(UINT message, WPARAM wParam) const;
    void contextMenu(LPARAM at);
    void setDefaultFormat(const wchar_t* face);
    void streamIn(const std::string& rtf);
    void markLinks(const std::vector<TRtfLink>& links);
    void addNotes(const TPreparedRtf& prepared);

    HWND m_window = nullptr;
    bool m_allowCopy = false;
    COLORREF m_textColour = CLR_DEFAULT;
    COLORREF m_pageColour = RGB(255, 255, 255);
    std::vector<std::pair<CHARRANGE, std::string>> m_links;
    std::vector<TRtfNote> m_notes;
    std::vector<CHARRANGE> m_noteMarks; // of m_notes; empty ranges for marks not found
};

// The face that plain text and text without a font of its own reads in.
const wchar_t* BookFace();
const wchar_t* FixedFace();

} // namespace winreader
