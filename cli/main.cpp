// tarnwick-compile: compiles a Tarnwick Pro project into a book without a window.
#include "archive/ArchivePasswords.h"
#include "compiler/BookCompiler.h"
#include "compiler/ConsoleDialogs.h"
#include "compiler/EpubExport.h"
#include "platform/Errors.h"
#include "platform/Printable.h"
#include "project/BookProject.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace {

// Indexed by the first character of a baggage entry's options, taken as a digit from 0 to 5.
const char* kStorageNames[] = {"Store within book", "Store within dll", "Hide within book",
                               "Hide within dll",   "Do not store",     "Command String"};

QString storageName(const QString& options)
{
    // For example, options "3…" give 3 and "Hide within dll"; empty options give -1, and any first
    // character outside '0' to '5' gives an index out of range: both print "unknown storage type".
    const int type = options.isEmpty() ? -1 : options.front().unicode() - '0';
    return type >= 0 && type <= 5 ? QString::fromLatin1(kStorageNames[type])
                                  : QStringLiteral("unknown storage type");
}

// Prints the project: title, sections with their chapters, the current section, the
// baggage and the chapter files that are missing.
void listProject(TBookProject& project, QTextStream& rawOut)
{
    // Names come from the project: nothing in them reaches the terminal as a control.
    TPrintableStream out(rawOut);
    out << "Project: " << QDir::toNativeSeparators(project.FileName) << "\n";
    out << "Title: "
        << (project.Prefs.BookTitle.isEmpty() ? QStringLiteral("(none)") : project.Prefs.BookTitle) << "\n";
    // Missing files are collected across every section and printed together after the baggage.
    QStringList missing;
    auto listChapters = [&](const QString& where) {
        int n = 0;
        for (const TChapterEntry& row : project.Chapters) {
            // Rows with neither a file nor a name are skipped and take no number, so the numbering
            // counts only the rows shown.
            if (row.ChapterFile.isEmpty() && row.ChapterName.isEmpty()) continue;
            out << "    " << ++n << ". "
                << (row.ChapterName.isEmpty() ? QStringLiteral("(no title)") : row.ChapterName) << "  -  "
                << (row.ChapterFile.isEmpty() ? QStringLiteral("(no file)") : row.ChapterFile) << "\n";
            // isFile is also false for a folder, so a path that names a folder is listed as
            // missing.
            if (!row.ChapterFile.isEmpty() && !QFileInfo(row.ChapterFile).isFile())
                missing << QStringLiteral("%1  (%2, \"%3\")").arg(row.ChapterFile, where, row.ChapterName);
        }
        if (n == 0) out << "    (no chapters)\n";
    };
    // The listing relies on SelectSection bringing that section's rows into project.Chapters; the
    // current section is remembered so it can be selected again afterwards.
    const int current = project.CurrentSection;
    if (project.Sections.isEmpty()) {
        out << "Chapters (no sections):\n";
        listChapters(QStringLiteral("no section"));
    } else {
        out << "Sections: " << project.Sections.size() << ", current: \"" << project.Sections[current].Name
            << "\"\n";
        for (int i = 0; i < project.Sections.size(); ++i) {
            project.SelectSection(i);
            out << "  " << project.Sections[i].Name << (i == current ? "  (current)" : "") << "\n";
            listChapters(QStringLiteral("section \"%1\"").arg(project.Sections[i].Name));
        }
        // Selecting the remembered section again leaves the project where the listing found it.
        project.SelectSection(current);
    }
    out << "Baggage: " << project.Baggage.size() << "\n";
    for (const TBaggageEntry& entry : project.Baggage)
        out << "  " << entry.Name << "  -  " << storageName(entry.Options) << "\n";
    if (missing.isEmpty()) {
        out << "Missing chapter files: none\n";
    } else {
        out << "Missing chapter files: " << missing.size() << "\n";
        for (const QString& m : missing)
            out << "  " << m << "\n";
    }
}

