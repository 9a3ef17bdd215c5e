/*
 * Writes a text report of a book: its settings, its contents tree, its baggage entries with the
 * action each takes, the baggage buttons linked to each chapter, and then the text of every
 * chapter in order. DumpBook calls the section writers in that fixed order into two raw buffers:
 * the report goes into the first, and problems go into the second. Both buffers pass through
 * PrintableText only at the end. A section that fails clears the returned flag but never stops the
 * later sections. BaggageActionText gives the action phrase shown for each baggage entry.
 */
#include "Baggage.h"
#include "Text.h"
#include "WinBook.h"

#include <cstdio>

namespace winbook {
namespace {

const char* const kStorageNames[] = {"Store within book", "Store within dll", "Hide within book",
                                     "Hide within dll",   "Do not store",     "Command String"};

const char* yesNo(bool allowed)
{
    return allowed ? "allowed" : "not allowed";
}

std::string chapterName(const TBookChapter& chapter)
{
    // A chapter with a section reads as, for example, "Intro (section Part 1)"; a chapter without
    // one shows just its title.
    return chapter.Section.empty() ? chapter.Title : chapter.Title + " (section " + chapter.Section + ")";
}

std::string colourText(std::int32_t value)
{
    // The colour is read as three bytes, lowest first: 0x00336699 gives red 0x99, green 0x66 and
    // blue 0x33, and so prints "#996633". A system colour prints only its lowest byte, as a
    // decimal index.
    const auto v = std::uint32_t(value);
    if (TBookSettingsRecord::IsSystemColour(value)) return "system colour " + std::to_string(v & 0xFF);
    // Seven characters plus the terminating NUL fill the buffer exactly.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", unsigned(v & 0xFF), unsigned(v >> 8 & 0xFF),
                  unsigned(v >> 16 & 0xFF));
    return text;
}

std::vector<std::string> splitAt(const std::string& text, const std::string& separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Every separator closes a piece, so "a\r\nb" gives {"a", "b"}. A trailing separator gives a
    // final empty piece, and empty text gives one empty piece.
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos;
         start = at + separator.size())
        pieces.push_back(text.substr(start, at - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

void dumpSettings(const TBook& book, std::string& out)
{
    const TBookSettingsRecord& s = book.Settings();
    out += "Book: " + ShownPath(book.BookPath()) + "\n";
    // Appended() tells whether the archive sits inside the book's own file.
    out += "Archive: " + ShownPath(book.ArchivePath()) +
           (book.Appended() ? " (in the book's own file)" : " (beside the book)") + "\n";
    out +=
        std::string("Form: ") + (book.Form() == TBookForm::Full ? "full book" : "single-section book") + "\n";
    out += "Title: " + s.Title + "\n";
    out += std::string("Copy: ") + yesNo(s.AllowCopy) + "\n";
    out += std::string("Print: ") + yesNo(s.AllowPrint) + "\n";
    out += std::string("Find: ") + yesNo(s.AllowFind) + "\n";
    out += std::string("Save: ") + yesNo(s.AllowSave) + "\n";
    out += std::string("Web addresses: ") + (s.RecogniseURLs ? "clickable" : "plain text") + "\n";
    const char* const helpPlaces[] = {"none", "first", "last"};
    out += std::string("Help chapter: ") + helpPlaces[s.HelpChapter] + "\n";
    // Only full books get the page colour line.
    if (book.Form() == TBookForm::Full) out += "Page colour: " + colourText(s.PaperColour) + "\n";
    if (s.HasAbout) {
        out += "About:\n";
        // Each CR LF-separated line of the author text becomes one indented line. The About text
        // is shown whenever HasAbout is set, even if that text is empty.
        for (const std::string& line : splitAt(s.AuthorText, "\r\n"))
            out += "  | " + line + "\n";
    } else {
        out += "About: (none)\n";
    }
}

bool dumpContents(const TBook& book, std::string& out, std::string& err)
{
    out += "Contents:\n";
    for (const TContentsNode& node : book.Contents()) {
        // A node that is not a section prints at the first indent. A section prints in brackets
        // and is followed by its child chapters, whose numbers index Chapters().
        if (!node.IsSection()) {
            out += "  " + node.Text + "\n";
            continue;
        }
        out += "  [" + node.Text + "]\n";
        for (const int c : node.Children)
            out += "    " + book.Chapters().at(std::size_t(c)).Title + "\n";
    }
    // Contents problems are listed in the report and copied to the error text; any problem makes
    // the result false.
    for (const std::string& problem : book.ContentsProblems()) {
        out += "  ! " + problem + "\n";
        err += problem + "\n";
    }
    return book.ContentsProblems().empty();
}

bool dumpBaggage(TBook& book, std::string& out, std::string& err)
{
    bool ok = true;
    const std::vector<TBookBaggage>& baggage = book.Baggage();
    out +=
        "Baggage: " + std::to_string(baggage.size()) + (baggage.size() == 1 ? " entry" : " entries") + "\n";
    // A problem with the whole baggage list fails the dump, but the entries are still listed.
    if (!book.BaggageProblem().empty()) {
        out += "  ! " + book.BaggageProblem() + "\n";
        err += book.BaggageProblem() + "\n";
        ok = false;
    }
    for (std::size_t i = 0; i < baggage.size(); ++i) {
        const TBookBaggage& item = baggage[i];
        const int type = item.StorageType();
        out += "  " + std::to_string(i) + ". " + item.Caption() + "  -  " +
               (type >= 0 && type <= 5 ? kStorageNames[type] : "unknown storage type");
        if (item.Parsed.SaveToDisk) out += ", may be saved";
        out += ", " + BaggageActionText(book, int(i)) + "\n";
        // A stored entry whose archive entry name is empty is reported as missing; entries that
        // are not stored are not checked.
        if (item.Stored() && book.StoredEntryName(int(i)).empty()) {
            out += "     ! the file is missing from the book\n";
            err += "The baggage file " + item.Name + " is missing from the book.\n";
            ok = false;
        }
        for (const std::string& line : item.Parsed.Description)
            out += "     | " + line + "\n";
    }
    return ok;
}

void dumpButtons(const TBook& book, std::string& out)
{
    out += "Buttons beneath chapters:\n";
    bool any = false;
    for (std::size_t c = 0; c < book.Chapters().size(); ++c) {
        // Chapters with no linked baggage are left out; "(none)" appears only when no chapter has
        // any.
        const std::vector<int> linked = book.LinkedBaggage(int(c));
        if (linked.empty()) continue;
        std::string captions;
        for (const int i : linked)
            captions += (captions.empty() ? "" : ", ") + book.Baggage()[std::size_t(i)].Caption();
        out += "  " + chapterName(book.Chapters()[c]) + ": " + captions + "\n";
        any = true;
    }
    if (!any) out += "  (none)\n";
}

bool dumpChapters(TBook& book, std::string& out, std::string& err)
{
    bool ok = true;
    const std::size_t count = book.Chapters().size();
    for (std::size_t c = 0; c < count; ++c) {
        const std::string heading = "=== Chapter " + std::to_string(c + 1) + " of " + std::to_string(count) +
                                    ": " + chapterName(book.Chapters()[c]);
        // Only a TBookError is caught, and it is caught per chapter, so an unreadable chapter is
        // reported and the walk goes on with the next one.
        try {
            const std::string data = book.ChapterData(int(c));
            // The label tells rich text from plain text by TBook::IsRtf, the same test
            // ChapterPlainText uses to choose how to read the data.
            out += heading + " [" + (TBook::IsRtf(data) ? "rich text" : "plain text") + "]\n";
            out += ChapterPlainText(data) + "\n";
        } catch (const TBookError& error) {
            out += heading + " [unreadable]\n";
            out += std::string("! ") + error.what() + "\n";
            err += std::string(error.what()) + "\n";
            ok = false;
        }
    }
    out += "=== End of the book\n";
    return ok;
}

} // namespace

std::string BaggageActionText(const TBook& book, int index)
{
    const TBookBaggage& item = book.Baggage().at(std::size_t(index));
    // An item with a problem reports only that problem. A command-string item shows its command
    // before its action is looked at.
    if (!item.Problem.empty()) return "cannot be used: " + item.Problem;
    const TBaggageOptions& o = item.Parsed;
    if (item.StorageType() == kCommandString) return "runs: " + o.ActionValue;
    switch (o.Action) {
    case kActionNone:
        // With no action, a hidden item does nothing and a visible one is opened.
        return item.Hidden() ? "no action" : "opens the file";
    case kRunFile:
        return "runs the file";
    case kRunWithArguments:
        return "runs the file with: " + o.ActionValue;
    case kPassToBaggageProgram: {
        // The named program is looked up among the book's baggage; when it is found its caption is
        // shown, otherwise the raw value.
        const int program = book.FindBaggage(o.ActionValue);
        return "opens the file with the book's " +
               (program >= 0 ? book.Baggage()[std::size_t(program)].Caption() : o.ActionValue);
    }
    case kPassToExternalProgram:
        return "opens the file with " + o.ActionValue;
    // Unknown action codes are shown by number.
    default:
        return "unknown action " + std::to_string(o.Action);
    }
}

bool DumpBook(TBook& book, std::string& out, std::string& err)
{
    // Names and texts come from the book: nothing in them reaches the terminal as a control.
    std::string rawOut, rawErr;
    dumpSettings(book, rawOut);
    bool ok = dumpContents(book, rawOut, rawErr);
    // Each section runs before ok is combined, so a failure in one section never skips the later
    // ones.
    ok = dumpBaggage(book, rawOut, rawErr) && ok;
    dumpButtons(book, rawOut);
    ok = dumpChapters(book, rawOut, rawErr) && ok;
    // The whole report is filtered once, after every section is written.
    out += PrintableText(rawOut);
    err += PrintableText(rawErr);
    return ok;
}

} // namespace winbook
