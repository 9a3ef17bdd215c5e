// The real-world documents of the shared fixture folder: every one loads, matches the text its
// source project expects where there is such a file, comes back the same after writing and
// reading, and pandoc reads what we write.

#include "richtext/RichText.h"
#include "richtext/RichTextBuffer.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"
#include "tests/richtext/RichTextDump.h"
#include "tests/richtext/RtfTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextDocument>

#include <cctype>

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

// The pictures a document shows, counted from its RTF on its own: every picture group, with
// one picture for each set of alternatives (a shape's picture property or its result; a
// \shppict picture or the \nonshppict one after it; an object's result pictures, or its
// frame when it has none), and none from what is not the text (headers, footers, notes,
// field instructions, picture properties, unknown destinations).
int picturesInRtf(QByteArrayView rtf)
{
    struct TGroup
    {
        QByteArray word;
        bool excluded = false;  // nothing in it shows
        bool shapeOnly = false; // in a shape's properties: only its picture shows
        bool pibValue = false;  // the value of a shape's picture property
        bool altShown = false;  // a \shppict child was seen
        int shape = -1, object = -1;
    };
    static const QList<QByteArray> notText = {
        "header",     "headerl",     "headerr",  "headerf",    "footer",  "footerl",
        "footerr",    "footerf",     "footnote", "annotation", "picprop", "objdata",
        "background", "listpicture", "fldinst",  "stylesheet", "info"};
    std::vector<TGroup> stack;
    std::vector<bool> shapePictures;
    std::vector<bool> objectPictures;
    QByteArray shapeName;
    bool star = false, first = false, inName = false;
    int count = 0;
    const char* p = rtf.data();
    const char* end = p + rtf.size();
    while (p < end) {
        const char c = *p++;
        if (c == '{') {
            stack.push_back(stack.empty() ? TGroup() : stack.back());
            stack.back().word.clear();
            stack.back().altShown = false;
            first = true;
            star = false;
        } else if (c == '}') {
            if (stack.empty()) break;
            const TGroup closed = stack.back();
            stack.pop_back();
            if (closed.word == "object" && !closed.excluded && !objectPictures[size_t(closed.object)])
                ++count; // shown as a frame of its size
            inName = false;
            if (stack.empty()) break;
        } else if (c == '\\' && p < end) {
            if (*p == '*') {
                star = true;
                ++p;
                continue;
            }
            if (!std::isalpha(static_cast<unsigned char>(*p))) {
                ++p;
                continue;
            }
            const char* w = p;
            while (p < end && std::isalpha(static_cast<unsigned char>(*p)))
                ++p;
            const QByteArray word(w, p - w);
            qint64 value = 0;
            if (p < end && *p == '-') ++p;
            while (p < end && std::isdigit(static_cast<unsigned char>(*p))) {
                value = std::min<qint64>(value * 10 + (*p - '0'), qint64(1) << 40);
                ++p;
            }
            if (p < end && *p == ' ') ++p;
            if (word == "bin") {
                p += std::min<qint64>(value, end - p);
                continue;
            }
            if (!first || stack.empty()) continue;
            first = false;
            TGroup& g = stack.back();
            TGroup* parent = stack.size() >= 2 ? &stack[stack.size() - 2] : nullptr;
            g.word = word;
            const bool knownStar = word == "shppict" || word == "shpinst" || word == "pict";
            if (notText.contains(word) || (star && !knownStar))
                g.excluded = true;
            else if (word == "shppict" && parent)
                parent->altShown = true;
            else if (word == "nonshppict" && parent && parent->altShown) {
                parent->altShown = false;
                g.excluded = true;
            } else if ((word == "shp" || word == "shpgrp") && g.shape < 0) {
                g.shape = int(shapePictures.size());
                shapePictures.push_back(false);
            } else if (word == "shpinst") {
                g.shapeOnly = true;
            } else if (word == "shprslt" && g.shape >= 0 && shapePictures[size_t(g.shape)]) {
                g.excluded = true;
            } else if (word == "sn") {
                shapeName.clear();
                inName = true;
            } else if (word == "sv") {
                g.pibValue = shapeName.trimmed() == "pib";
            } else if (word == "object") {
                g.object = int(objectPictures.size());
                objectPictures.push_back(false);
            } else if (word == "pict" && !g.excluded && (!g.shapeOnly || g.pibValue)) {
                if (g.object >= 0) {
                    if (!objectPictures[size_t(g.object)]) ++count;
                    objectPictures[size_t(g.object)] = true;
                } else {
                    ++count;
                }
                if (g.shape >= 0 && g.pibValue) shapePictures[size_t(g.shape)] = true;
            }
            star = false;
        } else if (inName) {
            shapeName += c;
        }
    }
    return count;
}