// The files found beside a moved project this run, and the stored paths that several
// files beside it could be: one line each.
void reportMovedFiles(const TBookProject& project, QTextStream& rawErr)
{
    TPrintableStream err(rawErr);
    // Each key is a stored path and its value the file found in its place beside the project.
    const QMap<QString, QString>& found = project.FoundFiles();
    for (auto it = found.constBegin(); it != found.constEnd(); ++it)
        err << "Found beside the project: " << it.key() << "  ->  " << it.value() << "\n";
    const QMap<QString, QStringList>& ambiguous = project.AmbiguousFiles();
    for (auto it = ambiguous.constBegin(); it != ambiguous.constEnd(); ++it)
        err << "Not found, several files beside the project could be " << it.key() << ": "
            << it.value().join(QStringLiteral(", ")) << "\n";
    // Flushed at once, so these lines reach stderr before anything the process prints after them.
    err.flush();
}

// Qt's own notes about the offscreen platform are no concern of the user's.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Debug and info messages are dropped, as is any message starting with "QStandardPaths:";
    // warnings and errors go to stderr in the local encoding.
    if (type == QtDebugMsg || type == QtInfoMsg || message.startsWith(QLatin1String("QStandardPaths:")))
        return;
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// The options of the command line.
struct TOptions
{
    QCommandLineOption Output{QStringLiteral("output"),
                              QStringLiteral("The book's path; takes the place of the project's compiled "
                                             "book path and of the save dialog."),
                              QStringLiteral("PATH")};
    // The answer is given to the dialogs in readAnswers; the compiler asks the question itself.
    QCommandLineOption Overwrite{QStringLiteral("overwrite"),
                                 QStringLiteral("Answer OK when asked whether to overwrite an existing book "
                                                "(otherwise Cancel).")};
    // Without this option every size question is answered Cancel, so a large book is not
    // completed.
    QCommandLineOption Size{QStringLiteral("size-limit"),
                            QStringLiteral("Answer to the size question: separate (a .dat file), combined, "
                                           "or cancel (the default)."),
                            QStringLiteral("separate|combined|cancel"), QStringLiteral("cancel")};
    QCommandLineOption Section{
        QStringLiteral("section"),
        QStringLiteral("Compile only the project's current section (needs --output).")};
    QCommandLineOption Support{QStringLiteral("support-archive"),
                               QStringLiteral("The support archive (default: kivarune.dll beside this "
                                              "program)."),
                               QStringLiteral("PATH")};
    QCommandLineOption Target{
        QStringLiteral("target"),
        QStringLiteral("Where the book is for: linux, windows, or both (the Windows book takes the book's "
                       "path, the Linux book the same name ending in .run). Default: the project's own "
                       "choice."),
        QStringLiteral("linux|windows|both")};
    QCommandLineOption List{QStringLiteral("list"),
                            QStringLiteral("Print the project instead of compiling it.")};
    QCommandLineOption Epub{
        QStringLiteral("epub"),
        QStringLiteral("Export the project as an EPUB 3 book at PATH instead of compiling "
                       "it (with --section: the current section alone)."),
        QStringLiteral("PATH")};
    QCommandLineOption WithHelp{QStringLiteral("with-help"),
                                QStringLiteral("With --epub: add the help chapter of the support archive.")};
    QCommandLineOption Language{QStringLiteral("language"),
                                QStringLiteral("With --epub: the book's language, such as en-GB (default: "
                                               "the system's)."),
                                QStringLiteral("TAG")};
    QCommandLineOption Author{
        QStringLiteral("author"),
        QStringLiteral("With --epub: the book's author (without it the book names none)."),
        QStringLiteral("NAME")};
    QCommandLineOption NewIdentifier{
        QStringLiteral("new-identifier"),
        QStringLiteral(
            "With --epub: give the book a new identifier, which the exports after keep (without it "
            "every export of a project has the same one, so that readers take it for the same "
            "book).")};
};

