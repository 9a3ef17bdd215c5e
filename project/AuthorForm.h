#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The author text of a book: a small borderless dialog with one memo. Created once and
// hidden between showings; Cancel puts back the text it was shown with.
class TAuthorForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAuthorForm(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1;
    QPushButton* OKBtn;
    QPushButton* TestBtn;
    QPushButton* CancelBtn;

    // The memo's text with CR LF line breaks, as the preferences record holds it.
    QString Text() const;
    void SetText(const QString& text);

    void OKBtnClick();
    void TestBtnClick();
    void CancelBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    QString m_remembered;
};
