/*
 * Tests reading a compiled book. Covered are the settings record parser, page colours, list line
 * splitting, and finding the archive appended to a reader stub or beside it. Also covered:
 * building chapters and contents for full, anonymous and section books, baggage and file links,
 * the dump's escaping of control characters, and limits on counts. Archives are written into a
 * temporary folder by test helpers and opened with the book password. Errors arrive as TError and
 * are read through errorOf. Small helpers flatten chapters and contents to strings so ElementsAre
 * can compare them.
 */
#include "reader/Book.h"
#include "compiler/BookSettings.h"
#include "platform/Errors.h"
#include "project/BookProject.h"
#include "project/ProjectPrefs.h"
#include "reader/BookDump.h"
#include "tests/reader/ReaderTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The message of the error `call` throws, or a note that it threw none.
template <typename F> std::string errorOf(F&& call)
{
    // Only TError is caught; a missing throw returns a marker that no expected substring matches.
    try {
        call();
    } catch (const TError& error) {
        return error.text().toStdString();
    }
    return "(no error)";
}

// Chapter titles in the book's reading order, help included where the settings place it.
QStringList titles(const TBook& book)
{
    QStringList out;
    for (const TBookChapter& c : book.Chapters())
        out << c.Title;
    return out;
}

// One line per contents node. A section node is followed by its children's titles in braces,
// looked up by index in Chapters(), so "Intro {A, B}" means the section holds the chapters titled
// A and B.
QStringList contents(const TBook& book)
{
    QStringList out;
    for (const TContentsNode& node : book.Contents()) {
        QString line = node.Text;
        if (node.IsSection()) {
            QStringList children;
            for (int c : node.Children)
                children << book.Chapters().at(c).Title;
            line += QStringLiteral(" {") + children.join(QStringLiteral(", ")) + u'}';
        }
        out << line;
    }
    return out;
}

// Settings with only a title and a help chapter, so tests can vary where the help goes.
TProjectPrefs prefsWithHelp(int help)
{
    TProjectPrefs prefs;
    prefs.BookTitle = QStringLiteral("Book");
    prefs.HelpChapter = help;
    return prefs;
}

} // namespace

// Writes settings records for three sets of preferences and parses each in both forms, six parses
// in all. In the full form every field comes back, the identifier is expected to read "12345", and
// the author text is kept only with ShowAbout. The section form always gives the default paper
// colour, no about text and the section identifier. An empty title reads back as a fixed default
// that differs between the two forms.
TEST(BookSettingsRecord, ReadsBackWhatTheCompilerWrites)
{
    TProjectPrefs everything;
    everything.AllowCopy = everything.AllowPrint = everything.AllowFind = everything.AllowSave = true;
    everything.RecogniseURLs = true;
    everything.HelpChapter = TProjectPrefs::HelpFirstChapter;
    everything.BookTitle = QStringLiteral("Caf\u00e9 Walks #1");
    // Red is in the low byte: 250 red, 244 green, 230 blue. BookPageColour decodes the same value.
    everything.PaperColour = qint32(250 | 244 << 8 | 230 << 16);
    everything.ShowAbout = true;
    // A CRLF, an empty line and a character outside ASCII check that line ends and encoding
    // survive.
    everything.AuthorText = QStringLiteral("First line\r\n\r\nThird line \u00a3");
    TProjectPrefs nothing; // defaults: no permissions, no title, window colour, no about
    TProjectPrefs emptyAbout;
    emptyAbout.ShowAbout = true;
    emptyAbout.HelpChapter = TProjectPrefs::HelpLastChapter;
    emptyAbout.PaperColour = qint32(0x8000000F); // button face

    // The defaults in `nothing` check the parser's fallbacks, and `emptyAbout` checks ShowAbout
    // with an empty text.
    for (const TProjectPrefs& prefs : {everything, nothing, emptyAbout}) {
        for (const bool section : {false, true}) {
            SCOPED_TRACE(prefs.BookTitle.toStdString() + (section ? " (section form)" : " (full form)"));
            const TBookSettingsRecord r =
                ParseBookSettings(test::settingsEntry(prefs, section),
                                  section ? TBookForm::Section : TBookForm::Full, QStringLiteral("test"));
            EXPECT_EQ(r.AllowCopy, prefs.AllowCopy);
            EXPECT_EQ(r.AllowPrint, prefs.AllowPrint);
            EXPECT_EQ(r.AllowFind, prefs.AllowFind);
            EXPECT_EQ(r.AllowSave, prefs.AllowSave);
            EXPECT_EQ(r.RecogniseURLs, prefs.RecogniseURLs);
            EXPECT_EQ(r.HelpChapter, prefs.HelpChapter);
            EXPECT_EQ(r.FixedField, BookSettingsFixedField);
            const QString untitled = section ? QStringLiteral("Wrenfold") : QStringLiteral("Wrenfold Pro");
            // An empty stored title is replaced by the form's default title.
            EXPECT_EQ(r.Title, prefs.BookTitle.isEmpty() ? untitled : prefs.BookTitle);
            if (section) {
                EXPECT_EQ(r.Identifier, SectionSettingsFixedField);
                EXPECT_EQ(r.PaperColour, TBookSettingsRecord::DefaultPaperColour);
                EXPECT_FALSE(r.HasAbout);
            } else {
                EXPECT_EQ(r.Identifier, QStringLiteral("12345"));
                EXPECT_EQ(r.PaperColour, prefs.PaperColour);
                EXPECT_EQ(r.HasAbout, prefs.ShowAbout);
                EXPECT_EQ(r.AuthorText, prefs.ShowAbout ? prefs.AuthorText : QString());
            }
        }
    }
}

