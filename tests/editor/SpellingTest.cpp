/*
 * Tests spell checking in the chapter editor against the system hunspell dictionaries: red
 * underlines, the right-click suggestions, Ignore All and Add to Dictionary, saving, the spelling
 * dialog's walk, per-chapter languages, idle checking of long text and the state with no
 * dictionary. Each test builds its own window through makeForm, then reads results through
 * helpers: underlines forces a refresh and collects the red spell-check selections, and rightClick
 * fills the form's edit pop-up menu. Tests that need a language skip when its files are absent,
 * and TearDown destroys the window before restoring the default dictionary folder that one test
 * replaces.
 */
#include "editor/Spelling.h"
#include "editor/MainForm.h"
#include "editor/SpellingDialog.h"
#include "platform/Registry.h"
#include "project/BookProject.h"
#include "richtext/RichEdit.h"
#include "richtext/RichText.h"
#include "richtext/SpellChecker.h"
#include "tests/editor/ChapterEditorFixture.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>

#include <gmock/gmock.h>

namespace {

// True only when both the .aff and the .dic file for the code exist in the system hunspell folder.
bool haveDictionary(const char* code)
{
    const QDir folder(QStringLiteral("/usr/share/hunspell"));
    return folder.exists(QString::fromLatin1(code) + QStringLiteral(".aff")) &&
           folder.exists(QString::fromLatin1(code) + QStringLiteral(".dic"));
}

// Skips the current test with a message; the message joins string literals, so the code argument
// must be a literal, and the do/while makes the macro a single statement.
#define TW_REQUIRE_DICTIONARY(code)                                                                          \
    do {                                                                                                     \
        if (!haveDictionary(code))                                                                           \
            GTEST_SKIP() << "No " code " dictionary in /usr/share/hunspell (the hunspell packages)";         \
    } while (0)

class SpellingTest : public test::ChapterEditorTest
{
protected:
    // The window is made by each test, after the settings it starts with.
    void SetUp() override
    {
        // Calls DialogsTest's SetUp directly rather than ChapterEditorTest's, and fillContext
        // prepares the context that makeForm later hands to the window.
        test::DialogsTest::SetUp();
        fillContext();
    }

    void TearDown() override
    {
        // The window goes first, so the default folder is restored only after nothing still uses
        // the folder a test set.
        form.reset();
        TSpellChecker::SetDefaultDictionaryFolder(QStringLiteral("/usr/share/hunspell"));
        test::DialogsTest::TearDown();
    }

    void makeForm()
    {
        // The spelling component is looked up by its object name; because ASSERT_NE sits in a void
        // helper, a failure returns only from this helper, not from the test.
        form = std::make_unique<TMainForm>(context);
        editor = form->Editor;
        spelling = form->findChild<TSpelling*>(QStringLiteral("Spelling"));
        ASSERT_NE(spelling, nullptr);
        form->show();
        // Lets the shown window handle its pending events before tests measure caret rectangles or
        // what is on screen.
        QApplication::processEvents();
    }

    void setText(const QString& text)
    {
        editor->setPlainText(text);
        // Clearing the undo stacks and the modified flag means later Undo, CanUndo and Modified
        // checks see only the test's own edits.
        editor->document()->clearUndoRedoStacks();
        editor->SetModified(false);
    }

    // The underlined ranges as [start, end) pairs, in order.
    std::vector<std::pair<int, int>> underlines()
    {
        // Applies any pending check before reading; only selections with the red spell-check
        // underline count, and sorting makes the comparison independent of the order the editor
        // stores them in.
        spelling->RefreshNow();
        std::vector<std::pair<int, int>> ranges;
        for (const QTextEdit::ExtraSelection& s : editor->extraSelections())
            if (s.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline &&
                s.format.underlineColor() == QColor(Qt::red))
                ranges.emplace_back(s.cursor.selectionStart(), s.cursor.selectionEnd());
        std::sort(ranges.begin(), ranges.end());
        return ranges;
    }

