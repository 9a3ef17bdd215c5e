// Footnotes, endnotes and hidden text in the reader: the page leaves hidden text out (so do
// its search and copy), lists the chapter's notes after the text and shows a note beside its
// mark when the mark is clicked; the dump lists the notes after each chapter's text.
#include "compiler/BookSettings.h"
#include "reader/BaggageRunner.h"
#include "reader/Book.h"
#include "reader/ChapterDocument.h"
#include "reader/ReaderForm.h"
#include "richtext/NotePopup.h"
#include "richtext/RichText.h"
#include "tests/reader/ReaderTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Reads a named fixture from the rich text tests' fixture folder in the source tree.
QByteArray fixture(const char* name)
{
    return test::readFile(QStringLiteral(TW_SOURCE_DIR "/tests/richtext/fixtures/") + QLatin1String(name));
}

// Wraps an RTF body in a minimal document with one font and a final paragraph end, so each case
// writes only the part under test.
QByteArray doc(const char* body)
{
    return QByteArray("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\\pard ") + body + "\\par}";
}

// Each test starts with `book` already open on a two-chapter book that allows copy and find.
class ReaderNotesTest : public test::DialogsTest
{
protected:
    void SetUp() override
    {
        test::DialogsTest::SetUp();
        TProjectPrefs prefs;
        prefs.BookTitle = QStringLiteral("Notes");
        prefs.AllowCopy = prefs.AllowFind = true;
        // The entries are settings, chapters keyed by section and title, the section's chapter
        // list and the section list. The Hidden chapter mixes \v hidden words, \disabled text and
        // a footnote whose \chftn mark is itself hidden.
        const QList<test::TBookEntry> entries = {
            {SettingsEntryName, test::settingsEntry(prefs)},
            {test::key("Book", "Notes"), fixture("notes.rtf")},
            {test::key("Book", "Hidden"),
             doc("Seen {\\v secret words }text, {\\disabled greyed} and {\\v\\super\\chftn}"
                 "{\\footnote\\pard\\plain A hidden note.}the end.")},
            {QStringLiteral("Book"), test::listEntry({"Notes", "Hidden"})},
            {QStringLiteral("[@@]Sections"), test::listEntry({"Book"})},
        };
        // The archive is written as Notes.dat beside a stub named Notes.exe, and the book is
        // opened from the stub.
        test::writeBookArchive(path("Notes.dat"), entries);
        test::writeFile(path("Notes.exe"), "stub");
        book.Open(path("Notes.exe"), test::bookPassword());
    }

    // Returns the popup found by its object name among the form's children, or null when none
    // exists.
    TNotePopup* popupOf(QWidget& form) { return form.findChild<TNotePopup*>(QStringLiteral("NotePopup")); }

    TBook book;
};

} // namespace

TEST_F(ReaderNotesTest, ThePageListsTheNotesAfterTheTextAndLeavesHiddenTextOut)
{
    TBaggageRunner runner(book);
    TReaderForm form(book, runner);
    form.show();
    auto* view = form.findChild<TChapterView*>(QStringLiteral("ChapterView"));
    ASSERT_NE(view, nullptr);
    // The marks 1, 2, i and * stay in the running text. After a blank line the notes follow under
    // "Notes" and "Endnotes". A note's second paragraph gets its own line with no number.
    EXPECT_EQ(view->toPlainText(), QStringLiteral("A sentence with a note1 and another2.\n"
                                                  "An endnote herei and a mark of the author's own*.\n"
                                                  "\n"
                                                  "Notes\n"
                                                  "1. The first note's text.\n"
                                                  "With a second paragraph.\n"
                                                  "2. The second note.\n"
                                                  "* A starred note.\n"
                                                  "Endnotes\n"
                                                  "i. The endnote."));
    // Each mark is a link to its note, in the order of the text.
    ASSERT_EQ(form.Notes().size(), 4);
    // The char format at a cursor is that of the character before it, so one past a mark's start
    // reads the mark's own format. Its anchor must decode to index i.
    for (int i = 0; i < 4; ++i) {
        QTextCursor cursor(view->document());
        cursor.setPosition(form.Notes()[i].Position + 1);
        EXPECT_EQ(NoteLinkIndex(QUrl(cursor.charFormat().anchorHref())), i);
    }

    // In the second chapter the hidden words and the hidden mark disappear, and the disabled text
    // stays.
    form.ShowChapter(1);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("Seen text, greyed and the end.\n"));
    EXPECT_TRUE(form.Notes().isEmpty()) << "a hidden mark shows no note";
    // The disabled word must be drawn in the palette's disabled text colour. The offset + 1 reads
    // the word's own format, as above.
    const int greyed = int(view->toPlainText().indexOf(QStringLiteral("greyed")));
    QTextCursor cursor(view->document());
    cursor.setPosition(greyed + 1);
    EXPECT_EQ(cursor.charFormat().foreground().color(),
              view->palette().color(QPalette::Disabled, QPalette::Text));

    // Neither the search nor a copy finds the hidden words.
    EXPECT_FALSE(form.FindText(QStringLiteral("secret")));
    // The phrase exists only in chapter 0's note list. Finding it proves that the listed notes are
    // searched, and the search moves the form to chapter 0.
    EXPECT_TRUE(form.FindText(QStringLiteral("starred note")));
    EXPECT_EQ(form.CurrentChapter(), 0) << "the notes listed are searched too";
    // The search left chapter 0 showing, so chapter 1 is shown again before select-all and copy.
    // The clipboard must lack the hidden words.
    form.ShowChapter(1);
    view->selectAll();
    form.CopyMiClick();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Seen text, greyed and the end.\n"));
}

