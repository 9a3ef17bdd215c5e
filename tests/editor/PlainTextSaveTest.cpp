#include "editor/MainForm.h"
#include "platform/Registry.h"
#include "project/BookProject.h"
#include "richtext/RichEdit.h"
#include "tests/editor/ChapterEditorFixture.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTextCursor>
#include <QTimer>

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

class PlainTextSaveTest : public test::ChapterEditorTest
{
protected:
    void load(const QByteArray& rtf)
    {
        test::writeFile(path("in.rtf"), rtf);
        form->LoadFile(path("in.rtf"));
    }
};

} // namespace

// Plain text that loses nothing is written without a question; anything else is named first,
// and the answer decides.
TEST_F(PlainTextSaveTest, SavingAsTextNamesWhatWouldBeLostAndTheAnswerDecides)
{
    const struct
    {
        const char* name;
        QByteArray rtf;
        std::vector<const char*> named; // what the question must say; empty: no question
    } cases[] = {
        {"plain words", "{\\rtf1\\ansi Caf\\'e9 and tea\\par}", {}},
        {"characters",
         "{\\rtf1\\ansi Omega \\u937? and \\u26085?\\u26412?\\par}",
         {"3 characters", "\u03a9 \u65e5 \u672c", "become \"?\""}},
        {"an emoji is one character",
         "{\\rtf1\\ansi Smile \\u-10179?\\u-8704?\\par}",
         {"1 character", "(\U0001F600)"}},
        {"bold", "{\\rtf1\\ansi Some {\\b bold} words\\par}", {"formatting"}},
        {"indent", "{\\rtf1\\ansi\\pard\\li720 Quoted\\par}", {"formatting"}},
        {"hidden", "{\\rtf1\\ansi Shown {\\v secret}\\par}", {"Hidden text"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.rtf);
        const QString target = path("out.txt");
        QFile::remove(target);
        if (c.named.empty()) {
            dialogs.answerFile(target);
            form->FileSaveAsItem->trigger();
            EXPECT_TRUE(QFile::exists(target));
            EXPECT_EQ(dialogs.pending(), 0u);
            continue;
        }
        // Cancel: nothing written, the window keeps the document and its name.
        dialogs.answerFile(target).answerChoice(1);
        form->FileSaveAsItem->trigger();
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_EQ(form->FileName(), path("in.rtf"));
        const QString question = dialogs.calls().back().text;
        for (const char* part : c.named)
            EXPECT_THAT(question.toStdString(), HasSubstr(part));
        EXPECT_EQ(dialogs.calls().back().value, QStringLiteral("&Save|Cancel"));

        // Save: the file is written and the window shows what it holds.
        dialogs.answerFile(target).answerChoice(0);
        form->FileSaveAsItem->trigger();
        ASSERT_TRUE(QFile::exists(target));
        EXPECT_EQ(form->FileName(), target);
        EXPECT_EQ(form->Editor->toPlainText().toLatin1(), test::readFile(target).replace("\r\n", "\n"));
        EXPECT_FALSE(form->Editor->Modified());
        // Saving the text again loses nothing more, and asks nothing.
        form->Editor->Buffer().SetSelectionOnly(false);
        form->FileSaveItem->trigger();
        EXPECT_EQ(dialogs.pending(), 0u);
    }
}

// The save question's Yes goes through the same check: Cancel there keeps the changes and
// stops the command that asked.
TEST_F(PlainTextSaveTest, CancelFromTheSaveQuestionKeepsTheWork)
{
    test::writeFile(path("notes.txt"), "notes\r\n");
    form->LoadFile(path("notes.txt"));
    QTextCursor cursor = form->Editor->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral(" \u03a9"));
    form->Editor->setTextCursor(cursor);
    ASSERT_TRUE(form->Editor->Modified());
    dialogs.answer(mbYes).answerChoice(1);
    EXPECT_FALSE(form->CheckFileSave());
    EXPECT_TRUE(form->Editor->Modified());
    EXPECT_EQ(test::readFile(path("notes.txt")), QByteArray("notes\r\n"));
    EXPECT_THAT(form->Editor->toPlainText().toStdString(), HasSubstr("\u03a9"));
}