    // Right-clicks the middle of the character at `position`; returns the pop-up menu.
    QMenu* rightClick(int position)
    {
        QTextCursor at(editor->document());
        at.setPosition(position);
        const QRect caret = editor->cursorRect(at);
        // Three pixels right of the caret at `position` lands inside the following character,
        // vertically centred; the event goes straight to the viewport, and callers close the menu
        // themselves.
        const QPoint point(caret.x() + 3, caret.center().y());
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, editor->viewport()->mapToGlobal(point));
        QApplication::sendEvent(editor->viewport(), &event);
        return form->EditPopupMenu;
    }

    QStringList captions(QMenu* menu)
    {
        QStringList result;
        for (QAction* a : menu->actions())
            result << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return result;
    }

    QAction* item(QMenu* menu, const QString& text)
    {
        // Matches the exact caption, & mnemonic included; returns null when no action has it.
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
        return nullptr;
    }

    TSpelling* spelling = nullptr;
};

using Ranges = std::vector<std::pair<int, int>>;

TEST_F(SpellingTest, MisspeltWordsAreUnderlinedButNotHiddenOnesCapitalsOrAddresses)
{
    TW_REQUIRE_DICTIONARY("en_US");
    makeForm();
    ASSERT_EQ(spelling->Language(), QStringLiteral("en_US"));
    //                    0         1         2         3         4         5
    //                    0123456789012345678901234567890123456789012345678901234567
    setText(QStringLiteral("Teh cat sat on teh mat.\nNASA wrote www.exmaple.com qzxv secnd"));
    // "qzxv" is hidden text: not checked.
    QTextCursor hide(editor->document());
    hide.setPosition(51);
    hide.setPosition(55, QTextCursor::KeepAnchor);
    QTextCharFormat hidden;
    hidden.setProperty(RichText::Hidden, true);
    hide.mergeCharFormat(hidden);
    EXPECT_EQ(underlines(), (Ranges{{0, 3}, {15, 18}, {56, 61}}));

    // An edit is checked again: the word typed right and a new misspelling.
    QTextCursor fix(editor->document());
    // "teh" becomes "the" in place, keeping lengths, and then six characters go in at 0, so "Teh"
    // moves to 6–9 and "secnd" to 62–67 while the new "Wrds" takes 0–4.
    fix.setPosition(15);
    fix.setPosition(18, QTextCursor::KeepAnchor);
    fix.insertText(QStringLiteral("the"));
    fix.setPosition(0);
    fix.insertText(QStringLiteral("Wrds.\n"));
    EXPECT_EQ(underlines(), (Ranges{{0, 4}, {6, 9}, {62, 67}}));

    // Turning checking off must leave no extra selections of any kind, not merely no red ones.
    spelling->SpellAsYouTypeMi->trigger();
    EXPECT_FALSE(spelling->AsYouType());
    EXPECT_TRUE(underlines().empty());
    EXPECT_TRUE(editor->extraSelections().isEmpty());
}

TEST_F(SpellingTest, ASuggestionReplacesTheWordInItsFormatAsOneUndoStep)
{
    TW_REQUIRE_DICTIONARY("en_US");
    makeForm();
    // "recieve" spans 2–9; it is made bold and coloured, then the undo stacks are cleared so that
    // one Undo leaving nothing to undo shows the replacement was a single step.
    setText(QStringLiteral("A recieve here"));
    QTextCursor bold(editor->document());
    bold.setPosition(2);
    bold.setPosition(9, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    format.setForeground(QColor(0x12, 0x34, 0x56));
    bold.mergeCharFormat(format);
    editor->document()->clearUndoRedoStacks();
    ASSERT_EQ(underlines(), (Ranges{{2, 9}}));

    QMenu* menu = rightClick(4);
    const QStringList shown = captions(menu);
    menu->close();
    // Suggestions first, then the dictionary commands, a separator and the usual items.
    const qsizetype ignore = shown.indexOf(QStringLiteral("&Ignore All"));
    // An index above 0 means at least one suggestion came before Ignore All, and at most eight
    // may.
    ASSERT_GT(ignore, 0) << shown.join(u',').toStdString();
    EXPECT_LE(ignore, 8);
    EXPECT_TRUE(shown.mid(0, ignore).contains(QStringLiteral("receive")));
    EXPECT_EQ(
        shown.mid(ignore),
        (QStringList{QStringLiteral("&Ignore All"), QStringLiteral("&Add to Dictionary"), QStringLiteral("-"),
                     QStringLiteral("Cu&t"), QStringLiteral("&Copy"), QStringLiteral("&Paste")}));

    item(menu, QStringLiteral("receive"))->trigger();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("A receive here"));
    // A cursor's charFormat is that of the character before it, so positions 3 and 9 check the
    // first and last letters of the seven-letter replacement.
    for (int p : {3, 9}) {
        QTextCursor at(editor->document());
        at.setPosition(p);
        EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold) << p;
        EXPECT_EQ(at.charFormat().foreground().color(), QColor(0x12, 0x34, 0x56)) << p;
    }
    EXPECT_TRUE(underlines().empty());
    editor->Undo();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("A recieve here"));
    EXPECT_FALSE(editor->CanUndo());

    // The next menu over a correct word has no spelling items; the old ones are gone.
    menu = rightClick(0);
    EXPECT_EQ(captions(menu),
              (QStringList{QStringLiteral("Cu&t"), QStringLiteral("&Copy"), QStringLiteral("&Paste")}));
    menu->close();
}

