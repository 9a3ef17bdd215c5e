#pragma once

#include "archive/ZipArchive.h"
#include "baggage/Baggage.h"
#include "project/BookTarget.h"
#include "project/ChapterList.h"
#include "project/MovedFiles.h"
#include "project/ProjectPrefs.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>

class QIODevice;
class TProjectViews;

// Entry names of the project archive. Every name beginning with "[@@]" is reserved.
inline const QString AnonymousEntryName = QStringLiteral("[@@]Anonymous");
inline const QString SectionsEntryName = QStringLiteral("[@@]Sections");
inline const QString PreferencesEntryName = QStringLiteral("[@@]Preferences");
inline const QString IconEntryName = QStringLiteral("[@@]Icon");
inline const QString ReservedEntryPrefix = QStringLiteral("[@@]");
// The save keeps every entry whose file name part occurs anywhere in this text (a plain
// substring test), so a stale section entry named, say, "Icon" stays.
inline const QString ReservedEntryNames = QStringLiteral(
    "[@@]Anonymous,[@@]Sections,[@@]Preferences,[@@]Baggage,[@@]Options,[@@]Icon,[@@]FileLinks");

// The new name of a section deleted in the section editor.
inline const QString DeletedSectionMarker = QStringLiteral("DELETED");
// The name shown for a project without a file.
inline const QString UntitledProjectName = QStringLiteral("Untitled.twk");
// The label of the busy window of a save.
inline const QString SavingProjectLabel = QStringLiteral("Saving Project......");

// A section rename or deletion made in the section editor that the archive has not yet
// seen. NewName is DeletedSectionMarker for a deleted section.
struct TPendingRename
{
    QString OldName;
    QString NewName;

    bool operator==(const TPendingRename&) const = default;
};

// The one open project: sections, the current chapter list, baggage, preferences and
// icon, backed by the project archive. Only the current section's list is in memory;
// every other section's list lives in the archive and is read when that section becomes
// current. Windows read and change the fields directly and set the two flags as their
// commands say; operations that refresh a window go through TProjectViews.
//
// Invariants: CurrentSection is -1 exactly when Sections is empty, else a valid index;
// Chapters is never empty; while FileName is empty no archive entry is read or written.
// The most any entry of a project archive may hold (chapter lists, records, the icon).
constexpr qint64 ProjectEntryLimit = qint64(64) << 20;
// The most sections a project or a book may have.
constexpr qsizetype MaxSections = 10000;

class TBookProject
{
public:
    // `projectPassword` is set on the archive once (the program passes the project
    // password of its settings). `views` is not owned; null means the default hooks.
    explicit TBookProject(const QByteArray& projectPassword, TProjectViews* views = nullptr);
    ~TBookProject();
    TBookProject(const TBookProject&) = delete;
    TBookProject& operator=(const TBookProject&) = delete;

    TProjectViews* Views() const { return m_views; }
    void SetViews(TProjectViews* views) { m_views = views; }

    // --- the model -------------------------------------------------------------------
    QString FileName;             // full path of the archive; empty for an untitled project
    bool Modified = false;        // the project changed since created, loaded or saved
    bool SectionModified = false; // the current list changed since read or written
    QList<TSectionEntry> Sections;
    int CurrentSection = -1;
    QStringList ColumnTitles = DefaultColumnTitles; // the title row of the current list
    QList<TChapterEntry> Chapters;                  // the current list
    QList<TPendingRename> PendingRenames;
    QList<TBaggageEntry> Baggage;
    TProjectPrefs Prefs;
    QByteArray IconBytes; // the custom icon file's bytes, or empty
    // Where the book is for; remembered per project outside the project file.
    TBookTarget BookTarget = TBookTarget::Linux;
    TZipArchive Archive;

