#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTemporaryDir;
class TBook;

// Splits an argument string the way option strings write arguments: blanks (spaces and
// tabs) separate arguments, double quotes enclose an argument (or a part of one) that
// holds blanks and are dropped, "" is an empty argument, and an unclosed quote runs to
// the end. No other character has a meaning here: backslashes stay as they are.
QStringList SplitArguments(const QString& text);

// Every "><" in each argument replaced by the book's path. The string is split before
// the path goes in, so a path with blanks or quotes stays one argument.
QStringList SubstituteBookPath(QStringList arguments, const QString& bookPath);

// What clicking a baggage entry starts: a program with its arguments, or a document that
// the desktop opens with the program it chooses for the file.
struct TBaggageLaunch
{
    enum TKind
    {
        lkProgram,
        lkDocument
    };
    TKind Kind = lkProgram;
    QString Program; // the program's path, or the document's
    QStringList Arguments;
    QString WorkingFolder;
};

// Does what a book's baggage entries say: stored files (and the files each one needs
// beside it) are extracted into a private temporary folder that goes when the runner
// goes; files that are not stored are found relative to the book's folder; command
// strings run with "><" standing for the book's path. Programs start without a shell.
// Every failure throws a TError whose message names the entry and the cause.
class TBaggageRunner
{
public:
    explicit TBaggageRunner(TBook& book);
    ~TBaggageRunner();
    TBaggageRunner(const TBaggageRunner&) = delete;
    TBaggageRunner& operator=(const TBaggageRunner&) = delete;

    // Works out what entry `index` starts, extracting what it needs.
    TBaggageLaunch Prepare(int index);
    // Starts it, detached from the reader. Throws TFileError when it cannot start.
    void Start(const TBaggageLaunch& launch);
    void Run(int index) { Start(Prepare(index)); }
    // Saves the entry's file at `path` (only for an entry that may be saved).
    void Save(int index, const QString& path);

    // The private folder (mode 0700) where stored files go; made on first use.
    QString WorkFolder();

    // Starts a launch; returns an empty string, or why it could not start. By default
    // programs start detached and documents open with the desktop's program; tests
    // replace it.
    std::function<QString(const TBaggageLaunch&)> Starter;

private:
    QString fileOf(int index, QString* workingFolder);
    QString extract(int index, const QString& folder);
    void extractCompanions(int index, const QString& folder);
    QString resolveProgram(const QString& name) const;
    QString besideBook(const QString& relative) const;
    TBaggageLaunch launchFile(int index, const QString& file, const QString& folder,
                              const QStringList& arguments);
    TBaggageLaunch launchWith(int programIndex, const QString& file);

    TBook& m_book;
    std::unique_ptr<QTemporaryDir> m_folder;
    QHash<QString, bool> m_extracted; // paths written this session
};

// True for a file that starts as a program does: an ELF executable or a script ("#!").
bool LooksLikeProgram(const QString& path);
