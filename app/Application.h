#pragma once

#include <QApplication>

// The program's application object: an error that no command caught reaches the error
// dialog here, and the program goes on with the next event. No exception ever crosses
// Qt's event loop.
class TApplication : public QApplication
{
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
