/*
 * Holds a book project in memory: its sections, the chapter list of the current section with its
 * column titles, the preferences, the icon and baggage, and the section renames that wait for the
 * next save. The lists live as entries of Archive, whose password is set in the constructor.
 * StoredEntryFor and entryForWriting map a section's name to the entry that carries it once
 * PendingRenames are replayed, and SelectSection reads a list only through them. After a list is
 * loaded, movedPath replaces the paths of moved files with the copies found beside the project,
 * and every change to the display goes through views().
 */
#include "project/BookProject.h"
#include "platform/SafeWrite.h"

#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/TextLines.h"
#include "platform/Win1252.h"
#include "project/ProjectViews.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

namespace {

QString shown(const QString& path)
{
    // Paths in messages use the platform's own separators.
    return QDir::toNativeSeparators(path);
}

// The message of a project or section file that is not there.
void showMissing(const QString& path)
{
    ShowError(shown(path) + QStringLiteral("\r\ndoes not exist, possibly deleted or moved"));
}

bool isExistingFile(const QString& path)
{
    // A directory of that name counts as missing.
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

} // namespace

TBookProject::TBookProject(const QByteArray& projectPassword, TProjectViews* views) : m_views(views)
{
    Archive.SetPassword(projectPassword);
    // A project archive holds lists, records and an icon: a real one is a few megabytes at
    // most, and an entry that claims or expands to more is refused before it fills memory.
    Archive.MaxBufferSize = ProjectEntryLimit;
    // Archive progress goes to the views' busy indicator through views(), so a project without
    // views works too.
    Archive.OnFilePercentDone = [this](int percent) { this->views().BusyProgress(percent); };
    // The list starts as one empty row. The editing methods below never remove the last row, and
    // AppendMovedChapter relies on a row being there.
    Chapters = {EmptyRow()};
}

TBookProject::~TBookProject() = default;

TProjectViews& TBookProject::views() const
{
    // One default TProjectViews is built on first use and shared by every project created without
    // views, so no caller has to test for null.
    static TProjectViews defaults;
    return m_views ? *m_views : defaults;
}

// --- the model -----------------------------------------------------------------------

TChapterEntry TBookProject::EmptyRow() const
{
    TChapterEntry row;
    row.MenuLabel = NewRowLabel;
    // The row gets one empty cell for each column beyond MinColumnCount. For example, with
    // m_columnCount 5 and MinColumnCount 3, it gets two.
    row.ExtraCells = QStringList(m_columnCount - MinColumnCount, QString());
    return row;
}

bool TBookProject::IsEmptyForWriting() const
{
    // Only the first row's file is looked at: a list whose first row has no file counts as empty
    // even if later rows name files.
    return Chapters.isEmpty() || Chapters.first().ChapterFile.isEmpty();
}

bool TBookProject::NamesAnyFile() const
{
    for (const TChapterEntry& row : Chapters)
        if (!row.ChapterFile.isEmpty()) return true;
    return false;
}

QString TBookProject::CurrentEntryName() const
{
    // A project without sections keeps its one list under AnonymousEntryName.
    if (Sections.isEmpty()) return AnonymousEntryName;
    if (CurrentSection < 0 || CurrentSection >= Sections.size())
        throw TError(QStringLiteral("The current section %1 is not one of the %2 sections of the project.")
                         .arg(QString::number(CurrentSection), QString::number(Sections.size())));
    return Sections[CurrentSection].Name;
}

QString TBookProject::ProjectName() const
{
    return FileName.isEmpty() ? UntitledProjectName : QFileInfo(FileName).fileName();
}

void TBookProject::raiseColumnCount(int count)
{
    // The column count only grows. Titles and every row's extra cells are padded with empty
    // strings to match.
    if (count <= m_columnCount) return;
    m_columnCount = count;
    while (ColumnTitles.size() < m_columnCount)
        ColumnTitles.append(QString());
    for (TChapterEntry& row : Chapters)
        while (row.ExtraCells.size() < m_columnCount - MinColumnCount)
            row.ExtraCells.append(QString());
}

void TBookProject::resetChapters()
{
    Chapters = {EmptyRow()};
}

void TBookProject::SetBookTarget(TBookTarget target)
{
    BookTarget = target;
    RememberBookTarget(FileName, target);
}

void TBookProject::NewProject()
{
    // The views are told after the state they show has changed: the name after FileName is
    // cleared, and the section box after Sections and CurrentSection.
    resetChapters();
    FileName.clear();
    BookTarget = TBookTarget::Linux;
    views().ShowProjectName(ProjectName());
    Sections.clear();
    CurrentSection = -1;
    views().SectionBoxChanged();
    NewPrefs();
    Modified = false;
    SectionModified = false;
    Baggage.clear();
    views().ClearBaggageSelection();
    views().ClearActionValue();
    PendingRenames.clear();
    forgetMovedFiles();
    views().SetTree();
}

void TBookProject::bindArchive()
{
    // The archive is rebound only when the name differs.
    if (Archive.ZipName() != FileName) Archive.SetZipName(FileName);
}

QHash<QString, QString> TBookProject::namesAfterRenames(const QString& extraEntry)
{
    // Each name maps to the entry that bears it now; the pending renames are replayed on
    // the names as the save will apply them.
    QHash<QString, QString> origin;
    const int count = Archive.Count();
    for (int i = 0; i < count; ++i) {
        const QString entry = Archive.FullName(i);
        origin.insert(entry, entry);
    }
    if (!extraEntry.isEmpty()) origin.insert(extraEntry, extraEntry);
    // Renames are replayed in their order, so A to B and then B to C leaves C mapped to the entry
    // A. Pairs to DeletedSectionMarker and pairs that keep the name are skipped, and a pair whose
    // old name is not present changes nothing.
    for (const TPendingRename& pair : PendingRenames) {
        if (pair.NewName == DeletedSectionMarker || pair.OldName == pair.NewName) continue;
        const auto found = origin.constFind(pair.OldName);
        if (found == origin.constEnd()) continue;
        const QString entry = *found;
        origin.erase(found);
        origin.insert(pair.NewName, entry); // replaces an entry that bore the new name
    }
    return origin;
}

QString TBookProject::StoredEntryFor(const QString& name)
{
    // An unsaved project has no archive entries to find.
    if (FileName.isEmpty()) return {};
    bindArchive();
    // Without pending renames, a name is its own entry when the archive holds it.
    if (PendingRenames.isEmpty()) return Archive.IndexOf(name) >= 0 ? name : QString();
    return namesAfterRenames().value(name);
}

QString TBookProject::entryForWriting(const QString& name, bool& addPair)
{
    addPair = false;
    // Without pending renames, the list is written under its own name.
    if (PendingRenames.isEmpty()) return name;
    // The entry that the save will carry to `name` takes the list.
    const QString stored = StoredEntryFor(name);
    if (!stored.isEmpty()) return stored;
    // A new entry of that name, when the renames leave it where it is.
    if (Archive.IndexOf(name) < 0 && namesAfterRenames(name).value(name) == name) return name;
    // Otherwise a new entry with a rename to `name` after all others, so that no pending
    // rename carries the list elsewhere or replaces it.
    QSet<QString> taken;
    for (const TPendingRename& pair : PendingRenames)
        taken << pair.OldName << pair.NewName;
    // The candidates "[@@]Pending 1", "[@@]Pending 2" and so on are tried until one is neither in
    // the archive nor in any pending pair. addPair then tells the caller that a rename from it to
    // `name` is needed.
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("[@@]Pending %1").arg(n);
        if (!taken.contains(candidate) && Archive.IndexOf(candidate) < 0) {
            addPair = true;
            return candidate;
        }
    }
}

