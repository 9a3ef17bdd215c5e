#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

// The section choice prompt: which section takes the chapters of a project that had no
// sections until now. A dialog without caption, centred on the screen; created once and
// hidden between showings.
class TWhichSecForm : public QDialog
{
    Q_OBJECT
public:
    explicit TWhichSecForm(QWidget* parent = nullptr);

    QLabel* CaptionLbl;
    QComboBox* WhichFile;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // Shows the sections with the first one chosen; the index chosen with OK, or -1 when
    // the author cancelled or chose nothing.
    int ChooseSection(const QStringList& sections);

protected:
    void showEvent(QShowEvent* event) override;
};
