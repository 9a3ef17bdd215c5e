#include "compiler/BookCompiler.h"

#include "archive/ArchivePasswords.h"
#include "baggage/Baggage.h"
#include "compiler/BookSettings.h"
#include "compiler/ChapterWalk.h"
#include "compiler/CompileViews.h"
#include "compiler/CompilerSupport.h"
#include "compiler/EntryPipeline.h"
#include "compiler/WindowsIcon.h"
#include "platform/BusyCursor.h"
#include "platform/Errors.h"
#include "platform/SafeWrite.h"
#include "platform/Win1252.h"
#include "project/BookProject.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>

#include <random>

namespace {

// An entry's name in the book's archive.
QByteArray entryName(const QString& name)
{
    return Win1252::encode(name, QStringLiteral("The entry name"));
}

// Ends a run whose cause has been shown to the user already.
struct Ended
{
};

const QString kCrLf = QStringLiteral("\r\n");
const QChar kKeyJoin(0x00AC);

TCompileViews g_noViews;

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QByteArray linesText(const QStringList& lines, const QString& what)
{
    QByteArray out;
    for (const QString& line : lines)
        out += Win1252::encode(line, what) + "\r\n";
    return out;
}

// A chapter's entry name in the full book: under its section, or an anonymous chapter.
QString BookEntryName(const TWalkedChapter& c)
{
    return c.anonymous ? AnonymousChapterPrefix + c.title : c.section + kKeyJoin + c.title;
}

// One entry a book will hold: its name, what it is for the author, and what the author
// renames to give it a name of its own (empty for the entries the program names).
struct TPlannedEntry
{
    QString name;
    QString what;
    QString rename;
};

QString quoted(const QString& text)
{
    return u'"' + text + u'"';
}

TPlannedEntry chapterEntry(const QString& name, int row, const QString& title, const QString& section)
{
    QString what = QStringLiteral("chapter %1 %2").arg(row).arg(quoted(title));
    if (!section.isNull()) what += QStringLiteral(" of section ") + quoted(section);
    return {name, what, what};
}

TPlannedEntry fixedEntry(const QString& name, const QString& what)
{
    return {name, what + u' ' + quoted(name), QString()};
}

// Adding an entry replaces one of the same name, so two of them would leave one: the
// first clash among the names a run will write, as the message for the author; an empty
// text when every name is the book's only one.
QString firstCollision(const QList<TPlannedEntry>& entries)
{
    QHash<QString, qsizetype> seen;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto found = seen.constFind(entries[i].name);
        if (found == seen.cend()) {
            seen.insert(entries[i].name, i);
            continue;
        }
        const TPlannedEntry& first = entries[*found];
        const TPlannedEntry& second = entries[i];
        const QString rename = !first.rename.isEmpty() && !second.rename.isEmpty()
                                   ? QStringLiteral("one of them")
                               : !second.rename.isEmpty() ? second.rename
                                                          : first.rename;
        return CompileMessages::NameCollision(second.what, first.what, rename);
    }
    return QString();
}

// The support archive: 0 the Linux reader of a section book, 1 its help chapter, 2 the
// read-me, 3 the Linux reader of a full book ("4"), 4 its help chapter; then, in a build
// that makes them, 5 the Windows reader of a section book and 6 that of a full book.
constexpr int kSupportEntries = 5;
constexpr int kSupportEntriesWithWindows = 7;
constexpr int kLinuxSectionReader = 0;
constexpr int kLinuxBookReader = 3;
constexpr int kWindowsSectionReader = 5;
constexpr int kWindowsBookReader = 6;
const QString kLinuxBookReaderName = QStringLiteral("4");
const QString kWindowsBookReaderName = QStringLiteral("4.exe");
} // namespace

