#include "compiler/BookCompiler.h"

#include "archive/ArchivePasswords.h"
#include "baggage/Baggage.h"
#include "compiler/BookSettings.h"
#include "compiler/CompileViews.h"
#include "compiler/CompilerSupport.h"
#include "compiler/EntryPipeline.h"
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

bool isTextFile(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0;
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

bool TBookCompiler::CreateBook()
{
    if (refuseSecondRun()) return false;
    const RunningFlag running(m_running);
    // 1-2: a project and the support archive.
    if (!haveProjectAndSupport()) return false;
    const TArchivePasswords* settings = nullptr;
    auto password = [&](QByteArray TArchivePasswords::*field, const QByteArray& given) {
        if (!given.isEmpty()) return given;
        if (!settings) settings = &TArchivePasswords::instance();
        return settings->*field;
    };
    // 3
    VCLUnZip.SetPassword(password(&TArchivePasswords::Support, SupportPassword));
    VCLUnZip.SetZipName(SupportArchive);

    // 4: the output.
    const TProjectPrefs& prefs = m_project.Prefs;
    QString dataPath;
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
    const QString bookPath = ChangeFileExt(dataPath, QStringLiteral(".exe"));
    m_dataPath = dataPath;
    m_bookPath = bookPath;
    m_separate = false;

    // 5: an earlier book of the name stays until the new one is complete (step 19), so
    // that a run that fails leaves the author the book he had.

    // 6: from here on every end passes through the clean-up.
    const int rememberedSection = m_project.CurrentSection;
    bool completed = false;
    try {
        Run run(*this);
        m_views->SetAction(QStringLiteral("Compiling Chapters"));
        m_views->ShowProgress();

        // Every name the book will hold is its own, or nothing is written.
        const QString collision = fullBookCollision();
        if (!collision.isEmpty()) {
            ShowError(collision);
            throw Ended{};
        }

        // 7: the reader stub.
        run.prepareFolder();
        checkSupportArchive(5);
        if (VCLUnZip.FullName(3) != QLatin1String("4"))
            throw TFormatError(
                QStringLiteral("The supporting library %1 does not hold the reader of a book under "
                               "the name \"4\" at position 3 (it holds \"%2\").")
                    .arg(shown(SupportArchive), VCLUnZip.FullName(3)));
        // Held in memory: it goes straight into the book (or beside the data file).
        QByteArray stub;
        VCLUnZip.UnZipIndexToBuffer(3, stub);
        m_views->SetGauge2(10);

        // 8: the book, written front to back beside its final place: the reader first
        // when the book is combined, then the settings record. The size limit is asked
        // about once the archive is complete; an answer of a separate data file then
        // writes the archive alone.
        const QString writerTarget = prefs.SeparateDataFile ? dataPath : bookPath;
        TZipStreamWriter writer(writerTarget);
        if (prefs.SeparateDataFile)
            writer.Open();
        else
            writer.OpenWithStub(stub);
        const auto pipelineOwner = makePipeline(writer, password(&TArchivePasswords::Book, BookPassword));
        TEntryPipeline& pipeline = *pipelineOwner;
        const QByteArray record =
            Win1252::encode(BuildBookSettings(prefs, TBookSettingsForm::Full,
                                              RandomNumber ? RandomNumber() : NewRandomNumber()),
                            QStringLiteral("The book's settings"));
        pipeline.AddData(entryName(SettingsEntryName), record.left(record.size() - 1));
        if (prefs.UseCustomIcon && !m_project.IconBytes.isEmpty())
            pipeline.AddData(entryName(BookIconEntryName), m_project.IconBytes);
        m_views->SetGauge2(15);

        // 9-12: the chapters, converted and compressed by the workers while this thread
        // reads the sections and writes what is ready. The chapter gauge rises as the
        // chapters are written.
        const bool hasSections = !m_project.Sections.isEmpty();
        const int chapterStep =
            100 / int(hasSections ? m_project.Sections.size() : m_project.Chapters.size());
        int gauge1 = 0;
        qint64 chaptersQueued = 0, chaptersWritten = 0;
        std::vector<qint64> sectionEnds; // chapters queued when each section ended
        pipeline.OnWritten = [&](const TEntryPipeline::Written& w) {
            if (!w.file.isEmpty()) {
                ++chaptersWritten;
                if (w.lostCharacters > 0)
                    m_views->CharactersLost(w.section, w.chapter, w.file, w.lostCharacters);
                if (!hasSections) {
                    gauge1 += chapterStep;
                    m_views->SetGauge1(gauge1);
                }
            }
            while (!sectionEnds.empty() && sectionEnds.front() <= chaptersWritten) {
                sectionEnds.erase(sectionEnds.begin());
                gauge1 += chapterStep;
                m_views->SetGauge1(gauge1);
            }
            m_views->SetGauge3(100);
            if (m_views->CancelRequested()) throw Ended{}; // the author asked: "not completed" is the report
        };
        QStringList sectionNames;
        if (hasSections) {
            for (int i = 0; i < m_project.Sections.size(); ++i) {
                m_project.SelectSection(i);
                const QString section = m_project.Sections[i].Name;
                if (!m_project.Chapters.first().ChapterFile.isEmpty()) {
                    QStringList titles;
                    for (const TChapterEntry& row : m_project.Chapters) {
                        if (row.ChapterName.isEmpty()) {
                            ShowError(CompileMessages::UntitledInSection(row.ChapterFile, section));
                            throw Ended{}; // the message was the report
                        }
                        titles << row.ChapterName;
                        pipeline.AddChapter(entryName(section + kKeyJoin + row.ChapterName), row.ChapterFile,
                                            isTextFile(row.ChapterFile) || prefs.CompileAsText, section,
                                            row.ChapterName);
                        ++chaptersQueued;
                    }
                    pipeline.AddData(
                        entryName(section),
                        linesText(titles,
                                  QStringLiteral("The chapter titles of section \"%1\"").arg(section)));
                    sectionNames << section;
                }
                sectionEnds.push_back(chaptersQueued);
            }
            if (!sectionNames.isEmpty())
                pipeline.AddData(entryName(SectionsEntryName),
                                 linesText(sectionNames, QStringLiteral("The section names")));
        } else {
            // The list in memory, changes not yet written included.
            QStringList titles;
            if (!m_project.Chapters.first().ChapterFile.isEmpty()) {
                for (const TChapterEntry& row : m_project.Chapters) {
                    if (row.ChapterName.isEmpty()) {
                        ShowError(CompileMessages::UntitledAnonymous(row.ChapterFile));
                        throw Ended{};
                    }
                    titles << row.ChapterName;
                    pipeline.AddChapter(entryName(AnonymousChapterPrefix + row.ChapterName), row.ChapterFile,
                                        isTextFile(row.ChapterFile) || prefs.CompileAsText, QString(),
                                        row.ChapterName);
                }
            }
            pipeline.AddData(entryName(AnonymousEntryName),
                             linesText(titles, QStringLiteral("The chapter titles")));
        }

        // 14: the help chapter.
        if (prefs.HelpChapter == TProjectPrefs::HelpFirstChapter ||
            prefs.HelpChapter == TProjectPrefs::HelpLastChapter) {
            QByteArray help;
            VCLUnZip.UnZipIndexToBuffer(4, help);
            pipeline.AddData(entryName(HelpEntryName), help);
        }
        pipeline.Drain();

        // 15-16: the baggage.
        m_views->SetGauge1(0);
        m_views->SetAction(QStringLiteral("Compiling Baggage List and Baggage Options"));
        QStringList external;
        QStringList links;
        if (!m_project.Baggage.isEmpty()) {
            pipeline.AddData(entryName(BaggageEntryName), BaggageNamesText(m_project.Baggage));
            pipeline.AddData(entryName(OptionsEntryName), BaggageOptionsText(m_project.Baggage));
            QStringList files;
            for (const TBaggageEntry& entry : m_project.Baggage) {
                const QChar first = entry.Options.isEmpty() ? QChar() : entry.Options.front();
                if (!first.isDigit() || first.unicode() > '9')
                    throw TFormatError(
                        QStringLiteral("The option string of the baggage entry \"%1\" does not begin "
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
                    external << entry.Name;
                }
            }
            links = BuildFileLinks(m_project.Baggage);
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
        pipeline.Drain();

        // 17-18: combined or separate.
        const qint64 size = writer.ArchiveSize();
        bool separate = prefs.SeparateDataFile;
        if (!separate && size > 1048576 && double(size) / 1048576 > prefs.MaxBookSize) {
            const TMsgDlgBtn answer = Dialogs().MessageDlg(CompileMessages::TooLarge(prefs.MaxBookSize, size),
                                                           TMsgDlgType::mtWarning, mbOKCancelIgnore);
            if (answer == mbOK)
                separate = true;
            else if (answer != mbIgnore)
                throw Ended{};
        }

        // 19: the book in its place. Each file was written beside its final name and is
        // renamed into place, so a failure leaves the earlier file as it was; what is left
        // of the earlier book goes once the new one is complete.
        if (!separate) {
            writer.Commit();
        } else {
            if (prefs.SeparateDataFile)
                writer.Commit();
            else
                writer.CommitWithoutStub(dataPath);
            writeStub(stub, bookPath);
        }
        QFile::setPermissions(bookPath, QFile::permissions(bookPath) | QFileDevice::ExeOwner |
                                            QFileDevice::ExeGroup | QFileDevice::ExeOther);
        if (!separate) QFile::remove(dataPath);
        QFile::remove(ChangeFileExt(dataPath, QStringLiteral(".dll")));
        m_separate = separate;

        // 20: the files the book expects beside itself.
        if (!external.isEmpty())
            m_views->ShowExternalReport(
                ExternalReportCaption(int(external.size())), external,
                QDir(QFileInfo(dataPath).absolutePath()).filePath(QStringLiteral("ExtFiles.txt")), dataPath);
        // 21
        ShowInformation(CompileMessages::Completed);
        completed = true;
    } catch (const Ended&) {
        // 22: the clean-up has run; the message of the cause has been shown.
        finish(rememberedSection, false);
        return false;
    } catch (...) {
        // An error of a step: the clean-up, "not completed", then the error itself.
        finish(rememberedSection, false);
        throw;
    }
    finish(rememberedSection, true);
    return completed;
}

QString TBookCompiler::fullBookCollision()
{
    const TProjectPrefs& prefs = m_project.Prefs;
    QList<TPlannedEntry> plan{fixedEntry(SettingsEntryName, QStringLiteral("the book's settings record"))};
    // The chapters as the run will write them: a section whose first row names no file
    // adds nothing, and an untitled row stops the run with its own message.
    auto addChapters = [&](const QString& section) {
        if (m_project.Chapters.isEmpty() || m_project.Chapters.first().ChapterFile.isEmpty()) return false;
        for (int r = 0; r < m_project.Chapters.size(); ++r) {
            const QString& title = m_project.Chapters[r].ChapterName;
            if (title.isEmpty()) break;
            plan << chapterEntry(section.isNull() ? AnonymousChapterPrefix + title
                                                  : section + kKeyJoin + title,
                                 r + 1, title, section);
        }
        return true;
    };
    if (!m_project.Sections.isEmpty()) {
        bool anySection = false;
        for (int i = 0; i < m_project.Sections.size(); ++i) {
            m_project.SelectSection(i);
            const QString section = m_project.Sections[i].Name;
            if (addChapters(section)) {
                plan << TPlannedEntry{section,
                                      QStringLiteral("the chapter list of section ") + quoted(section),
                                      QStringLiteral("section ") + quoted(section)};
                anySection = true;
            }
        }
        if (anySection) plan << fixedEntry(SectionsEntryName, QStringLiteral("the book's list of sections"));
    } else {
        addChapters(QString());
        plan << fixedEntry(AnonymousEntryName, QStringLiteral("the book's list of chapters"));
    }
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
    // 1-3: a project, the support archive, and every row complete.
    if (!haveProjectAndSupport()) return false;
    for (int i = 0; i < m_project.Chapters.size(); ++i) {
        const TChapterEntry& row = m_project.Chapters[i];
        if (row.ChapterFile.isEmpty()) {
            ShowError(CompileMessages::RowWithoutFile(i + 1));
            return false;
        }
        if (row.ChapterName.isEmpty()) {
            ShowError(CompileMessages::RowWithoutTitle(i + 1));
            return false;
        }
    }
    const TProjectPrefs& prefs = m_project.Prefs;
    const QList<TChapterEntry> chapters = m_project.Chapters;
    // Each chapter's entry is named by its title alone: no title may take the name of the
    // settings record, of the help chapter or of another chapter.
    {
        QList<TPlannedEntry> plan{
            fixedEntry(SectionSettingsEntryName, QStringLiteral("the book's settings record"))};
        if (prefs.HelpChapter == TProjectPrefs::HelpFirstChapter ||
            prefs.HelpChapter == TProjectPrefs::HelpLastChapter)
            plan << fixedEntry(HelpEntryName, QStringLiteral("the help chapter"));
        const int current = m_project.CurrentSection;
        const QString section = current >= 0 && current < m_project.Sections.size()
                                    ? m_project.Sections[current].Name
                                    : QString();
        for (int i = 0; i < chapters.size(); ++i)
            plan << chapterEntry(chapters[i].ChapterName, i + 1, chapters[i].ChapterName, section);
        const QString collision = firstCollision(plan);
        if (!collision.isEmpty()) {
            ShowError(collision);
            return false;
        }
    }

    // 4-15: every end passes through the clean-up; only success has a message.
    Run run(*this);
    m_views->SetAction(QStringLiteral("Phase ONE"));
    m_views->ShowProgress();

    // 5: the older reader stub, held in memory: it goes straight into the book.
    VCLUnZip.SetPassword(SupportPassword.isEmpty() ? TArchivePasswords::instance().Support : SupportPassword);
    VCLUnZip.SetZipName(SupportArchive);
    checkSupportArchive(5);
    QByteArray stub;
    VCLUnZip.UnZipIndexToBuffer(0, stub);
    m_views->SetGauge2(10);

    // 6: the output, always chosen.
    SaveDlg.FileName.clear();
    if (!Dialogs().Execute(SaveDlg, TFileDialogKind::Save)) return false;
    SaveDlg.InitialDir = QFileInfo(SaveDlg.FileName).absolutePath();
    const QString bookPath = SaveDlg.FileName;
    m_bookPath = bookPath;
    m_dataPath.clear();
    m_separate = false;

    // 7-13: always a combined book, written front to back beside its place (the reader
    // first, then the settings record, the help chapter first or last and the chapters under
    // their titles) and renamed into place once complete: a failure leaves an earlier book.
    QDir().mkpath(QFileInfo(bookPath).absolutePath());
    TZipStreamWriter writer(bookPath);
    writer.OpenWithStub(stub);
    const auto pipelineOwner =
        makePipeline(writer, BookPassword.isEmpty() ? TArchivePasswords::instance().Book : BookPassword);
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
    const QString section =
        m_project.CurrentSection >= 0 && m_project.CurrentSection < m_project.Sections.size()
            ? m_project.Sections[m_project.CurrentSection].Name
            : QString();
    try {
        if (prefs.HelpChapter == TProjectPrefs::HelpFirstChapter) addHelp();
        for (const TChapterEntry& row : chapters)
            pipeline.AddChapter(entryName(row.ChapterName), row.ChapterFile, isTextFile(row.ChapterFile),
                                section, row.ChapterName);
        if (prefs.HelpChapter == TProjectPrefs::HelpLastChapter) addHelp();
        pipeline.Drain();
    } catch (const Ended&) {
        // The author asked: the book is not written, and nothing more is said.
        return false;
    }
    if (prefs.HelpChapter == TProjectPrefs::HelpLastChapter && gauge2 < 100)
        m_views->SetGauge2(gauge2 = std::min(100, gauge2 + 10));

    m_views->SetAction(QStringLiteral("Phase TWO"));
    writer.Commit();
    QFile::setPermissions(bookPath, QFile::permissions(bookPath) | QFileDevice::ExeOwner |
                                        QFileDevice::ExeGroup | QFileDevice::ExeOther);
    m_views->SetGauge2(100);

    // 14
    ShowInformation(CompileMessages::SectionCompleted(
        ChangeFileExt(QFileInfo(bookPath).fileName(), QStringLiteral(".exe")), QFileInfo(bookPath).size()));
    return true;
}
