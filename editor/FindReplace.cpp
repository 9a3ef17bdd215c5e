// Find and replace in the chapter editor.
#include "editor/FindReplace.h"

#include "editor/FindDialog.h"
#include "platform/Commands.h"
#include "platform/Dialogs.h"
#include "richtext/RichEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTextDocument>

#include <algorithm>

namespace {

// True only when there is a selection and its text equals the find text, ignoring case unless
// Match case is on. Whole word is not checked here. ReplaceOne uses it to decide whether the
// current selection is a match to replace.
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

// Both dialogs are created once and parented to the window. Each dialog signal is routed to the
// matching method here, and either dialog's Closed gives the keyboard back to the editor.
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
    // A non-empty selection becomes the search text. With no selection, the field keeps the text
    // of the last search.
    const QString selected = m_editor.textCursor().selectedText();
    if (!selected.isEmpty()) FindDialog->SetFindText(selected);
    // Only one of the two dialogs is shown at a time.
    ReplaceDialog->hide();
    FindDialog->show();
    FindDialog->raise();
    FindDialog->activateWindow();
    FindDialog->FindEdit->setFocus();
    // With the whole field selected, the author can type over the old text at once.
    FindDialog->FindEdit->selectAll();
}

void TFindReplace::ShowReplace()
{
    const QString selected = m_editor.textCursor().selectedText();
    if (!selected.isEmpty()) ReplaceDialog->SetFindText(selected);
    // Unlike the find text, the replacement is cleared on each showing.
    ReplaceDialog->SetReplaceText(QString());
    FindDialog->hide();
    ReplaceDialog->show();
    ReplaceDialog->raise();
    ReplaceDialog->activateWindow();
    ReplaceDialog->FindEdit->setFocus();
    ReplaceDialog->FindEdit->selectAll();
}

bool TFindReplace::FindNext(const TFindDialog& dialog)
{
    return Search(dialog) == TSearch::Found;
}

// Searches from the selection towards the end (or the start). The search does not wrap on
// its own: at the end it offers to go on from the other end, unless the caret stood there
// and the whole text has been searched already.
TFindReplace::TSearch TFindReplace::Search(const TFindDialog& dialog)
{
    // Recorded before any check, so FindAgain repeats this dialog even when its text turns out to
    // be empty.
    m_lastSearch = &dialog;
    const QString text = dialog.FindText();
    if (text.isEmpty()) return TSearch::NotFound;
    QTextDocument::FindFlags flags;
    if (dialog.MatchCase()) flags |= QTextDocument::FindCaseSensitively;
    if (dialog.WholeWord()) flags |= QTextDocument::FindWholeWords;
    const bool down = dialog.Down();
    if (!down) flags |= QTextDocument::FindBackward;
    QTextDocument& document = *m_editor.document();
    const QTextCursor from = m_editor.textCursor();
    // The search starts from the editor's cursor. When the cursor holds a selection, the search
    // begins beyond it, so the match selected last time is not found again.
    QTextCursor found = document.find(text, from, flags);
    if (found.isNull()) {
        QTextCursor otherEnd(&document);
        otherEnd.movePosition(down ? QTextCursor::Start : QTextCursor::End);
        // Example: searching down with the caret at position 0 and nothing selected, the first
        // pass already covered the whole text, so the question is skipped and the not-found
        // warning follows.
        const bool startedThere = !from.hasSelection() && from.position() == otherEnd.position();
        if (!startedThere) {
            const QString question =
                down ? QStringLiteral("Search reached the end of the text. Continue from the beginning?")
                     : QStringLiteral("Search reached the beginning of the text. Continue from the end?");
            // Any answer but Yes returns Declined, which shows no not-found warning.
            if (Dialogs().MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo) != mbYes)
                return TSearch::Declined;
            // The second pass runs from the other end across the whole text again, not only up to
            // where the first pass began.
            found = document.find(text, otherEnd, flags);
        }
    }
    if (found.isNull()) {
        notFound(text);
        return TSearch::NotFound;
    }
    // Selecting the match also sets where the next search starts.
    m_editor.setTextCursor(found);
    m_editor.ensureCursorVisible();
    KeepClear(&dialog == FindDialog ? FindDialog : ReplaceDialog);
    return TSearch::Found;
}

