#pragma once

// The code pages rich-text chapters are written in (\ansicpgN, \fcharsetN, \cpgN), decoded as
// the Linux reader decodes them: Windows-1252 byte for byte, the other single-byte code pages
// from tables, the symbol fonts by their own maps, and the multi-byte code pages of East Asia
// through the platform's converter.

#include <string>
#include <string_view>

namespace winbook::codepages {

// Pseudo code pages of the symbol fonts, which map bytes to pictures rather than letters.
constexpr int kSymbol = -1;
constexpr int kWingdings = -2;
constexpr int kOtherSymbol = -3;
inline bool IsSymbol(int codePage)
{
    return codePage < 0;
}

// The code page of a font character set: 0 for the default set, kSymbol for the symbol set.
int FromCharset(int charset);
// The pseudo code page of a symbol font by its name.
int SymbolCodePage(const std::u16string& fontName);
// The character of one byte of a symbol font.
char32_t SymbolChar(int codePage, unsigned char byte);

struct TSingleByteTable
{
    int CodePage;
    bool Full; // 256 characters; else 128, for the bytes from 0x80 (below is ASCII)
    const char16_t* Table;
};
const TSingleByteTable* SingleByteTable(int codePage);

// Bytes of a code page to UTF-16; a code page without a converter reads as Windows-1252.
// Decoding is stateless: a multi-byte character cut off at the end is left out.
std::u16string Decode(int codePage, std::string_view bytes);

} // namespace winbook::codepages
