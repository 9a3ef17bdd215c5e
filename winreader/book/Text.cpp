/*
 * Converts text between Windows-1252 bytes, UTF-8 and UTF-32, and provides helpers for blanks,
 * integers, letter case, list lines and quoted messages. The kHigh table backs both directions of
 * the code-page conversion. ToWin1252, PrintableText and SameIgnoringCase each run DecodeUtf8
 * first, so malformed UTF-8 reaches their own rules as U+FFFD. All four list functions split text
 * through forEachListLine; its flags decide whether a NUL ends the text and whether empty lines
 * are kept.
 */
#include "Text.h"

#include "WinBook.h"

#include <array>

namespace winbook {
namespace {

// Characters of the bytes 0x80..0x9F.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The length of the UTF-8 sequence a lead byte opens, and its payload bits; 0 for a byte
// that opens none.
int sequenceLength(unsigned char lead, char32_t& bits)
{
    if (lead < 0x80) {
        bits = lead;
        return 1;
    }
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms. Lead bytes
    // above 0xF4 are left out because they would give values above U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        bits = lead & 0x1F;
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        bits = lead & 0x0F;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        bits = lead & 0x07;
        return 4;
    }
    return 0;
}

template <typename Line> void forEachListLine(std::string_view bytes, bool nulEnds, bool keepEmpty, Line line)
{
    std::size_t n = bytes.size();
    // find returns npos when there is no NUL, so min keeps the whole size.
    if (nulEnds) n = std::min(n, bytes.find('\0'));
    std::size_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') continue;
        // For "a\r\n\r\nb", the book lists give "a" and "b", while the baggage lists give "a", ""
        // and "b". A final terminator adds no empty line, because the last step needs start < n.
        if (i > start || keepEmpty) line(bytes.substr(start, i - start));
        // CR LF is one line break, not two.
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < n) line(bytes.substr(start, n - start));
}

} // namespace

char32_t Win1252Char(unsigned char byte)
{
    // Bytes outside 0x80..0x9F have the same value as their code point.
    return byte >= 0x80 && byte < 0xA0 ? char32_t(kHigh[byte - 0x80]) : char32_t(byte);
}

std::optional<unsigned char> Win1252Byte(char32_t c)
{
    // Code points 0x80..0x9F fall through to the table search. Only table entries equal to their
    // own byte map back to that range.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

void AppendUtf8(std::string& out, char32_t c)
{
    // For example, 0x20AC gives E2 82 AC: 0xE0|2, 0x80|0x02 and 0x80|0x2C.
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::u32string DecodeUtf8(std::string_view utf8)
{
    std::u32string out;
    // The byte count is an upper bound on the number of code points.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const int length = sequenceLength(static_cast<unsigned char>(utf8[i]), c);
        // A sequence cut off at the end of the input fails here.
        bool ok = length > 0 && i + std::size_t(length) <= utf8.size();
        for (int k = 1; ok && k < length; ++k) {
            const auto b = static_cast<unsigned char>(utf8[i + std::size_t(k)]);
            ok = (b & 0xC0) == 0x80;
            c = c << 6 | (b & 0x3F);
        }
        // Overlong forms, surrogates and values beyond Unicode are no characters.
        static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        // kLeast is indexed by sequence length. For example, E0 80 80 decodes to 0, which is below
        // 0x800, so it is rejected as overlong.
        if (ok && (c < kLeast[length] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)) ok = false;
        out += ok ? c : char32_t(0xFFFD);
        // A failure moves on by one byte. For example, a trailing E2 82 gives two U+FFFD: the E2
        // lacks room for three bytes, and the lone 82 opens no sequence.
        i += ok ? std::size_t(length) : 1;
    }
    return out;
}

std::string EncodeUtf8(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text)
        AppendUtf8(out, c);
    return out;
}

std::string FromWin1252(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char b : bytes)
        AppendUtf8(out, Win1252Char(static_cast<unsigned char>(b)));
    return out;
}

bool ToWin1252(const std::string& utf8, std::string& bytes)
{
    // The function stops at the first character with no byte, leaving the bytes made so far.
    bytes.clear();
    for (const char32_t c : DecodeUtf8(utf8)) {
        const auto b = Win1252Byte(c);
        if (!b) return false;
        bytes += char(*b);
    }
    return true;
}