// A damaged record must be refused with a message that says what is wrong and names the archive
// passed in. Fields are separated by U+00A4, and the messages give the field number and its text.
// The cases are a record of two fields, letters where the help chapter or colour should be, a
// colour too large for 32 bits, a marker shorter than the "###" the other cases use, and author
// text with no end.
TEST(BookSettingsRecord, RefusesADamagedRecordAndSaysWhy)
{
    const QString sep(QChar(0x00A4));
    const struct
    {
        QString record;
        TBookForm form;
        const char* says;
    } cases[] = {
        {QStringLiteral("1") + sep + QStringLiteral("1") + sep, TBookForm::Full, "ends before field 3"},
        {QStringList{"1", "1", "0", "0", "0", "1", "x", "T", "5"}.join(sep) + sep + "###", TBookForm::Section,
         "help chapter (field 7) is \"x\""},
        {QStringList{"1", "1", "0", "0", "0", "1", "0", "T", "5", "pink"}.join(sep) + sep + "###",
         TBookForm::Full, "page colour (field 10) is \"pink\""},
        {QStringList{"1", "1", "0", "0", "0", "1", "0", "T", "5", "99999999999"}.join(sep) + sep + "###",
         TBookForm::Full, "not a colour value"},
        {QStringList{"1", "1", "0", "0", "0", "1", "0", "T", "5", "0"}.join(sep) + sep + "##",
         TBookForm::Full, "end marker"},
        {QStringList{"1", "1", "0", "0", "0", "1", "0", "T", "5", "0"}.join(sep) + sep +
             QStringLiteral("####\u00e5Author without an end"),
         TBookForm::Full, "author text has no end"},
    };
    for (const auto& c : cases) {
        // win1252 turns the record into its stored single-byte form, so each separator becomes one
        // byte.
        const QByteArray stored = test::win1252(c.record);
        EXPECT_THAT(errorOf([&] { ParseBookSettings(stored, c.form, QStringLiteral("Guide.dat")); }),
                    HasSubstr(c.says))
            << c.record.toStdString();
        // The record is parsed a second time so each expectation gets its own failure message.
        EXPECT_THAT(errorOf([&] { ParseBookSettings(stored, c.form, QStringLiteral("Guide.dat")); }),
                    HasSubstr("Guide.dat"));
    }
}

