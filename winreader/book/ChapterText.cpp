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
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600.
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
        // CR LF counts as one line end, and a lone CR or LF counts as one each, so "a\r\r\nb"
        // gives "a", an empty line and "b".
        if (b == '\r' || b == '\n') {
            out += u'\n';
            if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else if (b != '\0') {
            // Every other byte is mapped through Windows-1252 to one UTF-16 unit.
            out += char16_t(Win1252Char(static_cast<unsigned char>(b)));
        }
    }
    return out;
}

} // namespace

namespace {

std::vector<TChapterNote> notesOf(const rtf::TModel& model, const std::vector<rtf::TShownNote>& shown)
{
    std::vector<TChapterNote> notes;
    notes.reserve(shown.size());
    for (const rtf::TShownNote& mark : shown) {
        // Each shown mark's note index selects the note read into the model. MarkWord is kept only
        // for automatic notes and is -1 for the others.
        const rtf::TReadNote& read = model.notes[std::size_t(mark.note)];
        TChapterNote note;
        note.Mark = mark.mark;
        note.Lines = rtf::NoteLines(read.text);
        note.Endnote = read.endnote;
        note.Automatic = read.automatic;
        note.Group = read.group;
        note.MarkWord = read.automatic ? read.markWord : -1;
        notes.push_back(std::move(note));
    }
    return notes;
}

} // namespace

std::vector<TChapterNote> ChapterNotes(const std::string& data)
{
    // Plain-text chapters have no notes.
    if (!TBook::IsRtf(data)) return {};
    rtf::TModel model;
    rtf::Read(data, model);
    std::vector<rtf::TShownNote> shown;
    rtf::VisibleText(model, &shown);
    return notesOf(model, shown);
}

std::u16string NoteLabel(const TChapterNote& note)
{
    // Automatic marks get a trailing full stop, as in "1."; other marks stay as written.
    return note.Automatic ? note.Mark + u"." : note.Mark;
}

std::u16string NoteListLine(const TChapterNote& note)
{
    const std::u16string first = note.Lines.empty() ? std::u16string() : note.Lines.front();
    // A note with its own mark, whose first line already begins with that mark, is listed as that
    // line alone, so the mark is not doubled.
    if (!note.Automatic && first.compare(0, note.Mark.size(), note.Mark) == 0) return first;
    return first.empty() ? NoteLabel(note) : NoteLabel(note) + u' ' + first;
}

std::u16string NotesListing(const std::vector<TChapterNote>& notes)
{
    std::u16string out;
    // Footnotes are listed first, then endnotes. Each group sits under a heading that is written
    // only when at least one note of that kind exists. Later lines of a note are indented by three
    // spaces, while empty ones stay empty.
    for (const bool endnotes : {false, true}) {
        bool any = false;
        for (const TChapterNote& note : notes) {
            if (note.Endnote != endnotes) continue;
            if (!any) out += endnotes ? u"--- Endnotes\n" : u"--- Notes\n";
            any = true;
            out += NoteListLine(note) + u'\n';
            for (std::size_t i = 1; i < note.Lines.size(); ++i)
                out += (note.Lines[i].empty() ? u"" : u"   " + note.Lines[i]) + u'\n';
        }
    }
    return out;
}

std::string ChapterPlainText(const std::string& data)
{
    if (!TBook::IsRtf(data)) return toUtf8(plainText(data));
    rtf::TModel model;
    rtf::Read(data, model);
    std::vector<rtf::TShownNote> shown;
    std::u16string text = rtf::VisibleText(model, &shown);
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The CR of each CR LF is dropped, so the text's line ends become single line feeds.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        out += text[i];
    }
    const std::u16string listing = NotesListing(notesOf(model, shown));
    // On the line after the text's last.
    if (!listing.empty())
        out += (out.empty() || out.back() == u'\n' ? u"" : u"\n") + listing.substr(0, listing.size() - 1);
    return toUtf8(out);
}

} // namespace winbook
