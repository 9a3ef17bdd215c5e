/*
 * Runs the reader window, TReaderForm, through gtest/gmock tests on small book archives written to
 * disk. The fixture's writeBook writes a book with two sections, a help chapter, three baggage
 * entries and a table linking a chapter to baggage, then opens it into the fixture's TBook member.
 * Each test builds a TBaggageRunner and a form from that member. Calling writeBook again
 * overwrites the files and reopens the same member. The inherited dialogs helper answers message
 * boxes and file or print dialogs from answers queued before the call that shows them. Free
 * helpers flatten the contents tree and a document's anchors into string lists, so matchers can
 * compare them.
 */
#include "reader/ReaderForm.h"
#include "compiler/BookSettings.h"
#include "reader/BaggageRunner.h"
#include "reader/Book.h"
#include "reader/ChapterDocument.h"
#include "reader/OpenBookForm.h"
#include "reader/ReaderSettings.h"
#include "tests/reader/ReaderTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Flattens only two levels: each top-level item, then its direct children indented by two spaces.
// Deeper items are left out, so ElementsAre can check the whole contents in reading order.
QStringList treeLines(QTreeWidget* tree)
{
    QStringList lines;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        lines << top->text(0);
        for (int j = 0; j < top->childCount(); ++j)
            lines << QStringLiteral("  ") + top->child(j)->text(0);
    }
    return lines;
}

// The anchors of a document: text and target.
QStringList anchors(const QTextDocument& document)
{
    QStringList out;
    // Every fragment of every block is visited, and one line is produced per anchor fragment. A
    // link whose text is split into fragments with different formats therefore yields several
    // lines.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                out << it.fragment().text() + QStringLiteral(" -> ") +
                           it.fragment().charFormat().anchorHref();
    return out;
}

// Uses path() and dialogs from test::DialogsTest; book is shared by all helpers and reopened by
// each writeBook call.
class ReaderFormTest : public test::DialogsTest
{
protected:
    // A book of two sections with baggage: "Walks" has the chapter the map is linked to.
    void writeBook(const TProjectPrefs& prefs, bool damageChapter = false,
                   const QByteArray& icon = QByteArray())
    {
        // The map is the only entry that can be saved and linked back to a chapter. Its
        // ChapterLinks names the Harbour chapter with a trailing separator, and it passes to a
        // program name expected not to exist, so running it fails with a message.
        TBaggageOptions map;
        map.SaveToDisk = true;
        map.LinkChapter = true;
        map.DisplayWithText = true;
        map.ChapterLinks = test::key("Walks", "Harbour") + u';';
        map.Action = baPassToExternalProgram;
        map.ActionValue = QStringLiteral("no-such-viewer-xyz");
        map.Description = {QStringLiteral("The area map.")};
        // The positions here are the baggage indices used by LinkBtnN, RunBaggage and the
        // file-links entry: 0 is the map, 1 the hidden entry and 2 the tide-tables command.
        const QList<TBaggageEntry> baggage = {
            {QStringLiteral("/src/map.txt"), FormatBaggageOptions(map)},
            test::baggage(QStringLiteral("/src/hidden.so"), stHideInBook, baNone),
            test::baggage(QStringLiteral("Tide Tables"), stCommandString, baNone, QStringLiteral("true ><")),
        };
        // The entries are indexed from 0: settings, Welcome, the Intro list, Harbour (plain text
        // with CRLF), Lighthouse, the Walks list, the section list, help, the two stored files and
        // the links table. The links value "0;2;" gives Harbour buttons for baggage 0 and 2 only.
        QList<test::TBookEntry> entries = {
            {SettingsEntryName, test::settingsEntry(prefs)},
            {test::key("Intro", "Welcome"),
             test::rtf("Welcome to Tarnwick. See https://example.org/tarnwick. "
                       "Or www.tarnwick.test for more.")},
            {QStringLiteral("Intro"), test::listEntry({"Welcome"})},
            {test::key("Walks", "Harbour"),
             "The harbour walk starts at the steps.\r\nThe lighthouse is east."},
            {test::key("Walks", "Lighthouse"), test::rtf("The lighthouse was built in 1838.")},
            {QStringLiteral("Walks"), test::listEntry({"Harbour", "Lighthouse"})},
            {QStringLiteral("[@@]Sections"), test::listEntry({"Intro", "Walks"})},
            {HelpEntryName, test::rtf("How to use this book.")},
            {QStringLiteral("/src/map.txt"), "map bytes"},
            {QStringLiteral("/src/hidden.so"), "hidden"},
            {FileLinksEntryName, test::listEntry({test::key("Walks", "Harbour") + "=0;2;"})},
        };
        // Index 4 is the Lighthouse chapter, so the Walks list still names a chapter whose text is
        // gone.
        if (damageChapter) entries.removeAt(4);
        entries += test::baggageEntries(baggage);
        if (!icon.isEmpty()) entries.append({BookIconEntryName, icon});
        test::writeBookArchive(path("Guide.dat"), entries);
        // The book is opened through the executable's path; the data it reads sits in Guide.dat
        // beside it, and the executable is only a stub file.
        test::writeFile(path("Guide.exe"), "stub");
        book.Open(path("Guide.exe"), test::bookPassword());
    }

