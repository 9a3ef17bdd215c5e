#pragma once

// A footnote or endnote shown beside its mark: a small window with the note's title and whole
// text, which goes on Escape, on a click elsewhere or when another note is shown.

#include <windows.h>

#include <string>

namespace winreader {

// Shows the note below the mark, whose rectangle is `mark` in screen coordinates.
void ShowNotePopup(HWND owner, const RECT& mark, const std::wstring& title, const std::wstring& text);

// The note shown, or nullptr.
HWND NotePopupWindow();

} // namespace winreader
