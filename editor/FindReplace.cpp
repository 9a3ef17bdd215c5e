// Find and replace in the chapter editor.
#include "editor/FindReplace.h"

#include "editor/FindDialog.h"
#include "platform/Commands.h"
#include "platform/Dialogs.h"
#include "richtext/RichEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QTextDocument>

namespace {

bool selectionMatches(const QTextCursor& cursor, const TFindDialog& dialog)
{
    return cursor.hasSelection() &&
           cursor.selectedText().compare(dialog.FindText(),
                                         dialog.MatchCase() ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

void notFound(const QString& text)
{
    Dialogs().MessageDlg(QStringLiteral("Text \"%1\" not found.").arg(text), TMsgDlgType::mtWarning, mbOK);
}

} // namespace

TFindReplace::TFindReplace(QWidget& window, TRichEdit& editor, std::function<void()> focusEditor)
    : QObject(&window), m_editor(editor), m_focusEditor(std::move(focusEditor))
{
    FindDialog = new TFindDialog(false, &window);
    ReplaceDialog = new TFindDialog(true, &window);
    Commands::connect(FindDialog, &TFindDialog::FindNext, this, [this] { FindNext(*FindDialog); });
    Commands::connect(ReplaceDialog, &TFindDialog::FindNext, this, [this] { FindNext(*ReplaceDialog); });
    Commands::connect(ReplaceDialog, &TFindDialog::Replace, this, [this] { ReplaceOne(); });
    Commands::connect(ReplaceDialog, &TFindDialog::ReplaceAll, this, [this] { ReplaceAll(); });
    Commands::connect(FindDialog, &TFindDialog::Closed, this, [this] { m_focusEditor(); });
    Commands::connect(ReplaceDialog, &TFindDialog::Closed, this, [this] { m_focusEditor(); });
}

void TFindReplace::ShowFind()
{
    const QString selected = m_editor.textCursor().selectedText();
    if (!selected.isEmpty()) FindDialog->SetFindText(selected);
    ReplaceDialog->hide();
    FindDialog->show();
    FindDialog->raise();
    FindDialog->activateWindow();
    FindDialog->FindEdit->setFocus();
    FindDialog->FindEdit->selectAll();
}

void TFindReplace::ShowReplace()
{
    const QString selected = m_editor.textCursor().selectedText();
    if (!selected.isEmpty()) ReplaceDialog->SetFindText(selected);
    ReplaceDialog->SetReplaceText(QString());
    FindDialog->hide();
    ReplaceDialog->show();
    ReplaceDialog->raise();
    ReplaceDialog->activateWindow();
    ReplaceDialog->FindEdit->setFocus();
}

bool TFindReplace::FindNext(const TFindDialog& dialog)
{
    m_lastSearch = &dialog;
    const QString text = dialog.FindText();
    if (text.isEmpty()) return false;
    QTextDocument::FindFlags flags;
    if (dialog.MatchCase()) flags |= QTextDocument::FindCaseSensitively;
    if (dialog.WholeWord()) flags |= QTextDocument::FindWholeWords;
    if (!dialog.Down()) flags |= QTextDocument::FindBackward;
    const QTextCursor found = m_editor.document()->find(text, m_editor.textCursor(), flags);
    if (found.isNull()) {
        notFound(text);
        return false;
    }
    m_editor.setTextCursor(found);
    m_editor.ensureCursorVisible();
    return true;
}

void TFindReplace::FindAgain()
{
    if (!m_lastSearch || m_lastSearch->FindText().isEmpty()) {
        QApplication::beep();
    } else if (!FindNext(*m_lastSearch)) {
        QApplication::beep();
    }
    m_focusEditor();
}

void TFindReplace::ReplaceOne()
{
    QTextCursor cursor = m_editor.textCursor();
    if (selectionMatches(cursor, *ReplaceDialog) &&
        !m_editor.IsProtected(cursor.selectionStart(), cursor.selectionEnd())) {
        cursor.insertText(ReplaceDialog->ReplaceText());
        m_editor.setTextCursor(cursor);
    }
    FindNext(*ReplaceDialog);
}

void TFindReplace::ReplaceAll()
{
    const QString text = ReplaceDialog->FindText();
    QTextDocument::FindFlags flags;
    if (ReplaceDialog->MatchCase()) flags |= QTextDocument::FindCaseSensitively;
    if (ReplaceDialog->WholeWord()) flags |= QTextDocument::FindWholeWords;
    QTextCursor edit(m_editor.document());
    edit.beginEditBlock();
    int count = 0;
    QTextCursor found = m_editor.document()->find(text, 0, flags);
    while (!found.isNull()) {
        // Protected text keeps its words.
        if (!m_editor.IsProtected(found.selectionStart(), found.selectionEnd())) {
            found.insertText(ReplaceDialog->ReplaceText());
            ++count;
        }
        found = m_editor.document()->find(text, found, flags);
    }
    edit.endEditBlock();
    m_lastSearch = ReplaceDialog;
    if (count == 0) notFound(text);
}