namespace CompileMessages {
QString NameCollision(const QString& what, const QString& other, const QString& rename)
{
    return QStringLiteral("The book cannot be compiled: ") + what +
           QStringLiteral(" would be stored under the same name as ") + other +
           QStringLiteral(", and one would replace the other in the book.") + kCrLf +
           QStringLiteral("Rename ") + rename + QStringLiteral(" and compile again.");
}
QString AlreadyExists(const QString& fileName)
{
    return fileName + QStringLiteral(" already exists, do you want to overwrite?");
}
QString UntitledInSection(const QString& chapterFile, const QString& section)
{
    return QStringLiteral("Chapter file - ") + chapterFile + kCrLf +
           QStringLiteral("Which is in Section \"") + section + QStringLiteral("\", does not have a title!") +
           kCrLf + QStringLiteral("Your compiled book would be unable to recognise an un-named chapter");
}
QString UntitledAnonymous(const QString& chapterFile)
{
    return QStringLiteral("Chapter file - ") + chapterFile + kCrLf +
           QStringLiteral("does not have a corresponding title!") + kCrLf +
           QStringLiteral("Your compiled book would be unable to recognise an un-named chapter");
}
QString MissingBaggage(const QString& name)
{
    return QStringLiteral("The following baggage file could not be found, (Possibly moved or deleted)\r\n") +
           name + kCrLf + QStringLiteral("Compilation Aborted.");
}
QString TooLarge(int maxBookSize, qint64 size)
{
    return QStringLiteral(
               "The compiled data for your book is larger than your prefered maximum\r\nsize of ") +
           QString::number(maxBookSize) + QStringLiteral("Mb. The compiled data is ") + SizeText(size) +
           QStringLiteral(".") + kCrLf +
           QStringLiteral("Select OK to compile a book with seperate datafile, or select Ignore") + kCrLf +
           QStringLiteral("to compile a combined book with data.");
}
QString RowWithoutFile(int row)
{
    return QStringLiteral("You need to check your projects chapters,\r\nThe file for Chapter ") +
           QString::number(row) + QStringLiteral(" isn't defined");
}
QString RowWithoutTitle(int row)
{
    return QStringLiteral("You need to check your projects chapters,\r\nThe title for Chapter ") +
           QString::number(row) + QStringLiteral(" isn't defined");
}
QString SectionCompleted(const QString& fileName, qint64 size)
{
    return QStringLiteral("Compilation completed successfully,\r\nSize of ") + fileName +
           QStringLiteral(" = ") + SizeText(size);
}
QString CompletedBooks(const QString& windowsBook, const QString& linuxBook)
{
    QString text = QStringLiteral("Compilation completed successfully,");
    auto line = [&](const QString& kind, const QString& path) {
        text += kCrLf + kind + QFileInfo(path).fileName() + QStringLiteral(" = ") +
                SizeText(QFileInfo(path).size());
    };
    line(QStringLiteral("Windows book: "), windowsBook);
    if (!linuxBook.isEmpty()) line(QStringLiteral("Linux book: "), linuxBook);
    return text;
}
} // namespace CompileMessages

// One compilation from the moment the progress window opens: whatever way it ends, the
// destructor cleans up (the working folder, the progress window, the cursor).
class TBookCompiler::Run
{
public:
    explicit Run(TBookCompiler& compiler) : c(compiler) {}
    ~Run()
    {
        c.VCLUnZip.OnFilePercentDone = nullptr;
        // This run's own working folder goes, and no other: a run beside it (another
        // window, the command-line compiler) keeps its files.
        if (!folder.isEmpty()) RemoveWorkingFolder(folder);
        c.m_views->CloseProgress();
    }

    QString prepareFolder()
    {
        folder = CreateWorkingFolder();
        return folder;
    }

    TBookCompiler& c;
    QString folder;
    TBusyCursor cursor;
};

TBookCompiler::TBookCompiler(TBookProject& project, TCompileViews* views)
    : m_project(project), m_views(views ? views : &g_noViews)
{
    SaveDlg.Title = QStringLiteral("Create Wrenfold");
    SaveDlg.Filter = QStringLiteral("Executable File (*.exe)|*.exe");
    SaveDlg.DefaultExt = QStringLiteral("exe");
    SaveDlg.Options = ofOverwritePrompt | ofPathMustExist;
    SupportArchive = DefaultSupportArchive();
    auto progress = [this](int percent) { m_views->SetGauge3(percent); };
    VCLUnZip.OnFilePercentDone = progress;
}

TBookCompiler::~TBookCompiler() = default;

QString TBookCompiler::DefaultSupportArchive()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kivarune.dll"));
}

bool TBookCompiler::HasWindowsReader(const QString& supportArchive, const QByteArray& supportPassword)
{
    try {
        TZipArchive zip;
        zip.SetPassword(supportPassword.isEmpty() ? TArchivePasswords::instance().Support : supportPassword);
        zip.SetZipName(supportArchive);
        zip.ReadZip();
        return zip.Count() >= kSupportEntriesWithWindows &&
               zip.FullName(kWindowsBookReader) == kWindowsBookReaderName;
    } catch (const TError&) {
        return false;
    }
}

