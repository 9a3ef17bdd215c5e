#pragma once

#include <QDialog>

class QPixmap;

// The about box: the program's name, version and purpose.
class TAboutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);
};

// The picture of the start-up splash and the about box, drawn rather than shipped.
QPixmap ProgramPicture(const QSize& size);