void TBookProject::SelectSection(int index)
{
    // With no sections, the anonymous list is selected whatever index was asked for.
    if (Sections.isEmpty()) {
        index = -1;
    } else if (index < 0 || index >= Sections.size()) {
        throw TError(QStringLiteral("There is no section %1: the project has %2 sections.")
                         .arg(QString::number(index), QString::number(Sections.size())));
    }
    // Read first: a list that cannot be read leaves the current section and list as they were.
    QByteArray stored;
    bool found = false;
    QString entry;
    if (!FileName.isEmpty()) {
        const QString name = index < 0 ? AnonymousEntryName : Sections[index].Name;
        entry = StoredEntryFor(name);
        // UnZipToBuffer returning 1 means the entry was read. An unsaved project, or a name with
        // no entry, leaves found false, and the section gets one empty row.
        found = !entry.isEmpty() && Archive.UnZipToBuffer(entry, stored) == 1;
    }
    const int previous = CurrentSection;
    QList<TChapterEntry> previousChapters = Chapters;
    QStringList previousTitles = ColumnTitles;
    CurrentSection = index;
    resetChapters();
    // Loading or the moved-file search can throw. The section, rows and titles saved above are put
    // back before the exception goes on.
    try {
        if (found) {
            LoadChapts(stored, FieldSeparator, QStringLiteral("\"%1\" of %2").arg(entry, where()));
            findMovedChapters(projectFolder());
        }
    } catch (...) {
        CurrentSection = previous;
        Chapters = std::move(previousChapters);
        ColumnTitles = std::move(previousTitles);
        throw;
    }
}