// Stored colours with the high bit set name a desktop palette role, and any other value is RGB
// with red in the low byte (0x00FF0000 is blue). The three palette colours are all different, so
// each case shows which role its index picked. An unknown index falls back to the Base colour.
TEST(BookPageColour, SystemColoursComeFromTheDesktopPalette)
{
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(1, 2, 3));
    palette.setColor(QPalette::Text, QColor(4, 5, 6));
    palette.setColor(QPalette::Button, QColor(7, 8, 9));
    const struct
    {
        quint32 value;
        QColor colour;
    } cases[] = {
        {0x80000005, QColor(1, 2, 3)},                       // window background
        {0x80000008, QColor(4, 5, 6)},                       // window text
        {0x8000000F, QColor(7, 8, 9)},                       // button face
        {0x800000FE, QColor(1, 2, 3)},                       // unknown index: the page stays a page
        {250 | 244 << 8 | 230 << 16, QColor(250, 244, 230)}, // RGB, red in the low byte
        {0x00FF0000, QColor(0, 0, 255)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageColour(qint32(c.value), palette), c.colour) << std::hex << c.value;
}

// BookListLines ends a line at CRLF, CR or LF and drops empty lines. Bytes are read as
// Windows-1252, so 0xE9 becomes é. Empty input gives an empty list.
TEST(BookListLines, TakesEveryLineEndAndSkipsEmptyLines)
{
    EXPECT_THAT(BookListLines("One\r\nTwo\rThree\nFour"), ElementsAre("One", "Two", "Three", "Four"));
    EXPECT_THAT(BookListLines("One\r\n\r\nTwo\r\n"), ElementsAre("One", "Two"));
    EXPECT_THAT(BookListLines("Caf\xe9\r\n"), ElementsAre(QStringLiteral("Caf\u00e9")));
    EXPECT_TRUE(BookListLines("").isEmpty());
}

// smallBook is the smallest archive that opens: settings, an anonymous list naming one chapter
// "Only", and that chapter's text.
class BookFiles : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QList<test::TBookEntry> smallBook() const
    {
        return {{SettingsEntryName, test::settingsEntry(prefsWithHelp(0))},
                {QStringLiteral("[@@]Anonymous"), test::listEntry({QStringLiteral("Only")})},
                {QStringLiteral("Anonymous\u00acOnly"), "Only text"}};
    }
    QTemporaryDir dir;
};

// A combined book ends with its archive, and LocateArchive returns the executable itself with
// `appended` set. A stub holding a stray end-record signature is not taken for a book, and the
// .dat beside it is used. "My.Guide.exe" gives "My.Guide.dat", so only the last suffix is
// replaced, and a stub without a suffix gets ".dat" added.
TEST_F(BookFiles, FindsTheArchiveAppendedToTheBookOrBesideIt)
{
    // A combined book: the archive ends the file.
    test::writeCombinedBook(path("Combined.exe"),
                            QByteArray("\x7f"
                                       "ELF reader program ")
                                .repeated(40),
                            smallBook());
    bool appended = false;
    EXPECT_EQ(TBook::LocateArchive(path("Combined.exe"), &appended), path("Combined.exe"));
    EXPECT_TRUE(appended);

    // A stub alone, even one that holds an end-record signature somewhere inside, and the
    // .dat file of the same base name beside it.
    test::writeFile(path("My.Guide.exe"), QByteArray("stub PK\x05\x06 stub ").repeated(100));
    test::writeBookArchive(path("My.Guide.dat"), smallBook());
    EXPECT_EQ(TBook::LocateArchive(path("My.Guide.exe"), &appended), path("My.Guide.dat"));
    EXPECT_FALSE(appended);
    test::writeFile(path("reader"), "stub");
    test::writeBookArchive(path("reader.dat"), smallBook());
    // The `appended` pointer may be left out.
    EXPECT_EQ(TBook::LocateArchive(path("reader")), path("reader.dat"));
    // The data file itself can be opened too.
    TBook book;
    // Opening the .dat directly works as well as opening the stub.
    book.Open(path("My.Guide.dat"), test::bookPassword());
    EXPECT_THAT(titles(book), ElementsAre("Only"));
}