// The pictures (and objects) a document shows.
int picturesIn(const QTextDocument& document)
{
    int count = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                count += int(it.fragment().text().count(QChar::ObjectReplacementCharacter));
    return count;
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

TEST(RtfFixtures, EveryFixtureConvertsInBothModesWithNoPictureLost)
{
    TW_REQUIRE_SHARED_FIXTURES();
    int withPictures = 0;
    for (const QString& name : fixtures()) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray rtf = test::readFile(fixturePath(name));
        TRichTextBuffer buffer;
        buffer.LoadFromFile(fixturePath(name));
        const int shown = picturesIn(*buffer.Document());
        EXPECT_EQ(shown, picturesInRtf(rtf));
        withPictures += shown > 0 ? 1 : 0;
        const QByteArray written = buffer.Content();
        QTextDocument again;
        Rtf::read(written, again);
        EXPECT_EQ(picturesIn(again), shown);
        EXPECT_EQ(picturesInRtf(written), shown);
        buffer.SetPlainText(true);
        EXPECT_EQ(buffer.Content(), RichText::toPlainTextBytes(*buffer.Document()));
    }
    EXPECT_GE(withPictures, 8);
}

TEST(RtfFixtures, TextMatchesWhatTheSourceProjectExpects)
{
    TW_REQUIRE_SHARED_FIXTURES();
    int compared = 0;
    for (const QString& name : fixtures()) {
        const QString expectedPath =
            fixturePath(QFileInfo(name).completeBaseName() + QLatin1String(".expected.txt"));
        if (!QFileInfo::exists(expectedPath)) continue;
        SCOPED_TRACE(name.toStdString());
        ++compared;
        QTextDocument doc;
        Rtf::read(test::readFile(fixturePath(name)), doc);
        QString expected = QString::fromUtf8(test::readFile(expectedPath));
        // The source project joins table cells with "|"; we separate them with tabs.
        if (name == QLatin1String("striprtf-simple_table.rtf")) expected.replace(u'|', u' ');
        // The file holds a second document after the first one's end; reading ends with the
        // first, as word processors read it.
        if (name == QLatin1String("striprtf-encoding.rtf"))
            expected.truncate(expected.indexOf(QLatin1String("Text2:")));
        EXPECT_EQ(test::normalisedSpace(RichText::visibleText(doc)).toStdString(),
                  test::normalisedSpace(expected).toStdString());
    }
    EXPECT_GE(compared, 10);
}

TEST(RtfFixtures, PandocReadsOurOutputOfEveryFixture)
{
    TW_REQUIRE_PROGRAM(QStringLiteral("pandoc"));
    TW_REQUIRE_SHARED_FIXTURES();
    for (const QString& name : fixtures()) {
        SCOPED_TRACE(name.toStdString());
        QTextDocument doc;
        Rtf::read(test::readFile(fixturePath(name)), doc);
        const test::TPandocCheck check = test::checkWithPandoc(doc);
        EXPECT_TRUE(check.ok) << check.detail.toStdString();
    }
}