    // The number of cells of every row: 3 at start, raised to the widest line of any list
    // read, never lowered.
    int ColumnCount() const { return m_columnCount; }
    // A row with the label " Menu" and every other cell empty.
    TChapterEntry EmptyRow() const;
    // A list whose first chapter row names no file is not written to the archive.
    bool IsEmptyForWriting() const;
    // Some row of the current list names a file.
    bool NamesAnyFile() const;
    // "[@@]Anonymous" while there are no sections, else the current section's name.
    QString CurrentEntryName() const;
    // The file name part of FileName, or "Untitled.twk".
    QString ProjectName() const;

    // Chooses where the book is for, and remembers it for the project's archive.
    void SetBookTarget(TBookTarget target);

    // Resets to an empty, untitled project (what the organiser's "&New" does after its
    // questions). ColumnTitles and the column count stay; the archive stays bound.
    void NewProject();
    // Makes section `index` current (-1 when there are none): the list becomes the single
    // " Menu" row, then, for a titled project, the stored list is read into it when there
    // is one: the entry whose full name is exactly CurrentEntryName() (letter case counts),
    // or, while section renames wait for the save, the entry they will give that name
    // (StoredEntryFor). Never writes; SectionModified is left as it was. A list that cannot
    // be read throws and leaves the current section and list as they were; an index that
    // names no section throws TError.
    void SelectSection(int index);

    // --- the current list, as the organiser edits it ------------------------------------
    // Rows count from 0. Each change marks the list changed (SectionModified).

    // `row` is a row of the current list.
    bool HasChapter(int row) const { return row >= 0 && row < Chapters.size(); }
    // The list is one row that names no file.
    bool HoldsNoChapter() const { return Chapters.size() == 1 && Chapters.first().ChapterFile.isEmpty(); }
    // Appends a new " Menu" row and returns its index.
    int AddChapter();
    // Deletes row `row`: the rows below move up while the label cells stay in their places;
    // the only row is emptied instead (every cell but its label). False when there is no
    // such row.
    bool DeleteChapter(int row);
    // Moves row `from` whole, its label included, to index `to`. False (no change) when
    // either names no row or they are the same.
    bool MoveChapter(int from, int to);
    // Moves row `from` to stand before row `before` as it was before the move (a row moved
    // down lands just above it). Marks the list changed whenever the two differ. False when
    // either names no row or they are the same.
    bool MoveChapterBefore(int from, int before);
    // Takes row `row` out of the list, label and all, for another section's list; the only
    // row keeps its place and gives up its file and name. A row that is not there takes
    // nothing out: an empty entry, the list unchanged.
    TChapterEntry TakeChapterOut(int row);
    // The file and name of a chapter taken out of another list: into the last row when it
    // names no file, else into a new row with an empty label at the end.
    void AppendMovedChapter(const TChapterEntry& moved);
    // Gives row `row` the chapter file `path` (checked by the caller).
    void SetChapterFile(int row, const QString& path);
    // Cell `column` (1 the file, 2 the name, 3 and up the further cells) of row `row`
    // becomes `text`. False when it held that text already: nothing changes then.
    bool SetChapterCell(int row, int column, const QString& text);
    // Puts back as section `section`'s current list one kept before the list in memory was
    // replaced: its rows and titles, the titles padded to the column count.
    void RestoreList(int section, const QList<TChapterEntry>& rows, const QStringList& titles);