TEST_F(SpellingTest, ProtectedWordsOfferNoReplacement)
{
    TW_REQUIRE_DICTIONARY("en_US");
    makeForm();
    setText(QStringLiteral("A recieve here"));
    // The whole line is protected, so the menu for "recieve" starts straight with the dictionary
    // commands and offers no suggestion.
    QTextCursor protect(editor->document());
    protect.setPosition(0);
    protect.setPosition(14, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setProperty(RichText::Protected, true);
    protect.mergeCharFormat(format);
    QMenu* menu = rightClick(4);
    EXPECT_EQ(captions(menu).mid(0, 3),
              (QStringList{QStringLiteral("&Ignore All"), QStringLiteral("&Add to Dictionary"),
                           QStringLiteral("-")}));
    menu->close();
}

TEST_F(SpellingTest, IgnoreAllAndAddToDictionaryClearEveryUnderlineOfTheWord)
{
    TW_REQUIRE_DICTIONARY("en_US");
    makeForm();
    // Words sit at 0–7 and 12–19 ("zorbled") and 21–32 and 37–48 ("Tarnwickian"); clicking 14
    // ignores both copies of the first, and clicking 40 adds the second word.
    setText(QStringLiteral("zorbled and zorbled, Tarnwickian and Tarnwickian"));
    ASSERT_EQ(underlines().size(), 4u);
    QMenu* menu = rightClick(14);
    item(menu, QStringLiteral("&Ignore All"))->trigger();
    menu->close();
    EXPECT_EQ(underlines(), (Ranges{{21, 32}, {37, 48}}));
    menu = rightClick(40);
    item(menu, QStringLiteral("&Add to Dictionary"))->trigger();
    menu->close();
    EXPECT_TRUE(underlines().empty());

    // The added word is in the personal list in the data folder; the ignored one is not.
    const QByteArray list = test::readFile(TSpellChecker::PersonalListPath(context.DataFolder));
    EXPECT_EQ(list, QByteArray("Tarnwickian\n"));
    // A fresh checker reading the same personal list accepts the added word but not the ignored
    // one, so Ignore All is not stored in that list.
    TSpellChecker next(TSpellChecker::DefaultDictionaryFolder(),
                       TSpellChecker::PersonalListPath(context.DataFolder));
    ASSERT_TRUE(next.SetLanguage(QStringLiteral("en_US")));
    EXPECT_TRUE(next.IsCorrect(QStringLiteral("Tarnwickian")));
    EXPECT_FALSE(next.IsCorrect(QStringLiteral("zorbled")));
}

TEST_F(SpellingTest, UnderlinesAreNeverSaved)
{
    TW_REQUIRE_DICTIONARY("en_US");
    makeForm();
    // Each format is saved once with three underlines showing and once with none; the files must
    // match byte for byte and hold no RTF wave-underline word.
    for (const QString& name : {QStringLiteral("plain.rtf"), QStringLiteral("plain.txt")}) {
        setText(QStringLiteral("Teh first line.\nAnd a secnd one with recieve."));
        spelling->SetAsYouType(true);
        ASSERT_EQ(underlines().size(), 3u);
        editor->SaveToFile(path(QStringLiteral("with-") + name));
        spelling->SetAsYouType(false);
        ASSERT_TRUE(underlines().empty());
        editor->SaveToFile(path(QStringLiteral("without-") + name));
        EXPECT_EQ(test::readFile(path(QStringLiteral("with-") + name)),
                  test::readFile(path(QStringLiteral("without-") + name)))
            << name.toStdString();
        EXPECT_FALSE(test::readFile(path(QStringLiteral("with-") + name)).contains("ulwave"));
    }
}

TEST_F(SpellingTest, TheSpellingDialogWalksFromTheCaretAndWrapsToTheStart)
{
    TW_REQUIRE_DICTIONARY("en_US");
    makeForm();
    //                      0         1         2         3         4
    //                      0123456789012345678901234567890123456789012345
    setText(QStringLiteral("Teh cat. A secnd line with teh end, zorbled teh."));
    // Position 9 is the "A" after "Teh cat. ", so the walk starts past "Teh" and reaches it only
    // after wrapping.
    QTextCursor caret(editor->document());
    caret.setPosition(9);
    editor->setTextCursor(caret);
    QStringList seen;
    // Replaces the modal run of the dialog: each button click moves the dialog to the next
    // misspelling, and the returned result ends the command.
    spelling->SpellingDialogExec = [&](TSpellingDlg& dialog) {
        seen << dialog.Word();
        EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("secnd"));
        dialog.ChangeToEdit->setText(QStringLiteral("second"));
        dialog.ChangeBtn->click();
        seen << dialog.Word();
        EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("teh"));
        dialog.ChangeToEdit->setText(QStringLiteral("the"));
        // Change All replaces both lowercase "teh" but leaves the capitalised "Teh", which is
        // treated as another word.
        dialog.ChangeAllBtn->click(); // both "teh"; "Teh" is another word
        seen << dialog.Word();
        dialog.IgnoreAllBtn->click();
        seen << dialog.Word(); // wrapped to the start
        dialog.IgnoreBtn->click();
        return dialog.result();
    };
    // Answers the completion message shown when the walk comes back to where it began.
    dialogs.answer(mbOK);
    spelling->SpellingMi->trigger();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("secnd"), QStringLiteral("teh"), QStringLiteral("zorbled"),
                                 QStringLiteral("Teh")}));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Teh cat. A second line with the end, zorbled the."));
    EXPECT_EQ(dialogs.messages(), QStringList{QStringLiteral("The spelling check is complete.")});
    // Change All was one step.
    editor->Undo();
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Teh cat. A second line with teh end, zorbled teh."));
}

