// tarnwick-reader: the program every compiled book starts as. It finds the book archive
// appended to its own file, or in the .dat file of the same name beside it, and shows the
// book; with --dump it prints the book instead and needs no display.
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/GuiDialogs.h"
#include "platform/ProgramIcons.h"
#include "reader/BaggageRunner.h"
#include "reader/Book.h"
#include "reader/BookDump.h"
#include "reader/BookPassword.h"
#include "reader/OpenBookForm.h"
#include "reader/ReaderCommands.h"
#include "reader/ReaderForm.h"
#include "reader/ReaderSettings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// No exception crosses the event loop: one that a command did not catch is shown, and the
// reader goes on.
class TReaderApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        bool handled = false;
        GuardedWith(ReportReaderError, [&] { handled = QApplication::notify(receiver, event); });
        return handled;
    }
};

bool quietDump = false;

// Qt's own notes about the offscreen platform are no concern of the reader's.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg || (quietDump && type == QtWarningMsg)) return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv)
{
    bool dump = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--dump") == 0) dump = true;
    const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    if (dump) {
        // Printing the book needs no display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        quietDump = true;
    } else if (!hasDisplay()) {
        std::fprintf(stderr, "%s: there is no display to show the book on; --dump prints it instead.\n",
                     program.toLocal8Bit().constData());
        return 1;
    }
    qInstallMessageHandler(quietMessages);
    TReaderApplication app(argc, argv);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Shows the book that this program carries (or the book given).\n"
        "Exit status: 0 when the book was read, 1 when it cannot be found or read, 2 for wrong usage."));
    const QCommandLineOption dumpOption(
        QStringLiteral("dump"), QStringLiteral("Print the book's structure and the text of every chapter, "
                                               "without a window."));
    parser.addOption(dumpOption);
    const QCommandLineOption helpOption = parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("book"),
        QStringLiteral("A compiled book (.exe) or its data file (.dat); by default the book "
                       "this program is."),
        QStringLiteral("[book]"));
    QTextStream err(stderr);
    if (!parser.parse(QCoreApplication::arguments())) {
        err << program << ": " << parser.errorText() << "\nTry --help.\n";
        return 2;
    }
    if (parser.isSet(helpOption)) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    if (parser.positionalArguments().size() > 1) {
        err << program << ": name at most one book.\nTry --help.\n";
        return 2;
    }
    // The program alone, carrying no book and given none, asks which book to open.
    QString bookPath = parser.positionalArguments().isEmpty() ? QCoreApplication::applicationFilePath()
                                                              : parser.positionalArguments().first();
    const bool given = !parser.positionalArguments().isEmpty();
    bool choose = false;
    if (!given && !dump) {
        try {
            TBook::LocateArchive(bookPath);
        } catch (const TFileError&) {
            choose = true;
        }
    }

    TGuiDialogs dialogs;
    TDialogsScope installed(dialogs);
    QApplication::setWindowIcon(ProgramIcon(TProgramIcon::Reader));
    auto book = std::make_unique<TBook>();
    for (;;) {
        if (choose) {
            bookPath = TOpenBookForm::ChooseBook();
            if (bookPath.isEmpty()) return 0;
        }
        try {
            book->Open(bookPath, BuiltInBookPassword());
            break;
        } catch (const TError& error) {
            if (dump) {
                err << program << ": " << error.text() << "\n";
                return 1;
            }
            Dialogs().MessageDlg(error.text(), TMsgDlgType::mtError, mbOK);
            if (!choose) return 1;
            TReaderSettings::RemoveRecentBook(bookPath);
            book = std::make_unique<TBook>();
        }
    }
    if (!dump) TReaderSettings::AddRecentBook(bookPath);

    if (dump) {
        QTextStream out(stdout);
        return DumpBook(*book, out, err) ? 0 : 1;
    }

    TBaggageRunner runner(*book);
    TReaderForm form(*book, runner);
    // A book the reader was given (or chose) did not come as a program of its own: its
    // buttons ask before they start programs.
    form.AskBeforePrograms = given || choose;
    form.show();
    QStringList problems = book->ContentsProblems();
    if (!book->BaggageProblem().isEmpty()) problems << book->BaggageProblem();
    if (!problems.isEmpty())
        QTimer::singleShot(0, &form, [problems] {
            Dialogs().MessageDlg(problems.join(QStringLiteral("\n")), TMsgDlgType::mtWarning, mbOK);
        });
    return app.exec();
}
