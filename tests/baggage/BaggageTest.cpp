/*
 * Checks the text form of baggage options. Formatting and parsing are checked as a pair, then
 * parsing of looser stored text, errors on fields that are not numbers, refusal of values that
 * would not read back, the chapter-link table built from a list, and the two parallel line lists
 * of names and options. Expected strings are written with their markers as literal characters
 * through t().
 */
#include "baggage/Baggage.h"
#include "platform/Errors.h"
#include "platform/TextLines.h"
#include "platform/Win1252.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;

namespace {

// Option strings are written here as in the text: ¤ ¬ ¢ ð § and ¿ stand for themselves,
// and "OE" for the byte 0x8C that marks the action value.
QString t(const char* utf8)
{
    // U+0152 is the character that Windows-1252 maps to byte 0x8C, so encoding the text gives that
    // byte, as the byte check in the parsing test shows.
    return QString::fromUtf8(utf8).replace(QStringLiteral("OE"), QString(QChar(0x0152)));
}

// Every field is set in one call; description, extract list and action value may be left empty.
TBaggageOptions options(int type, bool save, bool link, const QString& links, bool display, int action,
                        QStringList description = {}, QStringList extract = {}, QString value = {})
{
    TBaggageOptions o;
    o.StorageType = type;
    o.SaveToDisk = save;
    o.LinkChapter = link;
    o.ChapterLinks = links;
    o.DisplayWithText = display;
    o.Action = action;
    o.Description = std::move(description);
    o.ExtractFiles = std::move(extract);
    o.ActionValue = std::move(value);
    return o;
}

struct FormatCase
{
    const char* name;
    TBaggageOptions options;
    QString text;
};

} // namespace

TEST(BaggageOptions, FormatAndParseAreInverse)
{
    // Field order is type, save, link, then the links and display fields only when link is 1, then
    // action. After them come the optional blocks: the description, with its lines joined by ð,
    // between ¢ and ¢¿####; the extract names, each ended by ;, between § and §####; and the
    // action value between OE markers, followed by ¿####.
    const FormatCase cases[] = {
        {"run with arguments, one-line description",
         options(0, true, false, {}, false, 1, {"Setup"}, {}, "\"Read Me.txt\" /s"),
         t("0¤1¤0¤1¤¢Setup¢¿####OE\"Read Me.txt\" /sOE¿####")},
        {"linked command string shown with the text",
         options(5, false, true, t("Intro¬Start;Intro¬End;"), true, -1, {}, {}, "notepad.exe ><"),
         t("5¤0¤1¤Intro¬Start;Intro¬End;¤1¤-1¤OEnotepad.exe ><OE¿####")},
        {"every block, description lines differing in letter case and an empty last line",
         options(1, false, true, t("A¬B;"), false, 2, {"Read me", "read ME", ""}, {"C:\\x.dll", "y.dat"},
                 "C:\\run.exe"),
         t("1¤0¤1¤A¬B;¤0¤2¤¢Read meðread MEð¢¿####§C:\\x.dll;y.dat;§####OEC:\\run.exeOE¿####")},
        {"nothing optional", options(0, false, false, {}, false, 0), t("0¤0¤0¤0¤")},
        {"linked with no links", options(4, false, true, {}, false, 3), t("4¤0¤1¤¤0¤3¤")},
        {"hidden with files to extract", options(2, false, false, {}, false, -1, {}, {"a.dll"}),
         t("2¤0¤0¤-1¤§a.dll;§####")},
        {"an action value holding the description marker",
         options(4, false, false, {}, false, 3, {}, {}, t("say ¢5")), t("4¤0¤0¤3¤OEsay ¢5OE¿####")},
    };
    // Each case must format to its text, parse back to equal options and report no problem.
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatBaggageOptions(c.options), c.text);
        EXPECT_EQ(ParseBaggageOptions(c.text), c.options);
        EXPECT_EQ(BaggageOptionsProblem(c.options), QString());
    }
}

