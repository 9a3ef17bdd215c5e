// Tarnwick Pro: the program entry.
#include "platform/ProgramIcons.h"
#include "app/AboutForm.h"
#include "app/Application.h"
#include "baggage/BaggageForm.h"
#include "baggage/StringDlg.h"
#include "compiler/ConsoleDialogs.h"
#include "compiler/PrintForm.h"
#include "compiler/ProgressForm.h"
#include "editor/MainForm.h"
#include "help/HelpWindow.h"
#include "organiser/ChapterForm.h"
#include "organiser/SectionForm.h"
#include "organiser/WhichSecForm.h"
#include "organiser/SelectorForm.h"
#include "archive/ArchivePasswords.h"
#include "platform/Errors.h"
#include "platform/FormStorage.h"
#include "platform/GuiDialogs.h"
#include "platform/Help.h"
#include "platform/Registry.h"
#include "project/BookProject.h"
#include "project/PrefsForm.h"
#include "project/UnpackForm.h"

#include <QDir>
#include <QTreeWidget>
#include <QProxyStyle>
#include <QSplashScreen>
#include <QTimer>

#include <cstdio>

namespace {

// Hints appear after a second.
class TStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 1000;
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
        std::fprintf(stderr, "Tarnwick Pro: there is no display to show the program on.\n"
                             "Without a display the program compiles a project only: TarnwickPro PROJECT.twk /COMPILE\n");
        return 1;
    }
    // The command line is the program's own: the toolkit sees none of it, so that no
    // parameter can be taken as one of its options.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int appArgc = 1;

    // 1-2: the application, its error dialog and its title.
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

        // 3: the windows, in their order.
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
            consoleDialogs.NoFileReason = QStringLiteral("nobody can choose a file in an unattended compile; give the "
                                                         "project a compiled book path in its preferences");
            consoleDialogs.NoInputReason = QStringLiteral("nobody can answer in an unattended compile");
        }
        TMainForm mainForm(context);
        mainForm.Compiler->SupportPassword = passwords.Support;
        mainForm.Compiler->BookPassword = passwords.Book;
        TAboutForm aboutForm(&mainForm);
        TChapterForm chapterForm(mainForm, project, registry, context.IniPath);
        TStringDlg stringDlg(&mainForm);
        guiDialogs.InputHandler = [&](const QString& caption, const QString& prompt, const QString& value) {
            return stringDlg.Query(caption, prompt, value);
        };
        TProgressForm progressForm(&mainForm);
        TSectionForm sectionForm(project, &chapterForm);
        TUnpackForm unpackForm(&mainForm);
        TWhichSecForm whichSecForm(&chapterForm);
        TPrintForm printForm(&mainForm);
        TPrefsForm prefsForm(&mainForm);
        TSelectorForm selectorForm(&mainForm);
        TBaggageForm baggageForm(&selectorForm, &mainForm);
        mainForm.Windows.AboutForm = &aboutForm;
        mainForm.Windows.ProgressForm = &progressForm;
        mainForm.Windows.UnpackForm = &unpackForm;
        mainForm.Windows.PrintForm = &printForm;
        mainForm.Windows.ChapterForm = &chapterForm;
        chapterForm.WhichSecForm = &whichSecForm;
        chapterForm.SectionForm = &sectionForm;
        mainForm.Windows.PrefsForm = &prefsForm;
        mainForm.Windows.BaggageForm = &baggageForm;
        chapterForm.PrefsForm = &prefsForm;
        chapterForm.BaggageForm = &baggageForm;
        // The tree follows the dialogs: the book node takes an accepted title, the
        // "Baggage" node the accepted baggage list.
        QObject::connect(&prefsForm, &TPrefsForm::TitleAccepted, &chapterForm, [&chapterForm](const QString& title) {
            if (QTreeWidgetItem* book = chapterForm.TreeView1->topLevelItem(0))
                book->setText(0, title);
        });
        QObject::connect(&baggageForm, &TBaggageForm::BaggageAccepted, &chapterForm,
                         [&chapterForm] { Guarded([&chapterForm] { chapterForm.ResetBaggage(); }); });

        // The help file is the manual bundled with the program; F1 and every help command
        // open it in the help window.
        SetHelpFile(QCoreApplication::applicationDirPath() + QStringLiteral("/Manual.hlp"));
        std::unique_ptr<THelpSystem> help;
        if (!headless)
            help = std::make_unique<THelpSystem>();

        // 4: the message loop, until the main window closes.
        mainForm.show();
        if (splash)
            QTimer::singleShot(600, splash.get(), [&] { splash->finish(&mainForm); });
        return app.exec();
    } catch (const std::exception& error) {
        ReportException(error);
        return 1;
    }
}
