#pragma once

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// The one-line prompt shared by the baggage editor and the chapter editor. One instance
// is created at start-up and reused: closing only hides it.
class TStringDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TStringDlg(QWidget* parent = nullptr);

    QLabel* ActionLbl;
    QLineEdit* Edit;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // Shows the caption and prompt with the default in the box; the box text after OK,
    // the default otherwise. The dialog's own caption, text and prompt are put back.
    QString GetInput(const QString& caption, const QString& prompt, const QString& defaultText);
    // The same, but nothing when cancelled; an empty prompt keeps the standing prompt.
    std::optional<QString> Query(const QString& caption, const QString& prompt, const QString& text);

    static QString StandingPrompt();

protected:
    void showEvent(QShowEvent* event) override;
};
