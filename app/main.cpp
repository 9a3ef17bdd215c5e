// Tarnwick Pro: the program entry.
#include "app/AboutForm.h"
#include "app/Application.h"
#include "app/EndSignals.h"
#include "app/ProgramWindows.h"
#include "archive/ArchivePasswords.h"
#include "compiler/ConsoleDialogs.h"
#include "editor/MainForm.h"
#include "help/HelpWindow.h"
#include "platform/Errors.h"
#include "platform/FormStorage.h"
#include "platform/GuiDialogs.h"
#include "platform/Help.h"
#include "platform/ProgramIcons.h"
#include "platform/Registry.h"
#include "project/BookProject.h"

#include <QDir>
#include <QProxyStyle>
#include <QSplashScreen>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

// Hints appear after a second.
class TStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay) return 1000;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

bool noDisplay()
{
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// A project compiled from the command line with no display to show questions on.
bool headlessCompile(int argc, char** argv)
{
    return argc == 3 && QByteArray(argv[2]).toUpper() == "/COMPILE" && noDisplay();
}

} // namespace

int main(int argc, char** argv)
{
    const QString startFolder = QDir::currentPath();
    const bool headless = headlessCompile(argc, argv);
    if (headless) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (noDisplay()) {
        // Without a display the window cannot open; the unattended compile is the one run
        // that needs none.
        std::fprintf(
            stderr,
            "Tarnwick Pro: there is no display to show the program on.\n"
            "Without a display the program compiles a project only: TarnwickPro PROJECT.twk /COMPILE\n");
        return 1;
    }
    // The command line is the program's own: the toolkit sees none of it, so that no
    // parameter can be taken as one of its options.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int appArgc = 1;

    // The application, its error dialog and its title.
    TApplication app(appArgc, argv);
    QApplication::setApplicationName(QStringLiteral("TarnwickPro"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarnwick Pro"));
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QApplication::setWindowIcon(ProgramIcon(TProgramIcon::Author));
    QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick-pro"));
    QApplication::setStyle(new TStyle);
    TGuiDialogs guiDialogs;
    TConsoleDialogs consoleDialogs;
    TDialogsScope installed(headless ? static_cast<TDialogs&>(consoleDialogs) : guiDialogs);

    std::unique_ptr<QSplashScreen> splash;
    if (!headless) {
        splash = std::make_unique<QSplashScreen>(ProgramPicture(QSize(460, 200)));
        splash->show();
        QApplication::processEvents();
    }

    try {
        const TArchivePasswords& passwords = TArchivePasswords::instance();
        TRegistry registry;
        TBookProject project(passwords.Project);

        // The windows, in their order.
        TMainFormContext context;
        context.Project = &project;
        context.Registry = &registry;
        context.IniPath = TFormStorage::IniPath();
        context.DataFolder = TATShell::defaultDataFolder();
        context.ConfigFolder = TATShell::defaultConfigFolder();
        context.ProgramPath = QCoreApplication::applicationFilePath();
        context.StartFolder = startFolder;
        context.Unattended = headless;
        context.Arguments = arguments;
        if (headless) {
            consoleDialogs.NoFileReason =
                QStringLiteral("nobody can choose a file in an unattended compile; give the "
                               "project a compiled book path in its preferences");
            consoleDialogs.NoInputReason = QStringLiteral("nobody can answer in an unattended compile");
        }
        TProgramWindows windows(context, headless ? nullptr : &guiDialogs);
        TMainForm& mainForm = *windows.MainForm;
        mainForm.Compiler->SupportPassword = passwords.Support;
        mainForm.Compiler->BookPassword = passwords.Book;
        // A signal to end (a shutdown, kill without -9) keeps the unsaved work for the next
        // start and ends the program.
        TEndSignals endSignals([&windows] {
            windows.WriteRecoveryNow();
            QCoreApplication::exit(128 + SIGTERM);
        });

        // The help file is the manual bundled with the program; F1 and every help command
        // open it in the help window.
        SetHelpFile(QCoreApplication::applicationDirPath() + QStringLiteral("/Manual.hlp"));
        std::unique_ptr<THelpSystem> help;
        if (!headless) help = std::make_unique<THelpSystem>();

        // The message loop, until the main window closes.
        mainForm.show();
        if (splash) QTimer::singleShot(600, splash.get(), [&] { splash->finish(&mainForm); });
        const int result = app.exec();
        windows.Finish();
        return result;
    } catch (const std::exception& error) {
        ReportException(error);
        return 1;
    }
}
