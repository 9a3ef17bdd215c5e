/*
 * Checks the preferences record that a project stores: its exact Windows-1252 bytes, a full write
 * and read round trip, and how reading treats out-of-range sizes, unknown help digits and damaged
 * fields. Writing refuses values the record cannot carry back, and the matching problem functions
 * return an empty string for acceptable text. Colour helpers convert between QColor and the stored
 * value, and a fixture-based test checks that a project takes an icon file only at the one
 * accepted size.
 */
#include "platform/Errors.h"
#include "platform/Win1252.h"
#include "tests/project/ProjectTestSupport.h"

#include <gmock/gmock.h>

using test::cp;
using ::testing::HasSubstr;

namespace {

// Every field differs from the default, so a read that skips a field shows up as a mismatch.
TProjectPrefs everythingSet()
{
    TProjectPrefs p;
    p.AllowCopy = p.AllowPrint = p.AllowFind = p.AllowSave = p.RecogniseURLs = true;
    p.HelpChapter = TProjectPrefs::HelpLastChapter;
    p.BookTitle = QStringLiteral("Caf\u00e9 \u20ac Travels");
    p.CompiledBookPath = QStringLiteral("C:\\Books\\Travels.exe");
    p.SeparateDataFile = p.PromptOverwrite = p.CompileAsText = p.UseCustomIcon = true;
    p.MaxBookSize = 20;
    p.PaperColour = 0x00C0FFEE;
    p.ShowAbout = true;
    // The text ends with å¿ and two #, fewer than the three that the refusal case below treats as
    // closing the block.
    p.AuthorText = QStringLiteral("Written by A. Writer\r\nin \u00e5 Stockholm, \u00e5\u00bf##");
    return p;
}

} // namespace

TEST(ProjectPrefs, TheDefaultRecordWithATitleIsTheDocumentedEntry)
{
    TProjectPrefs p;
    p.BookTitle = QStringLiteral("Travels");
    const QByteArray entry = p.EntryBytes();
    // cp turns the UTF-8 literal into the Windows-1252 bytes the record is written in.
    EXPECT_EQ(entry, cp("0¤0¤0¤0¤0¤0¤0¤0¤Travels¤¤0¤0¤0¤0¤5¤-2147483643¤0¤###"));
    // RecordText is the decoded entry with one more '#' after it.
    EXPECT_EQ(p.RecordText(), Win1252::decode(entry) + u'#');

    // Reading into a record with every field set checks that SetUpPrefs overwrites each field
    // rather than only the ones present.
    TProjectPrefs read = everythingSet();
    read.SetUpPrefs(Win1252::decode(entry));
    EXPECT_EQ(read, p);
    // The stored -2147483643 is 0x80000005 read as signed 32-bit: 2147483653 − 4294967296 =
    // −2147483643.
    EXPECT_EQ(read.PaperColour, qint32(0x80000005u));
}

TEST(ProjectPrefs, EveryFieldAndTheAuthorTextReadBack)
{
    TProjectPrefs p = everythingSet();
    const QByteArray entry = p.EntryBytes();
    // The author block is written before the closing "####".
    EXPECT_TRUE(entry.endsWith(cp("å¿#######")));
    TProjectPrefs read;
    read.SetUpPrefs(Win1252::decode(entry));
    EXPECT_EQ(read, p);

    // The author text travels whether or not it is shown.
    p.ShowAbout = false;
    // A fresh record, so the author text can come only from the entry.
    read = TProjectPrefs();
    read.SetUpPrefs(Win1252::decode(p.EntryBytes()));
    EXPECT_EQ(read.AuthorText, p.AuthorText);
    EXPECT_FALSE(read.ShowAbout);
}

