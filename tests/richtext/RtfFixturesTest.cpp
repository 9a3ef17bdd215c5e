// The real-world documents of the shared fixture folder: every one loads, matches the text its
// source project expects where there is such a file, comes back the same after writing and
// reading, and pandoc reads what we write.

#include "richtext/RichText.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"
#include "tests/richtext/RichTextDump.h"
#include "tests/richtext/RtfTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTextDocument>

namespace {

QStringList fixtures()
{
    return QDir(test::sharedFixtures(QStringLiteral("rtf")))
        .entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
}

QString fixturePath(const QString& name)
{
    return test::sharedFixtures(QStringLiteral("rtf")) + u'/' + name;
}

} // namespace

TEST(RtfFixtures, EveryFixtureLoadsAndComesBackTheSameAfterWriting)
{
    TW_REQUIRE_SHARED_FIXTURES();
    const QStringList names = fixtures();
    ASSERT_GE(names.size(), 50);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QTextDocument original;
        ASSERT_NO_THROW(Rtf::read(test::readFile(fixturePath(name)), original));
        EXPECT_GT(original.characterCount(), 1); // text, or pictures
        const QByteArray written = Rtf::write(original);
        QTextDocument again;
        Rtf::read(written, again);
        EXPECT_EQ(test::dumpDocument(again).toStdString(), test::dumpDocument(original).toStdString());
        EXPECT_EQ(Rtf::write(again), written);
    }
}

TEST(RtfFixtures, TextMatchesWhatTheSourceProjectExpects)
{
    TW_REQUIRE_SHARED_FIXTURES();
    int compared = 0;
    for (const QString& name : fixtures()) {
        const QString expectedPath = fixturePath(QFileInfo(name).completeBaseName() + QLatin1String(".expected.txt"));
        if (!QFileInfo::exists(expectedPath))
            continue;
        SCOPED_TRACE(name.toStdString());
        ++compared;
        QTextDocument doc;
        Rtf::read(test::readFile(fixturePath(name)), doc);
        QString expected = QString::fromUtf8(test::readFile(expectedPath));
        // The source project joins table cells with "|"; we separate them with tabs.
        if (name == QLatin1String("striprtf-simple_table.rtf"))
            expected.replace(u'|', u' ');
        EXPECT_EQ(test::normalisedSpace(RichText::visibleText(doc)).toStdString(),
                  test::normalisedSpace(expected).toStdString());
    }
    EXPECT_GE(compared, 10);
}

TEST(RtfFixtures, PandocReadsOurOutputOfEveryFixture)
{
    TW_REQUIRE_SHARED_FIXTURES();
    if (!test::haveProgram(QStringLiteral("pandoc")))
        GTEST_SKIP() << "pandoc is not installed";
    for (const QString& name : fixtures()) {
        SCOPED_TRACE(name.toStdString());
        QTextDocument doc;
        Rtf::read(test::readFile(fixturePath(name)), doc);
        const test::TPandocCheck check = test::checkWithPandoc(doc);
        EXPECT_TRUE(check.ok) << check.detail.toStdString();
    }
}
