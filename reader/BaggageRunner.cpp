/*
 * Turns a book's baggage entry into a launch and starts it. Prepare refuses entries with a
 * recorded problem; for a command string it splits the command, puts in the book's path and
 * resolves the program, and for anything else it gets a file through fileOf and picks a launch by
 * the entry's action. fileOf extracts a stored entry and the companions it lists into a numbered
 * subfolder of a private temporary folder, or finds an unstored one under the book's folder. Start
 * hands the launch to Starter or to a default that runs it under a small shell and watches its
 * exit status briefly. Save copies an entry's bytes to a chosen path.
 */
#include "reader/BaggageRunner.h"
#include "platform/SafeWrite.h"

#include "baggage/Baggage.h"
#include "platform/Errors.h"
#include "project/BookProject.h"
#include "reader/Book.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A file name that stays inside the folder it is written to.
QString safeFileName(const QString& caption)
{
    QString name = caption;
    // Only '/' is replaced, so "a/b" becomes "a_b"; an empty caption, "." or ".." would name the
    // folder itself or its parent, so they become "file".
    name.replace(u'/', u'_');
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("file");
    return name;
}

// What a program said on its error output, as one short line for a message.
QString saidOnError(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Reads no more than the first 4096 bytes; a missing or unreadable file gives an empty string,
    // and the caller then reports the status code instead.
    QString text = QString::fromLocal8Bit(file.read(4096)).trimmed();
    QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    if (lines.size() > 3) lines = lines.mid(lines.size() - 3);
    return lines.join(u' ').simplified();
}

// Starts a program detached from the reader and watches it for a moment: one that cannot
// start, or that ends at once with an error (a document no program opens, a command that
// is not there, an option the program does not know), is reported with what it said;
// one still running after that moment is left to run. A small shell records the exit
// status; the program and its arguments reach it as "$@", so the shell reads none of them.
QString startWatched(const QString& program, const QStringList& arguments, const QString& folder,
                     const QString& failurePrefix)
{
    // The folder and its two files are removed when this function returns.
    QTemporaryDir watch;
    if (!watch.isValid())
        return QStringLiteral("The program %1 cannot be started: no temporary folder can be made.")
            .arg(shown(program));
    const QString errorFile = watch.filePath(QStringLiteral("error"));
    const QString statusFile = watch.filePath(QStringLiteral("status"));
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    // After the script, the next string becomes the shell's $0, the error file $1 and the status
    // file $2; "shift 2" leaves the program and its arguments as "$@". The program's error output
    // goes to the error file, and its exit code is written to a ".new" file and then moved into
    // place, so the loop below never reads a half-written status.
    process.setArguments(
        QStringList{QStringLiteral("-c"),
                    QStringLiteral("e=$1; s=$2; shift 2; \"$@\" 2>\"$e\"; echo $? >\"$s.new\" && "
                                   "mv \"$s.new\" \"$s\""),
                    QStringLiteral("tarnwick-start"), errorFile, statusFile, program} +
        arguments);
    process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // This fails only when the shell itself cannot start; a program that fails is seen later
    // through the status file.
    if (!process.startDetached())
        return QStringLiteral("The program %1 cannot be started: %2.")
            .arg(shown(program), process.errorString());
    QElapsedTimer waited;
    waited.start();
    // Polls every 20 ms for up to 1.5 seconds; a status file that has not appeared by then means
    // the program is still running, which counts as started.
    while (waited.elapsed() < 1500) {
        QFile status(statusFile);
        if (status.open(QIODevice::ReadOnly)) {
            bool number = false;
            const int code = status.readAll().trimmed().toInt(&number);
            // A status that is not a number, or 0, counts as success: a program that finished
            // quickly without error is not reported.
            if (!number || code == 0) return {};
            const QString said = saidOnError(errorFile);
            // The shell's own codes for a program that is not there or cannot run.
            if (code == 126 || code == 127)
                return QStringLiteral("The program %1 cannot be started: %2.")
                    .arg(shown(program), said.isEmpty() ? QStringLiteral("status %1").arg(code) : said);
            // Any other code names the prefix and what the program said, or the code alone: status
            // 2 with an empty error file gives "... (it ended with status 2).".
            return failurePrefix + (said.isEmpty() ? QStringLiteral(" (it ended with status %1).").arg(code)
                                                   : QStringLiteral(": %1").arg(said));
        }
        QThread::msleep(20);
    }
    return {};
}