// Cutting five bytes from the end destroys the end record. The message then says the file carries
// no archive and also names the .dat it looked for. A .dat that is not an archive is called
// damaged, and a stub that is not there is said not to exist.
TEST_F(BookFiles, SaysWhereItLookedWhenThereIsNoArchive)
{
    // A combined book cut short: its end record is gone.
    test::writeCombinedBook(path("Cut.exe"), "stub", smallBook());
    QByteArray bytes = test::readFile(path("Cut.exe"));
    bytes.chop(5);
    test::writeFile(path("Cut.exe"), bytes);
    const std::string cut = errorOf([&] { TBook::LocateArchive(path("Cut.exe")); });
    EXPECT_THAT(cut, HasSubstr("carries no book archive"));
    EXPECT_THAT(cut, HasSubstr("Cut.dat"));

    test::writeFile(path("Junk.exe"), "stub");
    test::writeFile(path("Junk.dat"), "this is not an archive");
    EXPECT_THAT(errorOf([&] { TBook::LocateArchive(path("Junk.exe")); }), HasSubstr("Junk.dat is damaged"));
    EXPECT_THAT(errorOf([&] { TBook::LocateArchive(path("None.exe")); }), HasSubstr("does not exist"));
}

// An archive without the book's settings entry is "not a compiled book". A wrong password makes
// the archive unreadable, and the message names the file.
TEST_F(BookFiles, RefusesAnArchiveThatIsNotABookOrHasAnotherPassword)
{
    test::writeBookArchive(path("Foreign.dat"), {{QStringLiteral("readme.txt"), "hello"}});
    TBook book;
    const std::string foreign = errorOf([&] { book.Open(path("Foreign.dat"), test::bookPassword()); });
    EXPECT_THAT(foreign, HasSubstr("not a compiled book"));
    EXPECT_THAT(foreign, HasSubstr("Foreign.dat"));

    test::writeBookArchive(path("Book.dat"), smallBook());
    const std::string wrong = errorOf([&] { book.Open(path("Book.dat"), "not the password"); });
    EXPECT_THAT(wrong, HasSubstr("Book.dat cannot be read"));
}

// In a full book, "[@@]Sections" lists the sections, each section's entry lists its chapters, and
// each chapter's text sits under test::key(section, chapter). HelpFirstChapter puts "Help For This
// Book" first, which shifts chapter indices by one: index 2 is B and index 3 is C. B's plain text
// comes back as stored, and IsRtf tells the RTF chapters apart.
TEST_F(BookFiles, ContentsOfAFullBookFollowTheListsAndTheHelpField)
{
    const QString intro = QStringLiteral("Intro"), walks = QStringLiteral("Walks");
    QList<test::TBookEntry> entries = {
        {SettingsEntryName, test::settingsEntry(prefsWithHelp(TProjectPrefs::HelpFirstChapter))},
        {test::key(intro, "A"), test::rtf("Text A")},
        {test::key(intro, "B"), "Plain B"},
        {intro, test::listEntry({"A", "B"})},
        {test::key(walks, "C"), test::rtf("Text C")},
        {walks, "C\n"}, // a lone LF ends a line too
        {QStringLiteral("[@@]Sections"), test::listEntry({intro, walks})},
        {HelpEntryName, test::rtf("Help")},
    };
    test::writeBookArchive(path("Full.dat"), entries);
    TBook book;
    book.Open(path("Full.dat"), test::bookPassword());
    EXPECT_EQ(book.Form(), TBookForm::Full);
    EXPECT_THAT(contents(book), ElementsAre("Help For This Book", "Intro {A, B}", "Walks {C}"));
    EXPECT_THAT(titles(book), ElementsAre("Help For This Book", "A", "B", "C"));
    EXPECT_TRUE(book.Chapters()[0].IsHelp);
    EXPECT_EQ(book.Chapters()[2].Section, intro);
    EXPECT_EQ(book.ChapterData(2), QByteArray("Plain B"));
    EXPECT_TRUE(TBook::IsRtf(book.ChapterData(3)));
    EXPECT_TRUE(book.ContentsProblems().isEmpty());

    // Help last, then no help at all although the entry is there.
    entries[0].data = test::settingsEntry(prefsWithHelp(TProjectPrefs::HelpLastChapter));
    test::writeBookArchive(path("Full.dat"), entries);
    book.Open(path("Full.dat"), test::bookPassword());
    EXPECT_THAT(titles(book), ElementsAre("A", "B", "C", "Help For This Book"));
    // HelpNone leaves the help chapter out even though its entry is still in the archive.
    entries[0].data = test::settingsEntry(prefsWithHelp(TProjectPrefs::HelpNone));
    test::writeBookArchive(path("Full.dat"), entries);
    book.Open(path("Full.dat"), test::bookPassword());
    EXPECT_THAT(titles(book), ElementsAre("A", "B", "C"));

    // A section whose list is missing, a chapter whose text is missing.
    entries.removeAt(5);
    entries.removeAt(1);
    test::writeBookArchive(path("Full.dat"), entries);
    book.Open(path("Full.dat"), test::bookPassword());
    EXPECT_THAT(contents(book), ElementsAre("Intro {A, B}", "Walks {}"));
    EXPECT_THAT(book.ContentsProblems().join(u' ').toStdString(), HasSubstr("section \"Walks\" is missing"));
    EXPECT_THAT(errorOf([&] { book.ChapterData(0); }), HasSubstr("The chapter \"Intro - A\" is missing"));
}

