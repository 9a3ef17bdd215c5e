#pragma once

#include "compiler/CompileViews.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// "Compilation Progress": shown while a book is compiled.
class TProgressForm : public QDialog, public TCompileViews
{
    Q_OBJECT
public:
    explicit TProgressForm(QWidget* parent = nullptr);

    QLabel* ActionLbl;
    QProgressBar* Gauge1; // chapters, then baggage: blue, with its percentage
    QProgressBar* Gauge2; // steps: a thin red bar without text
    QProgressBar* Gauge3; // the entry being written: bold percentage

    void ShowProgress() override;
    void CloseProgress() override;
    void SetAction(const QString& phase) override;
    void SetGauge1(int percent) override;
    void SetGauge2(int percent) override;
    void SetGauge3(int percent) override;
    // The Cancel button: the run stops at its next entry.
    bool CancelRequested() override;

    QPushButton* CancelBtn;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void repaintNow();
    bool m_cancel = false;
};
