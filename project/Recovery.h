#pragma once

#include "project/BookProject.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QLockFile;

// What the organiser holds of a project that its archive does not: everything the author
// changed since the last save (the current list, sections, preferences, icon, baggage,
// pending renames), with the flags and the file it belongs to.
struct TProjectSnapshot
{
    QString FileName;
    bool Modified = false;
    bool SectionModified = false;
    QList<TSectionEntry> Sections;
    int CurrentSection = -1;
    QStringList ColumnTitles;
    QList<TChapterEntry> Chapters;
    QList<TPendingRename> PendingRenames;
    QList<TBaggageEntry> Baggage;
    TProjectPrefs Prefs;
    QByteArray IconBytes;

    bool operator==(const TProjectSnapshot&) const = default;

    // Copies what the project holds (cheap: the lists are shared until changed).
    static TProjectSnapshot Take(const TBookProject& project);
    // Puts the snapshot's values into the project, flags included. The stored lists of the
    // other sections come from the project's archive, which the caller has loaded.
    void ApplyTo(TBookProject& project) const;

    QByteArray Serialise() const;
    // Throws TFormatError naming `source` for bytes that are not a snapshot.
    static TProjectSnapshot Deserialise(const QByteArray& bytes, const QString& source);
};

// The chapter editor's unsaved document: its RTF and the name it was being edited under.
struct TEditorSnapshot
{
    QString FileName; // the editor's file name ("Untitled" for a new document)
    QByteArray Rtf;
};

// What a program that did not end normally left in its recovery folder.
struct TRecoveredWork
{
    QString Folder;
    QDateTime Written; // when the newest of its files was written
    std::optional<TEditorSnapshot> Editor;
    std::optional<TProjectSnapshot> Project;
    QStringList Problems; // files that were there but could not be read
};

// The recovery files of one running program: a folder of its own under `root` (in the
// user's data folder, never beside the author's files), held by a lock file while the
// program runs. Writes replace a file whole (a crash during a write leaves the previous
// one); a normal end removes the folder. A folder whose lock is stale (its program is
// gone) is work to recover at the next start.
class TRecoveryStore
{
public:
    explicit TRecoveryStore(const QString& root);
    ~TRecoveryStore();
    TRecoveryStore(const TRecoveryStore&) = delete;
    TRecoveryStore& operator=(const TRecoveryStore&) = delete;

    // The folder under the user's data folder where every program keeps its recovery files.
    static QString DefaultRoot(const QString& dataFolder);

    // This program's folder, made and locked on first use. Call it on the program's own
    // thread before the writes below are handed to a worker: they may then run there.
    QString Folder();
    void WriteEditor(const TEditorSnapshot& editor);
    void WriteProject(const TProjectSnapshot& project);
    void RemoveEditor();
    void RemoveProject();
    bool HasEditor() const;
    bool HasProject() const;
    // The normal end: the folder goes.
    void RemoveAll();

    // The work left by programs that are gone, oldest first. Their folders stay until
    // Discard or a recovery removes them; a folder with nothing in it is removed at once.
    static QList<TRecoveredWork> FindLeftWork(const QString& root);
    // Removes a folder of left work (after it was recovered or discarded).
    static void Discard(const TRecoveredWork& work);

private:
    QString m_root;
    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
};
