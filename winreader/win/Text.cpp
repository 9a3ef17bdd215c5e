/*
 * Converts text between UTF-8 and UTF-16 with the Windows code-page calls, fills numbered message
 * patterns, normalizes line ends and blanks, folds letter case for comparison, and turns system
 * error codes into text. The functions stand alone, except that StartsWithNoCase builds on Folded
 * and SystemErrorText falls back to Fill.
 */
#include "win/Text.h"

#include <windows.h>

#include <cwctype>

namespace winreader {

std::wstring Wide(std::string_view utf8)
{
    if (utf8.empty()) return {};
    // The first call, with no buffer, only measures; the second writes exactly that many units,
    // with no terminator because the length is passed explicitly.
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), size);
    return wide;
}

std::string Utf8(std::wstring_view wide)
{
    if (wide.empty()) return {};
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

std::wstring Fill(std::wstring_view pattern, std::initializer_list<std::wstring_view> arguments)
{
    std::wstring text;
    text.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == L'%' && i + 1 < pattern.size() && pattern[i + 1] >= L'1' &&
            pattern[i + 1] <= L'9') {
            // "%1" maps to index 0; only one digit is read, so "%12" becomes the first argument
            // followed by "2".
            const size_t n = size_t(pattern[i + 1] - L'1');
            if (n < arguments.size()) {
                text += arguments.begin()[n];
                // Skips the digit; the inserted argument is never rescanned.
                ++i;
                continue;
            }
        }
        text += pattern[i];
    }
    return text;
}

std::wstring WithCrLf(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r') {
            out += L"\r\n";
            // A CR LF pair is consumed as one line end so it does not turn into two.
            if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else if (text[i] == L'\n') {
            out += L"\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

std::wstring Simplified(std::wstring_view text)
{
    std::wstring out;
    bool blank = false;
    for (const wchar_t c : text) {
        if (std::iswspace(c) || c == 0x2028 || c == 0x2029) {
            // Leading blanks leave the flag false; trailing blanks never emit a space, since the
            // space is added only before the next kept character.
            blank = !out.empty();
            continue;
        }
        if (blank) out += L' ';
        blank = false;
        out += c;
    }
    return out;
}

std::wstring Folded(std::wstring_view text)
{
    std::wstring out(text);
    if (!out.empty()) CharLowerBuffW(out.data(), DWORD(out.size()));
    return out;
}

bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix)
{
    // Only the prefix-length slice of text is folded, so the comparison relies on Folded keeping
    // the length.
    return text.size() >= prefix.size() && Folded(text.substr(0, prefix.size())) == Folded(prefix);
}

} // namespace winreader

namespace winreader {

std::wstring SystemErrorText(unsigned long code)
{
    wchar_t* buffer = nullptr;
    const DWORD size = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = size && buffer ? std::wstring(buffer, size) : std::wstring();
    if (buffer) LocalFree(buffer);
    // Strips the line break and final full stop that system messages end with.
    while (!text.empty() && (std::iswspace(text.back()) || text.back() == L'.'))
        text.pop_back();
    // An unknown code such as 1234 yields "error 1234".
    if (text.empty()) text = Fill(L"error %1", {std::to_wstring(code)});
    return text;
}

} // namespace winreader
