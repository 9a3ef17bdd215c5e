/*
 * Checks that TArchivePasswords::load reads the three values of the [Archives] section of an INI
 * file as Windows-1252 byte strings. It also checks that each kind of bad or missing file raises a
 * TSettingsError whose text names the file and the key, section, line or encoding at fault. Each
 * case writes a file into a temporary folder and loads it by path, and the shipped configuration
 * is loaded from the source tree.
 */
#include "archive/ArchivePasswords.h"
#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

namespace {

// A well-formed file whose values hold two-byte UTF-8 sequences, which load turns into single
// bytes; the results are 25, 32 and 26 bytes long, the sizes the shipped-file test requires.
const char* kValid = "[Archives]\n"
                     "ProjectPassword=!!!!!!!!!!!!!!!!!!!!!!!\xc2\xa3=\n"
                     "SupportPassword=0123456789\xc2\xac\xc2\xa3!!!!!!!!!!!!!!!!!!!!\n"
                     "BookPassword=##########################\n";

// Writes the content to passwords.ini in dir, replacing the previous case's file, and returns the
// error text. When load succeeds it returns an empty string, which then fails the caller's
// contains checks.
QString errorOf(const QByteArray& content, QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("passwords.ini"));
    test::writeFile(path, content);
    try {
        TArchivePasswords::load(path);
    } catch (const TSettingsError& e) {
        return e.text();
    }
    return {};
}

} // namespace

TEST(ArchivePasswords, ReadsTheThreeValuesAsWindows1252Bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("passwords.ini"));
    // The leading comment lines, the CRLF endings and a ProjectPassword under another section must
    // not disturb the [Archives] values.
    test::writeFile(path, QByteArray("; comment\r\n# another\r\n[Other]\r\nProjectPassword=x\r\n") + kValid);
    const TArchivePasswords p = TArchivePasswords::load(path);
    EXPECT_EQ(p.Project, QByteArray("!!!!!!!!!!!!!!!!!!!!!!!\xa3="));
    EXPECT_EQ(p.Support, QByteArray("0123456789\xac\xa3!!!!!!!!!!!!!!!!!!!!"));
    EXPECT_EQ(p.Book, QByteArray(26, '#'));
}

TEST(ArchivePasswords, TheShippedFileIsValid)
{
    const TArchivePasswords p =
        TArchivePasswords::load(QStringLiteral(TW_SOURCE_DIR "/config/passwords.ini"));
    EXPECT_EQ(p.Project.size(), 25);
    EXPECT_EQ(p.Support.size(), 32);
    EXPECT_EQ(p.Book.size(), 26);
    // The build places it beside the executables.
    EXPECT_EQ(test::readFile(QStringLiteral(TW_BIN_DIR "/passwords.ini")),
              test::readFile(QStringLiteral(TW_SOURCE_DIR "/config/passwords.ini")));
}

TEST(ArchivePasswords, BadFilesNameTheFileAndTheKey)
{
    QTemporaryDir dir;
    // Each damaged copy of kValid is paired with a word its error must contain. The damages are a
    // renamed key, a value one byte short, a changed first byte, a dropped byte giving the wrong
    // length, a different character at the same length, a repeated key, an unclosed section
    // header, a line with no key, and a lone byte that is not valid UTF-8.
    const struct
    {
        QByteArray content;
        const char* mustMention;
    } cases[] = {
        {QByteArray(kValid).replace("BookPassword", "BookWord"), "BookPassword"},
        {QByteArray(kValid).replace("BookPassword=#", "BookPassword="), "BookPassword"},
        {QByteArray(kValid).replace("ProjectPassword=!", "ProjectPassword=a"), "ProjectPassword"},
        {QByteArray(kValid).replace("\xc2\xac", ""), "SupportPassword"}, // wrong length
        {QByteArray(kValid).replace("BookPassword=#", "BookPassword=\xc2\xac"), "BookPassword"},
        {QByteArray(kValid) + "BookPassword=##########################\n", "BookPassword"},
        {QByteArray("[Archives\n") + kValid, "section"},
        {QByteArray("garbage line\n") + kValid, "line 1"},
        {QByteArray(kValid).replace("\xc2\xa3", "\xa3"), "UTF-8"},
    };
    for (const auto& c : cases) {
        const QString message = errorOf(c.content, dir);
        EXPECT_TRUE(message.contains(QStringLiteral("passwords.ini"))) << c.content.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(c.mustMention))) << message.toStdString();
    }
}

TEST(ArchivePasswords, AMissingFileIsNamed)
{
    try {
        TArchivePasswords::load(QStringLiteral("/nonexistent/passwords.ini"));
        FAIL();
    } catch (const TSettingsError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("/nonexistent/passwords.ini")));
        EXPECT_TRUE(e.text().contains(QStringLiteral("missing")));
    }
}
