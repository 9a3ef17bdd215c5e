#pragma once

// A chapter's RTF made ready for the RichEdit control, whose versions differ in what they
// read: every field is replaced by the text it shows (a web link is remembered, and the
// page marks it as a link itself), and PNG and JPEG pictures become device-independent
// bitmaps, which every version draws; the automatic text colour can be set. Footnotes and
// endnotes leave the text: each mark the text shows is followed by a placeholder character
// (kNoteSentinel + the note's index) by which the page finds it and makes it a link, and the
// notes are listed in an RTF document of their own that the page adds after the chapter.
// Anything else passes as it is.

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

// A note whose mark the page shows: the mark, and the title and whole text it is shown with.
struct TRtfNote
{
    std::wstring Mark;
    std::wstring Title; // "Note 1", "Endnote ii", "Note *"
    std::wstring Text;  // paragraphs separated by "\n"
};

// The placeholder after the mark of note N is kNoteSentinel + N (a private-use character).
constexpr wchar_t kNoteSentinel = 0xE000;
constexpr size_t kMaxNoteMarks = 6000;

struct TPreparedRtf
{
    std::string Rtf;
    std::vector<TRtfLink> Links; // in the order of the text
    std::vector<TRtfNote> Notes; // in the order of the text
    std::string NotesRtf;        // the notes listed as the Linux reader's page lists them; empty without
};

// `autoColour` (red in the low byte), when given, is the colour of text whose colour is
// "automatic": the page is the author's own colour, on which the desktop's text colour may
// not be readable.
// The list of notes is in the face `face`, 12 points.
TPreparedRtf PrepareRtf(const std::string& rtf, const TPictureDecoder& decode,
                        std::optional<unsigned> autoColour = std::nullopt,
                        const std::wstring& face = L"Arial");

// The text a piece of RTF shows (Windows-1252 escapes and \u characters decoded, groups
// marked \* and control words left out).
std::wstring RtfText(const std::string& rtf);

} // namespace winreader
