/*
 * Writes a plain-text report of an opened book: its settings, its contents, each baggage entry
 * with its storage and action, the baggage buttons beneath each chapter, and then every chapter's
 * text. Each problem found is written twice, marked with "!" in the report and as a plain line on
 * the error stream. A problem makes DumpBook return false but never stops the report, which always
 * ends with its closing line. BaggageActionText words one entry's action and is used for every
 * entry listed.
 */
#include "reader/BookDump.h"

#include "baggage/Baggage.h"
#include "platform/Errors.h"
#include "platform/Printable.h"
#include "project/ProjectPrefs.h"
#include "reader/Book.h"
#include "reader/ChapterDocument.h"

#include <QDir>
#include <QTextStream>

namespace {

// The names are indexed by storage type number 0 to 5; any other type is printed as unknown
// instead of indexing this table.
const char* const kStorageNames[] = {"Store within book", "Store within dll", "Hide within book",
                                     "Hide within dll",   "Do not store",     "Command String"};

QString yesNo(bool allowed)
{
    return allowed ? QStringLiteral("allowed") : QStringLiteral("not allowed");
}

QString chapterName(const TBookChapter& chapter)
{
    return chapter.Section.isEmpty() ? chapter.Title
                                     : QStringLiteral("%1 (section %2)").arg(chapter.Title, chapter.Section);
}

QString colourText(qint32 value)
{
    // A system colour shows the index in its low byte.
    if (IsSystemColour(value)) return QStringLiteral("system colour %1").arg(quint32(value) & 0xFF);
    const quint32 v = quint32(value);
    // RGB values keep red in the low byte, so the bytes are printed low to high: 0x00336699
    // becomes "#996633".
    return QStringLiteral("#%1%2%3")
        .arg(v & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(v >> 8 & 0xFF, 2, 16, QLatin1Char('0'))
        .arg(v >> 16 & 0xFF, 2, 16, QLatin1Char('0'));
}

} // namespace

QString BaggageActionText(const TBook& book, int index)
{
    const TBookBaggage& item = book.Baggage().at(index);
    // An unreadable option string outranks everything else, including the storage type.
    if (!item.Problem.isEmpty()) return QStringLiteral("cannot be used: ") + item.Problem;
    const TBaggageOptions& o = item.Parsed;
    // A command string shows its command whatever its Action says.
    if (item.StorageType() == stCommandString) return QStringLiteral("runs: ") + o.ActionValue;
    switch (o.Action) {
    case baNone:
        // With no action, a hidden entry does nothing and any other entry opens its file.
        return item.Hidden() ? QStringLiteral("no action") : QStringLiteral("opens the file");
    case baRunFile:
        return QStringLiteral("runs the file");
    case baRunWithArguments:
        return QStringLiteral("runs the file with: ") + o.ActionValue;
    case baPassToBaggageProgram: {
        // The program is named by a baggage entry; its button caption is shown when the name is
        // found, else the raw value.
        const int program = book.FindBaggage(o.ActionValue);
        return QStringLiteral("opens the file with the book's ") +
               (program >= 0 ? book.Baggage().at(program).Caption() : o.ActionValue);
    }
    case baPassToExternalProgram:
        return QStringLiteral("opens the file with ") + o.ActionValue;
    default:
        return QStringLiteral("unknown action %1").arg(o.Action);
    }
}

bool DumpBook(TBook& book, QTextStream& rawOut, QTextStream& rawErr)
{
    // Names and texts come from the book: nothing in them reaches the terminal as a control.
    TPrintableStream out(rawOut), err(rawErr);
    bool ok = true;
    const TBookSettingsRecord& s = book.Settings();
    out << "Book: " << QDir::toNativeSeparators(book.BookPath()) << "\n";
    out << "Archive: " << QDir::toNativeSeparators(book.ArchivePath())
        << (book.Appended() ? " (in the book's own file)" : " (beside the book)") << "\n";
    out << "Form: " << (book.Form() == TBookForm::Full ? "full book" : "single-section book") << "\n";
    out << "Title: " << s.Title << "\n";
    out << "Copy: " << yesNo(s.AllowCopy) << "\n";
    out << "Print: " << yesNo(s.AllowPrint) << "\n";
    out << "Find: " << yesNo(s.AllowFind) << "\n";
    out << "Save: " << yesNo(s.AllowSave) << "\n";
    out << "Web addresses: " << (s.RecogniseURLs ? "clickable" : "plain text") << "\n";
    const char* const helpPlaces[] = {"none", "first", "last"};
    // ParseBookSettings only ever stores 0, 1 or 2 as the help chapter, so this index stays inside
    // the table.
    out << "Help chapter: " << helpPlaces[s.HelpChapter] << "\n";
    if (book.Form() == TBookForm::Full) out << "Page colour: " << colourText(s.PaperColour) << "\n";
    if (s.HasAbout) {
        out << "About:\n";
        // The author text keeps CR LF between its lines, and each line is written on its own
        // indented row.
        for (const QString& line : s.AuthorText.split(QStringLiteral("\r\n")))
            out << "  | " << line << "\n";
    } else {
        out << "About: (none)\n";
    }

    out << "Contents:\n";
    for (const TContentsNode& node : book.Contents()) {
        if (node.IsSection()) {
            out << "  [" << node.Text << "]\n";
            for (int c : node.Children)
                out << "    " << book.Chapters().at(c).Title << "\n";
        } else {
            out << "  " << node.Text << "\n";
        }
    }
    // Contents problems such as a missing chapter list are reported but do not stop the dump.
    for (const QString& problem : book.ContentsProblems()) {
        out << "  ! " << problem << "\n";
        err << problem << "\n";
        ok = false;
    }

    const QList<TBookBaggage>& baggage = book.Baggage();
    out << "Baggage: " << baggage.size() << (baggage.size() == 1 ? " entry" : " entries") << "\n";
    if (!book.BaggageProblem().isEmpty()) {
        out << "  ! " << book.BaggageProblem() << "\n";
        err << book.BaggageProblem() << "\n";
        ok = false;
    }
    for (int i = 0; i < baggage.size(); ++i) {
        const TBookBaggage& item = baggage[i];
        const int type = item.StorageType();
        out << "  " << i << ". " << item.Caption() << "  -  "
            << (type >= 0 && type <= 5 ? kStorageNames[type] : "unknown storage type");
        if (item.Parsed.SaveToDisk) out << ", may be saved";
        out << ", " << BaggageActionText(book, i) << "\n";
        // A file whose storage type says it is in the book, but that matches no archive entry
        // under any spelling of its name, is reported as missing.
        if (item.Stored() && book.StoredEntryName(i).isEmpty()) {
            out << "     ! the file is missing from the book\n";
            err << "The baggage file " << item.Name << " is missing from the book.\n";
            ok = false;
        }
        for (const QString& line : item.Parsed.Description)
            out << "     | " << line << "\n";
    }

    out << "Buttons beneath chapters:\n";
    bool anyButtons = false;
    // Only chapters that have at least one button get a line here, shown by the buttons' captions
    // in link order.
    for (int c = 0; c < book.Chapters().size(); ++c) {
        const QList<int> linked = book.LinkedBaggage(c);
        if (linked.isEmpty()) continue;
        QStringList captions;
        for (int i : linked)
            captions << baggage[i].Caption();
        out << "  " << chapterName(book.Chapters()[c]) << ": " << captions.join(QStringLiteral(", ")) << "\n";
        anyButtons = true;
    }
    if (!anyButtons) out << "  (none)\n";

    const int count = int(book.Chapters().size());
    for (int c = 0; c < count; ++c) {
        const TBookChapter& chapter = book.Chapters()[c];
        // A chapter that is missing or cannot be unzipped is marked unreadable, with its error,
        // and the dump goes on with the next chapter.
        try {
            const QByteArray data = book.ChapterData(c);
            out << "=== Chapter " << c + 1 << " of " << count << ": " << chapterName(chapter) << " ["
                << (TBook::IsRtf(data) ? "rich text" : "plain text") << "]\n";
            out << ChapterPlainText(data) << "\n";
        } catch (const TError& error) {
            out << "=== Chapter " << c + 1 << " of " << count << ": " << chapterName(chapter)
                << " [unreadable]\n";
            out << "! " << error.text() << "\n";
            err << error.text() << "\n";
            ok = false;
        }
    }
    out << "=== End of the book\n";
    // Both streams are flushed so the report and the errors are complete when the caller reads the
    // result.
    out.flush();
    err.flush();
    return ok;
}