    // Every permission, URL recognition and the About item switch together, so one flag yields a
    // fully open or a fully closed book. The help chapter is put last, so reading order is
    // Welcome, Harbour, Lighthouse, Help, with indices 0 to 3.
    static TProjectPrefs allowing(bool allowed)
    {
        TProjectPrefs prefs;
        prefs.BookTitle = QStringLiteral("A Walker's Guide");
        prefs.AllowCopy = prefs.AllowPrint = prefs.AllowFind = prefs.AllowSave = allowed;
        prefs.RecogniseURLs = allowed;
        prefs.ShowAbout = allowed;
        prefs.AuthorText = QStringLiteral("By the walking club.");
        prefs.HelpChapter = TProjectPrefs::HelpLastChapter;
        // The colour is packed with red in the low byte; the palette test expects QColor(250, 244,
        // 230) from this value.
        prefs.PaperColour = allowed ? qint32(250 | 244 << 8 | 230 << 16) : TProjectPrefs::DefaultPaperColour;
        return prefs;
    }

    // EXPECT rather than ASSERT records a failure naming the child and still returns the pointer.
    template <typename T> T* find(QWidget& form, const char* name)
    {
        T* child = form.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    TBook book;
};

} // namespace

TEST_F(ReaderFormTest, ReadsLikeABookContentsChapterAndButtons)
{
    writeBook(allowing(true));
    TBaggageRunner runner(book);
    TReaderForm form(book, runner);
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("A Walker's Guide"));
    auto* tree = find<QTreeWidget>(form, "ContentsTree");
    EXPECT_THAT(treeLines(tree), ElementsAre("Intro", "  Welcome", "Walks", "  Harbour", "  Lighthouse",
                                             "Help For This Book"));
    auto* view = find<TChapterView>(form, "ChapterView");
    // A fresh book opens at chapter index 0, Welcome, which has no linked baggage, so the button
    // strip stays hidden.
    EXPECT_EQ(form.CurrentChapter(), 0);
    EXPECT_THAT(view->toPlainText().toStdString(), HasSubstr("Welcome to Tarnwick."));
    EXPECT_FALSE(find<QWidget>(form, "ChapterButtons")->isVisible());

    // Choosing a chapter in the contents shows it with the buttons its links name; the
    // hidden entry has no button and is not listed.
    tree->setCurrentItem(tree->topLevelItem(1)->child(0));
    // The first child of the second section is Harbour, index 1 in reading order.
    EXPECT_EQ(form.CurrentChapter(), 1);
    EXPECT_THAT(view->toPlainText().toStdString(), HasSubstr("The harbour walk starts at the steps."));
    EXPECT_THAT(find<QLabel>(form, "ChapterTitleLbl")->text().toStdString(), HasSubstr("Harbour"));
    EXPECT_TRUE(find<QWidget>(form, "ChapterButtons")->isVisible());
    auto* mapBtn = find<QPushButton>(form, "LinkBtn0");
    auto* tideBtn = find<QPushButton>(form, "LinkBtn2");
    EXPECT_EQ(mapBtn->text(), QStringLiteral("map.txt"));
    EXPECT_THAT(mapBtn->toolTip().toStdString(), HasSubstr("The area map."));
    EXPECT_EQ(tideBtn->text(), QStringLiteral("Tide Tables"));
    // Baggage 1 is stHideInBook, so the links "0;2;" produce LinkBtn0 and LinkBtn2 with no
    // LinkBtn1 between them.
    EXPECT_EQ(form.findChild<QPushButton*>(QStringLiteral("LinkBtn1")), nullptr);
    auto* list = find<QListWidget>(form, "BaggageList");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("map.txt"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Tide Tables"));
    // The label counts from 1: index 1 of the four chapters reads "Chapter 2 of 4".
    EXPECT_EQ(find<QLabel>(form, "PositionLbl")->text(), QStringLiteral("Chapter 2 of 4"));

    // A button runs its entry; what cannot run says why, and the reader goes on.
    QList<TBaggageLaunch> started;
    // Replacing Starter records launches instead of starting processes; an empty returned string
    // counts as a start with no error, since no message follows.
    runner.Starter = [&](const TBaggageLaunch& launch) {
        started << launch;
        return QString();
    };
    QTest::mouseClick(tideBtn, Qt::LeftButton);
    ASSERT_EQ(started.size(), 1);
    // The tide-tables command is expected to receive the book's own executable path as its
    // argument.
    EXPECT_EQ(started[0].Arguments, QStringList{path("Guide.exe")});
    // The answer is queued before the click whose failure message it closes; the message for the
    // missing viewer is the only one shown.
    dialogs.answer(mbOK);
    QTest::mouseClick(mapBtn, Qt::LeftButton);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_THAT(dialogs.messages()[0].toStdString(), HasSubstr("\"no-such-viewer-xyz\" cannot be found"));

    // The list: save the map, and find the chapter it belongs to from another chapter.
    form.ShowChapter(3);
    list->setCurrentRow(0);
    EXPECT_TRUE(find<QPushButton>(form, "SaveBaggageBtn")->isEnabled());
    EXPECT_TRUE(find<QPushButton>(form, "ShowChapterBtn")->isEnabled());
    // The file dialog is answered, and the folder is made first, because the save writes to that
    // path.
    dialogs.answerFile(path("saved/map.txt"));
    QDir().mkpath(path("saved"));
    QTest::mouseClick(find<QPushButton>(form, "SaveBaggageBtn"), Qt::LeftButton);
    EXPECT_EQ(test::readFile(path("saved/map.txt")), QByteArray("map bytes"));
    // The map's ChapterLinks names Harbour, so the form moves back to index 1.
    QTest::mouseClick(find<QPushButton>(form, "ShowChapterBtn"), Qt::LeftButton);
    EXPECT_EQ(form.CurrentChapter(), 1);
    // Row 1 is the command entry, which is not marked to save to disk, so saving is turned off for
    // it.
    list->setCurrentRow(1);
    EXPECT_FALSE(find<QPushButton>(form, "SaveBaggageBtn")->isEnabled());

    // Next and previous in reading order.
    form.NextMiClick();
    // From Harbour, Next moves to Lighthouse and then to help, the last chapter, where NextMi
    // turns itself off.
    EXPECT_EQ(form.CurrentChapter(), 2);
    form.NextMiClick();
    EXPECT_EQ(form.CurrentChapter(), 3);
    EXPECT_THAT(view->toPlainText().toStdString(), HasSubstr("How to use this book."));
    EXPECT_FALSE(find<QAction>(form, "NextMi")->isEnabled());
    form.PreviousMiClick();
    EXPECT_EQ(form.CurrentChapter(), 2);
}

