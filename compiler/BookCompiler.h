#pragma once

#include "archive/ZipArchive.h"
#include "platform/Dialogs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>

class TBookProject;
class TCompileViews;
class TEntryPipeline;
class TZipStreamWriter;
struct TChapterEntry;

// The book compiler: Create Book (the full book) and the section compile (a book of the
// current chapter list). It owns what a compilation works with: the support archive
// reader VCLUnZip and the book's save dialog; each run writes its book with a writer
// and a pool of workers of its own. It talks to the user only through the dialog facade and
// TCompileViews, so it runs the same in the program and on the command line.
class TBookCompiler
{
public:
    // `views` is not owned.
    TBookCompiler(TBookProject& project, TCompileViews* views = nullptr);
    ~TBookCompiler();
    TBookCompiler(const TBookCompiler&) = delete;
    TBookCompiler& operator=(const TBookCompiler&) = delete;

    TZipArchive VCLUnZip;
    TFileDialog SaveDlg; // "Create Wrenfold"

    // kivarune.dll beside the executable, unless set otherwise.
    QString SupportArchive;
    QByteArray SupportPassword;
    QByteArray BookPassword;
    // Create Book: how many workers convert and compress chapters (0: one per core, at most
    // three; 1 gives a serial run).
    int Workers = 0;
    // The salt of the entries' cipher headers and the date of the entries the run makes
    // (0: fresh random bits, the clock), and the settings record's random number (empty: a
    // fresh one). Two runs with the same values write the same bytes.
    std::uint64_t CipherSalt = 0;
    std::time_t EntryTime = 0;
    std::function<quint32()> RandomNumber;
    // The organiser's Open command, run when no project is open (may be empty).
    std::function<void()> OpenProjectCommand;

    // Create Book. True when "Compilation completed successfully" was shown.
    bool CreateBook();
    // The section compile of the chapter list in memory. True when the book was written.
    bool CompileSection();
    bool Running() const { return m_running; }

    // Where the last run put the book, for the caller's report.
    // With a book for both Linux and Windows, BookPath is the Windows book and
    // SecondBookPath the Linux one; otherwise SecondBookPath is empty.
    const QString& BookPath() const { return m_bookPath; }
    const QString& SecondBookPath() const { return m_secondPath; }
    const QString& DataPath() const { return m_dataPath; }
    bool SeparateData() const { return m_separate; }

    static QString DefaultSupportArchive();
    // The support archive holds the Windows readers (not every build makes them).
    static bool HasWindowsReader(const QString& supportArchive, const QByteArray& supportPassword = {});
    // The name of the Linux book beside a Windows book of `windowsBook`.
    static QString LinuxBookBeside(const QString& windowsBook);
    // A path with its extension replaced (the dot included in `extension`).
    static QString ChangeFileExt(const QString& path, const QString& extension);

private:
    class Run;
    friend class Run;
    struct RunningFlag;
    struct FullBook;

    bool refuseSecondRun();
    bool haveProjectAndSupport();
    void writeStub(const QByteArray& stub, const QString& to);
    // The workers that make a run's entries for `writer`: the cipher headers' random bytes
    // start from CipherSalt, or from fresh random bits when it is 0; the entries are dated
    // EntryTime, or now.
    std::unique_ptr<TEntryPipeline> makePipeline(TZipStreamWriter& writer, const QByteArray& password) const;
    void checkSupportArchive(int minimumEntries);
    QByteArray supportPassword() const;
    QByteArray bookPassword() const;
    // Create Book's steps.
    bool chooseBookPaths(QString& bookPath, QString& dataPath);
    // The reader a book starts as: for a full book or a section book, for Linux or for
    // Windows (with the project's icon when it has one).
    QByteArray readReader(bool fullBook, bool windows);
    void readReaders(FullBook& book);
    void openFullBook(FullBook& book);
    void writeChapters(FullBook& book);
    void writeHelpChapter(TEntryPipeline& pipeline);
    void writeBaggage(FullBook& book);
    void placeFullBook(FullBook& book);
    // The section compile's steps.
    QString sectionCollision(const QList<TChapterEntry>& chapters, const QString& section) const;
    bool writeSectionBook(TZipStreamWriter& writer, const QList<TChapterEntry>& chapters,
                          const QString& section);
    void finish(int rememberedSection, bool completed);
    // The message for the first two entries of the full book that would share a name.
    QString fullBookCollision();

    TBookProject& m_project;
    TCompileViews* m_views;
    bool m_running = false;
    QString m_bookPath;
    QString m_dataPath;
    QString m_secondPath;
    bool m_separate = false;
};

// Message texts of the compilers.
namespace CompileMessages {
inline const QString NoProject =
    QStringLiteral("You need to have a project loaded before you can create a book");
inline const QString NoSupportArchive = QStringLiteral("A supporting library ( kivarune.dll) is missing!");
inline const QString Completed = QStringLiteral("Compilation completed successfully");
inline const QString NoWindowsReader = QStringLiteral(
    "This copy of Tarnwick Pro has no Windows reader (its supporting library kivarune.dll holds "
    "none), so it cannot make books for Windows.\r\nA copy built with the MinGW-w64 cross compiler "
    "can; until then, books are for Linux.");
// The completion of a book made for Windows, or for both: each book's name and size.
QString CompletedBooks(const QString& windowsBook, const QString& linuxBook = QString());
inline const QString NotCompleted = QStringLiteral("Compilation has not been completed");
inline const QString AlreadyRunning =
    QStringLiteral("A book is being compiled already; wait until it has finished.");
QString AlreadyExists(const QString& fileName);
QString UntitledInSection(const QString& chapterFile, const QString& section); // A
QString UntitledAnonymous(const QString& chapterFile);                         // B
QString MissingBaggage(const QString& name);                                   // C
QString TooLarge(int maxBookSize, qint64 size);                                // D
QString RowWithoutFile(int row);
QString RowWithoutTitle(int row);
QString SectionCompleted(const QString& fileName, qint64 size);
// Two entries of a book that would share one name: `what` and `other` name them, `rename`
// is what the author renames.
QString NameCollision(const QString& what, const QString& other, const QString& rename);
} // namespace CompileMessages