std::string PrintableText(std::string_view utf8)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(utf8.size());
    for (const char32_t c : DecodeUtf8(utf8)) {
        // Escaped values are at most 0x9F, so two hex digits are enough.
        if ((c < 0x20 && c != '\n' && c != '\t') || (c >= 0x7F && c <= 0x9F)) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

std::string ShownPath(const std::filesystem::path& path)
{
    std::filesystem::path native = path;
    // make_preferred turns separators into the platform's own, such as backslashes on Windows.
    native.make_preferred();
    const std::u8string text = native.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromUtf8(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string FileNameOf(const std::filesystem::path& path)
{
    return ShownPath(path.filename());
}

bool IsBlank(char32_t c)
{
    // The range '\t'..'\r' covers tab, LF, VT, FF and CR; 0x85 is NEL and 0xA0 is the no-break
    // space.
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0;
}

std::u32string Trimmed(std::u32string_view text)
{
    std::size_t start = 0, end = text.size();
    while (start < end && IsBlank(text[start]))
        ++start;
    while (end > start && IsBlank(text[end - 1]))
        --end;
    return std::u32string(text.substr(start, end - start));
}

bool IsDecimalDigit(char32_t c)
{
    return c >= '0' && c <= '9';
}

std::optional<long long> ParseInteger(std::u32string_view text)
{
    // Only ASCII white space is trimmed here, not the 0x85 and 0xA0 that IsBlank also counts.
    auto ascii = [](char32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t i = 0, end = text.size();
    while (i < end && ascii(text[i]))
        ++i;
    while (end > i && ascii(text[end - 1]))
        --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // An empty or blank text, or a sign with no digits, gives nothing.
    if (i == end) return std::nullopt;
    unsigned long long value = 0;
    // kLimit is the size of the most negative long long, so "-9223372036854775808" passes while
    // the same digits without a sign are refused below.
    constexpr unsigned long long kLimit = 9223372036854775808ull;
    for (; i < end; ++i) {
        if (!IsDecimalDigit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > kLimit) return std::nullopt;
    }
    if (!negative && value == kLimit) return std::nullopt;
    // For a negative number, the unsigned 0 - value gives the two's-complement bits of the result.
    return negative ? static_cast<long long>(0 - value) : static_cast<long long>(value);
}

char32_t FoldCase(char32_t c)
{
    // The Latin-1 capitals 0xC0..0xDE gain 32, except 0xD7, the multiplication sign. The switch
    // covers the Windows-1252 capitals and the micro sign that lie outside that range.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    switch (c) {
    case 0x0160: // S with caron
    case 0x0152: // OE
    case 0x017D: // Z with caron
        return c + 1;
    case 0x0178: // Y with diaeresis
        return 0xFF;
    case 0xB5: // micro sign
        return 0x03BC;
    default:
        return c;
    }
}

bool SameIgnoringCase(std::string_view a, std::string_view b)
{
    const std::u32string x = DecodeUtf8(a), y = DecodeUtf8(b);
    // Each fold maps one code point to one, so texts of different lengths can never match.
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (FoldCase(x[i]) != FoldCase(y[i])) return false;
    return true;
}

std::vector<std::string> BookListLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    forEachListLine(bytes, false, false, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::size_t BookListLineCount(std::string_view bytes)
{
    std::size_t count = 0;
    // The count is taken without building any strings.
    forEachListLine(bytes, false, false, [&](std::string_view) { ++count; });
    return count;
}

std::vector<std::string> BaggageListLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    forEachListLine(bytes, true, true, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

std::size_t BaggageListLineCount(std::string_view bytes)
{
    std::size_t count = 0;
    forEachListLine(bytes, true, true, [&](std::string_view) { ++count; });
    return count;
}

std::string QuotedValue(std::u32string_view text)
{
    // The limit counts code points, not bytes. For example, a 100-character text shows its first
    // 80 characters followed by "...".
    constexpr std::size_t kLimit = 80;
    std::string out = "\"";
    for (const char32_t c : text.substr(0, kLimit)) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == 0)
            out += "\\0";
        else
            AppendUtf8(out, c);
    }
    if (text.size() > kLimit) out += "...";
    return out + "\"";
}

} // namespace winbook
