/*
 * Decodes the bytes of rich-text chapters from a code page to UTF-16, and maps font character sets
 * and symbol font names to the code pages Decode takes. Decode picks one path per code page: the
 * negative pseudo code pages of the symbol fonts go through SymbolChar, and 65001 goes through
 * DecodeUtf8. The multi-byte code pages known to platformCodePage go through the platform
 * converter. Every other code page is read byte by byte through a single-byte table or as
 * Windows-1252. The converter is the Windows API on Windows and iconv elsewhere; both paths drop a
 * multi-byte character cut off at the end.
 */
#include "CodePages.h"

#include "Text.h"

#include <array>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <iconv.h>
#endif

namespace winbook::codepages {
namespace {

// The Symbol font's characters for the bytes 0x20..0xFF (0: no standard character).
constexpr std::array<char16_t, 224> kSymbolChars = {
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C,
    0x2212, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039,
    0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6,
    0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3,
    0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F, 0x203E,
    0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC,
    0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6,
    0x007B, 0x007C, 0x007D, 0x223C, 0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,
    0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0,      0x20AC, 0x03D2,
    0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192,
    0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248,
    0x2026, 0x23D0, 0x23AF, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A,
    0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F,
    0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0x00AE,
    0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7, 0x23A8, 0x23A9, 0x23AA,
    0,      0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB,
    0x23AC, 0x23AD, 0,
};

// The Wingdings characters that documents use as list marks and ticks.
char16_t wingdings(unsigned char b)
{
    // Searched in order; a byte without an entry gives 0, which SymbolChar turns into a
    // private-use character.
    static constexpr std::pair<unsigned char, char16_t> kMarks[] = {
        {0x6C, 0x25CF}, {0x6D, 0x274D}, {0x6E, 0x25A0}, {0x6F, 0x25A1}, {0x71, 0x2751},
        {0x75, 0x25C6}, {0x76, 0x2756}, {0x77, 0x2B25}, {0x9F, 0x2022}, {0xA1, 0x25CB},
        {0xA7, 0x25AA}, {0xA8, 0x25FB}, {0xD8, 0x27A2}, {0xE0, 0x2192}, {0xE8, 0x2794},
        {0xF0, 0x21E8}, {0xFB, 0x2717}, {0xFC, 0x2713}, {0xFD, 0x2612}, {0xFE, 0x2611}};
    for (const auto& [byte, c] : kMarks)
        if (byte == b) return c;
    return 0;
}

bool startsWithIgnoringCase(const std::u16string& text, std::u16string_view prefix)
{
    // Compares UTF-16 units one by one through FoldCase, so a prefix longer than the text never
    // matches.
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (FoldCase(text[i]) != FoldCase(prefix[i])) return false;
    return true;
}

void appendUtf16(std::u16string& out, char32_t c)
{
    // Code points above the BMP become a surrogate pair: 0x1F600 minus 0x10000 is 0xF600, which
    // gives 0xD800 + 0x3D and 0xDC00 + 0x200.
    if (c > 0xFFFF) {
        c -= 0x10000;
        out += char16_t(0xD800 + (c >> 10));
        out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
        out += char16_t(c);
    }
}

// The multi-byte code pages, by the name the platform's converter knows them.
int platformCodePage(int codePage)
{
    // Returns the code page the converter is called with, or 0 when the code page is not handled
    // as multi-byte and Decode goes on to the single-byte path. Some code pages are folded onto
    // another one.
    switch (codePage) {
    case 932:
    case 10001: // Macintosh Japanese is Shift JIS in all but a few symbols
        return 932;
    case 936:
    case 949:
    case 950:
    case 51949:
    case 54936:
        return codePage;
    case 20932:
    case 51932:
        return 20932;
    default:
        return 0;
    }
}

#ifdef _WIN32
std::u16string decodeMultiByte(int codePage, std::string_view bytes)
{
    // A character cut off at the end is left out, as the Linux reader's converters leave it.
    std::size_t i = 0;
    // Steps by one or two bytes according to lead bytes. If the last character's second byte would
    // lie past the end, i ends one past the size and the lone lead byte is cut off: for three
    // bytes whose third is a lead byte, i reaches 4 and only two bytes are converted.
    while (i < bytes.size())
        i += IsDBCSLeadByteEx(UINT(codePage), static_cast<BYTE>(bytes[i])) ? 2 : 1;
    if (i > bytes.size()) bytes.remove_suffix(1);
    if (bytes.empty()) return {};
    // The first call measures the output and the second fills it; a result of 0 or less gives
    // empty text. Windows wchar_t holds UTF-16 units, which are copied across unit by unit.
    const int n = MultiByteToWideChar(UINT(codePage), 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring wide(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(UINT(codePage), 0, bytes.data(), int(bytes.size()), wide.data(), n);
    return std::u16string(wide.begin(), wide.end());
}
#else
const char* iconvName(int codePage)
{
    switch (codePage) {
    case 932:
        return "CP932";
    case 936:
        return "GBK";
    case 949:
        return "CP949";
    case 950:
        return "BIG5";
    case 20932:
        return "EUC-JP";
    case 51949:
        return "EUC-KR";
    default:
        // Of the code pages platformCodePage returns, only 54936 reaches this default.
        return "GB18030";
    }
}

std::u16string decodeMultiByte(int codePage, std::string_view bytes)
{
    std::u16string out;
    // Converts to UTF-32LE so that each 4-byte group of output is one code point. If iconv cannot
    // open the conversion, the result is empty.
    iconv_t cd = iconv_open("UTF-32LE", iconvName(codePage));
    if (cd == iconv_t(-1)) return out;
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    // Output is taken in 256-byte chunks. E2BIG only means the chunk is full, so after appending
    // what was written the loop calls iconv again.
    while (inLeft > 0) {
        char buffer[256];
        char* to = buffer;
        std::size_t toLeft = sizeof buffer;
        const std::size_t result = iconv(cd, &in, &inLeft, &to, &toLeft);
        // Each complete 4-byte group is assembled little-endian into one code point and stored as
        // UTF-16.
        for (const char* p = buffer; p + 4 <= to; p += 4)
            appendUtf16(out, char32_t(static_cast<unsigned char>(p[0])) |
                                 char32_t(static_cast<unsigned char>(p[1])) << 8 |
                                 char32_t(static_cast<unsigned char>(p[2])) << 16 |
                                 char32_t(static_cast<unsigned char>(p[3])) << 24);
        if (result != std::size_t(-1) || errno == E2BIG) continue;
        // A character cut off at the end is dropped, as the Linux reader's converters drop
        // it; a byte that begins no character reads as U+FFFD.
        if (errno == EINVAL) break;
        // Any other error gives U+FFFD and skips one input byte before converting again.
        out += u'\uFFFD';
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    return out;
}
#endif

} // namespace

int FromCharset(int charset)
{
    // A character set that is not listed gives 0, the same value as set 1.
    static constexpr std::pair<int, int> kCharsets[] = {
        {0, 1252},   {1, 0},      {2, kSymbol}, {77, 10000}, {78, 10001}, {79, 10003}, {80, 10008},
        {81, 10002}, {83, 10005}, {84, 10004},  {85, 10006}, {86, 10081}, {87, 10021}, {88, 10029},
        {89, 10007}, {128, 932},  {129, 949},   {130, 1361}, {134, 936},  {136, 950},  {161, 1253},
        {162, 1254}, {163, 1258}, {177, 1255},  {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},
        {238, 1250}, {254, 437},  {255, 850}};
    for (const auto& [set, codePage] : kCharsets)
        if (set == charset) return codePage;
    return 0;
}

int SymbolCodePage(const std::u16string& fontName)
{
    if (startsWithIgnoringCase(fontName, u"Wingdings")) return kWingdings;
    // Any name beginning with Wingdings, in any case, is Wingdings. Only the exact name Symbol, in
    // any case, is the Symbol font, so longer names starting with Symbol count as other symbol
    // fonts.
    if (fontName.size() == 6 && startsWithIgnoringCase(fontName, u"Symbol")) return kSymbol;
    return kOtherSymbol;
}

char32_t SymbolChar(int codePage, unsigned char byte)
{
    char16_t c = 0;
    // Symbol bytes below 0x20, table entries of 0, unlisted Wingdings bytes and every byte of
    // other symbol fonts fall back to 0xF000 plus the byte, in the private use area: byte 0x41
    // gives U+F041.
    if (codePage == kSymbol && byte >= 0x20)
        c = kSymbolChars[byte - 0x20];
    else if (codePage == kWingdings)
        c = wingdings(byte);
    return c ? char32_t(c) : char32_t(0xF000 + byte);
}

std::u16string Decode(int codePage, std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    if (IsSymbol(codePage)) {
        for (const char b : bytes) {
            const auto u = static_cast<unsigned char>(b);
            // Control bytes below 0x20 keep their values; all other bytes go through the symbol
            // maps.
            out += u < 0x20 ? char16_t(u) : char16_t(SymbolChar(codePage, u));
        }
        return out;
    }
    // The converters mark what they cannot decode with the substitute character, which the
    // Linux reader reads as U+FFFD; so it reads the substitute character itself.
    auto substituted = [](std::u16string text) {
        for (char16_t& c : text)
            if (c == 0x1A) c = 0xFFFD;
        return text;
    };
    if (codePage == 65001) {
        for (const char32_t c : DecodeUtf8(bytes))
            appendUtf16(out, c);
        return substituted(std::move(out));
    }
    if (const int multi = platformCodePage(codePage)) return substituted(decodeMultiByte(multi, bytes));
    // Windows-1252 skips the table lookup. When SingleByteTable returns null for a code page, its
    // bytes also read as Windows-1252.
    const TSingleByteTable* table = codePage == 1252 ? nullptr : SingleByteTable(codePage);
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        if (!table)
            out += char16_t(Win1252Char(u));
        else if (table->Full)
            out += table->Table[u];
        else
            out += u < 0x80 ? char16_t(u == 0x1A ? 0xFFFD : u) : table->Table[u - 0x80];
    }
    return out;
}

} // namespace winbook::codepages
