#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The find and replace dialogs of the chapter editor: non-modal, created once and hidden
// between showings. The window does the searching; the dialog says what to look for.
class TFindDialog : public QDialog
{
    Q_OBJECT
public:
    // With `replace` the dialog also asks for the replacement and offers Replace and
    // Replace All.
    TFindDialog(bool replace, QWidget* parent);

    bool IsReplace() const { return m_replace; }
    QString FindText() const;
    void SetFindText(const QString& text);
    QString ReplaceText() const;
    void SetReplaceText(const QString& text);
    bool MatchCase() const;
    bool WholeWord() const;
    bool Down() const; // the search runs towards the end (always for Replace)

    QLineEdit* FindEdit;
    QLineEdit* ReplaceEdit = nullptr;
    QCheckBox* WholeWordCB;
    QCheckBox* MatchCaseCB;
    QRadioButton* UpRB = nullptr;
    QRadioButton* DownRB = nullptr;
    QPushButton* FindNextBtn;
    QPushButton* ReplaceBtn = nullptr;
    QPushButton* ReplaceAllBtn = nullptr;
    QPushButton* CancelBtn;

signals:
    void FindNext();
    void Replace();
    void ReplaceAll();
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool m_replace;
};