QString defaultStart(const TBaggageLaunch& launch)
{
    // A document goes to xdg-open as its only argument; any error status from it is reported as no
    // program opening the document.
    if (launch.Kind == TBaggageLaunch::lkDocument) {
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (opener.isEmpty())
            return QStringLiteral("No program on this computer opens %1.").arg(shown(launch.Program));
        return startWatched(
            opener, {launch.Program}, launch.WorkingFolder,
            QStringLiteral("No program on this computer opens %1").arg(shown(launch.Program)));
    }
    return startWatched(
        launch.Program, launch.Arguments, launch.WorkingFolder,
        QStringLiteral("The program %1 ended at once with an error").arg(shown(launch.Program)));
}

} // namespace

// The quote toggles quoting and also marks an argument as started, which is how "" yields an empty
// argument. Example: a "b c" "" gives ["a", "b c", ""], and x"y z"w gives ["xy zw"].
QStringList SplitArguments(const QString& text)
{
    QStringList arguments;
    QString current;
    bool inArgument = false, quoted = false;
    for (const QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && (c == u' ' || c == u'\t')) {
            if (inArgument) arguments << current;
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) arguments << current;
    return arguments;
}

QStringList SubstituteBookPath(QStringList arguments, const QString& bookPath)
{
    // Replaces every occurrence within an argument: "--in=><" with book path /b/x.book becomes
    // "--in=/b/x.book".
    for (QString& argument : arguments)
        argument.replace(QLatin1String("><"), bookPath);
    return arguments;
}

bool LooksLikeProgram(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // A file shorter than two bytes, or one that cannot be opened, is treated as a document.
    const QByteArray head = file.read(4);
    return head == QByteArray("\x7f"
                              "ELF") ||
           head.startsWith("#!");
}

TBaggageRunner::TBaggageRunner(TBook& book) : m_book(book) {}

TBaggageRunner::~TBaggageRunner() = default;

QString TBaggageRunner::WorkFolder()
{
    // Made once and reused; when making it fails, the exception leaves m_folder empty, so the next
    // call tries again.
    if (!m_folder) {
        auto folder =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tarnwick-book-XXXXXX"));
        if (!folder->isValid())
            throw TFileError(QStringLiteral("A private working folder cannot be made in %1: %2.")
                                 .arg(shown(QDir::tempPath()), folder->errorString()));
        m_folder = std::move(folder);
    }
    return m_folder->path();
}

QString TBaggageRunner::besideBook(const QString& relative) const
{
    // A file that is not stored lies in the book's folder or below it, and nowhere else:
    // a name that climbs out of the folder is refused, and a full path from the author's
    // computer is looked for by its file name beside the book.
    QString path = relative;
    // Backslashes become slashes so that names written with Windows separators resolve here.
    path.replace(u'\\', u'/');
    const QString folder = QDir::cleanPath(m_book.BookFolder());
    // A full path, or one with a drive letter, keeps only its file name: "C:\Books\pic.png"
    // becomes "pic.png" in the book's folder.
    if (QDir::isAbsolutePath(path) || (path.size() >= 2 && path[1] == u':' && path[0].isLetter()))
        path = QFileInfo(path).fileName();
    const QString resolved = QDir::cleanPath(QDir(folder).filePath(path));
    // cleanPath has already folded "..", so "../x" under /home/book resolves to /home/x and fails
    // the test; the trailing '/' stops /home/book2 from passing for /home/book. When the folder is
    // "/", the prefix would be "//", so any path longer than "/" is accepted. An empty name would
    // be the folder itself and is refused.
    if (path.isEmpty() || !(resolved.startsWith(folder + u'/') || (folder == u'/' && resolved.size() > 1)))
        throw TFormatError(QStringLiteral("The file \"%1\" would lie outside the book's folder %2; the book "
                                          "cannot use it.")
                               .arg(relative, shown(folder)));
    return resolved;
}

QString TBaggageRunner::extract(int index, const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw TFileError(QStringLiteral("The folder %1 cannot be made.").arg(shown(folder)));
    const QString path = QDir(folder).filePath(safeFileName(m_book.Baggage().at(index).Caption()));
    // A path written earlier this session is reused while it is still a file; one deleted since is
    // extracted again.
    if (m_extracted.contains(path) && QFileInfo(path).isFile()) return path;
    // QSaveFile writes beside the target and renames only on commit, so a failed or interrupted
    // extraction leaves no partial file at the path.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw TFileError(QStringLiteral("%1 cannot be written: %2.").arg(shown(path), WriteErrorText(out)));
    m_book.ExtractBaggage(index, out);
    if (!out.commit())
        throw TFileError(QStringLiteral("%1 cannot be written: %2.").arg(shown(path), WriteErrorText(out)));
    // Recorded only after a successful commit.
    m_extracted.insert(path, true);
    return path;
}

