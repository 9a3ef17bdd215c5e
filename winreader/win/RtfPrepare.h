#pragma once

// A chapter's RTF made ready for the RichEdit control, whose versions differ in what they
// read: every field is replaced by the text it shows (a web link is remembered, and the
// page marks it as a link itself), and PNG and JPEG pictures become device-independent
// bitmaps, which every version draws; the automatic text colour can be set. Anything else
// passes as it is.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace winreader {

// A link field: where it leads and the text it shows.
struct TRtfLink
{
    std::string Target;
    std::wstring Text;
};

// A picture decoded: a BITMAPINFOHEADER followed by its pixels, and its size in pixels.
struct TDib
{
    std::string Bytes;
    int Width = 0;
    int Height = 0;
};

// Decodes a PNG or JPEG picture; nothing when it cannot.
using TPictureDecoder = std::function<std::optional<TDib>(const std::string& bytes)>;

struct TPreparedRtf
{
    std::string Rtf;
    std::vector<TRtfLink> Links; // in the order of the text
};

// `autoColour` (red in the low byte), when given, is the colour of text whose colour is
// "automatic": the page is the author's own colour, on which the desktop's text colour may
// not be readable.
TPreparedRtf PrepareRtf(const std::string& rtf, const TPictureDecoder& decode,
                        std::optional<unsigned> autoColour = std::nullopt);

// The text a piece of RTF shows (Windows-1252 escapes and \u characters decoded, groups
// marked \* and control words left out).
std::wstring RtfText(const std::string& rtf);

} // namespace winreader
