// List numbers in the Windows reader: a chapter as the compiler stores it (our writer's RTF)
// shows the numbers the Linux reader shows, start-at values and restarts included.
#include "reader/ChapterDocument.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"
#include "tests/support/TestSupport.h"
#include "winreader/book/WinBook.h"

#include <QTextDocument>

#include <gmock/gmock.h>

TEST(WinListNumbers, TheWindowsReaderCountsAsTheLinuxReader)
{
    const QByteArray file =
        test::readFile(QStringLiteral(TW_SOURCE_DIR "/tests/richtext/fixtures/list-numbers.rtf"));
    QTextDocument document;
    Rtf::read(file, document);
    const QByteArray stored = Rtf::write(document);
    for (const QByteArray& data : {file, stored}) {
        const std::string windows = winbook::ChapterPlainText(data.toStdString());
        EXPECT_EQ(windows, ChapterPlainText(data).toStdString());
        for (const char* line : {"\n4.\tfour\n5.\tfive\na)\tsub a\n", "\n6.\tsix\na)\tsub again\n",
                                 "\n7.\tseven\n1.\tone\n2.\ttwo\n10.\tten\n11.\televen\n3.\tthree\n"})
            EXPECT_THAT(windows, ::testing::HasSubstr(line));
    }
}