    // --- the sections, as the organiser edits them ----------------------------------------
    // The index of the section named `name` (letter case does not count), or -1.
    int SectionIndex(const QString& name) const;
    // Moves section `from` to index `to` (the place the section there had); the current
    // section stays current and the project is marked modified. False (no change) when
    // either names no section or they are the same.
    bool MoveSection(int from, int to);
    // Section `index` becomes current, its list read from the archive (SelectSection): the
    // list in memory is the stored one, so SectionModified is cleared.
    void ChangeSection(int index);
    // The new name waiting for the save of section `oldName` (letter case does not count):
    // a name, DeletedSectionMarker, or an empty string.
    QString PendingNewName(const QString& oldName) const;
    // Records that section `oldName` is now `newName` (DeletedSectionMarker when deleted).
    // A chain of renames keeps the name the list is stored under.
    void RecordSectionRename(const QString& oldName, const QString& newName);
    // Where section `oldName` is in an edited list of names: under its own name (exactly,
    // else in any letter case), else under the name its pending rename gives it; or -1.
    int EditedSectionIndex(const QStringList& names, const QString& oldName) const;
    // Takes an edited list of sections. Section `current` (-1 when there are none) becomes
    // current; with `keepList` the list in memory goes with it (the first sections of an
    // untitled project hold it only in memory: SectionModified), else the list becomes one
    // empty row, unchanged.
    void ApplyEditedSections(const QStringList& names, int current, bool keepList);

    // --- the project archive -----------------------------------------------------------
    // Replaces the project with the one at `path`: a legacy chapter list when the
    // extension is ".twc" (any letter case), else a project archive. A missing file gives
    // the message "<path>\r\ndoes not exist, possibly deleted or moved" and returns false
    // with the project untouched; so does the author cancelling the "&New" command. An
    // archive that cannot be read leaves an empty untitled project and throws the error
    // (naming the path and the cause). Returns true when loaded.
    bool LoadProject(const QString& path);
    // Writes the whole project into the archive at `path` in one write: an error leaves
    // the previous archive as it was, Modified set and PendingRenames kept.
    void SaveProject(const QString& path);
    // Copies the current archive to `path` (replacing a file there), makes `path` the
    // project's file and saves there. For an untitled project a file at `path` is
    // replaced by the saved project alone. On an error FileName stays the old one.
    void SaveProjectAs(const QString& path);
    // "&Save To Project": writes the current list alone as CurrentEntryName(). An untitled
    // project runs the organiser's Save As command instead. A list whose first row names
    // no file is not written, unless no row names a file: that list is stored empty (the
    // title row and one empty row) so that it stays empty after reopening. While section
    // renames wait for the save, the list goes to the entry they will carry to its name
    // (or to a new entry with one more pending rename), so the save never replaces it.
    void SaveToProject();
    // Reads "[@@]Preferences" of the archive, when present, with SetUpPrefs.
    void GetPrefs();
    // Gives the archive entry "[@@]Anonymous" the name `sectionName` (when the first
    // sections of a project take over the anonymous group). An entry of that name is
    // replaced. Does nothing for an untitled project or when there is no such entry.
    void HandAnonymousTo(const QString& sectionName);

    // --- files found beside a moved project -----------------------------------------------
    // A chapter or baggage file whose stored path does not exist is looked for under the
    // project's folder (FindMovedFile): the chapter lists read from the archive, the
    // chapters of a legacy chapter list (under its own folder) and the stored baggage files
    // take the file found. A found path the project could not store back (a character
    // outside Windows-1252, a separator) is not taken. The save stores the found paths: the
    // current list and the baggage as always, and every other section's stored list that
    // still names a stored path found this load. Nothing here marks the project modified.
    //
    // What was found since the project was loaded, by stored path: the file found, and the
    // stored paths that several files could stand for (the stored path is kept for them),
    // with those files longest suffix first. Both are emptied by NewProject and every load.
    const QMap<QString, QString>& FoundFiles() const { return m_foundFiles; }
    const QMap<QString, QStringList>& AmbiguousFiles() const { return m_ambiguousFiles; }
    // The stored path that `found` was found for this load, or an empty string.
    QString StoredPathOf(const QString& found) const { return m_storedPaths.value(found); }
    // The file a stored chapter path stands for: the one found beside the project, or
    // `stored` itself (also for an untitled project). For lists read outside
    // SelectSection; what it finds joins the record above.
    QString ChapterPath(const QString& stored);

