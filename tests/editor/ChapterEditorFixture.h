#pragma once

#include "editor/MainForm.h"
#include "platform/Registry.h"
#include "project/BookProject.h"
#include "richtext/RichEdit.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <QTextCursor>

#include <memory>

namespace test {

inline const QByteArray kEditorProjectPassword("{~'[.!`~]'`?|%\xa3>=.'{^]['}");

// The main window on its own project, with the chapter editor at hand.
class ChapterEditorTest : public DialogsTest
{
protected:
    void SetUp() override
    {
        DialogsTest::SetUp();
        fillContext();
        form = std::make_unique<TMainForm>(context);
        editor = form->Editor;
    }

    // The window's context: this fixture's project and registry, settings under the test's folder.
    void fillContext()
    {
        context.Project = &project;
        context.Registry = &registry;
        context.IniPath = path("config/TarnwickPro.INI");
        context.DataFolder = path("data");
        context.ConfigFolder = path("config");
        context.ProgramPath = path("app/TarnwickPro");
    }

    // Shows the window as the active one, so that focus and keys behave as for the author.
    void showActive()
    {
        form->resize(760, 560);
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Puts `text` in the editor as the author's own (no undo history).
    void setText(const QString& text)
    {
        editor->setPlainText(text);
        QTextCursor all(editor->document());
        all.select(QTextCursor::Document);
        all.setCharFormat(QTextCharFormat());
        editor->setCurrentCharFormat(QTextCharFormat());
        editor->document()->clearUndoRedoStacks();
        editor->SetModified(false);
    }

    void select(int start, int end)
    {
        QTextCursor c(editor->document());
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        editor->setTextCursor(c);
    }

    // The format of the character at `position`.
    QTextCharFormat formatAt(int position)
    {
        QTextCursor c(editor->document());
        c.setPosition(position + 1);
        return c.charFormat();
    }

    TBookProject project{kEditorProjectPassword};
    TRegistry registry{path("registry")};
    TMainFormContext context;
    std::unique_ptr<TMainForm> form;
    TRichEdit* editor = nullptr;
};

} // namespace test
