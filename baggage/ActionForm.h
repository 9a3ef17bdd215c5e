#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TExtractForm;

// The value of a baggage entry's action, in one of four modes: a command line (-1), the
// arguments of the file (1), the stored baggage program (2) or the outside program (3)
// the file is passed to. Created once; SetForm sets it up anew for every showing.
class TActionForm : public QDialog
{
    Q_OBJECT
public:
    explicit TActionForm(TExtractForm* chooser, QWidget* parent = nullptr);

    QLabel* DescriptionLbl;
    QLineEdit* Edit;
    QToolButton* GetBtn;
    QPushButton *ExtractBtn, *OKBtn, *HelpBtn, *CancelBtn;
    TExtractForm* ExtractForm;

    // Runs the files-to-extract dialog (set by the baggage editor).
    std::function<void()> OnExtract;

    // Sets the dialog up for `mode` with `value` in the text box; `names` are the names of
    // the baggage list and `current` the entry being edited, left out of the chooser.
    void SetForm(int mode, const QString& value, const QStringList& names, int current);
    int Mode() const { return m_mode; }
    // The message shown when the chooser would be empty.
    QString EmptyMessage() const { return m_emptyMessage; }

    void GetBtnClick();
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    int m_mode = 1;
    QString m_emptyMessage;
};