// Checks the options against each other and gives the dialogs the answers the options
// hold. False, with the message written to `err`, for a wrong combination.
bool readAnswers(const QCommandLineParser& parser, const TOptions& options, TConsoleDialogs& dialogs,
                 QTextStream& err)
{
    // The value is compared in lower case, so "Combined" works; "cancel" leaves the dialogs' size
    // answer at its default.
    const QString size = parser.value(options.Size).toLower();
    if (size == QLatin1String("separate"))
        dialogs.SizeAnswer = TConsoleDialogs::TSizeAnswer::Separate;
    else if (size == QLatin1String("combined"))
        dialogs.SizeAnswer = TConsoleDialogs::TSizeAnswer::Combined;
    else if (size != QLatin1String("cancel")) {
        err << "tarnwick-compile: --size-limit takes separate, combined or cancel.\n";
        return false;
    }
    const bool epub = parser.isSet(options.Epub);
    // The EPUB-only options are refused unless --epub is given as well.
    if (!epub && (parser.isSet(options.WithHelp) || parser.isSet(options.Language) ||
                  parser.isSet(options.Author) || parser.isSet(options.NewIdentifier))) {
        err << "tarnwick-compile: --with-help, --language, --author and --new-identifier belong to --epub.\n";
        return false;
    }
    if (epub &&
        (parser.isSet(options.Output) || parser.isSet(options.List) || parser.isSet(options.Overwrite))) {
        err << "tarnwick-compile: --epub names its own output; it takes no --output, --overwrite or "
               "--list.\n";
        return false;
    }
    // The tag needs 2 to 8 letters, then any number of parts of 1 to 8 letters or digits, each
    // after a hyphen: "en" and "en-GB" pass, while "e" and "en_GB" fail.
    if (epub && parser.isSet(options.Language) &&
        !QRegularExpression(QStringLiteral("^[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8})*$"))
             .match(parser.value(options.Language))
             .hasMatch()) {
        err << "tarnwick-compile: --language takes a language tag such as en or en-GB.\n";
        return false;
    }
    if (parser.isSet(options.Target) && !ParseBookTarget(parser.value(options.Target))) {
        err << "tarnwick-compile: --target takes linux, windows or both.\n";
        return false;
    }
    if (parser.isSet(options.Target) && (epub || parser.isSet(options.List))) {
        err << "tarnwick-compile: --target belongs to a compile; it takes no --epub or --list.\n";
        return false;
    }
    // With --epub the section is written to the --epub path, so --output is needed only for a
    // compile.
    if (parser.isSet(options.Section) && !parser.isSet(options.Output) && !epub) {
        err << "tarnwick-compile: --section needs --output.\n";
        return false;
    }
    if (parser.isSet(options.List) && (parser.isSet(options.Section) || parser.isSet(options.Output))) {
        err << "tarnwick-compile: --list prints the project and compiles nothing; it takes no --output or "
               "--section.\n";
        return false;
    }
    // The path is made absolute here, so a relative --output is taken from the folder the program
    // was started in; it stays empty without --output.
    dialogs.Overwrite = parser.isSet(options.Overwrite);
    dialogs.OutputPath =
        parser.isSet(options.Output) ? QFileInfo(parser.value(options.Output)).absoluteFilePath() : QString();
    return true;
}

// Exports the project as an EPUB book: the exit status.
int exportEpub(TBookProject& project, TConsoleProgress& progress, const TArchivePasswords& passwords,
               const QCommandLineParser& parser, const TOptions& options, QTextStream& err)
{
    TEpubExport exporter(project, &progress);
    exporter.SupportPassword = passwords.Support;
    // Without --support-archive the exporter keeps its own default archive.
    if (parser.isSet(options.Support))
        exporter.SupportArchive = QFileInfo(parser.value(options.Support)).absoluteFilePath();
    exporter.WithHelp = parser.isSet(options.WithHelp);
    exporter.Language = parser.value(options.Language);
    exporter.Author = parser.value(options.Author);
    exporter.NewIdentifier = parser.isSet(options.NewIdentifier);
    const QString target = QFileInfo(parser.value(options.Epub)).absoluteFilePath();
    // With --section only the current section is exported.
    const bool done =
        parser.isSet(options.Section) ? exporter.ExportSection(target) : exporter.ExportBook(target);
    if (done) err << "EPUB: " << QDir::toNativeSeparators(exporter.BookPath()) << "\n";
    return done ? 0 : 1;
}