TEST_F(ReaderFormTest, OffersCopyPrintFindSaveAndAboutOnlyWhenTheBookAllowsThem)
{
    // The same checks run once for an open book and once for a closed one; SCOPED_TRACE labels
    // each failure with the pass it came from, and writeBook rewrites and reopens the book each
    // time.
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        writeBook(allowing(allowed));
        TBaggageRunner runner(book);
        TReaderForm form(book, runner);
        form.show();
        for (const char* name : {"CopyMi", "SelectAllMi", "PrintMi", "FindMi", "SaveChapterMi", "AboutMi"}) {
            auto* action = find<QAction>(form, name);
            EXPECT_EQ(action->isVisible(), allowed) << name;
            EXPECT_EQ(action->isEnabled(), allowed) << name;
        }
        EXPECT_TRUE(find<QAction>(form, "HelpMi")->isVisible());

        // Copying with the keys works only when allowed.
        auto* view = find<TChapterView>(form, "ChapterView");
        // The clipboard is set first, so a copy that was refused shows as the old text being
        // unchanged.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        view->setFocus();
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        if (allowed)
            EXPECT_THAT(QApplication::clipboard()->text().toStdString(), HasSubstr("Welcome to Tarnwick."));
        else
            EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
        // When copying is not allowed, Ctrl+A does not select either, so no selection remains.
        EXPECT_EQ(view->textCursor().hasSelection(), allowed);

        // Web addresses are links only when the book asks for it.
        if (allowed)
            EXPECT_THAT(anchors(*view->document()),
                        ElementsAre("https://example.org/tarnwick -> https://example.org/tarnwick",
                                    "www.tarnwick.test -> http://www.tarnwick.test"));
        else
            EXPECT_TRUE(anchors(*view->document()).isEmpty());
    }
}