TEST_F(ReaderNotesTest, AClickOnAMarkShowsTheNoteUntilEscape)
{
    TBaggageRunner runner(book);
    TReaderForm form(book, runner);
    form.resize(800, 600);
    form.show();
    // The window must be exposed so that cursorRect returns real geometry for the clicks below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* view = form.findChild<TChapterView*>(QStringLiteral("ChapterView"));
    ASSERT_NE(view, nullptr);

    // Each case gives an index into form.Notes() with the expected popup title and text. For the
    // author's own mark, the text keeps the mark "* " at its start.
    const struct
    {
        int note;
        const char* title;
        const char* text;
    } cases[] = {
        {0, "Note 1", "The first note's text.\nWith a second paragraph."},
        {2, "Endnote i", "The endnote."},
        {3, "Note *", "* A starred note."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        QTextCursor cursor(view->document());
        cursor.setPosition(form.Notes()[c.note].Position);
        // The click lands inside the mark. For example, left edges of 100 at its start and 110 at
        // its end give x = 106, on the line's vertical centre.
        const QRect before = view->cursorRect(cursor);
        cursor.setPosition(form.Notes()[c.note].Position + form.Notes()[c.note].Length);
        const QPoint mark((before.left() + view->cursorRect(cursor).left()) / 2 + 1, before.center().y());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, mark);
        QPointer<TNotePopup> popup = popupOf(form);
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->isVisible());
        EXPECT_EQ(popup->Title(), QString::fromUtf8(c.title));
        EXPECT_EQ(popup->Text(), QString::fromUtf8(c.text));
        QTest::keyClick(popup, Qt::Key_Escape);
        // Escape may close the popup by deferred deletion. Delivering those events lets the
        // QPointer go null, so a deleted popup and a hidden one both pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(popup.isNull() || !popup->isVisible());
    }
    // A click on other text shows nothing.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->cursorRect(QTextCursor(view->document())).center());
    EXPECT_EQ(popupOf(form), nullptr);

    // From the keyboard: Tab goes to the first mark's link, Enter shows its note.
    view->setFocus();
    // Tab moves to the first mark's link, note 0, so Enter must open "Note 1".
    QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClick(view, Qt::Key_Return);
    TNotePopup* popup = popupOf(form);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->Title(), QStringLiteral("Note 1"));
    popup->close();
}

// The dump prints a chapter's notes after its text, numbered as the marks show them.
TEST(ReaderNotesDump, TheNotesFollowTheChaptersText)
{
    // Each case gives a name, the RTF and ChapterPlainText's expected output.
    const struct
    {
        const char* name;
        QByteArray rtf;
        const char* text;
    } cases[] = {
        {"footnote", doc("A note{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} Its text.}."),
         "A note1.\n--- Notes\n1. Its text."},
        {"endnote, numbered on its own",
         doc("\\aftnnalc One{\\chftn}{\\footnote A foot.} two{\\chftn}{\\footnote\\ftnalt An end.} "
             "three{\\chftn}{\\footnote Another.}"),
         "One1 twoa three2\n--- Notes\n1. A foot.\n2. Another.\n--- Endnotes\na. An end."},
        {"the author's own mark",
         doc("Starred*{\\footnote * A starred note.} and dagger+{\\footnote Plain.}"),
         "Starred* and dagger+\n--- Notes\n* A starred note.\n+ Plain."},
        {"paragraphs of a note", doc("Long{\\chftn}{\\footnote First.\\par\\par Third\\line line.\\par}"),
         "Long1\n--- Notes\n1. First.\n\n   Third\n   line."},
        {"hidden text and a hidden mark",
         doc("Shown {\\v hidden words{\\chftn}{\\footnote Hidden note.}}text.{\\chftn}{\\footnote Seen.}"),
         "Shown text.2\n--- Notes\n2. Seen."},
        {"no note", doc("Just {\\v not }text."), "Just text.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChapterPlainText(c.rtf), QString::fromUtf8(c.text));
    }
}

// A chapter saved as text keeps its notes, listed as the dump lists them (both readers write
// the same bytes).
TEST_F(ReaderNotesTest, AChapterSavedAsTextKeepsItsNotes)
{
    // A second book is needed because the fixture's book does not allow saving.
    TProjectPrefs prefs;
    prefs.BookTitle = QStringLiteral("Notes");
    prefs.AllowSave = true;
    test::writeBookArchive(path("Saving.dat"), {{SettingsEntryName, test::settingsEntry(prefs)},
                                                {test::key("Book", "Notes"), fixture("notes.rtf")},
                                                {QStringLiteral("Book"), test::listEntry({"Notes"})},
                                                {QStringLiteral("[@@]Sections"), test::listEntry({"Book"})}});
    test::writeFile(path("Saving.exe"), "stub");
    TBook saving;
    saving.Open(path("Saving.exe"), test::bookPassword());
    TBaggageRunner runner(saving);
    TReaderForm form(saving, runner);
    // The next file dialog is answered with Notes.txt.
    dialogs.answerFile(path("Notes.txt"));
    form.SaveChapterMiClick();
    // The saved file must equal the dump text as Latin-1 with every LF turned into CR LF.
    QByteArray expected = ChapterPlainText(fixture("notes.rtf")).toLatin1();
    expected.replace("\n", "\r\n");
    EXPECT_EQ(test::readFile(path("Notes.txt")), expected);
    // Checks that the expected bytes really hold the notes, so the equality above cannot pass on
    // text without them.
    EXPECT_TRUE(expected.contains("--- Notes\r\n1. The first note's text.\r\n"));
}
