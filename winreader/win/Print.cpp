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

// The text's length in character positions (a paragraph's end is one, not CR LF).
LONG textLength(HWND richEdit)
{
    GETTEXTLENGTHEX count{GTL_NUMCHARS | GTL_PRECISE, 1200};
    return LONG(SendMessageW(richEdit, EM_GETTEXTLENGTHEX, WPARAM(&count), 0));
}

FORMATRANGE pageFormat(HDC printer)
{
    FORMATRANGE format{};
    format.hdc = format.hdcTarget = printer;
    format.rcPage = format.rc = pageArea(printer);
    format.chrg.cpMax = -1;
    return format;
}

// Whether the control lays text out in pages at all (some versions of it do not).
bool laysOutPages(HDC printer, HWND richEdit)
{
    if (textLength(richEdit) == 0) return true;
    FORMATRANGE format = pageFormat(printer);
    const LRESULT next = SendMessageW(richEdit, EM_FORMATRANGE, FALSE, LPARAM(&format));
    SendMessageW(richEdit, EM_FORMATRANGE, FALSE, 0);
    return next > 0;
}

// Lays the text out page by page, drawing the pages in `range`. False when the printer failed.
bool printPages(HDC printer, HWND richEdit, const TPageRange& range)
{
    FORMATRANGE format = pageFormat(printer);
    const LONG length = textLength(richEdit);
    bool ok = true;
    for (int page = 1; format.chrg.cpMin < length && page <= range.Last && ok; ++page) {
        const bool draw = page >= range.First;
        format.rc = format.rcPage;
        if (draw && StartPage(printer) <= 0) {
            ok = false;
            break;
        }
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
    const auto release = [&] {
        DeleteDC(printer);
        if (dialog.hDevMode) GlobalFree(dialog.hDevMode);
        if (dialog.hDevNames) GlobalFree(dialog.hDevNames);
    };
    if (!laysOutPages(printer, richEdit)) {
        release();
        throw winbook::TBookError(
            winbook::TBookError::Kind::File,
            "The chapter cannot be printed: this system's rich text control does not lay "
            "text out in pages.");
    }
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
    release();
    if (!ok)
        throw winbook::TBookError(
            winbook::TBookError::Kind::File,
            Utf8(Fill(L"The chapter cannot be printed: %1.", {SystemErrorText(error)})));
    return true;
}

} // namespace winreader