QString TBookCompiler::LinuxBookBeside(const QString& windowsBook)
{
    return ChangeFileExt(windowsBook, QStringLiteral(".run"));
}

QString TBookCompiler::ChangeFileExt(const QString& path, const QString& extension)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot > slash) return path.left(dot) + extension;
    return path + extension;
}

// Marks a compilation as running for its lifetime.
struct TBookCompiler::RunningFlag
{
    explicit RunningFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~RunningFlag() { m_flag = false; }
    bool& m_flag;
};

bool TBookCompiler::haveProjectAndSupport()
{
    if (m_project.FileName.isEmpty() && OpenProjectCommand) OpenProjectCommand();
    if (m_project.FileName.isEmpty()) {
        ShowError(CompileMessages::NoProject);
        return false;
    }
    if (!QFileInfo(SupportArchive).isFile()) {
        ShowError(CompileMessages::NoSupportArchive);
        return false;
    }
    return true;
}

bool TBookCompiler::refuseSecondRun()
{
    if (!m_running) return false;
    Dialogs().MessageDlg(CompileMessages::AlreadyRunning, TMsgDlgType::mtInformation, mbOK);
    return true;
}

void TBookCompiler::checkSupportArchive(int minimumEntries)
{
    VCLUnZip.ReadZip();
    const int count = VCLUnZip.Count();
    if (count < minimumEntries)
        throw TFormatError(QStringLiteral("The supporting library %1 holds %2 entries; it needs at least %3 "
                                          "(the reader programs and their help chapters).")
                               .arg(shown(SupportArchive))
                               .arg(count)
                               .arg(minimumEntries));
}

void TBookCompiler::writeStub(const QByteArray& stub, const QString& to)
{
    // Beside its place and renamed into it: a failure leaves an earlier file as it was.
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || out.write(stub) != stub.size() ||
        !out.commit())
        throw TFileError(
            QStringLiteral("The file %1 cannot be written: %2.").arg(shown(to), WriteErrorText(out)));
}

std::unique_ptr<TEntryPipeline> TBookCompiler::makePipeline(TZipStreamWriter& writer,
                                                            const QByteArray& password) const
{
    std::uint64_t runSalt = CipherSalt;
    if (runSalt == 0) {
        std::random_device device;
        runSalt = (std::uint64_t(device()) << 32) ^ device();
    }
    return std::make_unique<TEntryPipeline>(writer, TZipEntryOptions{password, 9}, runSalt,
                                            EntryTime ? EntryTime : std::time(nullptr), Workers);
}

// What a Create Book run carries from one step to the next. The workers go before the
// writer they feed.
struct TBookCompiler::FullBook
{
    QString bookPath;
    QString dataPath;
    QByteArray stub;
    // The Linux book of a book for both, beside the Windows one.
    QString secondPath;
    QByteArray secondStub;
    std::unique_ptr<TZipStreamWriter> writer;
    std::unique_ptr<TEntryPipeline> pipeline;
    QStringList external; // the baggage files the book expects beside itself
    // The chapter gauge, moved as the workers' entries are written.
    struct Gauge
    {
        bool hasSections = false;
        int step = 0;
        int value = 0;
        qint64 queued = 0;
        qint64 written = 0;
        std::vector<qint64> sectionEnds; // chapters queued when each section ended
    } gauge;
};

QByteArray TBookCompiler::supportPassword() const
{
    return SupportPassword.isEmpty() ? TArchivePasswords::instance().Support : SupportPassword;
}

QByteArray TBookCompiler::bookPassword() const
{
    return BookPassword.isEmpty() ? TArchivePasswords::instance().Book : BookPassword;
}

