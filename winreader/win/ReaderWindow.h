#pragma once

// The reader's window: the contents on the left (sections and chapters, and the book's
// files and programs beneath), the chapter on the right with the buttons its file links
// name beneath it, the find bar and the search results. Copy, Print, Find and Save are
// there only when the book allows them.
//
// Its code is in four files: ReaderWindow.cpp (the window, its messages and the chapter
// shown), ReaderControls.cpp (the controls, their fonts and layout for the screen's DPI),
// ReaderCommands.cpp (the menus and their commands, the baggage buttons) and
// ReaderFind.cpp (finding in the whole book).

#include "win/BookSearch.h"
#include "win/ChapterView.h"
#include "win/Dpi.h"
#include "win/Settings.h"

#include <windows.h>

#include <commctrl.h>
#include <richedit.h>

#include <set>
#include <string>
#include <vector>

namespace winbook {
class TBook;
}

namespace winreader {

class TBaggageRunner;

class TReaderWindow
{
public:
    TReaderWindow(winbook::TBook& book, TBaggageRunner& runner, TReaderSettings& settings);
    ~TReaderWindow();
    TReaderWindow(const TReaderWindow&) = delete;
    TReaderWindow& operator=(const TReaderWindow&) = delete;

    // Makes and shows the window. False when Windows could not make it.
    bool Create(int showCommand);
    HWND Handle() const { return m_window; }
    // The message loop's turn: accelerators, then Tab and the other dialog keys.
    bool PreTranslate(MSG& message);

    // A book the reader was given (or chose) did not come as a program of its own: before
    // one of its buttons starts a program, the reader asks (once for the book).
    bool AskBeforePrograms = false;

    void ShowChapter(int index);
    int CurrentChapter() const { return m_current; }

    static constexpr int MinZoom = -5;
    static constexpr int MaxZoom = 10;
    static double ZoomFactor(int step);
    void SetZoom(int step);

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void onCreate();
    void onClose();
    LRESULT onNotify(const NMHDR& header);
    void onDpiChanged(UINT dpi, const RECT& suggested);
    void paint();
    void paintBaggageBox(HDC dc);
    void savePlace();
    void openAtPlace();
    void showProblems();
    void loadChapter();
    void setWindowIcon();
    void updatePosition();

    // ReaderControls.cpp
    void createControls();
    void createFonts();
    void applyFonts();
    void createToolbar();
    void layout();
    int layoutLeft(int top, int bottom);
    int layoutFindBar(int left, int right, int bottom);
    void layoutChapterButtons(int left, int right, int top);
    void buildContents();
    void buildBaggageList();
    void showChapterButtons(int chapter);
    void destroyChapterButtons();
    void setTip(HWND control, const std::wstring& text);
    int textWidth(const std::wstring& text, HFONT font) const;
    HWND makeControl(const wchar_t* kind, const std::wstring& text, DWORD style, int id, DWORD exStyle = 0);
    bool onSplitter(int x, int y) const;

    // ReaderCommands.cpp
    void buildMenus();
    void buildAccelerators();
    void command(int id, int code, HWND control);
    void dialogKey(int id);
    void enableCommand(int id, bool enabled);
    void previousChapter();
    void nextChapter();
    void saveChapter();
    void print();
    void copy();
    void selectAll();
    void about();
    void help();
    void toggleFixedWidth();
    void followLink(const ENLINK& link);
    void runBaggage(int index);
    void saveBaggage(int index);
    void showBaggageChapter(int index);
    void baggageListChanged();
    int selectedBaggage() const;
    std::wstring descriptionTip(int index) const;

    // ReaderFind.cpp
    void createFindControls();
    void showFindBar();
    void hideFindBar();
    void findNext(bool backward);
    bool findText(const std::wstring& text, bool backward);
    void fillResults();
    void goToMatch(int index);
    void highlightMatch();
    void setFindResult(const std::wstring& text);
    std::wstring findEditText() const;
    bool matchCase() const;

    winbook::TBook& m_book;
    TBaggageRunner& m_runner;
    TReaderSettings& m_settings;
    std::string m_bookKey;
    HWND m_window = nullptr;
    HACCEL m_accelerators = nullptr;
    UINT m_dpi = kBaseDpi;
    int m_current = -1;
    int m_zoom = 0;
    int m_pendingScroll = -1;
    bool m_updating = false;
    bool m_placeSaved = false;
    int m_leftWidth = 280; // at 96 DPI
    bool m_dragging = false;
    bool m_hasSections = false;

    // What the search found.
    std::vector<TBookMatch> m_matches;
    int m_matchIndex = -1;
    int m_findFrom = 0; // occurrences of the current chapter passed
    std::wstring m_searchedText;
    bool m_searchedCase = false;
    bool m_findVisible = false;
    bool m_resultsVisible = false;

    // Fonts and icons of the window, for its DPI.
    HFONT m_font = nullptr;
    HFONT m_boldFont = nullptr;
    HFONT m_headingFont = nullptr;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    HIMAGELIST m_treeImages = nullptr;
    RECT m_headingRect{};
    RECT m_baggageRect{}; // the box of the files and programs
    bool m_hasBaggage = false;
    std::wstring m_heading;
    std::wstring m_headingSection;

    HWND m_toolbar = nullptr;
    HWND m_status = nullptr;
    HWND m_tooltip = nullptr;
    std::set<HWND> m_tipped; // the controls the tool tip knows
    HWND m_contentsLabel = nullptr;
    HWND m_contents = nullptr;
    HWND m_baggageList = nullptr;
    HWND m_runButton = nullptr;
    HWND m_saveButton = nullptr;
    HWND m_showButton = nullptr;
    TChapterView m_chapter;
    HWND m_withChapter = nullptr;
    std::vector<HWND> m_chapterButtons;
    HWND m_findLabel = nullptr;
    HWND m_findEdit = nullptr;
    HWND m_findNext = nullptr;
    HWND m_findPrevious = nullptr;
    HWND m_matchCase = nullptr;
    HWND m_findResult = nullptr;
    HWND m_resultsLabel = nullptr;
    HWND m_results = nullptr;
    std::vector<HTREEITEM> m_chapterItems;
};

} // namespace winreader
