/*
 * Checks the help manual against itself and against the program's own source text. A small bracket
 * matcher (`callArguments`, `lastArgument`) and a few regular expressions pull help context
 * numbers, window classes and message texts out of the sources. The tests then load the manual and
 * check its links and contents, its topics for those numbers and windows, that the troubleshooting
 * page covers the messages, and that searching for a message as shown ranks its entry first. Each
 * scan is also checked for values known to be in the code, so a scan that finds nothing fails
 * rather than passing.
 */
#include "help/HelpManual.h"

#include "tests/support/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <gmock/gmock.h>

namespace {

// The manual's folder in the source tree.
const QString kManual = QStringLiteral(TW_SOURCE_DIR "/manual");

// The program's own sources: every folder of the authoring program, not its tests.
QStringList programSources()
{
    // Only these folders count as the program, so a new program folder must be added here to be
    // scanned. The tests' folders are left out.
    static const QStringList folders = {"app",  "archive",   "baggage",  "cli",     "compiler", "editor",
                                        "help", "organiser", "platform", "project", "richtext"};
    QStringList files;
    for (const QString& folder : folders) {
        QDirIterator it(QStringLiteral(TW_SOURCE_DIR "/") + folder,
                        {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
    }
    // Sorted so that scans, and the order of the reports built from them, are stable.
    files.sort();
    return files;
}

QString readText(const QString& path)
{
    return QString::fromUtf8(test::readFile(path));
}

// The text from `open` (just after a "(") to its matching ")", skipping string literals.
QString callArguments(const QString& source, qsizetype open)
{
    // The depth starts at 1 because `open` lies just after a "(" that has already been read.
    int depth = 1;
    for (qsizetype i = open; i < source.size(); ++i) {
        const QChar c = source[i];
        // A string literal is skipped whole, so brackets inside it are ignored. A backslash skips
        // the next character, so an escaped quote does not end the literal.
        if (c == u'"') {
            for (++i; i < source.size() && source[i] != u'"'; ++i)
                if (source[i] == u'\\') ++i;
        } else if (c == u'(') {
            ++depth;
        } else if (c == u')' && --depth == 0) {
            return source.mid(open, i - open);
        }
    }
    // An empty result means no matching ")" was found before the end of the source.
    return QString();
}

// The last argument at the top level of an argument list.
QString lastArgument(const QString& arguments)
{
    // Only commas outside brackets and string literals start a new argument. For example, "this,
    // f(a, b)" gives "f(a, b)".
    int depth = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QChar c = arguments[i];
        if (c == u'"') {
            for (++i; i < arguments.size() && arguments[i] != u'"'; ++i)
                if (arguments[i] == u'\\') ++i;
        } else if (c == u'(' || c == u'{' || c == u'[') {
            ++depth;
        } else if (c == u')' || c == u'}' || c == u']') {
            --depth;
        } else if (c == u',' && depth == 0) {
            start = i + 1;
        }
    }
    return arguments.mid(start).trimmed();
}

// Every help context number the program's code asks for: the numbers given to controls
// and the numbers that commands open, with where they stand.
QMap<int, QString> helpNumbersInCode()
{
    // A call is counted only when its last argument is a positive integer literal, so numbers
    // passed through names or expressions are not collected.
    static const QRegularExpression call(
        QStringLiteral("\\b(HelpContext|ShowContext|setHelp|named|help)\\s*\\("));
    QMap<int, QString> numbers;
    for (const QString& file : programSources()) {
        const QString source = readText(file);
        for (auto it = call.globalMatch(source); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const QString last = lastArgument(callArguments(source, match.capturedEnd()));
            bool number = false;
            const int context = last.toInt(&number);
            if (number && context > 0) {
                // The source line where the call starts: one more than the number of line breaks
                // before the match.
                const qsizetype line = source.left(match.capturedStart()).count(u'\n') + 1;
                // QMap keeps one entry per number, so a number asked for in several places reports
                // only the last place scanned.
                numbers.insert(context, QStringLiteral("%1:%2").arg(QFileInfo(file).fileName()).arg(line));
            }
        }
    }
    return numbers;
}

// The texts of messages the program shows: message boxes, the errors it raises and the
// message constants, each cut into the literal pieces between the values it names.
QStringList messagePieces()
{
    // Matches message boxes, the error types and `fail`, and message constants written as `inline
    // const QString Name =`. The "(" is optional so the constant form matches too; the call forms
    // check for it further down.
    static const QRegularExpression call(
        QStringLiteral("\\b(ShowError|ShowInformation|MessageDlg|T(?:File|Zip|Format|Encoding|Settings)?"
                       "Error|fail|inline const "
                       "QString \\w+ =)\\s*\\(?"));
    static const QRegularExpression literal(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
    // Cuts at %1-style placeholders and at "\r" and "\n" as written in the source text, leaving
    // the fixed wording between them.
    static const QRegularExpression split(QStringLiteral("%\\d|\\\\r|\\\\n"));
    QStringList pieces;
    for (const QString& file : programSources()) {
        // The second test also covers the first, since both names end with "Dialogs.cpp".
        if (file.endsWith(QStringLiteral("ScriptedDialogs.cpp")) ||
            file.endsWith(QStringLiteral("Dialogs.cpp")))
            continue; // test doubles and the facade's own faults
        const QString source = readText(file);
        for (auto it = call.globalMatch(source); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            QString arguments;
            if (match.captured(1).startsWith(QStringLiteral("inline"))) {
                // A constant is counted only when "Messages" appears within the 1000 characters
                // before it.
                if (!source.mid(match.capturedStart() - 1000, 1000).contains(QStringLiteral("Messages")))
                    continue; // a constant outside the message namespaces
                // The constant's text runs from after "=" to the next ";".
                arguments = source.mid(match.capturedEnd(),
                                       source.indexOf(u';', match.capturedEnd()) - match.capturedEnd());
            } else {
                // For the call forms, the match must end in "(", since the regular expression
                // allowed it to be absent.
                if (!source.mid(match.capturedEnd() - 1, 1).startsWith(u'(')) continue;
                arguments = callArguments(source, match.capturedEnd());
            }
            for (auto lit = literal.globalMatch(arguments); lit.hasNext();) {
                QString text = lit.next().captured(1);
                // Escaped quotes and this one escaped character are turned back into the text the
                // program shows.
                text.replace(QStringLiteral("\\\""), QStringLiteral("\""));
                text.replace(QStringLiteral("\\u00ac"), QStringLiteral("\u00ac"));
                for (const QString& piece : text.split(split)) {
                    QString simple = piece.simplified();
                    // Strips spaces, quotes and punctuation from the start of a piece, and all but
                    // a closing ")" from its end, so that pieces match the manual's wording.
                    static const QRegularExpression ends(QStringLiteral("^[\\s\"':;,()]+|[\\s\"':;,(]+$"));
                    simple.remove(ends);
                    // Pieces of a few words; shorter ones are parts of sentences.
                    if (simple.count(u' ') >= 3) pieces << simple;
                }
            }
        }
    }
    pieces.removeDuplicates();
    return pieces;
}

// Checks that the manual's pages load without problems, that every internal link and every
// contents entry resolves, and that every topic number and window name leads to a page.
TEST(HelpManualTest, PagesAreWellFormedAndEveryLinkContentsEntryAndTopicResolves)
{
    const THelpManual manual(kManual);
    ASSERT_TRUE(manual.IsValid());
    EXPECT_TRUE(manual.Problems().isEmpty()) << manual.Problems().join(u'\n').toStdString();

    QStringList broken;
    for (const THelpManual::TLink& link : manual.Links()) {
        // Links to the web are not followed.
        if (link.Url.startsWith(QStringLiteral("http:")) || link.Url.startsWith(QStringLiteral("https:")))
            continue;
        // A link of "#x" on "a.html" is checked as "a.html#x"; links to anything but ".html" must
        // name an existing file in the manual folder.
        const QString target = link.Url.startsWith(u'#') ? link.Page + link.Url : link.Url;
        const QString file = target.section(u'#', 0, 0);
        const bool resolves = file.endsWith(QStringLiteral(".html"))
                                  ? manual.Resolves(target)
                                  : QFileInfo(kManual + u'/' + file).isFile();
        if (!resolves) broken << link.Page + QStringLiteral(" -> ") + link.Url;
    }
    EXPECT_TRUE(broken.isEmpty()) << broken.join(u'\n').toStdString();

    // The contents reach every page.
    QSet<QString> reached;
    // A named `std::function` lets the lambda call itself on each entry's children.
    std::function<void(const QList<THelpManual::TContentsEntry>&)> walk = [&](const auto& entries) {
        for (const THelpManual::TContentsEntry& entry : entries) {
            EXPECT_TRUE(manual.Resolves(entry.Target)) << entry.Target.toStdString();
            EXPECT_FALSE(entry.Title.isEmpty()) << entry.Target.toStdString();
            // Only the page part is kept, so a page reached through an anchor still counts as
            // reached.
            reached.insert(entry.Target.section(u'#', 0, 0));
            walk(entry.Children);
        }
    };
    walk(manual.Contents());
    for (const QString& page : manual.Pages())
        EXPECT_TRUE(reached.contains(page)) << page.toStdString() << " is not in the contents";

    for (int number : manual.TopicNumbers())
        EXPECT_TRUE(manual.Resolves(manual.TopicTarget(number))) << number;
    for (const QString& window : manual.TopicWindows())
        EXPECT_TRUE(manual.Resolves(manual.WindowTarget(window))) << window.toStdString();
    // The topic targets for -1 and -2 must resolve as well.
    EXPECT_TRUE(manual.Resolves(manual.TopicTarget(-1)));
    EXPECT_TRUE(manual.Resolves(manual.TopicTarget(-2)));
}

TEST(HelpManualTest, EveryHelpNumberAndWindowOfTheProgramHasATopic)
{
    const THelpManual manual(kManual);
    const QMap<int, QString> numbers = helpNumbersInCode();
    // The scan sees the numbers the way the windows give them (menu items, controls,
    // buttons), or it would pass on finding none.
    for (int known : {186, 76, 107, 154, 118})
        EXPECT_TRUE(numbers.contains(known)) << known;
    QStringList missing;
    for (auto it = numbers.cbegin(); it != numbers.cend(); ++it)
        if (manual.TopicTarget(it.key()).isEmpty())
            missing << QStringLiteral("%1 (%2)").arg(it.key()).arg(it.value());
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();

    // Every window F1 can be pressed in has a page.
    static const QRegularExpression window(
        QStringLiteral("class (T\\w+) : public (?:QDialog|QMainWindow)\\b"));
    QStringList windows;
    for (const QString& file : programSources())
        for (auto it = window.globalMatch(readText(file)); it.hasNext();)
            windows << it.next().captured(1);
    EXPECT_THAT(windows, ::testing::Contains(QStringLiteral("TPrefsForm")));
    QStringList without;
    for (const QString& name : windows)
        if (manual.WindowTarget(name).isEmpty()) without << name;
    EXPECT_TRUE(without.isEmpty()) << without.join(u'\n').toStdString();
}

TEST(HelpManualTest, EveryMessageOfTheProgramIsInTheTroubleshooting)
{
    const THelpManual manual(kManual);
    // The troubleshooting page's headings and texts are lower-cased and joined, and whitespace is
    // collapsed, so a piece matches whatever case or line breaks the page uses.
    QString troubleshooting;
    for (const THelpManual::TSection& section : manual.Sections())
        if (section.Page == QStringLiteral("troubleshooting.html"))
            troubleshooting += section.Heading.toLower() + u' ' + section.Text.toLower() + u' ';
    troubleshooting = troubleshooting.simplified();

    const QStringList pieces = messagePieces();
    // These two pieces are known to be in the code, so their absence means the scan has gone
    // wrong.
    for (const QString& known : {QStringLiteral("Compilation has not been completed"),
                                 QStringLiteral("does not exist, possibly deleted or moved")})
        EXPECT_TRUE(pieces.contains(known)) << known.toStdString();
    QStringList missing;
    for (const QString& piece : pieces)
        if (!troubleshooting.contains(piece.toLower())) missing << piece;
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();
}

// Searches use the messages as the program shows them, with their line breaks, file names and
// numbers, and each must rank its own entry first. A search for words found nowhere, or for spaces
// only, finds nothing.
TEST(HelpManualTest, SearchingForAMessageAsShownFindsItsEntryFirst)
{
    const THelpManual manual(kManual);
    struct Case
    {
        const char* shown;
        const char* entry;
    };
    // Messages as the program shows them, with the names and numbers of a real case.
    const Case cases[] = {
        {"Compilation has not been completed", "troubleshooting.html#not-completed"},
        {"/home/ann/Travels.twk\r\ndoes not exist, possibly deleted or moved",
         "troubleshooting.html#project-missing"},
        {"Text \"Wrenfold\" not found.", "troubleshooting.html#text-not-found"},
        {"The archive /home/ann/Travels.twk is truncated.", "troubleshooting.html#archive-errors"},
        {"The icon needs to be 32x32 and 16 colours only,\r\nwhich should amount to 766 bytes.\r\nbig.ico is "
         "2238 bytes.",
         "troubleshooting.html#icon-size"},
        {"The following baggage file could not be found, (Possibly moved or "
         "deleted)\r\n/home/ann/setup.exe\r\n"
         "Compilation Aborted.",
         "troubleshooting.html#baggage-missing"},
        {"You have not selected a chapter to delete", "troubleshooting.html#no-chapter-selected"},
        {"storage type", "baggage.html#storage-type"},
    };
    for (const Case& c : cases) {
        const auto hits = manual.Search(QString::fromUtf8(c.shown));
        ASSERT_FALSE(hits.isEmpty()) << c.shown;
        EXPECT_EQ(hits.first().Target.toStdString(), c.entry) << c.shown;
    }
    EXPECT_TRUE(manual.Search(QStringLiteral("xylophone quasar")).isEmpty());
    EXPECT_TRUE(manual.Search(QStringLiteral("   ")).isEmpty());
}

} // namespace