// Chapters of an anonymous book are keyed by "Anonymous¬" plus their name and listed by
// "[@@]Anonymous". Their contents lines are bare titles with no section, and a chapter's keys
// include the part after the section name. In a section book the settings sit under "1" in section
// form. Chapters come in archive order, Zeta before Alpha, and the help goes where the record
// says.
TEST_F(BookFiles, ContentsOfABookWithoutSectionsAndOfASectionBook)
{
    test::writeBookArchive(
        path("Anon.dat"),
        {{SettingsEntryName, test::settingsEntry(prefsWithHelp(TProjectPrefs::HelpLastChapter))},
         {QStringLiteral("Anonymous\u00acFirst"), "one"},
         {QStringLiteral("Anonymous\u00acSecond"), "two"},
         {QStringLiteral("[@@]Anonymous"), test::listEntry({"First", "Second"})},
         {HelpEntryName, "help"}});
    TBook book;
    book.Open(path("Anon.dat"), test::bookPassword());
    EXPECT_THAT(contents(book), ElementsAre("First", "Second", "Help For This Book"));
    EXPECT_EQ(book.ChapterData(1), QByteArray("two"));
    EXPECT_TRUE(book.Chapters()[0].Keys.contains(QStringLiteral("\u00acFirst")));

    // The section book: every entry but the settings and the help is a chapter, in archive
    // order; the help goes where the record says, wherever its entry stands.
    for (const int help : {TProjectPrefs::HelpFirstChapter, TProjectPrefs::HelpLastChapter}) {
        test::writeBookArchive(path("Section.exe"),
                               {{QStringLiteral("1"), test::settingsEntry(prefsWithHelp(help), true)},
                                {HelpEntryName, "help"},
                                {QStringLiteral("Zeta"), "z"},
                                {QStringLiteral("Alpha"), "a"}});
        book.Open(path("Section.exe"), test::bookPassword());
        EXPECT_EQ(book.Form(), TBookForm::Section);
        if (help == TProjectPrefs::HelpFirstChapter)
            EXPECT_THAT(titles(book), ElementsAre("Help For This Book", "Zeta", "Alpha"));
        else
            EXPECT_THAT(titles(book), ElementsAre("Zeta", "Alpha", "Help For This Book"));
        EXPECT_TRUE(book.Baggage().isEmpty());
    }
}