bool TBookCompiler::CreateBook()
{
    if (refuseSecondRun()) return false;
    const RunningFlag running(m_running);
    if (!haveProjectAndSupport()) return false;
    VCLUnZip.SetPassword(supportPassword());
    VCLUnZip.SetZipName(SupportArchive);

    QString bookPath, dataPath;
    if (!chooseBookPaths(bookPath, dataPath)) return false;
    m_dataPath = dataPath;
    m_bookPath = bookPath;
    m_secondPath.clear();
    m_separate = false;
    // An earlier book of the name stays until the new one is in its place, so that a run
    // that fails leaves the author the book he had.

    // From here on every end passes through the clean-up.
    const int rememberedSection = m_project.CurrentSection;
    try {
        Run run(*this);
        FullBook book;
        book.bookPath = bookPath;
        book.dataPath = dataPath;
        m_views->SetAction(QStringLiteral("Compiling Chapters"));
        m_views->ShowProgress();

        // Every name the book will hold is its own, or nothing is written.
        const QString collision = fullBookCollision();
        if (!collision.isEmpty()) {
            ShowError(collision);
            throw Ended{};
        }
        run.prepareFolder();
        readReaders(book);
        m_views->SetGauge2(10);

        openFullBook(book);
        m_views->SetGauge2(15);
        writeChapters(book);
        writeHelpChapter(*book.pipeline);
        book.pipeline->Drain();
        writeBaggage(book);
        book.pipeline->Drain();
        placeFullBook(book);

        if (!book.external.isEmpty())
            m_views->ShowExternalReport(
                ExternalReportCaption(int(book.external.size())), book.external,
                QDir(QFileInfo(book.dataPath).absolutePath()).filePath(QStringLiteral("ExtFiles.txt")),
                book.dataPath);
        if (m_project.BookTarget == TBookTarget::Linux)
            ShowInformation(CompileMessages::Completed);
        else
            ShowInformation(CompileMessages::CompletedBooks(bookPath, m_secondPath));
    } catch (const Ended&) {
        // The clean-up has run; the message of the cause has been shown.
        finish(rememberedSection, false);
        return false;
    } catch (...) {
        // An error of a step: the clean-up, "not completed", then the error itself.
        finish(rememberedSection, false);
        throw;
    }
    finish(rememberedSection, true);
    return true;
}

bool TBookCompiler::chooseBookPaths(QString& bookPath, QString& dataPath)
{
    const TProjectPrefs& prefs = m_project.Prefs;
    if (!prefs.CompiledBookPath.isEmpty()) {
        dataPath = ChangeFileExt(prefs.CompiledBookPath, QStringLiteral(".dat"));
        if (QFileInfo::exists(prefs.CompiledBookPath) && prefs.PromptOverwrite &&
            Dialogs().MessageDlg(CompileMessages::AlreadyExists(QFileInfo(prefs.CompiledBookPath).fileName()),
                                 TMsgDlgType::mtWarning, mbOKCancel) != mbOK)
            return false;
    } else {
        if (!Dialogs().Execute(SaveDlg, TFileDialogKind::Save)) return false;
        SaveDlg.InitialDir = QFileInfo(SaveDlg.FileName).absolutePath();
        dataPath = ChangeFileExt(SaveDlg.FileName, QStringLiteral(".dat"));
    }
    bookPath = ChangeFileExt(dataPath, QStringLiteral(".exe"));
    return true;
}

QByteArray TBookCompiler::readReader(bool fullBook, bool windows)
{
    checkSupportArchive(kSupportEntries);
    if (windows && VCLUnZip.Count() < kSupportEntriesWithWindows)
        throw TFormatError(CompileMessages::NoWindowsReader);
    const int index = fullBook ? (windows ? kWindowsBookReader : kLinuxBookReader)
                               : (windows ? kWindowsSectionReader : kLinuxSectionReader);
    const QString name = windows ? kWindowsBookReaderName : kLinuxBookReaderName;
    if (fullBook && VCLUnZip.FullName(index) != name)
        throw TFormatError(
            QStringLiteral("The supporting library %1 does not hold the reader of a book under "
                           "the name \"%2\" at position %3 (it holds \"%4\").")
                .arg(shown(SupportArchive), name, QString::number(index), VCLUnZip.FullName(index)));
    // Held in memory: it goes straight into the book (or beside the data file).
    QByteArray stub;
    VCLUnZip.UnZipIndexToBuffer(index, stub);
    return stub;
}

void TBookCompiler::readReaders(FullBook& book)
{
    // The Windows book takes the book's path; beside it, for both, the Linux book.
    const TBookTarget target = m_project.BookTarget;
    book.stub = readReader(true, TargetsWindows(target));
    if (TargetsWindows(target) && m_project.Prefs.UseCustomIcon && !m_project.IconBytes.isEmpty())
        book.stub = WithWindowsIcon(book.stub, m_project.IconBytes);
    if (target == TBookTarget::Both) {
        book.secondStub = readReader(true, false);
        book.secondPath = m_secondPath = LinuxBookBeside(book.bookPath);
    }
}

