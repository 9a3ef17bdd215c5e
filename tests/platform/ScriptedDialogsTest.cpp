/*
 * Exercises TScriptedDialogs, which answers message boxes, file dialogs and input queries from a
 * queue in the order the answers were given and records each call. A question the front answer
 * does not fit throws std::logic_error.
 */
#include "platform/ScriptedDialogs.h"

#include <gtest/gtest.h>

TEST(ScriptedDialogs, AnswersInOrderAndRecordsEveryCall)
{
    TScriptedDialogs d;
    // The calls chain, and each answer is taken by the next question of its kind.
    d.answer(mbCancel).answerFile(QStringLiteral("/tmp/book")).answerInput(QStringLiteral("Intro"));
    EXPECT_EQ(d.MessageDlg(QStringLiteral("Save?"), TMsgDlgType::mtConfirmation, mbYesNoCancel), mbCancel);
    TFileDialog save;
    save.Title = QStringLiteral("Save");
    save.Filter = QStringLiteral("Rich Text Files (*.RTF)|*.RTF");
    save.DefaultExt = QStringLiteral("rtf");
    ASSERT_TRUE(d.Execute(save, TFileDialogKind::Save));
    // The queued name had no extension, so DefaultExt was appended.
    EXPECT_EQ(save.FileName, QStringLiteral("/tmp/book.rtf")); // the default extension is added
    EXPECT_EQ(d.InputQuery(QStringLiteral("Name"), QStringLiteral("Chapter 1"), QString()),
              QStringLiteral("Intro"));
    ASSERT_EQ(d.calls().size(), 3u);
    EXPECT_EQ(d.calls()[0].buttons, mbYesNoCancel);
    EXPECT_EQ(d.calls()[1].dialog.Title, QStringLiteral("Save"));
    EXPECT_EQ(d.pending(), 0u);
}

TEST(ScriptedDialogs, AQuestionWithoutAFittingAnswerIsAFault)
{
    TScriptedDialogs d;
    EXPECT_THROW(d.MessageDlg(QStringLiteral("x"), TMsgDlgType::mtError, mbOK), std::logic_error);
    d.answerFile(QStringLiteral("/tmp/x"));
    EXPECT_THROW(d.MessageDlg(QStringLiteral("x"), TMsgDlgType::mtError, mbOK), std::logic_error);
    d.clear();
    d.answer(mbIgnore);
    EXPECT_THROW(d.MessageDlg(QStringLiteral("x"), TMsgDlgType::mtError, mbOK), std::logic_error);
}