void TFindReplace::KeepClear(QWidget* dialog)
{
    // A hidden dialog covers nothing, so it is not moved.
    if (!dialog || !dialog->isVisible()) return;
    // The words found, on the screen.
    const QTextCursor selection = m_editor.textCursor();
    QTextCursor start(selection);
    start.setPosition(selection.selectionStart());
    // The rectangle joins the caret rectangle at the selection's start with the one at its end, so
    // a match that wraps onto a second line is covered too.
    const QRect local = m_editor.cursorRect(start).united(m_editor.cursorRect(selection));
    const QRect found(m_editor.viewport()->mapToGlobal(local.topLeft()), local.size());
    const QRect frame = dialog->frameGeometry();
    constexpr int kGap = 16;
    // Only a dialog that overlaps the words, or comes within kGap pixels of them, is moved.
    if (!frame.intersects(found.adjusted(-kGap, -kGap, kGap, kGap))) return;
    // Below the words where the screen has room, else above them.
    const QScreen* screen = dialog->screen();
    // Without a screen, the room is taken as a rectangle at the dialog's top-left corner, four
    // times the dialog's size.
    const QRect free = screen ? screen->availableGeometry() : QRect(frame.topLeft(), frame.size() * 4);
    int top = found.bottom() + kGap;
    // Example: words spanning 700 to 720 on a screen ending at 1000, with a dialog 300 high. 736 +
    // 300 passes 1000, so top becomes 700 - 16 - 300 = 384.
    if (top + frame.height() > free.bottom()) top = found.top() - kGap - frame.height();
    // The clamp keeps the dialog on the screen. The max keeps the range valid when the dialog is
    // taller than the free area, and such a dialog is pinned to the top.
    top = std::clamp(top, free.top(), std::max(free.top(), free.bottom() - frame.height()));
    // Only the vertical position changes; the dialog keeps its left edge.
    dialog->move(frame.left(), top);
}

void TFindReplace::FindAgain()
{
    // Found and Declined get no beep. In every case the editor gets the keyboard back.
    if (!m_lastSearch || m_lastSearch->FindText().isEmpty() || Search(*m_lastSearch) == TSearch::NotFound)
        QApplication::beep();
    m_focusEditor();
}

void TFindReplace::ReplaceOne()
{
    QTextCursor cursor = m_editor.textCursor();
    if (selectionMatches(cursor, *ReplaceDialog)) {
        // A protected match is left as it is, but FindNext below still moves the selection past
        // it.
        if (m_editor.IsProtected(cursor.selectionStart(), cursor.selectionEnd())) {
            // The author pressed Replace on a match that stays: say why before moving on.
            emit m_editor.ProtectedRefused();
            Dialogs().MessageDlg(QStringLiteral("This text is protected, so it was not replaced."),
                                 TMsgDlgType::mtInformation, mbOK);
        } else {
            cursor.insertText(ReplaceDialog->ReplaceText());
            m_editor.setTextCursor(cursor);
        }
    }
    // Runs whether or not anything was replaced, so Replace on a selection that is not a match
    // works like Find Next.
    FindNext(*ReplaceDialog);
}

void TFindReplace::ReplaceAll()
{
    const QString text = ReplaceDialog->FindText();
    // Replace All becomes the search that FindAgain repeats, even when its text is empty.
    m_lastSearch = ReplaceDialog;
    if (text.isEmpty()) return;
    QTextDocument::FindFlags flags;
    if (ReplaceDialog->MatchCase()) flags |= QTextDocument::FindCaseSensitively;
    // Replace All ignores the direction and always searches down from position 0.
    if (ReplaceDialog->WholeWord()) flags |= QTextDocument::FindWholeWords;
    // One edit block: a single Undo takes every replacement back.
    QTextCursor edit(m_editor.document());
    edit.beginEditBlock();
    int replaced = 0;
    int kept = 0;
    QTextCursor found = m_editor.document()->find(text, 0, flags);
    while (!found.isNull()) {
        // Protected text keeps its words.
        if (m_editor.IsProtected(found.selectionStart(), found.selectionEnd())) {
            ++kept;
        } else {
            // insertText replaces the match and leaves the cursor after the inserted text. The
            // next find starts there, so a replacement that contains the search text is not
            // matched again.
            found.insertText(ReplaceDialog->ReplaceText());
            ++replaced;
        }
        found = m_editor.document()->find(text, found, flags);
    }
    edit.endEditBlock();
    // With no match at all, the author gets the not-found warning instead of the report.
    if (replaced == 0 && kept == 0) {
        notFound(text);
        return;
    }
    Dialogs().MessageDlg(ReplaceAllReport(replaced, kept), TMsgDlgType::mtInformation, mbOK);
}

QString TFindReplace::ReplaceAllReport(int replaced, int kept)
{
    QString report;
    // Example: replaced 3 and kept 1 gives "Replaced 3 occurrences. 1 was left alone because it is
    // protected."
    if (replaced == 0)
        report = kept == 1
                     ? QStringLiteral("Nothing was replaced: the one occurrence is protected.")
                     : QStringLiteral("Nothing was replaced: all %1 occurrences are protected.").arg(kept);
    else {
        report = replaced == 1 ? QStringLiteral("Replaced 1 occurrence.")
                               : QStringLiteral("Replaced %1 occurrences.").arg(replaced);
        if (kept == 1)
            report += QStringLiteral(" 1 was left alone because it is protected.");
        else if (kept > 1)
            report += QStringLiteral(" %1 were left alone because they are protected.").arg(kept);
    }
    return report;
}