void TBookCompiler::openFullBook(FullBook& book)
{
    // The book, written front to back beside its final place: the reader first when the
    // book is combined, then the settings record. The size limit is asked about once the
    // archive is complete; an answer of a separate data file then writes the archive alone.
    const TProjectPrefs& prefs = m_project.Prefs;
    book.writer = std::make_unique<TZipStreamWriter>(prefs.SeparateDataFile ? book.dataPath : book.bookPath);
    if (prefs.SeparateDataFile)
        book.writer->Open();
    else
        book.writer->OpenWithStub(book.stub);
    book.pipeline = makePipeline(*book.writer, bookPassword());
    const QByteArray record = Win1252::encode(
        BuildBookSettings(prefs, TBookSettingsForm::Full, RandomNumber ? RandomNumber() : NewRandomNumber()),
        QStringLiteral("The book's settings"));
    book.pipeline->AddData(entryName(SettingsEntryName), record.left(record.size() - 1));
    if (prefs.UseCustomIcon && !m_project.IconBytes.isEmpty())
        book.pipeline->AddData(entryName(BookIconEntryName), m_project.IconBytes);
}

void TBookCompiler::writeChapters(FullBook& book)
{
    // The chapters, converted and compressed by the workers while this thread reads the
    // sections and writes what is ready. The chapter gauge rises as the chapters are
    // written: by section in a book with sections, else by chapter. What is written after
    // the chapters reports through the same hook, so its state lives as long as the run.
    const TProjectPrefs& prefs = m_project.Prefs;
    TEntryPipeline& pipeline = *book.pipeline;
    FullBook::Gauge& g = book.gauge;
    g.hasSections = !m_project.Sections.isEmpty();
    g.step = 100 / int(g.hasSections ? m_project.Sections.size() : m_project.Chapters.size());
    pipeline.OnWritten = [this, &g](const TEntryPipeline::Written& w) {
        if (!w.file.isEmpty()) {
            ++g.written;
            if (w.lostCharacters > 0) m_views->CharactersLost(w.section, w.chapter, w.file, w.lostCharacters);
            if (!g.hasSections) m_views->SetGauge1(g.value += g.step);
        }
        while (!g.sectionEnds.empty() && g.sectionEnds.front() <= g.written) {
            g.sectionEnds.erase(g.sectionEnds.begin());
            m_views->SetGauge1(g.value += g.step);
        }
        m_views->SetGauge3(100);
        if (m_views->CancelRequested()) throw Ended{}; // the author asked: "not completed" is the report
    };

    QStringList sectionNames;
    TChapterWalk walk;
    walk.Chapter = [&](const TWalkedChapter& c) {
        pipeline.AddChapter(entryName(BookEntryName(c)), c.file, IsTextChapter(c.file) || prefs.CompileAsText,
                            c.section, c.title);
        ++g.queued;
    };
    walk.SectionEnd = [&](const TSectionEnd& end) {
        if (end.anonymous) {
            pipeline.AddData(entryName(AnonymousEntryName),
                             linesText(end.titles, QStringLiteral("The chapter titles")));
            return;
        }
        if (end.added) {
            pipeline.AddData(
                entryName(end.section),
                linesText(end.titles,
                          QStringLiteral("The chapter titles of section \"%1\"").arg(end.section)));
            sectionNames << end.section;
        }
        g.sectionEnds.push_back(g.queued);
    };
    if (!walk.WalkBook(m_project)) throw Ended{}; // the message was the report
    if (!sectionNames.isEmpty())
        pipeline.AddData(entryName(SectionsEntryName),
                         linesText(sectionNames, QStringLiteral("The section names")));
}

void TBookCompiler::writeHelpChapter(TEntryPipeline& pipeline)
{
    const TProjectPrefs& prefs = m_project.Prefs;
    if (prefs.HelpChapter != TProjectPrefs::HelpFirstChapter &&
        prefs.HelpChapter != TProjectPrefs::HelpLastChapter)
        return;
    QByteArray help;
    VCLUnZip.UnZipIndexToBuffer(4, help);
    pipeline.AddData(entryName(HelpEntryName), help);
}