TEST_F(ReaderFormTest, SavesPrintsAndFindsInTheChapterShown)
{
    writeBook(allowing(true));
    TBaggageRunner runner(book);
    TReaderForm form(book, runner);
    form.show();
    // Chapter 1 is Harbour, stored as plain text, so the .txt save is compared byte for byte with
    // the stored text, CRLF included.
    form.ShowChapter(1);

    dialogs.answerFile(path("Harbour.txt"));
    form.SaveChapterMiClick();
    EXPECT_EQ(test::readFile(path("Harbour.txt")),
              QByteArray("The harbour walk starts at the steps.\r\nThe lighthouse is east."));
    ASSERT_FALSE(dialogs.calls().empty());
    // The save dialog suggests the chapter's title with a .txt extension.
    EXPECT_EQ(dialogs.calls().back().dialog.FileName, QStringLiteral("Harbour.txt"));
    dialogs.answerFile(path("Harbour.rtf"));
    form.SaveChapterMiClick();
    // The same chapter saved under a .rtf name is written as RTF rather than as the raw bytes.
    EXPECT_TRUE(test::readFile(path("Harbour.rtf")).startsWith("{\\rtf1"));

    // The print dialog's answer sends the output to a PDF file, checked by its header.
    dialogs.answerPrint(path("Harbour.pdf"));
    form.PrintMiClick();
    EXPECT_TRUE(test::readFile(path("Harbour.pdf")).startsWith("%PDF"));

    // Find goes from match to match, round the end, and says when there is none.
    auto* view = find<TChapterView>(form, "ChapterView");
    // A match is shown through the view's extra selections, not the text cursor, so the position
    // is read from the first extra selection.
    auto matchAt = [&] { return view->extraSelections().value(0).cursor.selectionStart(); };
    EXPECT_TRUE(form.FindText(QStringLiteral("the")));
    const int first = matchAt();
    // The search is not case-sensitive here, so "the" first matches "The" at position 0 of
    // Harbour.
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(form.FindText(QStringLiteral("the")));
    EXPECT_GT(matchAt(), first);
    // Steps through the matches until the first position comes round again, which proves the
    // search wraps. Each step must still succeed.
    while (matchAt() != first)
        ASSERT_TRUE(form.FindText(QStringLiteral("the")));
    EXPECT_FALSE(form.FindText(QStringLiteral("volcano")));
    EXPECT_EQ(find<QLabel>(form, "FindResultLbl")->text(), QStringLiteral("Not found"));
    // A failed search also leaves no text selected in the view.
    EXPECT_FALSE(view->textCursor().hasSelection()) << "finding does not select text for copying";

    // About shows the author's text.
    QTimer::singleShot(0, [&] {
        auto* about = form.findChild<TAboutBookForm*>(QStringLiteral("AboutBookForm"));
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("AuthorLbl"))->text(),
                  QStringLiteral("By the walking club."));
        about->accept();
    });
    form.AboutMiClick();
}

TEST_F(ReaderFormTest, PaintsThePageInTheBookColour)
{
    writeBook(allowing(true));
    {
        TBaggageRunner runner(book);
        TReaderForm form(book, runner);
        const QPalette palette = find<TChapterView>(form, "ChapterView")->palette();
        EXPECT_EQ(palette.color(QPalette::Base), QColor(250, 244, 230));
        EXPECT_EQ(palette.color(QPalette::Text), QColor(Qt::black));
    }
    // With the default paper colour, the page keeps the application palette's Base colour.
    writeBook(allowing(false)); // the system's window colour
    TBaggageRunner runner(book);
    TReaderForm form(book, runner);
    EXPECT_EQ(find<TChapterView>(form, "ChapterView")->palette().color(QPalette::Base),
              QApplication::palette().color(QPalette::Base));
}

// A 32 x 32 icon of 16 colours: a red square on blue, 766 bytes as an icon file.
QByteArray sixteenColourIcon()
{
    QByteArray ico;
    auto le = [&ico](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            ico.append(char((value >> (8 * i)) & 0xFF));
    };
    le(0, 2), le(1, 2), le(1, 2);                                           // icon file, one image
    ico.append(char(32)).append(char(32)).append(char(16)).append(char(0)); // 32 x 32, 16 colours
    // The image data is 766 minus the 22 header bytes: 744.
    le(1, 2), le(4, 2), le(744, 4), le(22, 4);                              // planes, bits, size, offset
    le(40, 4), le(32, 4), le(64, 4), le(1, 2), le(4, 2);                    // the bitmap header
    // The six zero words complete the 40-byte bitmap header: 4+4+4+2+2 bytes set above plus 24.
    for (int i = 0; i < 6; ++i)
        le(0, 4);
    // At 4 bits a pixel, byte 0x11 paints two pixels of colour 1 and 0x22 two of colour 2.
    for (int i = 0; i < 16; ++i)
        le(i == 1 ? 0x000000FFu : i == 2 ? 0x00FF0000u : 0u, 4); // blue, red
    // Each row is 16 bytes of two pixels each, so byte columns 5 to 11 cover pixels 10 to 23, and
    // rows 9 to 23 make up the square.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x)
            ico.append(char(y > 8 && y < 24 && x > 4 && x < 12 ? 0x22 : 0x11));
    // 32 rows of 4 mask bytes each. Total: 6 + 16 + 40 + 64 palette + 512 pixel + 128 mask = 766.
    ico.append(QByteArray(128, '\0')); // nothing transparent
    return ico;
}

