#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

// The chooser of one baggage entry's name for an action value. Created once and reused.
// OK is enabled only while a row is selected.
class TExtractForm : public QDialog
{
    Q_OBJECT
public:
    explicit TExtractForm(QWidget* parent = nullptr);

    QListWidget* FilesList;
    QPushButton *OKBtn, *HelpBtn, *CancelBtn;

    // The text of the selected row, or an empty string.
    QString Selected() const;
    void HelpBtnClick();

private:
    void setButtons();
};
