#include "platform/ArchivePasswords.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/GuiDialogs.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TarnwickPro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarnwick Pro"));
    TGuiDialogs dialogs;
    TDialogsScope installed(dialogs);
    try {
        TArchivePasswords::instance();
    } catch (const TError& error) {
        ShowError(error.text());
        return 1;
    }
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Untitled - Tarnwick Pro"));
    window.resize(800, 600);
    window.show();
    return app.exec();
}