TEST_F(SpellingTest, EachChapterKeepsItsLanguageAndAnUntitledOneTakesTheLastChoice)
{
    TW_REQUIRE_DICTIONARY("en_US");
    TW_REQUIRE_DICTIONARY("en_GB");
    QDir().mkpath(path("a"));
    QDir().mkpath(path("b"));
    test::writeFile(path("a/chapter.txt"), "The colour of honour.\r\n");
    test::writeFile(path("b/chapter.txt"), "The color of honor.\r\n");
    makeForm();
    form->LoadFile(path("a/chapter.txt"));
    // With British English the British spellings in folder a show no underlines.
    spelling->SetLanguage(QStringLiteral("en_GB"));
    EXPECT_TRUE(underlines().empty());
    // The language action may belong to the spelling component or to the form, so either is
    // accepted.
    EXPECT_TRUE(spelling->findChild<QAction*>(QStringLiteral("SpellLanguage_en_GB")) ||
                form->findChild<QAction*>(QStringLiteral("SpellLanguage_en_GB")));
    // Same file name in another folder: its own language, at first the last choice.
    form->LoadFile(path("b/chapter.txt"));
    // Folder b's file was never given a language, so it starts with the last choice; folder a
    // keeps its own, and a new untitled chapter takes the latest choice, en_US.
    EXPECT_EQ(spelling->Language(), QStringLiteral("en_GB"));
    spelling->SetLanguage(QStringLiteral("en_US"));
    EXPECT_TRUE(underlines().empty());
    form->LoadFile(path("a/chapter.txt"));
    EXPECT_EQ(spelling->Language(), QStringLiteral("en_GB"));
    form->FileNew();
    EXPECT_EQ(spelling->Language(), QStringLiteral("en_US"));

    // A new session remembers them, and the choice to check as one types.
    spelling->SetAsYouType(false);
    // Destroying and rebuilding the window checks that the languages and the as-you-type setting
    // outlast the session.
    form.reset();
    makeForm();
    EXPECT_FALSE(spelling->AsYouType());
    EXPECT_FALSE(spelling->SpellAsYouTypeMi->isChecked());
    form->LoadFile(path("a/chapter.txt"));
    EXPECT_EQ(spelling->Language(), QStringLiteral("en_GB"));
}

