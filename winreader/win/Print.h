#pragma once

// Printing a chapter: the printer dialog (all pages or a range of them), then the RichEdit
// control's text laid out page by page on the printer.

#include <windows.h>

#include <string>

namespace winreader {

// Asks for a printer and prints the text of `richEdit` as the document `title`. False when
// the reader cancelled; a printer that fails throws a winbook::TBookError.
bool PrintRichEdit(HWND owner, HWND richEdit, const std::wstring& title);

} // namespace winreader