TEST(ProjectPrefs, ANewOrLoadedProjectWithoutAuthorBlockHasNoAuthorText)
{
    TProjectPrefs p = everythingSet();
    // The default record has no author text, and reading it clears what was there.
    p.SetUpPrefs(Win1252::decode(TProjectPrefs().EntryBytes()));
    EXPECT_EQ(p.AuthorText, QString());
    p = everythingSet();
    p.NewPrefs();
    EXPECT_EQ(p, TProjectPrefs());
}

TEST(ProjectPrefs, SizesOutsideTheRangeAreBroughtIntoIt)
{
    // Sizes are brought into 1 to 20 on the round trip: 0 and -3 become 1, 21 becomes 20, 7 stays.
    const std::pair<int, int> sizes[] = {{0, 1}, {-3, 1}, {21, 20}, {7, 7}};
    for (auto [stored, expected] : sizes) {
        TProjectPrefs p;
        p.MaxBookSize = stored;
        TProjectPrefs read;
        read.SetUpPrefs(Win1252::decode(p.EntryBytes()));
        EXPECT_EQ(read.MaxBookSize, expected) << stored;
    }
}

TEST(ProjectPrefs, AHelpChapterDigitOutsideZeroToTwoMeansNone)
{
    // A record written elsewhere may hold any digit; a book's reader knows only 0, 1, 2.
    const std::pair<char, int> digits[] = {{'0', 0}, {'1', 1}, {'2', 2}, {'3', 0}, {'5', 0}, {'9', 0}};
    for (auto [stored, expected] : digits) {
        // X sits in the eighth field, the help chapter digit.
        QByteArray entry = cp("0¤0¤0¤0¤0¤0¤0¤X¤Travels¤¤0¤0¤0¤0¤5¤-2147483643¤0¤###");
        entry.replace('X', stored);
        TProjectPrefs read;
        read.SetUpPrefs(Win1252::decode(entry));
        EXPECT_EQ(read.HelpChapter, expected) << stored;
        // The title after it still reads, so an unknown digit is not an error.
        EXPECT_EQ(read.BookTitle, QStringLiteral("Travels"));
    }
}