void TBookCompiler::writeBaggage(FullBook& book)
{
    m_views->SetGauge1(0);
    m_views->SetAction(QStringLiteral("Compiling Baggage List and Baggage Options"));
    if (m_project.Baggage.isEmpty()) return;
    TEntryPipeline& pipeline = *book.pipeline;
    pipeline.AddData(entryName(BaggageEntryName), BaggageNamesText(m_project.Baggage));
    pipeline.AddData(entryName(OptionsEntryName), BaggageOptionsText(m_project.Baggage));
    QStringList files;
    for (const TBaggageEntry& entry : m_project.Baggage) {
        const QChar first = entry.Options.isEmpty() ? QChar() : entry.Options.front();
        if (!first.isDigit() || first.unicode() > '9')
            throw TFormatError(QStringLiteral("The option string of the baggage entry \"%1\" does not begin "
                                              "with its storage type.")
                                   .arg(entry.Name));
        const int type = first.unicode() - '0';
        if (type <= 3) {
            if (!QFileInfo(entry.Name).isFile()) {
                ShowError(CompileMessages::MissingBaggage(entry.Name));
                throw Ended{};
            }
            // The same file twice is one entry.
            if (!files.contains(entry.Name)) files << entry.Name;
        } else if (type == 4) {
            book.external << entry.Name;
        }
    }
    const QStringList links = BuildFileLinks(m_project.Baggage);
    m_views->SetGauge1(0);
    m_views->SetAction(QStringLiteral("Compiling Baggage (for book inclusion)"));
    // Each file under its full path, drive included; the gauge follows the bytes.
    qint64 total = 0, done = 0;
    for (const QString& file : files)
        total += std::max<qint64>(1, QFileInfo(file).size());
    for (const QString& file : files) {
        const qint64 size = std::max<qint64>(1, QFileInfo(file).size());
        pipeline.AddFile(entryName(file), file, [&](int percent) {
            m_views->SetGauge3(percent);
            m_views->SetGauge1(int((done + size * percent / 100) * 100 / total));
        });
        done += size;
    }
    if (!links.isEmpty())
        pipeline.AddData(entryName(FileLinksEntryName),
                         linesText(links, QStringLiteral("The chapter links of the baggage")));
}

void TBookCompiler::placeFullBook(FullBook& book)
{
    // Combined or separate: a combined book over the author's size limit asks.
    const TProjectPrefs& prefs = m_project.Prefs;
    // The size of the book as the reader will have it: the larger reader and the archive.
    const qint64 size = book.writer->ArchiveSize() + std::max(book.stub.size(), book.secondStub.size());
    bool separate = prefs.SeparateDataFile;
    if (!separate && size > 1048576 && double(size) / 1048576 > prefs.MaxBookSize) {
        const TMsgDlgBtn answer = Dialogs().MessageDlg(CompileMessages::TooLarge(prefs.MaxBookSize, size),
                                                       TMsgDlgType::mtWarning, mbOKCancelIgnore);
        if (answer == mbOK)
            separate = true;
        else if (answer != mbIgnore)
            throw Ended{};
    }

    // The book in its place. Each file was written beside its final name and is renamed
    // into place, so a failure leaves the earlier file as it was; what is left of the
    // earlier book goes once the new one is complete.
    const bool second = !book.secondPath.isEmpty();
    if (!separate) {
        if (second) book.writer->CopyWithStub(book.secondStub, book.secondPath);
        book.writer->Commit();
    } else {
        if (prefs.SeparateDataFile)
            book.writer->Commit();
        else
            book.writer->CommitWithoutStub(book.dataPath);
        writeStub(book.stub, book.bookPath);
        if (second) writeStub(book.secondStub, book.secondPath);
    }
    for (const QString& path : {book.bookPath, book.secondPath})
        if (!path.isEmpty())
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner |
                                            QFileDevice::ExeGroup | QFileDevice::ExeOther);
    if (!separate) QFile::remove(book.dataPath);
    QFile::remove(ChangeFileExt(book.dataPath, QStringLiteral(".dll")));
    m_separate = separate;
}

