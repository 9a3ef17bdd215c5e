#include "win/Print.h"

#include "WinBook.h"
#include "win/Text.h"

#include <cderr.h>
#include <commdlg.h>
#include <richedit.h>

namespace winreader {

namespace {

struct TPageRange
{
    int First = 1;
    int Last = 0x7FFFFFFF;
};

// The printable area less a margin of three quarters of an inch, in twips.
RECT pageArea(HDC printer)
{
    const int dpiX = GetDeviceCaps(printer, LOGPIXELSX), dpiY = GetDeviceCaps(printer, LOGPIXELSY);
    const int width = MulDiv(GetDeviceCaps(printer, PHYSICALWIDTH), 1440, dpiX);
    const int height = MulDiv(GetDeviceCaps(printer, PHYSICALHEIGHT), 1440, dpiY);
    const int offsetX = MulDiv(GetDeviceCaps(printer, PHYSICALOFFSETX), 1440, dpiX);
    const int offsetY = MulDiv(GetDeviceCaps(printer, PHYSICALOFFSETY), 1440, dpiY);
    const int margin = 1080;
    return RECT{margin - offsetX, margin - offsetY, width - margin - offsetX, height - margin - offsetY};
}

// Lays the text out page by page, drawing the pages in `range`. False when the printer failed.
bool printPages(HDC printer, HWND richEdit, const TPageRange& range)
{
    FORMATRANGE format{};
    format.hdc = format.hdcTarget = printer;
    format.rcPage = format.rc = pageArea(printer);
    const LONG length = LONG(SendMessageW(richEdit, WM_GETTEXTLENGTH, 0, 0));
    format.chrg.cpMin = 0;
    format.chrg.cpMax = -1;
    bool ok = true;
    for (int page = 1; format.chrg.cpMin < length && page <= range.Last && ok; ++page) {
        const bool draw = page >= range.First;
        format.rc = format.rcPage;
        if (draw && StartPage(printer) <= 0) return false;
        const LONG next = LONG(SendMessageW(richEdit, EM_FORMATRANGE, draw, LPARAM(&format)));
        if (draw && EndPage(printer) <= 0) ok = false;
        if (next <= format.chrg.cpMin) break; // nothing more fits: the rest cannot be laid out
        format.chrg.cpMin = next;
    }
    SendMessageW(richEdit, EM_FORMATRANGE, FALSE, 0);
    return ok;
}

} // namespace

bool PrintRichEdit(HWND owner, HWND richEdit, const std::wstring& title)
{
    PRINTDLGW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.Flags = PD_RETURNDC | PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE;
    dialog.nFromPage = 1;
    dialog.nToPage = 1;
    dialog.nMinPage = 1;
    dialog.nMaxPage = 0xFFFF;
    if (!PrintDlgW(&dialog)) {
        // No printer at all: the dialog has said so itself.
        const DWORD error = CommDlgExtendedError();
        if (error == 0 || error == PDERR_NODEFAULTPRN || error == PDERR_NODEVICES) return false;
        throw winbook::TBookError(
            winbook::TBookError::Kind::File,
            Utf8(Fill(L"The chapter cannot be printed: no printer can be used (error %1).",
                      {std::to_wstring(error)})));
    }
    TPageRange range;
    if (dialog.Flags & PD_PAGENUMS) range = {dialog.nFromPage, dialog.nToPage};
    HDC printer = dialog.hDC;
    DOCINFOW document{};
    document.cbSize = sizeof document;
    document.lpszDocName = title.c_str();
    bool ok = StartDocW(printer, &document) > 0;
    if (ok) ok = printPages(printer, richEdit, range);
    if (ok)
        EndDoc(printer);
    else
        AbortDoc(printer);
    const DWORD error = GetLastError();
    DeleteDC(printer);
    if (dialog.hDevMode) GlobalFree(dialog.hDevMode);
    if (dialog.hDevNames) GlobalFree(dialog.hDevNames);
    if (!ok)
        throw winbook::TBookError(
            winbook::TBookError::Kind::File,
            Utf8(Fill(L"The chapter cannot be printed: %1.", {SystemErrorText(error)})));
    return true;
}

} // namespace winreader