// A long chapter: the screen's words are underlined at once, the rest is checked in slices
// while the program is idle, and only the screen carries underlines.
TEST_F(SpellingTest, ALongChapterIsCheckedOnTheScreenFirstAndTheRestWhenIdle)
{
    TW_REQUIRE_DICTIONARY("en_US");
    makeForm();
    // "dgo" sits 40 characters into each 59-character paragraph, giving 40000 misspellings, far
    // more than the fewer than 200 underlines expected.
    const QString paragraph = QStringLiteral("The quick brown fox jumps over the lazy dgo and reads on.\n");
    QString text;
    for (int i = 0; i < 40000; ++i)
        text += paragraph;
    setText(text);
    // The screen's underlines come a moment after the change, before the rest is checked.
    QElapsedTimer wait;
    wait.start();
    // Waits up to ten seconds, blocking at most 50 ms per turn, for the first underlines on
    // screen.
    while (editor->extraSelections().isEmpty() && wait.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const std::size_t onScreen = editor->extraSelections().size();
    EXPECT_GT(onScreen, 0u);
    EXPECT_LT(onScreen, 200u);
    EXPECT_TRUE(spelling->IdleWorkPending());
    QElapsedTimer clock;
    clock.start();
    qint64 longest = 0;
    // Times each event-loop turn while idle work remains, for at most two minutes; the longest
    // turn shows how big a slice was.
    while (spelling->IdleWorkPending() && clock.elapsed() < 120000) {
        QElapsedTimer turn;
        turn.start();
        QApplication::processEvents();
        longest = std::max(longest, turn.elapsed());
    }
    EXPECT_FALSE(spelling->IdleWorkPending());
    // Generous: a slice is meant to take about 10 ms, not the whole chapter's seconds.
    EXPECT_LT(longest, 1000);

    // The end of the chapter scrolls into view with its underlines.
    editor->moveCursor(QTextCursor::End);
    editor->ensureCursorVisible();
    const Ranges end = underlines();
    ASSERT_FALSE(end.empty());
    // characterCount includes the final paragraph separator, so characterCount() - 1 -
    // paragraph.size() is the start of the last paragraph, and +40 is its "dgo".
    EXPECT_EQ(end.back().first, editor->document()->characterCount() - 1 - paragraph.size() + 40);
    EXPECT_LT(end.size(), 200u);
}

TEST_F(SpellingTest, WithoutADictionaryTheCommandsSayWhyAndNothingIsChecked)
{
    QDir().mkpath(path("no-dictionaries"));
    // An empty folder as the default, set before the window exists, leaves the checker with no
    // language to load.
    TSpellChecker::SetDefaultDictionaryFolder(path("no-dictionaries"));
    makeForm();
    setText(QStringLiteral("Teh cat sat on teh mat."));
    for (QAction* a :
         {spelling->SpellingMi, spelling->SpellAsYouTypeMi, spelling->SpellLanguageMi->menuAction()}) {
        EXPECT_TRUE(a->isVisible()) << a->objectName().toStdString();
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_THAT(a->toolTip().toStdString(), ::testing::HasSubstr("No spelling dictionary is installed"));
    }
    EXPECT_TRUE(form->ToolsMi->actions().contains(spelling->SpellingMi));
    // Calling the handler directly, past the disabled action, must still check nothing and add no
    // menu items.
    spelling->SpellingMiClick();
    EXPECT_TRUE(underlines().empty());
    QMenu* menu = rightClick(1);
    EXPECT_EQ(captions(menu),
              (QStringList{QStringLiteral("Cu&t"), QStringLiteral("&Copy"), QStringLiteral("&Paste")}));
    menu->close();
}

} // namespace
