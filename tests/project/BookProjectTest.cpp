/*
 * Exercises TBookProject, which keeps a book's sections, chapter lists, baggage, preferences and
 * icon in a password-protected ZIP archive. Each section's list is an entry named after the
 * section. Entries starting "[@@]" hold the section names, with the current index as that entry's
 * comment, plus the preferences, baggage, options and the list of a project without sections. A
 * views recorder logs, in order, each call the project makes to its windows. Renames and deletions
 * wait in PendingRenames until the next whole save, SelectSection only reads, and storeList writes
 * one list alone.
 */
#include "platform/Errors.h"
#include "platform/Win1252.h"
#include "tests/project/ProjectTestSupport.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>

#include <fstream>

using test::cp;
using test::row;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The name shown for a project without a file.
const QString kUntitled = QStringLiteral("Untitled.twk");

class BookProjectTest : public test::ProjectTest
{
protected:
    QString guide() const { return path("Guide.twk"); }

    // Sections with the given names, each holding the list `lists[i]`, saved at `file`.
    void makeProject(const QString& file, const QStringList& names, const QList<QList<TChapterEntry>>& lists)
    {
        for (const QString& name : names)
            project.Sections.append(TSectionEntry{name});
        project.CurrentSection = names.isEmpty() ? -1 : 0;
        project.SaveProjectAs(file);
        for (int i = 0; i < names.size(); ++i) {
            project.SelectSection(i);
            storeList(lists[i]);
        }
    }

    QStringList sectionNames(const TBookProject& p) const
    {
        QStringList names;
        for (const TSectionEntry& s : p.Sections)
            names << s.Name;
        return names;
    }

    // The list text of `rows` with the start-up titles.
    static QByteArray listText(const QList<TChapterEntry>& rows)
    {
        QList<QStringList> lines{DefaultColumnTitles};
        for (const TChapterEntry& r : rows)
            lines << r.Cells();
        return ChapterListText::Write(lines, 3, FieldSeparator);
    }

    // A second project and recorder load what project saved, so loading starts from an object that
    // has never held the data.
    test::TViewsRecorder views2;
    TBookProject other{test::kProjectPassword, &views2};
};

const QList<TChapterEntry> kAlpha = {row("C:\\a1.rtf", "Alpha one"), row("C:\\a2.rtf", "Alpha two")};
const QList<TChapterEntry> kBeta = {row("C:\\b1.rtf", "Beta one")};
// Includes a row with neither file nor name, and a row with a file but no name.
const QList<TChapterEntry> kGamma = {row("C:\\g1.txt", "Gamma one"), row({}, {}, {}), row("C:\\g3.rtf", {})};
const QList<TChapterEntry> kDelta = {row("C:\\d1.rtf", "Delta \u00e9")};

} // namespace

// Everything but ColumnTitles is reset, the list becomes one empty row, and the windows are told
// in this order.
TEST_F(BookProjectTest, NewProjectResetsTheProjectAndItsWindows)
{
    project.FileName = guide();
    project.Sections = {{"A"}, {"B"}};
    project.CurrentSection = 1;
    project.Chapters = kAlpha;
    project.Baggage = {{"C:\\x.exe", DefaultFileOptions}};
    project.Prefs.BookTitle = "Old";
    project.Prefs.AuthorText = "Someone else";
    // ShowPrefsIcon reports the icon's byte count: 766 here, 0 after the reset.
    project.IconBytes = QByteArray(766, 'i');
    project.PendingRenames = {{"A", "B"}};
    project.Modified = project.SectionModified = true;
    project.ColumnTitles = {"x", "y", "z"};

    project.NewProject();
    EXPECT_TRUE(project.FileName.isEmpty());
    EXPECT_TRUE(project.Sections.isEmpty());
    EXPECT_EQ(project.CurrentSection, -1);
    EXPECT_EQ(project.Chapters, QList<TChapterEntry>({row({}, {})}));
    EXPECT_TRUE(project.Baggage.isEmpty());
    EXPECT_EQ(project.Prefs, TProjectPrefs());
    EXPECT_TRUE(project.IconBytes.isEmpty());
    EXPECT_TRUE(project.PendingRenames.isEmpty());
    EXPECT_FALSE(project.Modified);
    EXPECT_FALSE(project.SectionModified);
    EXPECT_EQ(project.ColumnTitles, QStringList({"x", "y", "z"}));
    EXPECT_EQ(project.CurrentEntryName(), AnonymousEntryName);
    EXPECT_THAT(views.calls,
                ElementsAre("ShowProjectName Untitled.twk", "SectionBoxChanged", "ShowPrefsIcon 0",
                            "ClearBaggageSelection", "ClearActionValue", "SetTree"));
}