TEST(BaggageOptions, ParsingFollowsTheStepsOnLooserText)
{
    struct Case
    {
        const char* name;
        QString text;
        TBaggageOptions expected;
    };
    // In "0x¤1yz¤0¤2¤" only 0, 1, 0 and 2 are read, so save is true and action is 2. In the
    // extract case, b.dll has no ending ; and is dropped.
    const Case cases[] = {
        {"default for a chosen file", DefaultFileOptions, options(0, false, false, {}, false, 0)},
        {"default for a typed path", DefaultPathOptions, options(4, false, false, {}, false, 0)},
        {"anything after the first character of a leading field is skipped", t("0x¤1yz¤0¤2¤"),
         options(0, true, false, {}, false, 2)},
        {"booleans are true only for 1", t("3¤2¤0¤0¤"), options(3, false, false, {}, false, 0)},
        {"a link list without its last ; gets one", t("5¤0¤1¤A¬B;C¬D¤1¤-1¤"),
         options(5, false, true, t("A¬B;C¬D;"), true, -1)},
        {"an extract list without its last ; loses its last name", t("0¤0¤0¤0¤§a.dll;b.dll§####"),
         options(0, false, false, {}, false, 0, {}, {"a.dll"})},
        {"a description without its end is no description", t("0¤0¤0¤0¤¢lost"),
         options(0, false, false, {}, false, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseBaggageOptions(c.text), c.expected);
    }
    // The defaults' trailing "¤####" is not written back.
    EXPECT_EQ(FormatBaggageOptions(ParseBaggageOptions(DefaultFileOptions)), t("0¤0¤0¤0¤"));
    EXPECT_EQ(FormatBaggageOptions(ParseBaggageOptions(DefaultPathOptions)), t("4¤0¤0¤0¤"));
    // The written option string is what the book archive receives, byte for byte.
    EXPECT_EQ(Win1252::encode(FormatBaggageOptions(options(0, false, false, {}, false, 1, {}, {}, "x"))),
              QByteArray("0\xa4"
                         "0\xa4"
                         "0\xa4"
                         "1\xa4\x8cx\x8c\xbf####"));
}

TEST(BaggageOptions, FieldsThatAreNotNumbersGiveAnErrorNamingTheEntry)
{
    // An empty says checks only that the entry's name is quoted in the message. The texts cover a
    // type that is not a number, an action that is not a number, empty text, too few fields, a
    // linked entry cut off before its action, and a number just beyond int.
    const struct
    {
        QString text;
        const char* says;
    } bad[] = {{t("x¤0¤0¤0¤"), ""},
               {t("0¤0¤0¤one¤"), "\"one\" is not a number"},
               {QString(), ""},
               {t("0¤0¤"), ""},
               {t("0¤0¤1¤A¬B;¤1¤"), ""},
               {t("0¤0¤0¤2147483648¤"), "\"2147483648\" is a number outside -2147483648 to 2147483647"}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text.toStdString());
        try {
            ParseBaggageOptions(c.text, QStringLiteral("C:\\Setup.exe"));
            ADD_FAILURE() << "no error";
        } catch (const TFormatError& e) {
            EXPECT_THAT(e.text().toStdString(), HasSubstr("\"C:\\Setup.exe\""));
            EXPECT_THAT(e.text().toStdString(), HasSubstr(c.says));
        }
    }
}

