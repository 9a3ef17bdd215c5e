#pragma once

#include "editor/Spelling.h"

#include <QDialog>
#include <QTextCursor>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTextEdit;

// The Spelling dialog: walks through the chapter's misspelt words from the caret to the end
// and on from the start back to the caret, selecting each in the editor, and offers the
// dictionary's suggestions.
class TSpellingDlg : public QDialog
{
    Q_OBJECT
public:
    TSpellingDlg(TSpelling& spelling, TRichEdit& editor, QWidget* parent = nullptr);

    // Finds the first word; false (after saying the check is complete) when there is none.
    bool Start();

    QLabel* LanguageLabel;
    QTextEdit* ContextView; // the word in its paragraph
    QLineEdit* ChangeToEdit;
    QListWidget* SuggestionsList;
    QPushButton *ChangeBtn, *ChangeAllBtn, *IgnoreBtn, *IgnoreAllBtn, *AddWordBtn, *CloseBtn;

    // The word shown now.
    QString Word() const { return m_text; }

    void ChangeBtnClick();
    void ChangeAllBtnClick();
    void IgnoreBtnClick();
    void IgnoreAllBtnClick();
    void AddWordBtnClick();

private:
    // Shows the next misspelt word from `from`; at the end says so and closes.
    bool findNext(int from);
    void showWord(const TSpelling::TMisspelt& word);

    TSpelling& m_spelling;
    TRichEdit& m_editor;
    QTextCursor m_stop; // where the check began: the walk ends there after wrapping
    bool m_wrapped = false;
    TSpelling::TMisspelt m_word;
    QString m_text;
};
