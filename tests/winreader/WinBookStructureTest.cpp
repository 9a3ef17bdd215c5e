// A book whose chapters hold tables inside tables, text boxes and a list that ends the
// chapter: the Windows reader's book core dumps it as the Linux reader does, to the byte.
#include "platform/Errors.h"
#include "project/BookProject.h"
#include "reader/Book.h"
#include "reader/BookDump.h"
#include "tests/reader/ReaderTestSupport.h"
#include "winreader/book/WinBook.h"

#include <QTemporaryDir>
#include <QTextStream>

#include <gmock/gmock.h>

namespace {

// Reads a named fixture from the source tree's rich text fixtures. The path is built from
// TW_SOURCE_DIR at compile time, so the working directory does not matter.
QByteArray fixture(const char* name)
{
    return test::readFile(QStringLiteral(TW_SOURCE_DIR "/tests/richtext/fixtures/") + QLatin1String(name));
}

// Dumps the book with the Linux reader, opened with the test password. The error stream is
// dropped, and the output stream is flushed so that the QString holds everything written before it
// is returned.
std::string linuxDump(const QString& book)
{
    TBook reader;
    reader.Open(book, test::bookPassword());
    QString out, err;
    QTextStream o(&out), e(&err);
    EXPECT_TRUE(DumpBook(reader, o, e));
    o.flush();
    return out.toStdString();
}

// Does the same through winbook::TBook, which takes a std::filesystem::path and std::string built
// from the QStrings. The dump writes straight into std::string, so nothing needs flushing.
std::string windowsDump(const QString& book)
{
    winbook::TBook reader;
    reader.Open(std::filesystem::path(book.toStdString()), test::bookPassword().toStdString());
    std::string out, err;
    EXPECT_TRUE(winbook::DumpBook(reader, out, err));
    return out;
}

} // namespace

TEST(WinBookStructure, NestedTablesTextBoxesAndListEndsDumpAsOnLinux)
{
    TProjectPrefs prefs;
    prefs.BookTitle = QStringLiteral("Structures");
    const QString section = QStringLiteral("Structures");
    const QStringList chapters = {QStringLiteral("Nested"), QStringLiteral("Boxes"), QStringLiteral("List")};
    // Two numbered items with decimal numbering starting at 1, and the group closes after the
    // second one. The chapter therefore ends inside the list, and the last check below finds no
    // "3." anywhere in the dump.
    const QByteArray list =
        "{\\rtf1 \\pard{\\*\\pn\\pnlvlbody\\pndec\\pnstart1{\\pntxta .}}{\\pntext 1.\\tab}One\\par"
        "{\\pntext 2.\\tab}Two\\par}";
    // The book needs a settings record, a section list naming the one section, that section's
    // chapter list, and one entry per chapter under test::key(section, chapter).
    const QList<test::TBookEntry> entries = {
        {QStringLiteral("[@@]Settings"), test::settingsEntry(prefs)},
        {QStringLiteral("[@@]Sections"), test::listEntry({section})},
        {section, test::listEntry(chapters)},
        {test::key(section, chapters[0]), fixture("nested-table.rtf")},
        {test::key(section, chapters[1]), fixture("text-box.rtf")},
        {test::key(section, chapters[2]), list},
    };
    QTemporaryDir tmp;
    const QString book = tmp.filePath(QStringLiteral("Structures.dat"));
    test::writeBookArchive(book, entries);
    // The Linux dump is the reference: the Windows dump must equal it, and the substring checks
    // are made on it.
    const std::string linux = linuxDump(book);
    EXPECT_EQ(windowsDump(book), linux);
    // The inner table's cells in the outer one's, the box before its anchor, no third item.
    EXPECT_THAT(linux, testing::HasSubstr("Outer C, before the inner table. Inner 1 Inner 2 Inner 3 Inner 4 "
                                          "Outer C, after the inner table."));
    EXPECT_THAT(linux, testing::HasSubstr("First line of the box\nSecond line\nThe anchor paragraph."));
    EXPECT_THAT(linux, testing::HasSubstr("2.\tTwo"));
    EXPECT_THAT(linux, testing::Not(testing::HasSubstr("3.")));
}
