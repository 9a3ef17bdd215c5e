#pragma once

#include <QDialog>
#include <QString>

#include <vector>

class QLabel;
class QListWidget;
class QMimeData;

// Paste Special: the forms the clipboard offers its content in, one of which is pasted.
class TPasteSpecialDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TPasteSpecialDlg(QWidget* parent = nullptr);

    // One form of the clipboard's content: its caption and the data type pasted.
    struct TForm
    {
        QString Caption;
        QString MimeType;
        QString Description;
    };
    // The forms of `data` the editor can paste, the richest first.
    static std::vector<TForm> FormsOf(const QMimeData* data);

    // Offers `forms`, the first one chosen.
    void SetForms(const std::vector<TForm>& forms);
    // The data type of the chosen form, empty when none.
    QString ChosenType() const;

    QListWidget* FormList;
    QLabel* ResultLbl;

private:
    std::vector<TForm> m_forms;
};
