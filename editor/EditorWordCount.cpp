// The chapter editor's word count: the status line's panel and the Tools command.
#include "editor/MainForm.h"
#include "organiser/WordCountDialog.h"
#include "platform/Commands.h"
#include "project/BookProject.h"
#include "richtext/RichEdit.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QStatusBar>

// --- the editor's command ------------------------------------------------------------------------

void TMainForm::buildWordCount()
{
    // The panel is parented to the window, which lets WordCountMiClick find it again among the
    // window's children.
    statusBar()->addWidget(new TWordCountPanel(*Editor, this));
    QAction* item = Commands::action(this, QStringLiteral("WordCountMi"), QStringLiteral("&Word Count..."),
                                     [this] { WordCountMiClick(); });
    item->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+G")));
    item->setStatusTip(
        QStringLiteral("Count the words of the selection, the chapter, its section and the project"));
    // After the project's settings, before the book commands.
    const QList<QAction*> items = ToolsMi->actions();
    const qsizetype after = items.indexOf(SetBookPrefsMi);
    // Inserts before the item that follows SetBookPrefsMi; when that item is missing or last, a
    // null target appends at the end. For example, [A, SetBookPrefsMi, B] becomes [A,
    // SetBookPrefsMi, Word Count, B].
    ToolsMi->insertAction(after >= 0 && after + 1 < items.size() ? items[after + 1] : nullptr, item);
}

void TMainForm::WordCountMiClick()
{
    auto* panel = findChild<TWordCountPanel*>(QStringLiteral("WordCountPanel"));
    // Refreshing first makes the panel's chapter count current, so it can be reused instead of
    // counting the document again; without the panel the document is counted directly.
    if (panel) panel->Refresh();
    TWordCountScope scope;
    scope.Chapter = panel ? panel->ChapterCount() : RichText::countDocument(*Editor->document());
    const QTextCursor cursor = Editor->textCursor();
    if (cursor.hasSelection()) scope.Selection = RichText::countSelection(cursor);
    // A file name that is not an absolute path is not passed on, which leaves ChapterFile unset.
    if (QFileInfo(FileName()).isAbsolute()) scope.ChapterFile = FileName();
    ShowWordCount(this, *m_context.Project, scope);
}
