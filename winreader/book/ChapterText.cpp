// The visible text of a chapter: rich text through the reader's RTF reader, plain text
// (Windows-1252) line by line.

#include "RtfModel.h"
#include "Text.h"
#include "WinBook.h"

namespace winbook {
namespace {

// UTF-16 to UTF-8; a lone surrogate (which the reading replaced already) as U+FFFD.
std::string toUtf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        AppendUtf8(out, c);
    }
    return out;
}

// A plain-text chapter: one paragraph per line, whichever line end the file uses; a NUL byte
// is left out, other control characters stay.
std::u16string plainText(const std::string& bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char b = bytes[i];
        if (b == '\r' || b == '\n') {
            out += u'\n';
            if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else if (b != '\0') {
            out += char16_t(Win1252Char(static_cast<unsigned char>(b)));
        }
    }
    return out;
}

} // namespace

std::string ChapterPlainText(const std::string& data)
{
    if (!TBook::IsRtf(data)) return toUtf8(plainText(data));
    rtf::TModel model;
    rtf::Read(data, model);
    std::u16string text = rtf::VisibleText(model);
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        out += text[i];
    }
    return toUtf8(out);
}

} // namespace winbook