// --- the current list, as the organiser edits it -----------------------------------------

int TBookProject::AddChapter()
{
    Chapters.append(EmptyRow());
    SectionModified = true;
    // Returns the index of the new row, which is always the last.
    return int(Chapters.size()) - 1;
}

bool TBookProject::DeleteChapter(int row)
{
    if (!HasChapter(row)) return false;
    if (Chapters.size() > 1) {
        // The label cells belong to the places, not to the rows.
        QStringList labels;
        for (const TChapterEntry& entry : Chapters)
            labels << entry.MenuLabel;
        // With labels L0, L1 and L2, deleting row 1 moves the old row 2 up with label L1 and drops
        // L2.
        Chapters.removeAt(row);
        for (int i = 0; i < Chapters.size(); ++i)
            Chapters[i].MenuLabel = labels[i];
    } else {
        // The only row is blanked instead of removed, keeping its label and its number of cells.
        TChapterEntry& only = Chapters.first();
        only.ChapterFile.clear();
        only.ChapterName.clear();
        for (QString& cell : only.ExtraCells)
            cell.clear();
    }
    SectionModified = true;
    return true;
}

bool TBookProject::MoveChapter(int from, int to)
{
    if (from == to || !HasChapter(from) || !HasChapter(to)) return false;
    // QList::move puts the row at index `to`, so a row moved down lands below the row that was at
    // `to`.
    Chapters.move(from, to);
    SectionModified = true;
    return true;
}

bool TBookProject::MoveChapterBefore(int from, int before)
{
    if (from == before || !HasChapter(from) || !HasChapter(before)) return false;
    // The row lands just above `before`. Moving row 1 before row 4 calls move(1, 3), because
    // removing row 1 shifts row 4 to index 3.
    Chapters.move(from, before > from ? before - 1 : before);
    SectionModified = true;
    return true;
}

TChapterEntry TBookProject::TakeChapterOut(int row)
{
    // An index out of range returns a default entry and leaves the list alone; otherwise the row
    // is copied before it is removed.
    if (!HasChapter(row)) return {};
    const TChapterEntry moved = Chapters[row];
    if (Chapters.size() > 1) {
        Chapters.removeAt(row);
    } else {
        // The only row stays, with its file and name cleared.
        TChapterEntry& only = Chapters.first();
        only.ChapterFile.clear();
        only.ChapterName.clear();
    }
    SectionModified = true;
    return moved;
}

void TBookProject::AppendMovedChapter(const TChapterEntry& moved)
{
    // The last row is reused when it names no file. Otherwise a new row is added, with an empty
    // label instead of NewRowLabel.
    if (!Chapters.last().ChapterFile.isEmpty()) {
        TChapterEntry row = EmptyRow();
        row.MenuLabel.clear();
        Chapters.append(row);
    }
    // Only the file and name travel; the receiving row keeps its own label and extra cells.
    Chapters.last().ChapterFile = moved.ChapterFile;
    Chapters.last().ChapterName = moved.ChapterName;
    SectionModified = true;
}

void TBookProject::SetChapterFile(int row, const QString& path)
{
    if (!HasChapter(row)) return;
    Chapters[row].ChapterFile = path;
    SectionModified = true;
}

