#pragma once

// Text between the book model (UTF-8) and Windows (UTF-16), and the reader's messages,
// which are written with numbered places (%1, %2, ...) as the Linux reader writes them.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace winreader {

// UTF-8 to UTF-16 and back; a malformed sequence becomes U+FFFD.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// `pattern` with %1 ... %9 replaced by the arguments, all at once (an argument that holds
// "%2" stays as it is). A place without an argument stays in the text.
std::wstring Fill(std::wstring_view pattern, std::initializer_list<std::wstring_view> arguments);

// The line ends of the author's text (CR LF, CR or LF) as Windows controls want them.
std::wstring WithCrLf(std::wstring_view text);

// Blanks at both ends gone, and every run of blanks inside one space (QString::simplified).
std::wstring Simplified(std::wstring_view text);

// Lower case for comparing without regard to letter case; the length stays.
std::wstring Folded(std::wstring_view text);

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix);

} // namespace winreader

namespace winreader {

// Windows' own words for error `code` (GetLastError), without the final full stop.
std::wstring SystemErrorText(unsigned long code);

} // namespace winreader