// Each line of the file links entry maps a chapter key to baggage indices. Keys match in any
// letter case, so the "intro¬a" line adds to chapter A. For chapter A, the repeated 0, hidden
// entry 1 and out-of-range 9 are dropped, leaving 0 and 2. B's only index is hidden, so B gets
// none. A caption is the file name of a path, or the command string's own text.
TEST_F(BookFiles, FileLinksNameTheVisibleButtonsOfEachChapter)
{
    TBaggageOptions linked;
    linked.LinkChapter = true;
    linked.DisplayWithText = true;
    linked.ChapterLinks = QStringLiteral("INTRO\u00aca;");
    const QList<TBaggageEntry> baggage = {
        {QStringLiteral("/src/map.txt"), FormatBaggageOptions(linked)},
        test::baggage(QStringLiteral("/src/hidden.dll"), stHideInBook, baNone),
        test::baggage(QStringLiteral("Tide Tables"), stCommandString, baNone, QStringLiteral("true")),
    };
    QList<test::TBookEntry> entries = {
        {SettingsEntryName, test::settingsEntry(prefsWithHelp(0))},
        {test::key("Intro", "A"), "a"},
        {test::key("Intro", "B"), "b"},
        {QStringLiteral("Intro"), test::listEntry({"A", "B"})},
        {QStringLiteral("[@@]Sections"), test::listEntry({"Intro"})},
        {QStringLiteral("/src/map.txt"), "map"},
        {QStringLiteral("/src/hidden.dll"), "dll"},
        // Keys in any letter case; an index twice, hidden entries and stray indices are left out.
        {FileLinksEntryName,
         test::listEntry({test::key("Intro", "A") + "=0;1;2;0;9;", test::key("intro", "a") + "=2;",
                          test::key("Intro", "B") + "=1;"})},
    };
    entries += test::baggageEntries(baggage);
    test::writeBookArchive(path("Links.dat"), entries);
    TBook book;
    book.Open(path("Links.dat"), test::bookPassword());
    ASSERT_EQ(book.Baggage().size(), 3);
    EXPECT_THAT(book.LinkedBaggage(0), ElementsAre(0, 2));
    EXPECT_TRUE(book.LinkedBaggage(1).isEmpty());
    EXPECT_THAT(book.LinkedChapters(0), ElementsAre(0));
    EXPECT_TRUE(book.Baggage()[1].Hidden());
    EXPECT_EQ(book.Baggage()[0].Caption(), QStringLiteral("map.txt"));
    EXPECT_EQ(book.Baggage()[2].Caption(), QStringLiteral("Tide Tables"));
    EXPECT_EQ(book.StoredEntryName(0), QStringLiteral("/src/map.txt"));

    // Damaged baggage lists leave the chapters readable.
    entries.removeLast(); // the options
    test::writeBookArchive(path("Links.dat"), entries);
    book.Open(path("Links.dat"), test::bookPassword());
    EXPECT_TRUE(book.Baggage().isEmpty());
    EXPECT_THAT(book.BaggageProblem().toStdString(), HasSubstr("list of options is missing"));
    EXPECT_EQ(book.ChapterData(1), QByteArray("b"));
}

// StoredEntryName returns the name the archive actually uses. A backslash path is found exactly as
// written, and "/home/author/map.txt" is found stored without its leading slash. gone.txt has no
// entry, so only extracting it fails.
TEST_F(BookFiles, FindsAStoredFileWhateverSeparatorsItsNameWasWrittenWith)
{
    const QList<TBaggageEntry> baggage = {
        test::baggage(QStringLiteral("C:\\Books\\tools\\setup.exe"), stStoreInBook, baRunFile),
        test::baggage(QStringLiteral("/home/author/map.txt"), stStoreInBook, baRunFile),
        test::baggage(QStringLiteral("/home/author/gone.txt"), stStoreInBook, baRunFile),
    };
    QList<test::TBookEntry> entries = {{SettingsEntryName, test::settingsEntry(prefsWithHelp(0))},
                                       {QStringLiteral("C:\\Books\\tools\\setup.exe"), "setup"},
                                       {QStringLiteral("home/author/map.txt"), "map"}};
    entries += test::baggageEntries(baggage);
    test::writeBookArchive(path("Names.dat"), entries);
    TBook book;
    book.Open(path("Names.dat"), test::bookPassword());
    EXPECT_EQ(book.StoredEntryName(0), QStringLiteral("C:\\Books\\tools\\setup.exe"));
    EXPECT_EQ(book.StoredEntryName(1), QStringLiteral("home/author/map.txt"));
    // Extracted bytes are written into this in-memory buffer.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    book.ExtractBaggage(1, out);
    EXPECT_EQ(out.data(), QByteArray("map"));
    EXPECT_THAT(errorOf([&] { book.ExtractBaggage(2, out); }),
                HasSubstr("\"gone.txt\" is missing from the book"));
}