TEST_F(ReaderFormTest, TheBooksIconIsItsWindowIcon)
{
    const QByteArray icon = sixteenColourIcon();
    // The size check fails the test early if the builder's layout drifts from the 766 bytes given
    // above.
    ASSERT_EQ(icon.size(), 766);
    writeBook(allowing(true), false, icon);
    EXPECT_EQ(book.IconBytes(), icon);
    TBaggageRunner runner(book);
    TReaderForm form(book, runner);
    const QImage shown = form.windowIcon().pixmap(32, 32).toImage();
    ASSERT_FALSE(shown.isNull());
    // Pixel (16,16) lies in byte column 8 and row 15 or 16, both inside the square, so it is red.
    // Pixel (2,2) lies in byte column 1, so it is blue.
    EXPECT_EQ(QColor(shown.pixel(16, 16)), QColor(Qt::red));
    EXPECT_EQ(QColor(shown.pixel(2, 2)), QColor(Qt::blue));

    // Rewriting the book without an icon entry clears the reopened book's icon bytes.
    writeBook(allowing(true));
    EXPECT_TRUE(book.IconBytes().isEmpty());
}

TEST_F(ReaderFormTest, AChapterMissingFromTheBookIsSaidInItsPlace)
{
    writeBook(allowing(true), true);
    TBaggageRunner runner(book);
    TReaderForm form(book, runner);
    // Index 2 is Lighthouse, whose entry writeBook removed. The page names the missing entry as
    // "Walks - Lighthouse".
    form.ShowChapter(2);
    const QString text = find<TChapterView>(form, "ChapterView")->toPlainText();
    EXPECT_THAT(text.toStdString(), HasSubstr("This chapter cannot be shown."));
    EXPECT_THAT(text.toStdString(), HasSubstr("\"Walks - Lighthouse\" is missing"));
    // The missing chapter still holds its place in reading order, so Next moves on to help, index
    // 3.
    form.NextMiClick();
    EXPECT_EQ(form.CurrentChapter(), 3);
}

