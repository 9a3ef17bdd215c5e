#pragma once

#include <QByteArrayView>
#include <QString>

#include <stdexcept>

// The entry functions of the fuzz targets. Each feeds arbitrary bytes to one reader of
// outside input the way the programs do. A clean refusal (a TError) is a correct answer
// and is swallowed; a crash, a hang, an exception of another kind or a FuzzFinding is a
// fault. The ordinary tests run the kept regression inputs through the same functions.
namespace FuzzEntries {

// A fault an entry function found by its own checks (a round trip that changes data, a
// file written outside its folder).
class FuzzFinding : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// Chapter list text: read, load into a project, written and read again.
void ChapterList(QByteArrayView data);
// A preferences record: applied, and a record that applied written and applied again.
void Preferences(QByteArrayView data);
// Baggage: every line an option string (parsed, and what parses written and parsed
// again), the lines paired as names and options, and the file links built from them.
void BaggageOptions(QByteArrayView data);
// A ZIP archive: its directory, every entry read with the right and with a wrong
// password, and an extraction of everything into a folder, which nothing may leave.
void ZipArchive(QByteArrayView data);
// A project archive opened as the organiser opens it, every section's list selected.
void ProjectLoader(QByteArrayView data);
// A compiled book's archive opened by the reader: settings, contents, baggage, links
// and every chapter's text.
void BookOpening(QByteArrayView data);
// The RTF reader: what it read, written, must read back as the same text.
void RtfRoundTrip(QByteArrayView data);

// The right password of the ZIP target's archives (the starting inputs are written with it).
QByteArray ZipPassword();

// The entry function of a target by its folder name ("chapter-list", "preferences",
// "baggage", "zip", "project", "book", "rtf"), or null.
using Entry = void (*)(QByteArrayView);
Entry EntryFor(const QString& target);

} // namespace FuzzEntries
