#pragma once

#include <QDialog>

class QListWidget;
class QPushButton;

// The reader started without a book: the books opened recently, and a way to find another.
class TOpenBookForm : public QDialog
{
    Q_OBJECT
public:
    explicit TOpenBookForm(QWidget* parent = nullptr);

    // The book chosen, once the dialog has been accepted.
    QString BookPath() const { return m_bookPath; }

    // Shows the dialog; the chosen book's path, or an empty string when the reader cancels.
    static QString ChooseBook(QWidget* parent = nullptr);

    void OpenBtnClick();
    void BrowseBtnClick();

private:
    void recentChanged();

    QString m_bookPath;
    QListWidget* RecentList;
    QPushButton* OpenBtn;
    QPushButton* BrowseBtn;
};
