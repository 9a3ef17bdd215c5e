#pragma once

// Text as the book core handles it: Windows-1252 bytes as the book stores them, UTF-8 for
// everything shown. The helpers keep the Linux reader's rules for lines, blanks, numbers and
// letter case, so that both readers read a record alike.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace winbook {

// The character of a Windows-1252 byte; the five bytes the code page leaves undefined
// keep their own value, so that every byte round-trips.
char32_t Win1252Char(unsigned char byte);
// The byte of a character, or nothing when the code page has none.
std::optional<unsigned char> Win1252Byte(char32_t c);

void AppendUtf8(std::string& out, char32_t c);
// The code points of UTF-8 text; a broken sequence gives U+FFFD for each byte.
std::u32string DecodeUtf8(std::string_view utf8);
std::string EncodeUtf8(std::u32string_view text);

// Control characters (other than line feed and tab) and the C1 range as \xHH, so that a
// name from a book cannot steer the terminal it is printed on.
std::string PrintableText(std::string_view utf8);

// A path as the platform writes it (its own separators), in UTF-8.
std::string ShownPath(const std::filesystem::path& path);
std::filesystem::path PathFromUtf8(std::string_view utf8);
// The file name of a path, in UTF-8.
std::string FileNameOf(const std::filesystem::path& path);

// Blanks as a trimmed text loses them: ASCII white space and the no-break space.
bool IsBlank(char32_t c);
std::u32string Trimmed(std::u32string_view text);
// A whole decimal number as the Linux reader reads one (blanks around it, a sign).
std::optional<long long> ParseInteger(std::u32string_view text);
bool IsDecimalDigit(char32_t c);

// Letter case folded for comparing names: ASCII and the letters of Windows-1252.
char32_t FoldCase(char32_t c);
bool SameIgnoringCase(std::string_view a, std::string_view b);

// The lines of a list entry: CR LF, CR or LF end a line; empty lines are left out.
std::vector<std::string> BookListLines(std::string_view bytes);
// How many lines BookListLines gives, counted without making them.
std::size_t BookListLineCount(std::string_view bytes);
// The lines of a baggage list: a NUL ends the text; empty lines count.
std::vector<std::string> BaggageListLines(std::string_view bytes);
std::size_t BaggageListLineCount(std::string_view bytes);

// "text" for a message, shortened when long, with line breaks and NUL written out.
std::string QuotedValue(std::u32string_view text);

} // namespace winbook
