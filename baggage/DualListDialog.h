#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

// Two lists with buttons that move rows between them: candidates on the left, the chosen
// rows on the right. Neither list is sorted.
class TDualListDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TDualListDialog(QWidget* parent = nullptr);

    QLabel *Label1, *Label2;
    QListWidget *List1, *List2;
    QPushButton *IncBtn, *IncAllBtn, *ExclBtn, *ExclAllBtn, *OKBtn, *CancelBtn;

    void SetCaptions(const QString& title, const QString& left, const QString& right);
    QStringList Items1() const;
    QStringList Items2() const;
    void SetItems1(const QStringList& items);
    void SetItems2(const QStringList& items);
    // Modal; true after OK. The lists keep what was moved either way; the caller puts
    // them back after Cancel.
    bool Execute();

    void MoveSelected(QListWidget* from, QListWidget* to);
    void MoveAll(QListWidget* from, QListWidget* to);

private:
    void setButtons();
};