// Without sections only two entries are written. The unzip tool, given the project password, must
// list and extract the same entries byte for byte, and must refuse a wrong password.
TEST_F(BookProjectTest, AnUntitledGroupSavedHoldsItsPreferencesAndListOnlyAndInfoZipAgrees)
{
    TW_REQUIRE_PROGRAM(QStringLiteral("unzip"));
    project.Chapters = {row("C:\\Book\\One.rtf", "The Start")};
    project.Prefs.BookTitle = "Travels";
    project.Modified = project.SectionModified = true;
    project.SaveProjectAs(guide());

    const auto stored = entries(guide());
    EXPECT_EQ(stored.keys(), QStringList({"[@@]Anonymous", "[@@]Preferences"}));
    EXPECT_EQ(stored["[@@]Preferences"], cp("0¤0¤0¤0¤0¤0¤0¤0¤Travels¤¤0¤0¤0¤0¤5¤-2147483643¤0¤###"));
    EXPECT_EQ(stored["[@@]Anonymous"],
              cp("¤Chapter File¤Chapter Name\r\n Menu¤C:\\Book\\One.rtf¤The Start\r\n"));
    EXPECT_EQ(project.FileName, guide());
    EXPECT_FALSE(project.Modified);
    EXPECT_FALSE(project.SectionModified);
    // The busy window is closed before the name and recent list are updated, and progress is
    // reported in between.
    EXPECT_THAT(views.calls, ElementsAre("BusyShow Saving Project......", "BusyClose",
                                         "ShowProjectName Guide.twk", "AddRecentProject " + guide()));
    EXPECT_GT(views.busyProgressCalls, 0);

    const auto listed = test::run("unzip", {"-Z1", guide()});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.constData();
    QList<QByteArray> names = listed.out.trimmed().split('\n');
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, QList<QByteArray>({"[@@]Anonymous", "[@@]Preferences"}));
    const QString dest = path("unpacked");
    const auto extracted = test::unzip(test::kProjectPassword, {"-o", guide(), "-d", dest});
    ASSERT_EQ(extracted.exitCode, 0) << extracted.out.constData() << extracted.err.constData();
    for (auto it = stored.begin(); it != stored.end(); ++it)
        EXPECT_EQ(test::readFile(dest + "/" + it.key()), it.value()) << it.key().toStdString();
    EXPECT_NE(test::unzip("wrong password", {"-t", guide()}).exitCode, 0);
}

