#pragma once

#include "compiler/CompileViews.h"
#include "platform/Dialogs.h"

#include <QDialog>

#include <functional>

class QPlainTextEdit;
class QPushButton;
class QWidget;

// The report of externally referenced files: the list, printed or saved as text.
class TPrintForm : public QDialog, public TCompileViews
{
    Q_OBJECT
public:
    explicit TPrintForm(QWidget* parent = nullptr);

    QPlainTextEdit* FilesMemo;
    QWidget* Panel1;
    QPushButton* PrintBtn;
    QPushButton* SaveBtn;
    QPushButton* CloseBtn;
    TFileDialog SaveDlg;
    QString BookPath; // the data path of the compiled book

    void ShowExternalReport(const QString& caption, const QStringList& names, const QString& saveFileName,
                            const QString& bookPath) override;

    void FormResize();
    void SaveBtnClick();
    void PrintBtnClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
};