void TBaggageRunner::extractCompanions(int index, const QString& folder)
{
    const TBookBaggage& item = m_book.Baggage().at(index);
    for (const QString& name : item.Parsed.ExtractFiles) {
        // Each listed companion must name an entry of the book, or the whole preparation fails.
        const int j = m_book.FindBaggage(name);
        if (j < 0)
            throw TFormatError(
                QStringLiteral("The file \"%1\" that \"%2\" needs is not among the book's baggage.")
                    .arg(EntryFileNamePart(name), item.Caption()));
        // Files that are not stored lie beside the book already.
        if (m_book.Baggage().at(j).Stored()) extract(j, folder);
    }
}

QString TBaggageRunner::fileOf(int index, QString* workingFolder)
{
    const TBookBaggage& item = m_book.Baggage().at(index);
    if (item.Stored()) {
        // Each entry has a folder of its own, with the files it needs beside it.
        const QString folder = QDir(WorkFolder()).filePath(QString::number(index));
        const QString path = extract(index, folder);
        extractCompanions(index, folder);
        *workingFolder = folder;
        return path;
    }
    // Neither stored nor do-not-store means the entry holds a command, which has no file.
    if (item.StorageType() != stDoNotStore)
        throw TFormatError(QStringLiteral("\"%1\" is a command, not a file.").arg(item.Caption()));
    const QString path = besideBook(item.Name);
    if (!QFileInfo(path).isFile())
        throw TFileError(QStringLiteral("The file \"%1\" cannot be found. The book expects it at %2.")
                             .arg(item.Name, shown(path)));
    *workingFolder = QFileInfo(path).absolutePath();
    if (!item.Parsed.ExtractFiles.isEmpty()) {
        // The book's folder is not written to: the files it needs go to a private folder,
        // where the program runs.
        const QString folder = QDir(WorkFolder()).filePath(QString::number(index));
        // The file itself stays beside the book; only the working folder moves to the private one.
        QDir().mkpath(folder);
        extractCompanions(index, folder);
        *workingFolder = folder;
    }
    return path;
}

QString TBaggageRunner::resolveProgram(const QString& name) const
{
    // A name with a slash or backslash is a path: an absolute one is used as given, a relative one
    // must stay inside the book's folder. A bare name such as "viewer" is looked up on the search
    // path.
    if (name.contains(u'/') || name.contains(u'\\')) {
        // A program the book names by its full path is the computer's; any other path is
        // the book's own, inside its folder.
        const QString path = QDir::isAbsolutePath(name) ? QDir::cleanPath(name) : besideBook(name);
        if (!QFileInfo(path).isFile())
            throw TFileError(
                QStringLiteral("The program \"%1\" cannot be found (looked for %2).").arg(name, shown(path)));
        return path;
    }
    const QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        throw TFileError(QStringLiteral("The program \"%1\" cannot be found on this computer.").arg(name));
    return found;
}