TEST_F(BookProjectTest, ThreeSectionsComeBackWithTheSecondCurrent)
{
    makeProject(guide(), {"Alpha", "Beta", "Gamma"}, {kAlpha, kBeta, kGamma});
    project.SelectSection(1);
    project.Modified = true;
    project.SaveProject(project.FileName);
    // Section 1 was current at the save, so the entry comment is "1"; names are stored one per
    // line with CRLF.
    EXPECT_EQ(comment(guide(), "[@@]Sections"), "1");
    EXPECT_EQ(entries(guide())["[@@]Sections"], QByteArray("Alpha\r\nBeta\r\nGamma\r\n"));
    EXPECT_EQ(entries(guide())["Gamma"], listText(kGamma));

    ASSERT_TRUE(other.LoadProject(guide()));
    EXPECT_EQ(sectionNames(other), QStringList({"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(other.CurrentSection, 1);
    EXPECT_EQ(other.Chapters, kBeta);
    EXPECT_EQ(other.FileName, guide());
    EXPECT_FALSE(other.Modified);
    EXPECT_FALSE(other.SectionModified);
    const QStringList loadCalls = views2.calls.mid(views2.calls.indexOf("SetTree") + 1);
    // Loading starts with NewCommand and ends by updating the tree, the recent list and the editor
    // colour.
    EXPECT_EQ(views2.calls.first(), "NewCommand");
    EXPECT_TRUE(views2.saw("ShowProjectName Guide.twk"));
    EXPECT_TRUE(views2.saw("SectionBoxChanged"));
    EXPECT_EQ(views2.calls.mid(views2.calls.size() - 3),
              QStringList({"SetTree", "AddRecentProject " + guide(), "SetEditorColour -2147483643"}));

    other.SelectSection(2);
    EXPECT_EQ(other.Chapters, kGamma);
    other.SelectSection(0);
    EXPECT_EQ(other.Chapters, kAlpha);
    // An index past the last section throws and leaves section 0 current.
    EXPECT_THROW(other.SelectSection(3), TError);
    EXPECT_EQ(other.CurrentSection, 0);
}

TEST_F(BookProjectTest, SelectSectionReadsOnlyExactlyNamedStoredListsAndNeverWrites)
{
    // Untitled: nothing is read.
    project.Sections = {{"A"}, {"B"}};
    // The project has no file yet, so switching gives one empty row and reads nothing.
    project.Chapters = kAlpha;
    project.SelectSection(1);
    EXPECT_EQ(project.CurrentSection, 1);
    EXPECT_EQ(project.Chapters, QList<TChapterEntry>({project.EmptyRow()}));

    project.Sections.clear();
    project.CurrentSection = -1;
    makeProject(guide(), {"Intro", "Never written", "intro"}, {kAlpha, {project.EmptyRow()}, {}});
    project.SelectSection(0);
    EXPECT_EQ(project.Chapters, kAlpha);
    // The second section's list was stored empty; the third differs from the first in letter case only.
    project.SelectSection(1);
    // A list stored as empty reads back as one row of three empty cells.
    EXPECT_EQ(project.Chapters, QList<TChapterEntry>({row({}, {}, {})}));
    project.Sections.append(TSectionEntry{"INTRO"});
    // "INTRO" finds no list though "Intro" exists, so stored lists are looked up by exact name.
    project.SelectSection(3);
    EXPECT_EQ(project.Chapters, QList<TChapterEntry>({project.EmptyRow()}));

    const QByteArray before = test::readFile(guide());
    project.Chapters = kDelta;
    project.SectionModified = true;
    // The unsaved kDelta list is dropped without being written, and SectionModified stays set.
    project.SelectSection(0);
    EXPECT_EQ(project.Chapters, kAlpha);
    EXPECT_TRUE(project.SectionModified);
    EXPECT_EQ(test::readFile(guide()), before);
}

TEST_F(BookProjectTest, RenamedAndDeletedSectionsReachTheArchiveWithTheNextSave)
{
    makeProject(guide(), {"Alpha", "Beta", "Gamma"}, {kAlpha, kBeta, kGamma});
    // The section editor renames Beta into a folder, Gamma to a name with a colon, deletes
    // Alpha and adds Delta.
    project.Sections = {{"Part 2\\Beta"}, {"Part 3: Gamma"}, {"Delta"}};
    // Each pair maps an old entry name to a new one, or to DeletedSectionMarker for a deletion.
    project.PendingRenames = {
        {"Beta", "Part 2\\Beta"}, {"Gamma", "Part 3: Gamma"}, {"Alpha", DeletedSectionMarker}};
    project.Modified = true;

    // A new section's list stored before the save goes straight to its own entry.
    project.SelectSection(2);
    storeList(kDelta);
    EXPECT_TRUE(entries(guide()).contains("Delta"));
    EXPECT_EQ(project.PendingRenames.size(), 3);

    // A renamed section finds its list before the save.
    project.SelectSection(0);
    // Index 0 is now "Part 2\Beta", and the pending rename leads it to Beta's stored list.
    EXPECT_EQ(project.Chapters, kBeta);
    project.Chapters.append(row("C:\\b2.rtf", "Beta two"));
    project.SectionModified = true;
    project.SaveProject(project.FileName);

    // The save applies every pending rename and clears the list and the section flag.
    EXPECT_TRUE(project.PendingRenames.isEmpty());
    EXPECT_FALSE(project.SectionModified);
    const auto stored = entries(guide());
    EXPECT_EQ(stored.keys(),
              QStringList({"Delta", "Part 2\\Beta", "Part 3: Gamma", "[@@]Preferences", "[@@]Sections"}));
    EXPECT_EQ(stored["Part 2\\Beta"], listText(kBeta + QList<TChapterEntry>{row("C:\\b2.rtf", "Beta two")}));
    EXPECT_EQ(stored["Part 3: Gamma"], listText(kGamma));

    ASSERT_TRUE(other.LoadProject(guide()));
    EXPECT_EQ(sectionNames(other), QStringList({"Part 2\\Beta", "Part 3: Gamma", "Delta"}));
    other.SelectSection(1);
    EXPECT_EQ(other.Chapters, kGamma);
    other.SelectSection(2);
    EXPECT_EQ(other.Chapters, kDelta);
}

TEST_F(BookProjectTest, ARenameOntoAnExistingEntryReplacesItAndLaterListsAreKept)
{
    makeProject(guide(), {"A", "B"}, {kAlpha, kBeta});
    // B deleted, then A renamed to B; later a new section takes the name A.
    project.Sections = {{"B"}, {"A"}};
    // Applied in order: B's entry goes, then A's list takes the name B.
    project.PendingRenames = {{"B", DeletedSectionMarker}, {"A", "B"}};
    project.SelectSection(0);
    EXPECT_EQ(project.Chapters, kAlpha);
    project.SelectSection(1);
    // The new section "A" gets an empty list, though an entry "A" still exists, because the
    // pending rename moves that entry away.
    EXPECT_EQ(project.Chapters, QList<TChapterEntry>({project.EmptyRow()}));
    storeList(kGamma); // stored before the renames reach the archive
    project.SelectSection(1);
    EXPECT_EQ(project.Chapters, kGamma);

    project.SelectSection(0);
    project.SaveProject(project.FileName);
    const auto stored = entries(guide());
    // The list stored under A before the save survives the renames that the save applies.
    EXPECT_EQ(stored.keys(), QStringList({"A", "B", "[@@]Preferences", "[@@]Sections"}));
    EXPECT_EQ(stored["B"], listText(kAlpha));
    EXPECT_EQ(stored["A"], listText(kGamma));
}

TEST_F(BookProjectTest, TheSaveKeepsReservedAndCurrentEntriesAndDeletesTheRest)
{
    makeProject(guide(), {"Icon", "Stale", "Kept"}, {kAlpha, kBeta, kGamma});
    project.Sections = {{"KEPT"}};
    // Both are marked for deletion, yet only "Stale" is gone after the save.
    project.PendingRenames = {{"Icon", DeletedSectionMarker}, {"Stale", DeletedSectionMarker}};
    project.SelectSection(0);
    project.SaveProject(project.FileName);
    // "Icon" occurs inside the reserved names; "Kept" matches a section without regard to letter case.
    // The current section "KEPT" has no stored list of its own and no file: its empty list is stored.
    EXPECT_EQ(entries(guide()).keys(),
              QStringList({"Icon", "KEPT", "Kept", "[@@]Preferences", "[@@]Sections"}));
}

TEST_F(BookProjectTest, AWholeSaveRemovesWhatWasDeleted)
{
    project.Chapters = kAlpha;
    project.IconBytes = QByteArray(766, '\x5a');
    project.Baggage = {{"C:\\Setup.exe", DefaultFileOptions}, {"readme.txt", DefaultPathOptions}};
    project.Prefs.AuthorText = "Me";
    // makeProject saves as a new file, so the icon, baggage and author set above are written with
    // it.
    makeProject(guide(), {"One", "Two"}, {kBeta, kGamma});
    ASSERT_TRUE(other.LoadProject(guide()));
    EXPECT_EQ(other.IconBytes, project.IconBytes);
    EXPECT_EQ(other.Baggage, project.Baggage);
    EXPECT_EQ(other.Prefs.AuthorText, "Me");
    EXPECT_TRUE(views2.saw("ShowPrefsIcon 766"));
    // Baggage names and their options are stored in two parallel entries, one line each, and the
    // options are Windows-1252 text.
    EXPECT_EQ(entries(guide())["[@@]Baggage"], QByteArray("C:\\Setup.exe\r\nreadme.txt\r\n"));
    EXPECT_EQ(entries(guide())["[@@]Options"],
              Win1252::encode(DefaultFileOptions + "\r\n" + DefaultPathOptions + "\r\n"));

    // Icon cleared, baggage emptied, every section removed: the anonymous group is current.
    other.ClearIcon();
    other.Baggage.clear();
    other.Sections.clear();
    other.PendingRenames = {{"One", DeletedSectionMarker}, {"Two", DeletedSectionMarker}};
    // Index -1 makes the anonymous group current.
    other.SelectSection(-1);
    other.Chapters = kDelta;
    other.SaveProject(other.FileName);
    // The icon, baggage, options, section names and both section lists are gone from the archive.
    EXPECT_EQ(entries(guide()).keys(), QStringList({"[@@]Anonymous", "[@@]Preferences"}));

    test::TViewsRecorder views3;
    TBookProject third(test::kProjectPassword, &views3);
    ASSERT_TRUE(third.LoadProject(guide()));
    EXPECT_TRUE(third.Sections.isEmpty());
    EXPECT_TRUE(third.IconBytes.isEmpty());
    EXPECT_TRUE(third.Baggage.isEmpty());
    EXPECT_EQ(third.Chapters, kDelta);
}

TEST_F(BookProjectTest, AListIsStoredEmptyOnlyWhenNoRowNamesAFile)
{
    makeProject(guide(), {"A"}, {kAlpha});
    // Every chapter deleted: stored as an empty list.
    storeList({project.EmptyRow()});
    EXPECT_FALSE(project.SectionModified);
    // A list with only an empty row is written as the header and one row of empty cells, and
    // SectionModified is cleared.
    EXPECT_EQ(entries(guide())["A"], cp("¤Chapter File¤Chapter Name\r\n¤¤\r\n"));

    // A first row without a file while a later row has one: not written, by either save.
    storeList(kAlpha);
    // A first row without a file followed by a row with one is refused by both kinds of save, so
    // kAlpha stays stored and the flag stays set.
    project.Chapters = {row({}, "Draft"), row("C:\\b.rtf", "B")};
    project.SectionModified = true;
    project.SaveToProject();
    EXPECT_TRUE(project.SectionModified);
    project.SaveProject(project.FileName);
    EXPECT_TRUE(project.SectionModified);
    EXPECT_EQ(entries(guide())["A"], listText(kAlpha));
}

TEST_F(BookProjectTest, SaveToProjectWritesTheListAloneOrAsksForANameFirst)
{
    project.Chapters = kAlpha;
    project.SectionModified = true;
    // Without a file, the project asks the windows for Save As and writes nothing.
    project.SaveToProject();
    EXPECT_EQ(views.calls, QStringList({"SaveAsCommand"}));
    EXPECT_TRUE(project.SectionModified);

    makeProject(guide(), {}, {});
    project.Modified = true;
    project.Prefs.BookTitle = "Not yet saved";
    const QByteArray prefs = entries(guide())["[@@]Preferences"];
    // Only the list entry is rewritten: the preferences entry keeps its old bytes and Modified
    // stays set.
    storeList(kGamma);
    EXPECT_TRUE(project.Modified);
    EXPECT_EQ(entries(guide())["[@@]Preferences"], prefs);
    EXPECT_EQ(entries(guide())["[@@]Anonymous"], listText(kGamma));
}

TEST_F(BookProjectTest, SaveAsCarriesEveryStoredListOrOnlyTheCurrentOneOfAnUntitledProject)
{
    makeProject(guide(), {"A", "B", "C", "D"}, {kAlpha, kBeta, kGamma, kDelta});
    const QString copy = path("Copy.twk");
    // Section C is current, yet every stored list is carried to the copy.
    project.SelectSection(2);
    project.SaveProjectAs(copy);
    EXPECT_EQ(project.FileName, copy);
    const auto stored = entries(copy);
    EXPECT_EQ(stored["A"], listText(kAlpha));
    EXPECT_EQ(stored["B"], listText(kBeta));
    EXPECT_EQ(stored["C"], listText(kGamma));
    EXPECT_EQ(stored["D"], listText(kDelta));
    EXPECT_EQ(views.calls.mid(views.calls.size() - 2),
              QStringList({"ShowProjectName Copy.twk", "AddRecentProject " + copy}));
    // Saving as the same file again copies nothing onto itself.
    project.SaveProjectAs(copy);
    EXPECT_EQ(entries(copy), stored);

    // An untitled project with two sections replaces the chosen file with its current list alone.
    test::TViewsRecorder views3;
    TBookProject untitled(test::kProjectPassword, &views3);
    // An untitled project has no stored lists, so only the current section's list is written,
    // along with its index "1".
    untitled.Sections = {{"A"}, {"Second"}};
    untitled.SelectSection(1);
    untitled.Chapters = kBeta;
    untitled.SaveProjectAs(copy);
    EXPECT_EQ(entries(copy).keys(), QStringList({"Second", "[@@]Preferences", "[@@]Sections"}));
    EXPECT_EQ(comment(copy, "[@@]Sections"), "1");
}

TEST_F(BookProjectTest, TheExtensionAloneChoosesTheLegacyRoute)
{
    // The .TWC extension, in any letter case, reads the file as a plain list whose lines end in
    // "\n" only.
    test::writeFile(path("OLD.TWC"), cp("¤Chapter File¤Chapter Name\n Menu¤C:\\x.rtf¤X\n"));
    ASSERT_TRUE(other.LoadProject(path("OLD.TWC")));
    // A legacy list leaves the project untitled and without sections, marks the list modified, and
    // adds nothing to the recent list.
    EXPECT_TRUE(other.FileName.isEmpty());
    EXPECT_TRUE(other.Sections.isEmpty());
    EXPECT_TRUE(other.SectionModified);
    EXPECT_FALSE(other.Modified);
    EXPECT_EQ(other.Chapters, QList<TChapterEntry>({row("C:\\x.rtf", "X")}));
    EXPECT_EQ(views2.calls.mid(views2.calls.size() - 2),
              QStringList({"ResetSection ", "SetEditorColour -2147483643"}));
    EXPECT_FALSE(views2.calls.join(u'|').contains("AddRecentProject"));

    // An archive under another extension is read as an archive.
    makeProject(guide(), {"A"}, {kAlpha});
    // Any other extension, even a non-project one, is read as an archive.
    for (const QString& name : {QStringLiteral("Renamed.TWK"), QStringLiteral("Renamed.dat")}) {
        QFile::copy(guide(), path(name));
        ASSERT_TRUE(other.LoadProject(path(name)));
        EXPECT_EQ(other.Chapters, kAlpha);
        EXPECT_FALSE(other.SectionModified);
    }
}

TEST_F(BookProjectTest, AMissingProjectFileOrACancelledNewLeavesTheProjectAsItWas)
{
    makeProject(guide(), {"A"}, {kAlpha});
    project.Modified = project.SectionModified = true;
    views.calls.clear();
    dialogs.answer(mbOK);
    // A missing file shows the native path in the message and leaves the project, its flags and
    // its windows untouched.
    EXPECT_FALSE(project.LoadProject(path("Gone.twk")));
    EXPECT_EQ(dialogs.messages(), QStringList({QDir::toNativeSeparators(path("Gone.twk")) +
                                               "\r\ndoes not exist, possibly deleted or moved"}));
    EXPECT_EQ(project.FileName, guide());
    EXPECT_TRUE(project.Modified);
    EXPECT_TRUE(project.SectionModified);
    EXPECT_EQ(project.Chapters, kAlpha);
    EXPECT_TRUE(views.calls.isEmpty());

    // LoadProject first asks the windows for NewCommand, and a cancelled command stops the load
    // before anything changes.
    views.newCommandCancels = true;
    EXPECT_FALSE(project.LoadProject(guide()));
    EXPECT_EQ(views.calls, QStringList({"NewCommand"}));
    EXPECT_EQ(project.FileName, guide());
}

TEST_F(BookProjectTest, AnArchiveThatCannotBeReadLeavesAnUntitledProject)
{
    test::writeFile(path("Bad.twk"), "this is no archive at all");
    {
        // Saved with another password and no views, so the file is a valid ZIP that this project's
        // password cannot open.
        TBookProject keyless(QByteArray("another password"), nullptr);
        keyless.Chapters = kAlpha;
        keyless.SaveProjectAs(path("Foreign.twk"));
    }
    for (const QString& name : {QStringLiteral("Bad.twk"), QStringLiteral("Foreign.twk")}) {
        SCOPED_TRACE(name.toStdString());
        other.FileName = guide();
        other.Sections = {{"Old"}};
        other.CurrentSection = 0;
        views2.calls.clear();
        try {
            // Both a non-ZIP file and a foreign-password archive throw TZipError that names the
            // native path. They leave an untitled project whose tree was refreshed last, and
            // nothing is added to the recent list.
            other.LoadProject(path(name));
            ADD_FAILURE() << "no error";
        } catch (const TZipError& e) {
            EXPECT_THAT(e.text().toStdString(),
                        HasSubstr(QDir::toNativeSeparators(path(name)).toStdString()));
        }
        EXPECT_TRUE(other.FileName.isEmpty());
        EXPECT_TRUE(other.Sections.isEmpty());
        EXPECT_EQ(views2.calls.last(), "SetTree");
        EXPECT_EQ(views2.calls.filter("ShowProjectName").last(), "ShowProjectName " + kUntitled);
        EXPECT_FALSE(views2.calls.join(u'|').contains("AddRecentProject"));
    }
}

TEST_F(BookProjectTest, DamagedEntriesGiveErrorsNamingTheProjectAndEntry)
{
    makeProject(guide(), {"A", "B"}, {kAlpha, kBeta});
    struct Case
    {
        const char* name;
        std::function<void(TZipArchive&)> damage;
        const char* inMessage;
    };
    // Each case rewrites one entry of a copy of a good archive, and loading must throw a
    // TFormatError naming the file and the entry or limit.
    const Case cases[] = {
        {"current section comment",
         [](TZipArchive& z) { z.SetFileComment(z.IndexOf("[@@]Sections"), "one"); }, "[@@]Sections"},
        {"preferences",
         [](TZipArchive& z) {
             z.ZipFromBuffer(cp("0¤0¤0¤0¤0¤0¤0¤0¤T¤¤0¤0¤0¤0¤big¤0¤0¤###"), "[@@]Preferences");
         },
         "[@@]Preferences"},
        {"baggage lists",
         [](TZipArchive& z) {
             z.ZipFromBuffer(QByteArray("a.exe\r\nb.exe\r\n"), "[@@]Baggage");
             // Two baggage lines against one options line.
             z.ZipFromBuffer(cp("0¤0¤0¤0¤\r\n"), "[@@]Options");
         },
         "[@@]Baggage"},
        // Absurd counts, refused before they fill memory.
        {"sections",
         [](TZipArchive& z) { z.ZipFromBuffer(QByteArray("S\r\n").repeated(10001), "[@@]Sections"); },
         "at most 10000 sections"},
        {"rows", [](TZipArchive& z) { z.ZipFromBuffer(QByteArray("\r\n").repeated(100001), "A"); },
         "\"A\" of the project"},
        {"cells", [](TZipArchive& z) { z.ZipFromBuffer(QByteArray("\xa4").repeated(40) + "\r\n", "A"); },
         "41 cells, and a row may hold at most 32"},
        {"baggage entries",
         [](TZipArchive& z) {
             z.ZipFromBuffer(QByteArray("a\r\n").repeated(10001), "[@@]Baggage");
             z.ZipFromBuffer(QByteArray("4\r\n").repeated(10001), "[@@]Options");
         },
         "more than 10000 lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One copy per case, named after it, so the cases do not affect one another.
        const QString file = path(QStringLiteral("%1.twk").arg(QLatin1String(c.name)));
        QFile::copy(guide(), file);
        TZipArchive zip;
        zip.SetZipName(file);
        zip.SetPassword(test::kProjectPassword);
        c.damage(zip);
        try {
            other.LoadProject(file);
            ADD_FAILURE() << "no error";
        } catch (const TFormatError& e) {
            EXPECT_THAT(e.text().toStdString(), HasSubstr(c.inMessage));
            EXPECT_THAT(e.text().toStdString(), HasSubstr(QDir::toNativeSeparators(file).toStdString()));
        }
        EXPECT_TRUE(other.FileName.isEmpty());
    }
    // A number that names no section gives the first section.
    TZipArchive zip;
    zip.SetZipName(guide());
    // Index 7 names neither of the two sections, so loading falls back to section 0 and its list.
    zip.SetFileComment(zip.IndexOf("[@@]Sections"), "7");
    ASSERT_TRUE(other.LoadProject(guide()));
    EXPECT_EQ(other.CurrentSection, 0);
    EXPECT_EQ(other.Chapters, kAlpha);
}

TEST_F(BookProjectTest, AFailedSaveLeavesThePreviousArchiveAndThePendingWork)
{
    makeProject(guide(), {"A", "B"}, {kAlpha, kBeta});
    const QByteArray before = test::readFile(guide());
    project.Sections = {{"C"}, {"B"}};
    // The second rename fails within the write: the name is longer than a ZIP archive allows.
    project.PendingRenames = {{"A", "C"}, {"B", QString(70000, u'x')}};
    project.Modified = project.SectionModified = true;
    views.calls.clear();
    EXPECT_THROW(project.SaveProject(project.FileName), TZipError);
    // The archive keeps its old bytes, and the flags and both renames remain for another attempt.
    EXPECT_EQ(test::readFile(guide()), before);
    EXPECT_TRUE(project.Modified);
    EXPECT_TRUE(project.SectionModified);
    EXPECT_EQ(project.PendingRenames.size(), 2);
    // The busy window opened for the save is closed even though the save threw.
    EXPECT_EQ(views.calls, QStringList({"BusyShow Saving Project......", "BusyClose"}));

    // Values that cannot be stored stop the save before the archive is opened.
    struct Case
    {
        const char* name;
        std::function<void(TBookProject&)> set;
    };
    // Each value throws TEncodingError before any view call, so neither the busy window nor the
    // archive is touched.
    const Case refused[] = {
        {"line break in a section name",
         [](TBookProject& p) {
             // A line break would split the one-name-per-line section entry.
             p.Sections = {{"C\r\nD"}, {"B"}};
         }},
        {"reserved section name",
         [](TBookProject& p) {
             p.Sections = {{"[@@]Baggage"}, {"B"}};
         }},
        {"rename onto a reserved name",
         [](TBookProject& p) {
             p.PendingRenames = {{"A", "[@@]Preferences"}};
         }},
        {"rename outside Windows-1252",
         [](TBookProject& p) {
             p.PendingRenames = {{"A", "\u0416"}};
         }},
        {"separator in a chapter title", [](TBookProject& p) { p.Chapters = {row("a.rtf", "x\u00a4y")}; }},
        {"separator in the book title", [](TBookProject& p) { p.Prefs.BookTitle = "x\u00a4y"; }},
        {"line break in a baggage name",
         [](TBookProject& p) {
             p.Baggage = {{"a\nb", DefaultFileOptions}};
         }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        test::TViewsRecorder fresh;
        TBookProject p(test::kProjectPassword, &fresh);
        p.FileName = guide();
        p.Sections = {{"C"}, {"B"}};
        p.CurrentSection = 0;
        c.set(p);
        EXPECT_THROW(p.SaveProject(p.FileName), TEncodingError);
        EXPECT_TRUE(fresh.calls.isEmpty());
    }
    EXPECT_EQ(test::readFile(guide()), before);
}

TEST_F(BookProjectTest, TheAnonymousGroupCanBeHandedToANewSection)
{
    makeProject(guide(), {}, {});
    storeList(kAlpha);
    project.Sections = {{"First"}, {"Second"}};
    // The anonymous group's stored list becomes Second's entry, and "[@@]Anonymous" is removed
    // from the archive.
    project.HandAnonymousTo("Second");
    project.SelectSection(1);
    EXPECT_EQ(project.Chapters, kAlpha);
    EXPECT_EQ(entries(guide()).keys(), QStringList({"Second", "[@@]Preferences"}));
}

TEST(SectionNames, TheSectionEditorRefusesNamesTheArchiveCannotKeep)
{
    EXPECT_EQ(SectionNameProblem("Part 1: Caf\u00e9"), QString());
    // Each name is refused: an empty name, a line break, the reserved prefix, "DELETED", and a
    // character outside Windows-1252.
    for (const char* bad : {"", "a\nb", "[@@]Icon", "[@@]Whatever", "DELETED", "\u0416"})
        EXPECT_NE(SectionNameProblem(QString::fromUtf8(bad)), QString()) << bad;
    EXPECT_EQ(EntryFileNamePart("Part 2\\Beta"), "Beta");
    // The part after the last backslash or colon is kept, with its leading space.
    EXPECT_EQ(EntryFileNamePart("Part 3: Gamma"), " Gamma");
    EXPECT_EQ(EntryFileNamePart("[@@]Icon"), "[@@]Icon");
}

// Where the book is for is the author's choice per project, kept outside the project file:
// it comes back with the project, follows Save As, and a new project starts for Linux.
TEST_F(BookProjectTest, TheBookTargetIsRememberedPerProjectOutsideItsFile)
{
    const QString first = path(QStringLiteral("First.twk")), second = path(QStringLiteral("Second.twk"));
    project.SaveProjectAs(first);
    const QByteArray stored = test::readFile(first);
    project.SetBookTarget(TBookTarget::Both);
    // Setting the target does not touch the project file; the choice is remembered for the file's
    // path.
    EXPECT_EQ(test::readFile(first), stored) << "the project file is not touched";
    project.SaveProjectAs(second);
    // After Save As to Second, this choice belongs to Second only, and First keeps Both.
    project.SetBookTarget(TBookTarget::Windows);

    const struct
    {
        QString path;
        TBookTarget expected;
    } cases[] = {{first, TBookTarget::Both}, {second, TBookTarget::Windows}};
    for (const auto& c : cases) {
        TBookProject again(test::kProjectPassword);
        ASSERT_TRUE(again.LoadProject(c.path));
        EXPECT_EQ(again.BookTarget, c.expected) << c.path.toStdString();
        again.NewProject();
        // A new project always starts for Linux, whatever the loaded one held.
        EXPECT_EQ(again.BookTarget, TBookTarget::Linux);
    }
    // An untitled project's choice is kept from its first save on.
    project.NewProject();
    project.SetBookTarget(TBookTarget::Windows);
    const QString third = path(QStringLiteral("Third.twk"));
    project.SaveProjectAs(third);
    // The choice made before the first save is remembered for the path saved to.
    EXPECT_EQ(RememberedBookTarget(third), TBookTarget::Windows);
}
