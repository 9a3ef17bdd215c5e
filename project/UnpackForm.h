#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// The small busy window shown while a project is saved.
class TUnpackForm : public QWidget
{
    Q_OBJECT
public:
    explicit TUnpackForm(QWidget* parent = nullptr);

    QLabel* ActionLbl;
    QProgressBar* Gauge1;

    void ShowBusy(const QString& label);
    void SetProgress(int percent);
    void CloseBusy();
};