    // --- section files and chapter list text ------------------------------------------
    // LoadFromFile with U+00A4 when the file exists; otherwise the message
    // "<path>\r\ndoes not exist, possibly deleted or moved" and false, the list unchanged.
    bool LoadSectionFile(const QString& path);
    // SaveToFile with U+00A4, then SectionModified is cleared.
    void SaveChapters(const QString& path);
    // Replace the current list from chapter list text, or write it. The readers raise the
    // column count to the widest line, pad every row, and give a text without chapter rows
    // one empty row. The writers throw TEncodingError for a cell that would not read back;
    // the file ones throw TFileError naming the file and cause (a failed read changes
    // nothing; a failed write leaves the file as it was).
    void LoadFromFile(const QString& path, QChar separator);
    void SaveToFile(const QString& path, QChar separator) const;
    void LoadChaptsFromStream(QIODevice& stream, QChar separator);
    void SaveChaptsToStream(QIODevice& stream, QChar separator) const;
    // The same from and to bytes.
    // `source` names the list in the messages of a list beyond the bounds.
    void LoadChapts(QByteArrayView text, QChar separator, const QString& source = QString());
    QByteArray ChaptsText(QChar separator) const;

    // --- preferences and icon ------------------------------------------------------------
    // Default preferences (author text included) and no custom icon.
    void NewPrefs();
    // Applies a record (TProjectPrefs::SetUpPrefs), then shows the custom icon when there
    // is one.
    void SetUpPrefs(const QString& record, const QString& source = QString());
    // "Fe&tch Icon" after its file dialog: a file of exactly 766 bytes becomes IconBytes
    // and is shown; another size shows the size message and changes nothing (false).
    // A file that cannot be read throws TFileError.
    bool FetchIcon(const QString& path);
    // "Cle&ar Icon".
    void ClearIcon();

    // The archive entry whose list the project holds for the list entry `name`: the entry
    // that bears that name once the pending renames are applied as the save applies them
    // (so a renamed section finds its list before the save), or an empty string.
    QString StoredEntryFor(const QString& name);

private:
    TProjectViews& views() const;
    QString entryForWriting(const QString& name, bool& addPair);
    QHash<QString, QString> namesAfterRenames(const QString& extraEntry = QString());
    void raiseColumnCount(int count);
    void resetChapters();
    void bindArchive();
    QByteArray listForWriting(bool& write) const;
    void saveProject(const QString& path);
    void readArchive(const QString& path);
    QString where() const;
    enum class TStoredFile
    {
        Chapter,
        Baggage
    };
    QString movedPath(const QString& stored, const QString& folder, TStoredFile kind);
    QString projectFolder() const;
    void findMovedChapters(const QString& folder);
    void findMovedBaggage(QList<TBaggageEntry>& baggage);
    QList<std::pair<QString, QByteArray>> movedListsForWriting();
    void forgetMovedFiles();

    TProjectViews* m_views = nullptr;
    int m_columnCount = MinColumnCount;
    TMovedFileFinder m_finder;
    QMap<QString, QString> m_foundFiles;
    QMap<QString, QStringList> m_ambiguousFiles;
    QHash<QString, QString> m_storedPaths; // found path -> stored path
    bool m_unsavedFinds = false;           // a stored list may still hold a found stored path
};

// The problem with a section name typed in the section editor, or an empty string: an
// empty name, a line break, a character outside Windows-1252, a reserved name beginning
// with "[@@]", or the marker "DELETED".
QString SectionNameProblem(const QString& name);

// The problem with `name` for a section in an edited list of `names` (`editing`: the
// index of the section being renamed, which may keep its own name; -1 for a new one), or an
// empty string: a name SectionNameProblem refuses, the field separator, the name of the
// book's baggage or help chapter, or a name another section has in any letter case.
QString EditedSectionNameProblem(const QString& name, const QStringList& names, int editing);

// The file name part of an entry name: the text after its last "\", "/" or ":".
QString EntryFileNamePart(const QString& fullName);