TBaggageLaunch TBaggageRunner::launchFile(int index, const QString& file, const QString& folder,
                                          const QStringList& arguments)
{
    TBaggageLaunch launch;
    launch.Program = file;
    launch.WorkingFolder = folder;
    // A file that is neither ELF nor a "#!" script becomes a document, and the arguments are
    // dropped.
    if (!LooksLikeProgram(file)) {
        // A document opens with the program the desktop chooses for it.
        launch.Kind = TBaggageLaunch::lkDocument;
        return launch;
    }
    // Extracted files get owner read and execute permission so they can run; unstored files beside
    // the book keep their permissions.
    if (m_book.Baggage().at(index).Stored())
        QFile::setPermissions(file,
                              QFile::permissions(file) | QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    launch.Arguments = arguments;
    return launch;
}

TBaggageLaunch TBaggageRunner::launchWith(int programIndex, const QString& file)
{
    QString folder;
    const QString program = fileOf(programIndex, &folder);
    if (m_book.Baggage().at(programIndex).Stored())
        QFile::setPermissions(program,
                              QFile::permissions(program) | QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    TBaggageLaunch launch;
    launch.Program = program;
    // The entry's file is the program's only argument, and the program runs in its own folder, not
    // the file's.
    launch.Arguments = {file};
    launch.WorkingFolder = folder;
    return launch;
}

TBaggageLaunch TBaggageRunner::Prepare(int index)
{
    const TBookBaggage& item = m_book.Baggage().at(index);
    // Checked first, so nothing is extracted for an entry already known to be faulty.
    if (!item.Problem.isEmpty()) throw TFormatError(item.Problem);
    const TBaggageOptions& options = item.Parsed;

    if (item.StorageType() == stCommandString) {
        // Example: a command of viewer "><" with book /b/x.book gives program "viewer" and
        // arguments ["/b/x.book"], run in the book's folder. A command that is blank or starts
        // with "" is refused.
        QStringList arguments = SubstituteBookPath(SplitArguments(options.ActionValue), m_book.BookPath());
        if (arguments.isEmpty() || arguments.first().isEmpty())
            throw TFormatError(
                QStringLiteral("The button \"%1\" has no command to run.").arg(item.Caption()));
        TBaggageLaunch launch;
        launch.Program = resolveProgram(arguments.takeFirst());
        launch.Arguments = arguments;
        launch.WorkingFolder = m_book.BookFolder();
        return launch;
    }

    QString folder;
    // The file is extracted before the action is checked, so it is written even when the action is
    // then refused.
    const QString file = fileOf(index, &folder);
    switch (options.Action) {
    case baNone:
    case baRunFile:
        return launchFile(index, file, folder, {});
    case baRunWithArguments:
        return launchFile(index, file, folder, SplitArguments(options.ActionValue));
    case baPassToBaggageProgram: {
        const int program = m_book.FindBaggage(options.ActionValue);
        // The named program must be another entry of the book, and not a command string.
        if (program < 0 || program == index || m_book.Baggage().at(program).StorageType() == stCommandString)
            throw TFormatError(
                QStringLiteral("The program \"%1\" that opens \"%2\" is not among the book's baggage.")
                    .arg(EntryFileNamePart(options.ActionValue), item.Caption()));
        return launchWith(program, file);
    }
    case baPassToExternalProgram: {
        const QString value = options.ActionValue.trimmed();
        if (value.isEmpty())
            throw TFormatError(QStringLiteral("No program is set to open \"%1\".").arg(item.Caption()));
        // The value is tried first as the name of a baggage entry; otherwise it is a command line
        // with the file appended last: "viewer -r" gives program "viewer" and arguments ["-r",
        // file].
        const int program = m_book.FindBaggage(value);
        if (program >= 0 && program != index && m_book.Baggage().at(program).StorageType() != stCommandString)
            return launchWith(program, file);
        // A program of this computer, perhaps with arguments of its own before the file.
        QStringList arguments = SplitArguments(value);
        TBaggageLaunch launch;
        launch.Program = resolveProgram(arguments.takeFirst());
        launch.Arguments = arguments << file;
        launch.WorkingFolder = folder;
        return launch;
    }
    default:
        // An action outside the known values is reported by its number.
        throw TFormatError(QStringLiteral("\"%1\" asks for an action this reader does not know (%2).")
                               .arg(item.Caption())
                               .arg(options.Action));
    }
}

void TBaggageRunner::Start(const TBaggageLaunch& launch)
{
    // Starter, when set, replaces the default entirely; any non-empty text it returns becomes a
    // TFileError.
    const QString failure = Starter ? Starter(launch) : defaultStart(launch);
    if (!failure.isEmpty()) throw TFileError(failure);
}

void TBaggageRunner::Save(int index, const QString& path)
{
    const TBookBaggage& item = m_book.Baggage().at(index);
    // Only entries that allow saving and are not hidden can be saved.
    if (!item.Parsed.SaveToDisk || item.Hidden())
        throw TFormatError(QStringLiteral("The book does not let \"%1\" be saved.").arg(item.Caption()));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw TFileError(QStringLiteral("%1 cannot be written: %2.").arg(shown(path), WriteErrorText(out)));
    // A stored entry is extracted; an unstored file is copied from beside the book in 64 KiB
    // chunks.
    if (item.Stored()) {
        m_book.ExtractBaggage(index, out);
    } else if (item.StorageType() == stDoNotStore) {
        const QString source = besideBook(item.Name);
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            throw TFileError(QStringLiteral("The file \"%1\" cannot be read (looked for %2): %3.")
                                 .arg(item.Name, shown(source), in.errorString()));
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 16);
            // An empty read before the end of the file, or a short write, counts as a failure.
            if (chunk.isEmpty() || out.write(chunk) != chunk.size())
                throw TFileError(
                    QStringLiteral("%1 cannot be written: %2.").arg(shown(path), WriteErrorText(out)));
        }
    } else {
        throw TFormatError(QStringLiteral("\"%1\" is a command, not a file.").arg(item.Caption()));
    }
    // The target is replaced only when every byte has been written; on any exception above,
    // nothing is left at the path.
    if (!out.commit())
        throw TFileError(QStringLiteral("%1 cannot be written: %2.").arg(shown(path), WriteErrorText(out)));
}