TEST(BaggageOptions, ValuesThatWouldNotReadBackAreRefused)
{
    struct Case
    {
        const char* name;
        TBaggageOptions options;
        const char* inMessage;
    };
    // Each value holds a marker or character that would break the read-back. The problem text must
    // name it, and formatting must throw rather than write it.
    const Case cases[] = {
        {"field separator in a description", options(0, false, false, {}, false, 0, {t("a¤b")}), "U+00A4"},
        {"line join in a description", options(0, false, false, {}, false, 0, {t("caðb")}), "U+00F0"},
        {"description marker in a description", options(0, false, false, {}, false, 0, {t("5¢")}), "U+00A2"},
        {"extract marker in a link", options(0, false, true, t("A¬§1;"), true, 0), "U+00A7"},
        {"= in a link", options(0, false, true, t("A¬x=y;"), true, 0), "'='"},
        {"; in a file to extract", options(2, false, false, {}, false, -1, {}, {"a;b"}), "';'"},
        {"line break in a file to extract", options(2, false, false, {}, false, -1, {}, {"a\nb"}),
         "line break"},
        {"action value marker in the action value", options(4, false, false, {}, false, 3, {}, {}, t("OE")),
         "U+0152"},
        {"description end in the action value", options(4, false, false, {}, false, 3, {}, {}, t("x¢¿###")),
         "¢¿###"},
        {"a character outside Windows-1252", options(4, false, false, {}, false, 3, {}, {}, "\u03a9"),
         "U+03A9"},
        {"storage type out of range", options(7, false, false, {}, false, 0), "storage type 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(BaggageOptionsProblem(c.options).toStdString(), HasSubstr(c.inMessage));
        EXPECT_THROW(FormatBaggageOptions(c.options), TEncodingError);
    }
    // A chapter key may not hold ; but may hold spaces.
    EXPECT_THAT(ChapterKeyProblem(t("Intro¬A;B")).toStdString(), HasSubstr("';'"));
    EXPECT_EQ(ChapterKeyProblem(t("Intro¬About the Company")), QString());
    EXPECT_THAT(BaggageNameProblem("a\r\nb").toStdString(), HasSubstr("line break"));
    EXPECT_EQ(BaggageNameProblem(QStringLiteral("C:\\Program Files\\x.exe")), QString());
}

TEST(BaggageOptions, ChapterKeysAreThePiecesThatASemicolonEnds)
{
    // The empty piece between ;; and the unended rest are both dropped.
    EXPECT_EQ(options(0, false, true, t("A¬1;;B¬2;rest"), false, 0).ChapterKeys(),
              QStringList({t("A¬1"), t("B¬2")}));
}

TEST(FileLinks, IndicesGatherUnderEachKeyWithoutRegardToLetterCase)
{
    // Only entries both linked and shown with the text count, so b and c are left out. Keys match
    // without regard to letter case and keep the first spelling seen, so e joins a and d under
    // Intro¬About. Each index is ended by ;, and f lists its own index twice because its key
    // appears twice.
    const QString shown = t("0¤0¤1¤Intro¬About;¤1¤0¤");
    const QList<TBaggageEntry> baggage = {
        {"a.exe", shown},
        {"b.exe", t("0¤0¤1¤Intro¬About;¤0¤0¤")}, // linked, not shown with the text
        {"c.exe", t("0¤0¤0¤0¤")},
        {"d.exe", t("0¤0¤1¤Other¬Page;Intro¬About;¤1¤0¤")},
        {"e.exe", t("0¤0¤1¤INTRO¬about;¤1¤0¤")},
        {"f.exe", t("0¤0¤1¤Other¬Page;Other¬Page;¤1¤0¤")},
    };
    EXPECT_EQ(BuildFileLinks(baggage), QStringList({t("Intro¬About=0;3;4;"), t("Other¬Page=3;5;5;")}));
    EXPECT_TRUE(BuildFileLinks({baggage[1], baggage[2]}).isEmpty());
    EXPECT_THROW(BuildFileLinks({{"bad", t("z¤")}}), TFormatError);
}

TEST(BaggageLists, TwoParallelLineListsPairUp)
{
    // An empty name and empty options still take a line each, so the two lists stay paired row for
    // row.
    const QList<TBaggageEntry> baggage = {
        {"C:\\a.exe", t("0¤1¤0¤0¤")}, {QString(), t("4¤0¤0¤0¤")}, {"x", QString()}};
    const QByteArray names = BaggageNamesText(baggage);
    const QByteArray opts = BaggageOptionsText(baggage);
    EXPECT_EQ(names, QByteArray("C:\\a.exe\r\n\r\nx\r\n"));
    EXPECT_EQ(opts, QByteArray("0\xa4"
                               "1\xa4"
                               "0\xa4"
                               "0\xa4\r\n4\xa4"
                               "0\xa4"
                               "0\xa4"
                               "0\xa4\r\n\r\n"));
    EXPECT_EQ(BaggageFromText(names, opts, "test"), baggage);
    // Two names against one options line cannot pair up and throw.
    EXPECT_THROW(BaggageFromText("a\r\nb\r\n", "0\xa4\r\n", "test"), TFormatError);
    // A name holding a line break would split into two lines and is refused.
    EXPECT_THROW(BaggageNamesText({{"a\nb", QString()}}), TEncodingError);
    EXPECT_TRUE(BaggageFromText({}, {}, "test").isEmpty());
}