TEST(ProjectPrefs, DamagedRecordsGiveAnErrorNamingTheSourceAndChangeNothing)
{
    struct Case
    {
        const char* name;
        const char* record;
        const char* inMessage;
    };
    // Field numbers in the messages count from 1: field 15 is the size, field 16 the paper colour.
    const Case cases[] = {
        {"a flag that is not a digit", "x¤0¤0¤0¤0¤0¤0¤0¤T¤¤0¤0¤0¤0¤5¤-2147483643¤0¤###", "field 1"},
        {"a size that is not a number", "0¤0¤0¤0¤0¤0¤0¤0¤T¤¤0¤0¤0¤0¤big¤-2147483643¤0¤###", "field 15"},
        {"a colour that is not a number", "0¤0¤0¤0¤0¤0¤0¤0¤T¤¤0¤0¤0¤0¤5¤white¤0¤###", "field 16"},
        {"a colour beyond 32 bits", "0¤0¤0¤0¤0¤0¤0¤0¤T¤¤0¤0¤0¤0¤5¤4294967301¤0¤###",
         "field 16 (paper colour) holds \"4294967301\", a number outside -2147483648 to 2147483647"},
        {"a size just beyond 32 bits", "0¤0¤0¤0¤0¤0¤0¤0¤T¤¤0¤0¤0¤0¤2147483648¤-2147483643¤0¤###",
         "a number outside"},
        {"a record cut short", "0¤0¤0¤0¤0¤0¤0¤0¤Travels", "field 9"},
        {"an empty record", "", "field 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TProjectPrefs p = everythingSet();
        try {
            // The second argument names the source, and every message must contain it.
            p.SetUpPrefs(QString::fromUtf8(c.record),
                         QStringLiteral("\"[@@]Preferences\" of the project X.twk"));
            ADD_FAILURE() << "no error";
        } catch (const TFormatError& e) {
            EXPECT_THAT(e.text().toStdString(), HasSubstr(c.inMessage));
            EXPECT_THAT(e.text().toStdString(), HasSubstr("\"[@@]Preferences\" of the project X.twk"));
        }
        // A failed read leaves every field as it was, with no partial update.
        EXPECT_EQ(p, everythingSet());
    }
}

TEST(ProjectPrefs, ValuesThatWouldNotReadBackAreRefused)
{
    struct Case
    {
        const char* name;
        std::function<void(TProjectPrefs&)> set;
        const char* inMessage;
    };
    const Case cases[] = {
        {"separator in the title", [](TProjectPrefs& p) { p.BookTitle = "A\u00a4B"; },
         "separates the fields"},
        {"line break in the path", [](TProjectPrefs& p) { p.CompiledBookPath = "C:\\a\nb.exe"; },
         "line break"},
        {"title outside Windows-1252", [](TProjectPrefs& p) { p.BookTitle = "\u4e66"; }, "U+4E66"},
        {"closing mark in the author text", [](TProjectPrefs& p) { p.AuthorText = "a\u00e5\u00bf###b"; },
         "close"},
        {"author text that begins the closing mark", [](TProjectPrefs& p) { p.AuthorText = "\u00bf####"; },
         "begins"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TProjectPrefs p;
        c.set(p);
        try {
            // EntryBytes throws TEncodingError rather than write a record that would not read
            // back.
            p.EntryBytes();
            ADD_FAILURE() << "no error";
        } catch (const TEncodingError& e) {
            EXPECT_THAT(e.text().toStdString(), HasSubstr(c.inMessage));
        }
    }
    EXPECT_NE(BookTitleProblem("A\u00a4B"), QString());
    EXPECT_EQ(BookTitleProblem("Caf\u00e9"), QString());
    EXPECT_EQ(CompiledBookPathProblem("C:\\Books\\My Book.exe"), QString());
    EXPECT_EQ(AuthorTextProblem("Two\r\nlines \u00e5 \u00bf"), QString());
}

TEST(ProjectPrefs, ColourValuesHoldRgbOrASystemColour)
{
    // Red goes in the low byte: (1, 2, 3) packs as 0x030201.
    EXPECT_EQ(ColourValue(QColor(1, 2, 3)), 0x030201);
    EXPECT_EQ(RgbColour(0x030201), QColor(1, 2, 3));
    EXPECT_TRUE(IsSystemColour(TProjectPrefs::DefaultPaperColour));
    // A system colour has no RGB value to give.
    EXPECT_FALSE(RgbColour(TProjectPrefs::DefaultPaperColour).has_value());
}

class IconTest : public test::ProjectTest
{
};

TEST_F(IconTest, OnlyAnIconFileOf766BytesIsTaken)
{
    const QByteArray icon(766, '\x11');
    test::writeFile(path("small.ico"), icon);
    test::writeFile(path("Big Icon.ico"), QByteArray(2238, '\x22'));

    EXPECT_TRUE(project.FetchIcon(path("small.ico")));
    EXPECT_EQ(project.IconBytes, icon);
    // The views hear of the new icon with its size.
    EXPECT_TRUE(views.saw("ShowPrefsIcon 766"));

    dialogs.answer(mbOK);
    // A refused file leaves the earlier icon in place and shows one error message.
    EXPECT_FALSE(project.FetchIcon(path("Big Icon.ico")));
    EXPECT_EQ(project.IconBytes, icon);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0],
              "The icon needs to be 32x32 and 16 colours only,\r\nwhich should amount to 766 "
              "bytes.\r\nBig Icon.ico is 2238 bytes.");
    EXPECT_EQ(dialogs.calls()[0].type, TMsgDlgType::mtError);

    // A missing file throws rather than returning false.
    EXPECT_THROW(project.FetchIcon(path("none.ico")), TFileError);
    project.ClearIcon();
    EXPECT_TRUE(project.IconBytes.isEmpty());
    EXPECT_EQ(views.calls.last(), "ShowPrefsIcon 0");
}