TEST(ChapterWebAddresses, BecomeLinksWithoutTheirClosingPunctuation)
{
    const struct
    {
        const char* text;
        QStringList links;
    } cases[] = {
        {"Visit https://example.org/walks.", {"https://example.org/walks -> https://example.org/walks"}},
        {"(see http://example.org/a_(b)) and ftp://files.example.org/x!",
         {"http://example.org/a_(b) -> http://example.org/a_(b)",
          "ftp://files.example.org/x -> ftp://files.example.org/x"}},
        {"www.tarnwick.test, mailto:club@tarnwick.test;",
         {"www.tarnwick.test -> http://www.tarnwick.test",
          "mailto:club@tarnwick.test -> mailto:club@tarnwick.test"}},
        {"No address: http:// alone, www. alone, example.org", {}},
    };
    for (const auto& c : cases) {
        QTextDocument document;
        LoadChapterDocument(document, QByteArray(c.text));
        MarkWebAddresses(document);
        EXPECT_EQ(anchors(document), c.links) << c.text;
    }
    // A link the author made stays as it is.
    QTextDocument document;
    // An RTF HYPERLINK field gives a link whose target differs from its shown text.
    // MarkWebAddresses must leave that link as it is rather than link the shown address again.
    LoadChapterDocument(document, "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"https://example.org/own\"}"
                                  "{\\fldrslt https://example.org/shown}} end\\par}");
    MarkWebAddresses(document);
    EXPECT_THAT(anchors(document), ElementsAre("https://example.org/shown -> https://example.org/own"));

    // Web and mail schemes count as web links; file and javascript URLs do not.
    EXPECT_TRUE(IsWebLink(QUrl(QStringLiteral("https://example.org"))));
    EXPECT_TRUE(IsWebLink(QUrl(QStringLiteral("mailto:a@b.c"))));
    EXPECT_FALSE(IsWebLink(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(IsWebLink(QUrl(QStringLiteral("javascript:alert(1)"))));
}

TEST_F(ReaderFormTest, ReopensAtTheChapterScrollAndZoomItWasLeftAt)
{
    TProjectPrefs prefs = allowing(true);
    writeBook(prefs);
    // Holds the scroll value read inside the first block so the saved place can be compared with
    // it.
    int scroll = 0;
    {
        TBaggageRunner runner(book);
        TReaderForm form(book, runner);
        form.resize(500, 300);
        form.show();
        form.ShowChapter(2);
        // Ctrl and the wheel zoom in, Ctrl+- zooms out, and the page's fonts follow.
        auto* view = find<TChapterView>(form, "ChapterView");
        const auto firstSize = [&] {
            // fontPointSize gives 0 when the fragment sets no explicit size, which is why the
            // ratio check below runs only when the size before zooming is positive.
            return view->document()->begin().begin().fragment().charFormat().fontPointSize();
        };
        const qreal before = firstSize();
        // A 120-unit vertical delta with Ctrl held. Starting from zoom 0, one wheel step, +2, then
        // one zoom-out leaves 2 only if the wheel added 1.
        QWheelEvent wheel(QPointF(10, 10), view->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
        form.SetZoom(form.Zoom() + 2);
        find<QAction>(form, "ZoomOutMi")->trigger();
        EXPECT_EQ(form.Zoom(), 2);
        const qreal after = firstSize();
        if (before > 0) {
            EXPECT_NEAR(after, before * TReaderForm::ZoomFactor(2), 0.01);
        }
        // At zoom level 2 the position label is expected to include "132%".
        EXPECT_THAT(find<QLabel>(form, "PositionLbl")->text().toStdString(), HasSubstr("132%"));
        // A long page, scrolled down.
        view->setPlainText(QStringLiteral("line\n").repeated(400));
        QApplication::processEvents();
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
        scroll = view->verticalScrollBar()->value();
        ASSERT_GT(scroll, 0);
        // Closing the form stores the chapter, zoom and scroll under the key made from this book.
        form.close();
        EXPECT_EQ(TReaderSettings::Place(TReaderSettings::BookKey(book)).Scroll, scroll);
    }
    {
        TBaggageRunner runner(book);
        TReaderForm form(book, runner);
        // A new form on the same book starts where the last one was closed: chapter 2, zoom 2.
        EXPECT_EQ(form.CurrentChapter(), 2);
        EXPECT_EQ(form.Zoom(), 2);
        // Reset zoom is enabled only while the zoom is not 0.
        EXPECT_TRUE(find<QAction>(form, "ZoomResetMi")->isEnabled());
        form.SetZoom(0);
        EXPECT_FALSE(find<QAction>(form, "ZoomResetMi")->isEnabled());
    }
    {
        // Another book of the same title in another folder has a place of its own.
        QDir().mkpath(path("other"));
        QFile::copy(path("Guide.dat"), path("other/Guide.dat"));
        test::writeFile(path("other/Guide.exe"), "stub");
        // A copy of the same archive under another folder gets a different BookKey, so it opens at
        // chapter 0 and zoom 0.
        TBook other;
        other.Open(path("other/Guide.exe"), test::bookPassword());
        TBaggageRunner runner(other);
        TReaderForm form(other, runner);
        EXPECT_EQ(form.CurrentChapter(), 0);
        EXPECT_EQ(form.Zoom(), 0);
    }
}

TEST_F(ReaderFormTest, FindsInTheWholeBookAndMovesThroughTheMatchesAcrossChapters)
{
    writeBook(allowing(true));
    TBaggageRunner runner(book);
    TReaderForm form(book, runner);
    form.show();
    auto* view = find<TChapterView>(form, "ChapterView");
    auto* results = find<QTreeWidget>(form, "ResultsList");

    // "lighthouse" stands in the harbour chapter (1) and the lighthouse chapter (2).
    ASSERT_TRUE(form.FindText(QStringLiteral("lighthouse")));
    // The search covers the whole book, one result per chapter: Harbour, whose second line
    // mentions the lighthouse, and Lighthouse.
    ASSERT_EQ(form.Matches().size(), 2);
    EXPECT_EQ(results->topLevelItemCount(), 2);
    EXPECT_EQ(results->topLevelItem(0)->text(0), QStringLiteral("Harbour"));
    // Column 0 holds the chapter title and column 1 the line holding the match.
    EXPECT_EQ(results->topLevelItem(0)->text(1), QStringLiteral("The lighthouse is east."));
    EXPECT_EQ(results->topLevelItem(1)->text(0), QStringLiteral("Lighthouse"));
    EXPECT_TRUE(find<QDockWidget>(form, "ResultsDock")->isVisible());
    // Searching from Welcome moves to the first chapter with a match, Harbour, and marks it as
    // match 1 of 2.
    EXPECT_EQ(form.CurrentChapter(), 1);
    const auto shownMatch = [&] {
        const QTextCursor c = view->extraSelections().value(0).cursor;
        return c.selectedText();
    };
    EXPECT_EQ(shownMatch(), QStringLiteral("lighthouse"));
    EXPECT_EQ(find<QLabel>(form, "FindResultLbl")->text(), QStringLiteral("1 of 2"));

    // F3 goes on into the next chapter, Shift+F3 back, and round the end.
    find<QAction>(form, "FindNextMi")->trigger();
    EXPECT_EQ(form.CurrentChapter(), 2);
    EXPECT_EQ(shownMatch(), QStringLiteral("lighthouse"));
    // With two matches, Next from the second wraps to the first and says so in the label; Previous
    // from the first then wraps back to the last.
    find<QAction>(form, "FindNextMi")->trigger();
    EXPECT_EQ(form.CurrentChapter(), 1);
    EXPECT_EQ(find<QLabel>(form, "FindResultLbl")->text(), QStringLiteral("Searched from the beginning"));
    find<QAction>(form, "FindPreviousMi")->trigger();
    EXPECT_EQ(form.CurrentChapter(), 2);

    // Enter on a result shows it.
    form.ShowChapter(0);
    // Return on a result moves to its chapter from anywhere, here from Welcome back to Harbour.
    results->setCurrentItem(results->topLevelItem(0));
    QTest::keyClick(results, Qt::Key_Return);
    EXPECT_EQ(form.CurrentChapter(), 1);
    EXPECT_EQ(shownMatch(), QStringLiteral("lighthouse"));

    // Matching case narrows the search; from a chapter, the search goes forward from there.
    find<QCheckBox>(form, "MatchCaseCB")->setChecked(true);
    form.ShowChapter(2);
    // With case matched, "The" is first found in the current chapter, Lighthouse, since the search
    // starts there. No text has "LIGHTHOUSE" in capitals.
    ASSERT_TRUE(form.FindText(QStringLiteral("The")));
    EXPECT_EQ(form.CurrentChapter(), 2);
    EXPECT_FALSE(form.FindText(QStringLiteral("LIGHTHOUSE")));
    EXPECT_EQ(find<QLabel>(form, "FindResultLbl")->text(), QStringLiteral("Not found"));
}

TEST_F(ReaderFormTest, APlainTextChapterReadsInABookFaceUnlessAFixedFaceIsAskedFor)
{
    writeBook(allowing(true));
    TBaggageRunner runner(book);
    TReaderForm form(book, runner);
    form.show();
    // Harbour is plain text; it gets a proportional 12-point default font and no visible caret.
    form.ShowChapter(1); // plain text
    auto* view = find<TChapterView>(form, "ChapterView");
    EXPECT_FALSE(QFontInfo(view->document()->defaultFont()).fixedPitch());
    EXPECT_EQ(view->document()->defaultFont().pointSizeF(), 12);
    EXPECT_EQ(view->cursorWidth(), 0) << "no caret on the page";
    // FixedWidthMi toggles: one trigger sets a fixed-pitch font and a second trigger takes it
    // away.
    find<QAction>(form, "FixedWidthMi")->trigger();
    EXPECT_TRUE(QFontInfo(view->document()->defaultFont()).fixedPitch());
    find<QAction>(form, "FixedWidthMi")->trigger();
    EXPECT_FALSE(QFontInfo(view->document()->defaultFont()).fixedPitch());
    // On a wide window the lines keep a readable length.
    form.resize(1800, 700);
    QApplication::processEvents();
    EXPECT_GT(view->document()->rootFrame()->frameFormat().leftMargin(), 100);
    EXPECT_EQ(find<QTreeWidget>(form, "ContentsTree")->accessibleName(), QStringLiteral("Contents"));
    EXPECT_EQ(view->accessibleName(), QStringLiteral("Chapter text"));
}

TEST_F(ReaderFormTest, AButtonWhoseProgramFailsSaysSoInAMessage)
{
    // A stored program that ends at once with an error, started for real.
    TBaggageOptions options;
    options.StorageType = stStoreInBook;
    options.Action = baRunFile;
    const QList<TBaggageEntry> baggage = {{QStringLiteral("/src/fails.sh"), FormatBaggageOptions(options)}};
    QList<test::TBookEntry> entries = {
        {SettingsEntryName, test::settingsEntry(allowing(true))},
        {test::key("Intro", "Welcome"), test::rtf("Hello.")},
        {QStringLiteral("Intro"), test::listEntry({"Welcome"})},
        {QStringLiteral("[@@]Sections"), test::listEntry({"Intro"})},
        {QStringLiteral("/src/fails.sh"), "#!/bin/sh\necho 'the viewer has no --title option' >&2\nexit 3\n"},
    };
    entries += test::baggageEntries(baggage);
    test::writeBookArchive(path("Fails.dat"), entries);
    test::writeFile(path("Fails.exe"), "stub");
    TBook failing;
    failing.Open(path("Fails.exe"), test::bookPassword());
    TBaggageRunner runner(failing);
    TReaderForm form(failing, runner);
    dialogs.answer(mbOK);
    // Index 0 is the only baggage entry. The message must say the program ended at once and quote
    // its stderr text.
    form.RunBaggage(0);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_THAT(dialogs.messages()[0].toStdString(), HasSubstr("ended at once with an error"));
    EXPECT_THAT(dialogs.messages()[0].toStdString(), HasSubstr("the viewer has no --title option"));
}

TEST_F(ReaderFormTest, StartedWithoutABookItOffersTheRecentBooksAndABrowseDialog)
{
    writeBook(allowing(true));
    // Schedules act for when ChooseBook's modal loop runs; the active modal widget must be the
    // open-book form. An ASSERT inside the callback leaves only the callback, not the test.
    const auto onForm = [](const std::function<void(TOpenBookForm&)>& act) {
        QTimer::singleShot(0, [act] {
            auto* form = qobject_cast<TOpenBookForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            act(*form);
        });
    };
    // Nothing opened yet: Open waits for a choice, Browse finds a book.
    onForm([](TOpenBookForm& form) {
        auto* recent = form.findChild<QListWidget*>(QStringLiteral("RecentList"));
        // With no recent books, row 0 is a placeholder that cannot be chosen, and Open is disabled
        // until something is picked.
        EXPECT_FALSE(recent->item(0)->flags() & Qt::ItemIsEnabled);
        EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("OpenBtn"))->isEnabled());
        form.BrowseBtnClick();
    });
    // Browse opens the "Open Book" file dialog, whose queued answer becomes ChooseBook's result.
    dialogs.answerFile(path("Guide.exe"));
    EXPECT_EQ(TOpenBookForm::ChooseBook(), path("Guide.exe"));
    EXPECT_EQ(dialogs.calls().back().dialog.Title, QStringLiteral("Open Book"));

    // A book opened before is offered first; Cancel chooses nothing.
    TReaderSettings::AddRecentBook(path("Guide.exe"));
    // A recent book whose file is gone is not listed, and the one left is shown by its base name.
    TReaderSettings::AddRecentBook(path("gone.exe"));
    onForm([](TOpenBookForm& form) {
        auto* recent = form.findChild<QListWidget*>(QStringLiteral("RecentList"));
        ASSERT_EQ(recent->count(), 1) << "a book no longer there is not offered";
        EXPECT_EQ(recent->item(0)->text(), QStringLiteral("Guide"));
        QTest::keyClick(recent, Qt::Key_Return);
    });
    // Paths are compared after canonicalisation, since the stored recent path may differ in form
    // from the one written.
    EXPECT_EQ(QFileInfo(TOpenBookForm::ChooseBook()).canonicalFilePath(),
              QFileInfo(path("Guide.exe")).canonicalFilePath());
    // Rejecting the form makes ChooseBook return an empty path.
    onForm([](TOpenBookForm& form) { form.reject(); });
    EXPECT_TRUE(TOpenBookForm::ChooseBook().isEmpty());
}

TEST_F(ReaderFormTest, ABookOpenedFromElsewhereAsksOnceBeforeItsButtonsStartPrograms)
{
    writeBook(allowing(true));
    TBaggageRunner runner(book);
    QList<TBaggageLaunch> started;
    runner.Starter = [&](const TBaggageLaunch& launch) {
        started << launch;
        return QString();
    };
    TReaderForm form(book, runner);
    // The form then asks before running any program of this book, and that answer is kept for the
    // book.
    form.AskBeforePrograms = true;
    // Answering No starts nothing. The question shows the command with the book's path as its
    // argument.
    dialogs.answer(mbNo);
    form.RunBaggage(2); // "Tide Tables": the command "true ><"
    EXPECT_TRUE(started.isEmpty());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_THAT(dialogs.messages()[0].toStdString(), HasSubstr("true " + path("Guide.exe").toStdString()));
    // After one Yes, the next run starts without asking again, so the messages stay at two and the
    // launches reach two.
    dialogs.answer(mbYes);
    form.RunBaggage(2);
    EXPECT_EQ(started.size(), 1);
    form.RunBaggage(2); // asked once for the book
    EXPECT_EQ(started.size(), 2);
    EXPECT_EQ(dialogs.messages().size(), 2);
}
