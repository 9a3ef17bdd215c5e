// Writes the example project "Guide.twk" with the program's own code. The chapter and
// baggage paths in a project are absolute, so the archive is made on each machine from
// the files in the source tree.
//
//   make_example_project <folder of examples/Guide> <output .twk>
#include "archive/ArchivePasswords.h"
#include "baggage/Baggage.h"
#include "platform/Errors.h"
#include "project/BookProject.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

TChapterEntry chapter(const QDir& source, const QString& file, const QString& title)
{
    TChapterEntry row;
    row.MenuLabel = QStringLiteral(" Menu");
    row.ChapterFile = source.absoluteFilePath(QStringLiteral("chapters/") + file);
    row.ChapterName = title;
    return row;
}

// Pairs a baggage name with its options, turned into the stored option string by
// FormatBaggageOptions.
TBaggageEntry baggage(const QString& name, const TBaggageOptions& options)
{
    return TBaggageEntry{name, FormatBaggageOptions(options)};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Any count of arguments other than two prints the usage line and exits with code 2. A TError
    // thrown while building exits with code 1 after its message.
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_example_project <examples/Guide folder> <output .twk>\n");
        return 2;
    }
    const QDir source(QString::fromLocal8Bit(argv[1]));
    // The output path is made absolute against the working folder. The source folder is kept as a
    // QDir of the argument as given.
    const QString output = QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[2]));
    try {
        // The project archive password here is the same one the project fuzz target uses to open
        // its archives.
        TBookProject project(TArchivePasswords::instance().Project);
        TProjectPrefs& prefs = project.Prefs;
        prefs.BookTitle = QStringLiteral("A Walker's Guide to Tarnwick");
        prefs.AllowCopy = true;
        prefs.AllowPrint = true;
        prefs.AllowFind = true;
        prefs.AllowSave = true;
        prefs.RecogniseURLs = true;
        prefs.HelpChapter = TProjectPrefs::HelpLastChapter;
        prefs.ShowAbout = true;
        prefs.AuthorText =
            QStringLiteral("Written by the Tarnwick Walking Club.\r\nMaps and photographs by its members.");
        // The three shifts put 250 in the lowest byte, 244 in the next and 230 in the third,
        // giving 0x00E6F4FA.
        prefs.PaperColour = qint32(250 | 244 << 8 | 230 << 16); // a warm paper white
        prefs.MaxBookSize = 5;

        // Baggage files, like chapters, are named by absolute paths under the source folder.
        const QString bag = source.absoluteFilePath(QStringLiteral("baggage"));
        TBaggageOptions map;
        map.StorageType = stStoreInBook;
        map.SaveToDisk = true;
        map.LinkChapter = true;
        // Each link is a section name and a chapter name joined by U+00AC and ended by ';'. These
        // two pairs name chapters set up below, one in each section.
        map.ChapterLinks =
            QStringLiteral("Setting Out\u00acWhat to Bring;On the Trail\u00acThe Harbour Walk;");
        map.DisplayWithText = true;
        map.Action = baPassToExternalProgram;
        map.ActionValue = QStringLiteral("xdg-open");
        map.Description = {QStringLiteral("The area map."), QStringLiteral("Save it to print it at home.")};
        TBaggageOptions timetable;
        timetable.StorageType = stStoreInDll;
        timetable.SaveToDisk = true;
        timetable.Action = baPassToExternalProgram;
        timetable.ActionValue = QStringLiteral("xdg-open");
        timetable.Description = {QStringLiteral("This summer's ferry timetable.")};
        TBaggageOptions hidden;
        hidden.StorageType = stHideInBook;
        hidden.Action = baNone;
        TBaggageOptions hiddenDll;
        hiddenDll.StorageType = stHideInDll;
        hiddenDll.Action = baNone;
        TBaggageOptions viewer;
        viewer.StorageType = stStoreInBook;
        viewer.Action = baRunWithArguments;
        viewer.ActionValue = QStringLiteral("--title \"Tarnwick notes\"");
        // The absolute path of viewer-support.dat, the same name given to the hidden-in-DLL entry
        // in the list below.
        viewer.ExtractFiles = {bag + QStringLiteral("/viewer-support.dat")};
        viewer.Description = {QStringLiteral("A small viewer for the guide's notes.")};
        // Unlike the other files, the photo's name is left relative and is not under the baggage
        // folder.
        TBaggageOptions external;
        external.StorageType = stDoNotStore;
        external.Action = baPassToExternalProgram;
        external.ActionValue = QStringLiteral("xdg-open");
        external.Description = {QStringLiteral("Photographs, delivered beside the book.")};
        TBaggageOptions command;
        command.StorageType = stCommandString;
        command.LinkChapter = true;
        command.ChapterLinks = QStringLiteral("Setting Out\u00acWhat to Bring;");
        command.DisplayWithText = true;
        command.Action = baNone;
        // "Tide Tables" below is no file path. With stCommandString the command line is held in
        // ActionValue, while Action stays baNone.
        command.ActionValue = QStringLiteral("xdg-open https://example.org/tides");
        project.Baggage = {
            baggage(bag + QStringLiteral("/map.txt"), map),
            baggage(bag + QStringLiteral("/ferry-timetable.txt"), timetable),
            baggage(bag + QStringLiteral("/hidden-notes.txt"), hidden),
            baggage(bag + QStringLiteral("/viewer-support.dat"), hiddenDll),
            baggage(bag + QStringLiteral("/guide-viewer.sh"), viewer),
            baggage(QStringLiteral("photos/harbour.jpg"), external),
            baggage(QStringLiteral("Tide Tables"), command),
        };

        project.Sections = {TSectionEntry{QStringLiteral("Setting Out")},
                            TSectionEntry{QStringLiteral("On the Trail")}};
        // Deletes any earlier file at the output path and makes the output's folder before the
        // first save writes there.
        QFile::remove(output);
        QDir().mkpath(QFileInfo(output).path());
        // Each section's list is written while it is current; the first section is current
        // when the project opens.
        project.CurrentSection = 1;
        // Section 1 ("On the Trail") is current, so these three chapters are its list when
        // SaveProjectAs first writes the archive.
        project.Chapters = {
            chapter(source, QStringLiteral("harbour-walk.txt"), QStringLiteral("The Harbour Walk")),
            chapter(source, QStringLiteral("lighthouse.rtf"), QStringLiteral("The Lighthouse")),
            chapter(source, QStringLiteral("opening-times.txt"), QStringLiteral("Opening Times"))};
        project.SaveProjectAs(output);
        // The switch must come before Chapters is replaced, so the two chapters below become
        // section 0's list and not section 1's. SaveProject then writes them to the same path.
        project.SelectSection(0);
        project.Chapters = {
            chapter(source, QStringLiteral("introduction.rtf"), QStringLiteral("Introduction")),
            chapter(source, QStringLiteral("what-to-bring.rtf"), QStringLiteral("What to Bring"))};
        project.SaveProject(output);
    } catch (const TError& error) {
        std::fprintf(stderr, "make_example_project: %s\n", error.what());
        return 1;
    }
    return 0;
}