// The title, a chapter name and a chapter's text carry ESC and BEL sequences. The dump must write
// them as "\x1b" and "\x07", so printing it sends no control characters to a terminal. The book is
// opened through the stub and found by the .dat beside it.
TEST_F(BookFiles, TheDumpWritesControlCharactersOfTheBookAsEscapes)
{
    TProjectPrefs prefs;
    prefs.BookTitle = QStringLiteral("Red \x1b[31mflag\x07");
    test::writeBookArchive(path("Odd.dat"),
                           {
                               {SettingsEntryName, test::settingsEntry(prefs)},
                               {test::key("Intro", "Bell\x1b]0;title\x07"), "Text\x1b[2J here\r\n"},
                               {QStringLiteral("Intro"), test::listEntry({"Bell\x1b]0;title\x07"})},
                               {QStringLiteral("[@@]Sections"), test::listEntry({"Intro"})},
                           });
    test::writeFile(path("Odd.exe"), "stub");
    TBook book;
    book.Open(path("Odd.exe"), test::bookPassword());
    QString out, err;
    QTextStream o(&out), e(&err);
    DumpBook(book, o, e);
    EXPECT_FALSE(out.contains(QChar(0x1b))) << out.toStdString();
    EXPECT_FALSE(out.contains(QChar(0x07)));
    EXPECT_THAT(out.toStdString(), HasSubstr("Title: Red \\x1b[31mflag\\x07"));
    EXPECT_THAT(out.toStdString(), HasSubstr("Bell\\x1b]0;title\\x07"));
    EXPECT_THAT(out.toStdString(), HasSubstr("Text\\x1b[2J here"));
}

// Each archive is small, but its lists would multiply into huge counts. Opening must stop within
// five seconds and name the limit. Two sections both naming a 60000-line list make 120000
// chapters, over 100000, while 10001 sections exceed 10000. Too many file links or baggage lines
// still let the book open, and only the baggage is refused.
TEST_F(BookFiles, AbsurdCountsAreRefusedQuicklyNamingTheLimit)
{
    // Small archives whose lists multiply: many sections naming one long list, more
    // chapters than a book may have, endless file links.
    const QByteArray settings = test::settingsEntry(prefsWithHelp(0));
    const QByteArray longList = QByteArray("a\r\n").repeated(60000);
    const QByteArray manyLinks = QByteArray("X\xac"
                                            "a=0;\r\n")
                                     .repeated(100001);
    const struct
    {
        const char* file;
        QList<test::TBookEntry> entries;
        const char* says; // empty: opens, with the baggage problem below
        const char* baggageSays;
    } cases[] = {
        {"Sections.dat",
         {{SettingsEntryName, settings}, {SectionsEntryName, QByteArray("S\r\n").repeated(10001)}},
         "at most 10000 sections",
         ""},
        {"Chapters.dat",
         {{SettingsEntryName, settings}, {SectionsEntryName, "S\r\nS\r\n"}, {QStringLiteral("S"), longList}},
         "more than 100000 chapters",
         ""},
        {"Anonymous.dat",
         {{SettingsEntryName, settings}, {AnonymousEntryName, QByteArray("a\n").repeated(100001)}},
         "at most 100000 chapters",
         ""},
        {"Links.dat",
         {{SettingsEntryName, settings},
          {AnonymousEntryName, "a\r\n"},
          {BaggageEntryName, "x\r\n"},
          {OptionsEntryName, "5\xa4"
                             "0\xa4"
                             "0\xa4"
                             "0\xa4\r\n"},
          {FileLinksEntryName, manyLinks}},
         "",
         "at most 100000 file links"},
        {"Baggage.dat",
         {{SettingsEntryName, settings},
          {AnonymousEntryName, "a\r\n"},
          {BaggageEntryName, QByteArray("x\r\n").repeated(10001)},
          {OptionsEntryName, QByteArray("5\xa4\r\n").repeated(10001)}},
         "",
         "more than 10000 lines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::writeBookArchive(path(c.file), c.entries);
        TBook book;
        QElapsedTimer clock;
        clock.start();
        // An empty message means the book must open, with the error recorded as the baggage
        // problem instead.
        if (*c.says) {
            const std::string error = errorOf([&] { book.Open(path(c.file), test::bookPassword()); });
            EXPECT_THAT(error, HasSubstr(c.says));
            EXPECT_THAT(error, HasSubstr(c.file));
        } else {
            book.Open(path(c.file), test::bookPassword());
            EXPECT_THAT(book.BaggageProblem().toStdString(), HasSubstr(c.baggageSays));
            // The single anonymous chapter "a" survives a refused baggage list.
            EXPECT_EQ(book.Chapters().size(), 1);
        }
        // The limit has to trip before the counts are built up, which keeps every case under five
        // seconds.
        EXPECT_LT(clock.elapsed(), 5000);
    }
}