bool TBookProject::SetChapterCell(int row, int column, const QString& text)
{
    if (!HasChapter(row) || column < 0) return false;
    TChapterEntry& entry = Chapters[row];
    QStringList cells = entry.Cells(ColumnCount());
    // QStringList::value returns an empty string past the end, so setting empty text in a missing
    // column counts as no change and returns false.
    if (cells.value(column) == text) return false;
    while (cells.size() <= column)
        cells.append(QString());
    cells[column] = text;
    // The row is rebuilt by FromCells from the full, padded cell list.
    entry = TChapterEntry::FromCells(cells);
    SectionModified = true;
    return true;
}

void TBookProject::RestoreList(int section, const QList<TChapterEntry>& rows, const QStringList& titles)
{
    // Neither modified flag is touched; only the titles are padded to ColumnCount().
    CurrentSection = section;
    Chapters = rows;
    ColumnTitles = titles;
    while (ColumnTitles.size() < ColumnCount())
        ColumnTitles.append(QString());
}

// --- the sections, as the organiser edits them --------------------------------------------

int TBookProject::SectionIndex(const QString& name) const
{
    for (int i = 0; i < Sections.size(); ++i)
        if (Sections[i].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool TBookProject::MoveSection(int from, int to)
{
    const int count = int(Sections.size());
    if (from == to || from < 0 || to < 0 || from >= count || to >= count) return false;
    const QString current =
        CurrentSection >= 0 && CurrentSection < count ? Sections[CurrentSection].Name : QString();
    Sections.move(from, to);
    // The current section follows its name to its new place. When the name is not found, as when
    // none was current, it becomes 0.
    CurrentSection = std::max(SectionIndex(current), 0);
    Modified = true;
    return true;
}

void TBookProject::ChangeSection(int index)
{
    SelectSection(index);
    // The flag is cleared only after SelectSection succeeds; when it throws, the flag stays as it
    // was.
    SectionModified = false;
}

QString TBookProject::PendingNewName(const QString& oldName) const
{
    // The old name is matched ignoring case; an empty result means no rename is pending for it.
    for (const TPendingRename& pair : PendingRenames)
        if (pair.OldName.compare(oldName, Qt::CaseInsensitive) == 0) return pair.NewName;
    return {};
}

void TBookProject::RecordSectionRename(const QString& oldName, const QString& newName)
{
    // A name that is already being renamed gets the new target.
    for (TPendingRename& pair : PendingRenames)
        if (pair.OldName.compare(oldName, Qt::CaseInsensitive) == 0) {
            pair.NewName = newName;
            return;
        }
    // A name that is itself the target of a pending pair is retargeted. A renamed to B and then B
    // to C leaves the one pair A to C, so the entry goes straight there.
    for (TPendingRename& pair : PendingRenames)
        if (pair.NewName.compare(oldName, Qt::CaseInsensitive) == 0) {
            pair.NewName = newName;
            return;
        }
    PendingRenames.append(TPendingRename{oldName, newName});
}

int TBookProject::EditedSectionIndex(const QStringList& names, const QString& oldName) const
{
    // An exact match wins, then a match ignoring case, then the name the section is waiting to be
    // renamed to. The result is -1 when none fits.
    int at = int(names.indexOf(oldName));
    for (int i = 0; at < 0 && i < names.size(); ++i)
        if (names[i].compare(oldName, Qt::CaseInsensitive) == 0) at = i;
    if (at < 0) {
        const QString renamed = PendingNewName(oldName);
        for (int i = 0; at < 0 && i < names.size(); ++i)
            if (names[i].compare(renamed, Qt::CaseInsensitive) == 0) at = i;
    }
    return at;
}

void TBookProject::ApplyEditedSections(const QStringList& names, int current, bool keepList)
{
    // Whether sections existed is taken before Sections is rebuilt, for the check below.
    const bool hadSections = !Sections.isEmpty();
    Sections.clear();
    for (const QString& name : names)
        Sections.append(TSectionEntry{name});
    CurrentSection = current;
    if (!keepList) {
        // The list belonged to a section that is gone, or to chapters nobody took over.
        Chapters = {EmptyRow()};
        SectionModified = false;
    } else if (!hadSections && FileName.isEmpty()) {
        SectionModified = true; // the new section's list exists only here
    }
}

// --- files found beside a moved project -------------------------------------------------

QString TBookProject::projectFolder() const
{
    // The result is empty for an unsaved project, which turns off the moved-file search.
    return FileName.isEmpty() ? QString() : QFileInfo(FileName).absolutePath();
}

void TBookProject::forgetMovedFiles()
{
    // Called from NewProject, so that no find from the previous project carries over.
    m_finder = TMovedFileFinder();
    m_foundFiles.clear();
    m_ambiguousFiles.clear();
    m_storedPaths.clear();
    m_unsavedFinds = false;
}

QString TBookProject::movedPath(const QString& stored, const QString& folder, TStoredFile kind)
{
    if (stored.isEmpty() || folder.isEmpty()) return stored;
    // The finder is rebuilt only when the folder changes, so one finder serves every row of one
    // folder.
    if (m_finder.Folder() != folder) m_finder = TMovedFileFinder(folder);
    const TMovedFileSearch& search = m_finder.Find(stored);
    // An ambiguous search records its candidates and keeps the stored path.
    if (search.Outcome == TMovedFileSearch::Ambiguous) {
        m_ambiguousFiles.insert(stored, search.Candidates);
        return stored;
    }
    if (search.Outcome != TMovedFileSearch::Found) return stored;
    // Only a path that the lists can hold goes in: the save must be able to store it.
    const QString& path = search.Path;
    const bool storable = kind == TStoredFile::Chapter
                              ? ChapterCellProblem(path).isEmpty()
                              : BaggageNameProblem(path).isEmpty() && ExtractFilesProblem({path}).isEmpty() &&
                                    ActionValueProblem(path).isEmpty();
    if (!storable) return stored;
    m_foundFiles.insert(stored, path);
    // m_storedPaths keeps the first stored path that led to each found path.
    if (!m_storedPaths.contains(path)) m_storedPaths.insert(path, stored);
    // m_unsavedFinds marks that the lists now differ from what is stored.
    m_unsavedFinds = true;
    return path;
}

void TBookProject::findMovedChapters(const QString& folder)
{
    if (folder.isEmpty()) return;
    for (TChapterEntry& row : Chapters)
        row.ChapterFile = movedPath(row.ChapterFile, folder, TStoredFile::Chapter);
}

void TBookProject::findMovedBaggage(QList<TBaggageEntry>& baggage)
{
    const QString folder = projectFolder();
    if (folder.isEmpty()) return;
    QHash<QString, QString> renamed;
    for (TBaggageEntry& entry : baggage) {
        // Only the files stored in the book or its support archive are the author's files;
        // the other names are relative to the book, or button texts.
        const QChar type = entry.Options.isEmpty() ? QChar() : entry.Options.front();
        // Empty Options give a null QChar, which is below '0' and so is skipped.
        if (type < u'0' || type > u'3') continue;
        const QString path = movedPath(entry.Name, folder, TStoredFile::Baggage);
        // Unchanged names are left out of the rename map.
        if (path == entry.Name) continue;
        renamed.insert(entry.Name, path);
        entry.Name = path;
    }
    // The entries that name a found file (to extract it, or to run it) follow it.
    RenameBaggageReferences(baggage, renamed);
}

QString TBookProject::ChapterPath(const QString& stored)
{
    // The same search for one chapter path, against the current project's folder.
    return movedPath(stored, projectFolder(), TStoredFile::Chapter);
}

// --- chapter list text ------------------------------------------------------------------

void TBookProject::LoadChapts(QByteArrayView text, QChar separator, const QString& source)
{
    // Read runs before anything changes, so a text it rejects leaves the project untouched.
    const QList<QStringList> rows = ChapterListText::Read(text, separator, source);
    int widest = 0;
    for (const QStringList& row : rows)
        widest = std::max(widest, int(row.size()));
    // The widest row sets the column count: rows of 3, 5 and 4 cells raise it to at least 5.
    raiseColumnCount(widest);

    // The first row holds the column titles; a text with no rows keeps the current titles.
    QStringList titles = rows.isEmpty() ? ColumnTitles : rows.first();
    while (titles.size() < m_columnCount)
        titles.append(QString());
    QList<TChapterEntry> chapters;
    chapters.reserve(std::max<qsizetype>(rows.size() - 1, 1));
    for (qsizetype r = 1; r < rows.size(); ++r) {
        QStringList cells = rows[r];
        while (cells.size() < m_columnCount)
            cells.append(QString());
        chapters.append(TChapterEntry::FromCells(cells));
    }
    if (chapters.isEmpty()) {
        // A text without chapter rows gives one empty row, its label empty too.
        TChapterEntry row;
        row.ExtraCells = QStringList(m_columnCount - MinColumnCount, QString());
        chapters.append(row);
    }
    ColumnTitles = std::move(titles);
    Chapters = std::move(chapters);
}

QByteArray TBookProject::ChaptsText(QChar separator) const
{
    // The width written is the largest of the column count, the widest row and the number of
    // titles.
    int columns = m_columnCount;
    QList<QStringList> rows;
    rows.reserve(Chapters.size() + 1);
    rows.append(ColumnTitles);
    for (const TChapterEntry& row : Chapters) {
        rows.append(row.Cells(m_columnCount));
        columns = std::max(columns, int(rows.last().size()));
    }
    columns = std::max(columns, int(ColumnTitles.size()));
    return ChapterListText::Write(rows, columns, separator);
}

void TBookProject::LoadChaptsFromStream(QIODevice& stream, QChar separator)
{
    // An unopened stream is opened for reading; a stream open for writing only is refused.
    if (!stream.isOpen() && !stream.open(QIODevice::ReadOnly))
        throw TFileError(QStringLiteral("The chapter list cannot be read: %1.").arg(stream.errorString()));
    if (!stream.isReadable())
        throw TFileError(
            QStringLiteral("The chapter list cannot be read: the stream is open for writing only."));
    // Random-access devices are read from the start, whatever their position.
    if (!stream.isSequential()) stream.seek(0);
    LoadChapts(stream.readAll(), separator);
}

void TBookProject::SaveChaptsToStream(QIODevice& stream, QChar separator) const
{
    // The text is built before the stream is opened or written.
    const QByteArray text = ChaptsText(separator);
    if (!stream.isOpen() && !stream.open(QIODevice::WriteOnly))
        throw TFileError(QStringLiteral("The chapter list cannot be written: %1.").arg(stream.errorString()));
    if (!stream.isWritable())
        throw TFileError(
            QStringLiteral("The chapter list cannot be written: the stream is open for reading only."));
    if (stream.write(text) != text.size())
        throw TFileError(QStringLiteral("The chapter list cannot be written: %1.").arg(stream.errorString()));
}

void TBookProject::LoadFromFile(const QString& path, QChar separator)
{
    // A device or a pipe would be read without end.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        throw TFileError(
            QStringLiteral("The chapter list %1 cannot be read: it is not a regular file.").arg(shown(path)));
    SweepWriteLeftovers(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TFileError(
            QStringLiteral("The chapter list %1 cannot be read: %2.").arg(shown(path), file.errorString()));
    // The size is checked before reading. The limit is shown in MiB by shifting right 20 bits, so
    // 8388608 bytes show as 8.
    if (file.size() > ProjectEntryLimit)
        throw TFormatError(
            QStringLiteral("The chapter list %1 cannot be read: it holds %2 bytes, and a chapter list "
                           "may hold at most %3 MiB.")
                .arg(shown(path), QString::number(file.size()), QString::number(ProjectEntryLimit >> 20)));
    const QByteArray text = file.readAll();
    // readAll reports no error itself, so the device error is checked afterwards.
    if (file.error() != QFileDevice::NoError)
        throw TFileError(
            QStringLiteral("The chapter list %1 cannot be read: %2.").arg(shown(path), file.errorString()));
    LoadChapts(text, separator, shown(path));
}

void TBookProject::SaveToFile(const QString& path, QChar separator) const
{
    const QByteArray text = ChaptsText(separator);
    SweepWriteLeftovers(path);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the list only on commit, so a failed write
    // leaves the old file in place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(text) != text.size() ||
        !file.commit())
        throw TFileError(QStringLiteral("The chapter list %1 cannot be written: %2.")
                             .arg(shown(path), WriteErrorText(file)));
}

bool TBookProject::LoadSectionFile(const QString& path)
{
    // A missing file is reported and answered with false. A file that exists but cannot be read
    // throws from LoadFromFile.
    if (!isExistingFile(path)) {
        showMissing(path);
        return false;
    }
    LoadFromFile(path, FieldSeparator);
    return true;
}

void TBookProject::SaveChapters(const QString& path)
{
    SaveToFile(path, FieldSeparator);
    // Cleared only after the save returns; a save that throws leaves it set.
    SectionModified = false;
}

// --- preferences and icon -------------------------------------------------------------------

void TBookProject::NewPrefs()
{
    Prefs.NewPrefs();
    IconBytes.clear();
    views().ShowPrefsIcon(IconBytes);
}

void TBookProject::SetUpPrefs(const QString& record, const QString& source)
{
    Prefs.SetUpPrefs(record, source);
    if (!IconBytes.isEmpty()) views().ShowPrefsIcon(IconBytes);
}

bool TBookProject::FetchIcon(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TFileError(
            QStringLiteral("The icon %1 cannot be read: %2.").arg(shown(path), file.errorString()));
    const qint64 size = file.size();
    // A file of the wrong size is refused with a message and false, not with an exception.
    if (size != IconFileSize) {
        ShowError(IconSizeMessage(QFileInfo(path).fileName(), size));
        return false;
    }
    const QByteArray bytes = file.readAll();
    // The read is checked again against IconFileSize, since the file can change between the size
    // check and the read.
    if (bytes.size() != IconFileSize)
        throw TFileError(QStringLiteral("The icon %1 cannot be read: %2.")
                             .arg(shown(path), file.error() != QFileDevice::NoError
                                                   ? file.errorString()
                                                   : QStringLiteral("it changed while it was read")));
    IconBytes = bytes;
    views().ShowPrefsIcon(IconBytes);
    return true;
}

void TBookProject::ClearIcon()
{
    IconBytes.clear();
    views().ShowPrefsIcon(IconBytes);
}

// --- names -------------------------------------------------------------------------------

QString SectionNameProblem(const QString& name)
{
    // The checks run in order: empty, then unstorable or line-breaking characters, then the
    // reserved prefix, then the deleted-section mark.
    if (name.isEmpty()) return QStringLiteral("A section needs a name.");
    const QString what = QStringLiteral("The section name %1").arg(QuotedValue(name));
    const QString problem =
        TextProblem(what, name, LineBreakAndNulCharacters, QStringLiteral("cannot stand in a section name"));
    if (!problem.isEmpty()) return problem;
    if (name.startsWith(ReservedEntryPrefix))
        return QStringLiteral("%1 begins with \"%2\": such names are kept for the project's own entries.")
            .arg(what, ReservedEntryPrefix);
    if (name == DeletedSectionMarker)
        return QStringLiteral("%1 is the mark of a deleted section and cannot name one.").arg(what);
    return {};
}

QString EditedSectionNameProblem(const QString& name, const QStringList& names, int editing)
{
    const QString what = QStringLiteral("The section name %1").arg(QuotedValue(name));
    // The field separator is refused before the general checks.
    if (name.contains(FieldSeparator))
        return QStringLiteral("%1 contains %2, which separates the fields of the project's records.")
            .arg(what, DescribeCharacter(FieldSeparator.unicode()));
    const QString problem = SectionNameProblem(name);
    if (!problem.isEmpty()) return problem;
    if (name.compare(QStringLiteral("Baggage"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("%1 is the name of the book's baggage and cannot name a section.").arg(what);
    if (name.compare(QStringLiteral("Help For This Book"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("%1 is the name of the book's help chapter and cannot name a section.")
            .arg(what);
    // Every name except the one at `editing` is compared ignoring case; an `editing` of -1
    // compares all of them.
    for (int i = 0; i < names.size(); ++i)
        if (i != editing && names[i].compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral(
                       "%1 is already the name of a section (letter case does not tell sections apart).")
                .arg(what);
    return {};
}

QString EntryFileNamePart(const QString& fullName)
{
    qsizetype cut = -1;
    // The cut falls after the last '\', '/' or ':', whichever comes latest. "Notes\ch1.txt" gives
    // "ch1.txt", "C:intro" gives "intro", and a name with none of them stays whole.
    for (QChar c : {u'\\', u'/', u':'})
        cut = std::max(cut, fullName.lastIndexOf(c));
    return fullName.mid(cut + 1);
}