// Compiles the project (or its current section) into a book: the exit status.
int compileBook(TBookProject& project, TConsoleProgress& progress, const TArchivePasswords& passwords,
                const QCommandLineParser& parser, const TOptions& options, const QString& output,
                QTextStream& err)
{
    // Interrupts are caught before the compile starts, so Ctrl+C during it reaches the progress
    // object.
    TConsoleProgress::CatchInterrupts();
    TBookCompiler compiler(project, &progress);
    compiler.SupportPassword = passwords.Support;
    compiler.BookPassword = passwords.Book;
    if (parser.isSet(options.Support))
        compiler.SupportArchive = QFileInfo(parser.value(options.Support)).absoluteFilePath();
    // For a section the path is not put into the preferences; it reaches the compile only through
    // the dialogs' OutputPath, set in readAnswers.
    if (!output.isEmpty() && !parser.isSet(options.Section))
        project.Prefs.CompiledBookPath = output; // in memory only: the project is not saved
    // The dereference depends on readAnswers having refused a value that ParseBookTarget cannot
    // read.
    if (parser.isSet(options.Target)) project.BookTarget = *ParseBookTarget(parser.value(options.Target));
    const bool done = parser.isSet(options.Section) ? compiler.CompileSection() : compiler.CreateBook();
    if (done) {
        // When the data went to a separate file, its path follows the book's path on the same
        // line.
        const QString with = compiler.SeparateData()
                                 ? QStringLiteral(" with ") + QDir::toNativeSeparators(compiler.DataPath())
                                 : QString();
        err << "Book: " << QDir::toNativeSeparators(compiler.BookPath()) << with << "\n";
        // A second path is printed only when the compiler made a second book, as with --target
        // both.
        if (!compiler.SecondBookPath().isEmpty())
            err << "Book: " << QDir::toNativeSeparators(compiler.SecondBookPath()) << with << "\n";
    }
    return done ? 0 : 1;
}

// Loads the project and lists, exports or compiles it: the exit status.
int run(const QCommandLineParser& parser, const TOptions& options, const QString& output, QTextStream& err)
{
    try {
        const TArchivePasswords& passwords = TArchivePasswords::instance();
        TBookProject project(passwords.Project);
        // main has already made sure there is exactly one positional argument.
        const QString path = QFileInfo(parser.positionalArguments().first()).absoluteFilePath();
        // A failed load returns before the guard exists, so no moved-file report follows it.
        if (!project.LoadProject(path)) return 1;
        // Said at the end, when every section has been read: also after a failure.
        const auto movedFiles = qScopeGuard([&] { reportMovedFiles(project, err); });
        if (parser.isSet(options.List)) {
            // The listing goes to stdout, while the book paths, reports and errors go to stderr.
            QTextStream out(stdout);
            listProject(project, out);
            return 0;
        }
        TConsoleProgress progress;
        if (parser.isSet(options.Epub)) return exportEpub(project, progress, passwords, parser, options, err);
        return compileBook(project, progress, passwords, parser, options, output, err);
    } catch (const std::exception& error) {
        // Any std::exception thrown while loading, listing, exporting or compiling ends as exit
        // status 1.
        ReportException(error);
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The handler is installed before the application is created, so messages from Qt's start-up
    // are filtered too.
    qInstallMessageHandler(quietMessages);
    // No display is needed: the rich-text engine works on Qt's offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("tarnwick-compile"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Compiles a Tarnwick Pro project (.twk, or a legacy .twc) into a book, without a window.\n"
        "Exit status: 0 when the book was completed, 1 when it was not, 2 for wrong usage."));
    const TOptions options;
    // The parser takes copies of the options, and parser.isSet is later asked with the same
    // `options` members.
    parser.addOptions({options.Output, options.Overwrite, options.Size, options.Section, options.Support,
                       options.Target, options.List, options.Epub, options.WithHelp, options.Language,
                       options.Author, options.NewIdentifier});
    const QCommandLineOption helpOption = parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("project"), QStringLiteral("The project to compile."));

    QTextStream err(stderr);
    // parse, unlike process, does not end the program on its own, so an unknown option gives exit
    // status 2 and a pointer to --help.
    if (!parser.parse(QCoreApplication::arguments())) {
        err << "tarnwick-compile: " << parser.errorText() << "\n"
            << "Try --help.\n";
        return 2;
    }
    if (parser.isSet(helpOption)) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    // Anything but one project, whether none or two, counts as wrong usage and gives exit status
    // 2.
    if (parser.positionalArguments().size() != 1) {
        err << "tarnwick-compile: name exactly one project.\nTry --help.\n";
        return 2;
    }
    TConsoleDialogs dialogs;
    // A wrong combination of options also counts as wrong usage and gives status 2, before any
    // project is loaded.
    if (!readAnswers(parser, options, dialogs, err)) return 2;
    const QString output = dialogs.OutputPath;
    // The dialogs are installed only after every option has been checked, and they stay in place
    // for the whole run.
    TDialogsScope installed(dialogs);
    return run(parser, options, output, err);
}