QString TBookCompiler::fullBookCollision()
{
    const TProjectPrefs& prefs = m_project.Prefs;
    QList<TPlannedEntry> plan{fixedEntry(SettingsEntryName, QStringLiteral("the book's settings record"))};
    // The chapters as the run will write them; an untitled row will stop the run with its
    // own message.
    bool anySection = false;
    TChapterWalk walk;
    walk.Chapter = [&](const TWalkedChapter& c) {
        plan << chapterEntry(BookEntryName(c), c.row, c.title, c.section);
    };
    walk.SectionEnd = [&](const TSectionEnd& end) {
        if (end.anonymous) {
            plan << fixedEntry(AnonymousEntryName, QStringLiteral("the book's list of chapters"));
        } else if (end.added) {
            plan << TPlannedEntry{end.section,
                                  QStringLiteral("the chapter list of section ") + quoted(end.section),
                                  QStringLiteral("section ") + quoted(end.section)};
            anySection = true;
        }
    };
    walk.WalkBook(m_project, TChapterWalk::Untitled::EndsSection);
    if (anySection) plan << fixedEntry(SectionsEntryName, QStringLiteral("the book's list of sections"));
    if (prefs.HelpChapter == TProjectPrefs::HelpFirstChapter ||
        prefs.HelpChapter == TProjectPrefs::HelpLastChapter)
        plan << fixedEntry(HelpEntryName, QStringLiteral("the help chapter"));
    if (!m_project.Baggage.isEmpty()) {
        plan << fixedEntry(BaggageEntryName, QStringLiteral("the baggage list"))
             << fixedEntry(OptionsEntryName, QStringLiteral("the baggage options"));
        QSet<QString> files;
        for (const TBaggageEntry& entry : m_project.Baggage) {
            const QChar first = entry.Options.isEmpty() ? QChar() : entry.Options.front();
            // The same file twice is the same bytes twice: no clash.
            if (first >= u'0' && first <= u'3' && !files.contains(entry.Name)) {
                files.insert(entry.Name);
                plan << TPlannedEntry{entry.Name, QStringLiteral("the baggage file ") + quoted(entry.Name),
                                      QString()};
            }
        }
        if (!BuildFileLinks(m_project.Baggage).isEmpty())
            plan << fixedEntry(FileLinksEntryName, QStringLiteral("the chapter links of the baggage"));
    }
    return firstCollision(plan);
}

void TBookCompiler::finish(int rememberedSection, bool completed)
{
    // The section that was current before the run comes back, read from the archive.
    std::exception_ptr sectionError;
    try {
        if (rememberedSection < int(m_project.Sections.size())) m_project.SelectSection(rememberedSection);
    } catch (...) {
        sectionError = std::current_exception();
    }
    if (!completed) Dialogs().MessageDlg(CompileMessages::NotCompleted, TMsgDlgType::mtWarning, mbOK);
    if (sectionError) std::rethrow_exception(sectionError);
}

bool TBookCompiler::CompileSection()
{
    if (refuseSecondRun()) return false;
    const RunningFlag running(m_running);
    // A project, the support archive, and every row complete.
    if (!haveProjectAndSupport()) return false;
    if (!TChapterWalk::CompleteRows(m_project.Chapters)) return false;
    const QList<TChapterEntry> chapters = m_project.Chapters;
    const int current = m_project.CurrentSection;
    const QString section =
        current >= 0 && current < m_project.Sections.size() ? m_project.Sections[current].Name : QString();
    const QString collision = sectionCollision(chapters, section);
    if (!collision.isEmpty()) {
        ShowError(collision);
        return false;
    }

    // Every end passes through the clean-up; only success has a message.
    Run run(*this);
    m_views->SetAction(QStringLiteral("Phase ONE"));
    m_views->ShowProgress();

    // The older reader stub, held in memory: it goes straight into the book.
    VCLUnZip.SetPassword(supportPassword());
    VCLUnZip.SetZipName(SupportArchive);
    const TBookTarget target = m_project.BookTarget;
    const QByteArray stub = readReader(false, TargetsWindows(target));
    const QByteArray linuxStub = target == TBookTarget::Both ? readReader(false, false) : QByteArray();
    m_views->SetGauge2(10);

    // The output, always chosen.
    SaveDlg.FileName.clear();
    if (!Dialogs().Execute(SaveDlg, TFileDialogKind::Save)) return false;
    SaveDlg.InitialDir = QFileInfo(SaveDlg.FileName).absolutePath();
    const QString bookPath = SaveDlg.FileName;
    m_bookPath = bookPath;
    m_dataPath.clear();
    m_secondPath = target == TBookTarget::Both ? LinuxBookBeside(bookPath) : QString();
    m_separate = false;

    // Always a combined book, written front to back beside its place and renamed into
    // place once complete: a failure leaves an earlier book.
    QDir().mkpath(QFileInfo(bookPath).absolutePath());
    TZipStreamWriter writer(bookPath);
    writer.OpenWithStub(stub);
    if (!writeSectionBook(writer, chapters, section)) return false;

    m_views->SetAction(QStringLiteral("Phase TWO"));
    if (!m_secondPath.isEmpty()) writer.CopyWithStub(linuxStub, m_secondPath);
    writer.Commit();
    for (const QString& path : {bookPath, m_secondPath})
        if (!path.isEmpty())
            QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner |
                                            QFileDevice::ExeGroup | QFileDevice::ExeOther);
    m_views->SetGauge2(100);
    if (target == TBookTarget::Linux)
        ShowInformation(CompileMessages::SectionCompleted(
            ChangeFileExt(QFileInfo(bookPath).fileName(), QStringLiteral(".exe")),
            QFileInfo(bookPath).size()));
    else
        ShowInformation(CompileMessages::CompletedBooks(bookPath, m_secondPath));
    return true;
}

QString TBookCompiler::sectionCollision(const QList<TChapterEntry>& chapters, const QString& section) const
{
    // Each chapter's entry is named by its title alone: no title may take the name of the
    // settings record, of the help chapter or of another chapter.
    const TProjectPrefs& prefs = m_project.Prefs;
    QList<TPlannedEntry> plan{
        fixedEntry(SectionSettingsEntryName, QStringLiteral("the book's settings record"))};
    if (prefs.HelpChapter == TProjectPrefs::HelpFirstChapter ||
        prefs.HelpChapter == TProjectPrefs::HelpLastChapter)
        plan << fixedEntry(HelpEntryName, QStringLiteral("the help chapter"));
    TChapterWalk walk;
    walk.Chapter = [&](const TWalkedChapter& c) { plan << chapterEntry(c.title, c.row, c.title, section); };
    walk.WalkList(chapters, section);
    return firstCollision(plan);
}

bool TBookCompiler::writeSectionBook(TZipStreamWriter& writer, const QList<TChapterEntry>& chapters,
                                     const QString& section)
{
    // The settings record, the help chapter first or last and the chapters under their
    // titles.
    const TProjectPrefs& prefs = m_project.Prefs;
    const auto pipelineOwner = makePipeline(writer, bookPassword());
    TEntryPipeline& pipeline = *pipelineOwner;
    const QByteArray record = Win1252::encode(BuildBookSettings(prefs, TBookSettingsForm::Section),
                                              QStringLiteral("The book's settings"));
    pipeline.AddData(entryName(SectionSettingsEntryName), record.left(record.size() - 1));
    m_views->SetGauge2(15);

    // The gauge rises as the chapters are written: to 20 with the first, then by 10.
    int gauge2 = 15;
    qint64 chaptersWritten = 0;
    pipeline.OnWritten = [&](const TEntryPipeline::Written& w) {
        if (!w.file.isEmpty()) {
            if (w.lostCharacters > 0) m_views->CharactersLost(w.section, w.chapter, w.file, w.lostCharacters);
            if (++chaptersWritten == 1)
                m_views->SetGauge2(gauge2 = 20);
            else if (gauge2 < 100)
                m_views->SetGauge2(gauge2 = std::min(100, gauge2 + 10));
        }
        m_views->SetGauge3(100);
        if (m_views->CancelRequested()) throw Ended{};
    };
    auto addHelp = [&] {
        QByteArray help;
        VCLUnZip.UnZipIndexToBuffer(1, help);
        pipeline.AddData(entryName(HelpEntryName), help);
    };
    TChapterWalk walk;
    walk.Chapter = [&](const TWalkedChapter& c) {
        pipeline.AddChapter(entryName(c.title), c.file, IsTextChapter(c.file), c.section, c.title);
    };
    try {
        if (prefs.HelpChapter == TProjectPrefs::HelpFirstChapter) addHelp();
        walk.WalkList(chapters, section);
        if (prefs.HelpChapter == TProjectPrefs::HelpLastChapter) addHelp();
        pipeline.Drain();
    } catch (const Ended&) {
        // The author asked: the book is not written, and nothing more is said.
        return false;
    }
    if (prefs.HelpChapter == TProjectPrefs::HelpLastChapter && gauge2 < 100)
        m_views->SetGauge2(std::min(100, gauge2 + 10));
    return true;
}
