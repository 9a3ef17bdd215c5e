// The project archive: loading and saving a whole project, and writing single lists.
#include "platform/SafeWrite.h"
#include "project/BookProject.h"

#include "platform/BusyCursor.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/TextLines.h"
#include "platform/Win1252.h"
#include "project/EpubDetails.h"
#include "project/ProjectViews.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A ZIP archive without entries: only its end record.
QByteArray emptyArchive()
{
    QByteArray eocd(22, '\0');
    eocd[0] = 'P';
    eocd[1] = 'K';
    eocd[2] = 5;
    eocd[3] = 6;
    return eocd;
}

// Copies `from` over `to` through a temporary file that replaces `to` only when complete.
void copyReplacing(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        throw TFileError(QStringLiteral("The project %1 cannot be copied to %2: %3.")
                             .arg(shown(from), shown(to), source.errorString()));
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw TFileError(QStringLiteral("The project %1 cannot be copied to %2: %3.")
                             .arg(shown(from), shown(to), WriteErrorText(target)));
    QByteArray chunk;
    while (!(chunk = source.read(1 << 20)).isEmpty())
        if (target.write(chunk) != chunk.size())
            throw TFileError(QStringLiteral("The project %1 cannot be copied to %2: %3.")
                                 .arg(shown(from), shown(to), WriteErrorText(target)));
    if (source.error() != QFileDevice::NoError)
        throw TFileError(QStringLiteral("The project %1 cannot be copied to %2: %3.")
                             .arg(shown(from), shown(to), source.errorString()));
    if (!target.commit())
        throw TFileError(QStringLiteral("The project %1 cannot be copied to %2: %3.")
                             .arg(shown(from), shown(to), WriteErrorText(target)));
}

void replaceWithEmptyArchive(const QString& path)
{
    QSaveFile file(path);
    const QByteArray bytes = emptyArchive();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() ||
        !file.commit())
        throw TFileError(
            QStringLiteral("The file %1 cannot be replaced: %2.").arg(shown(path), WriteErrorText(file)));
}

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo x(a), y(b);
    if (!x.exists() || !y.exists()) return false;
    return x.canonicalFilePath() == y.canonicalFilePath();
}

} // namespace

QString TBookProject::where() const
{
    return QStringLiteral("the project %1").arg(shown(FileName));
}

// --- loading ----------------------------------------------------------------------------------

bool TBookProject::LoadProject(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        ShowError(shown(path) + QStringLiteral("\r\ndoes not exist, possibly deleted or moved"));
        return false;
    }
    if (!views().NewCommand(*this)) return false;

    // The route is chosen by the extension alone.
    if (info.suffix().compare(QLatin1String("twc"), Qt::CaseInsensitive) == 0) {
        // A chapter list of the older generation becomes the anonymous group of a new,
        // untitled project: the first save asks for a name.
        if (!LoadSectionFile(path)) return false;
        // Its chapters are looked for beside the list when they are not where it says.
        findMovedChapters(info.absolutePath());
        SectionModified = true;
        views().ResetSection(QString());
        views().SetEditorColour(Prefs.PaperColour);
        return true;
    }

    try {
        readArchive(path);
        Modified = false;
        SectionModified = false;
        views().SetTree();
    } catch (...) {
        // An archive that cannot be read leaves an empty, untitled project behind, not a
        // project that claims a file it could not read.
        NewProject();
        throw;
    }
    // Listed only once it has been read.
    views().AddRecentProject(path);
    views().SetEditorColour(Prefs.PaperColour);
    return true;
}

void TBookProject::readArchive(const QString& path)
{
    FileName = path;
    BookTarget = RememberedBookTarget(path);
    forgetMovedFiles();
    views().ShowProjectName(ProjectName());
    Archive.SetZipName(path);
    Archive.ReadZip();

    Archive.UnZipToBuffer(IconEntryName, IconBytes); // empties it when there is no icon
    GetPrefs();

    QByteArray data;
    Sections.clear();
    CurrentSection = -1;
    if (Archive.UnZipToBuffer(SectionsEntryName, data) == 1) {
        if (TextLines::Count(data) > MaxSections)
            throw TFormatError(
                QStringLiteral("The project %1 cannot be read: its list of sections \"%2\" holds more "
                               "than %3 lines, and a project may have at most %3 sections.")
                    .arg(shown(path), SectionsEntryName, QString::number(MaxSections)));
        for (const QString& name : TextLines::SplitDecoded(data))
            Sections.append(TSectionEntry{name});
    }

    if (Sections.isEmpty()) {
        if (Archive.UnZipToBuffer(AnonymousEntryName, data) == 1) {
            LoadChapts(data, FieldSeparator, QStringLiteral("\"%1\" of %2").arg(AnonymousEntryName, where()));
            findMovedChapters(projectFolder());
        }
    } else {
        int current = 0;
        const int at = Archive.IndexOf(SectionsEntryName);
        if (at >= 0 && Archive.HasComment(at)) {
            const QString comment = Archive.FileComment(at);
            bool ok = false;
            current = comment.trimmed().toInt(&ok);
            if (!ok)
                throw TFormatError(
                    QStringLiteral("The project %1 cannot be read: the comment of its entry \"%2\" "
                                   "should give the current section as a number, but it is %3.")
                        .arg(shown(path), SectionsEntryName, QuotedValue(comment)));
            // A number that names no section gives the first one, as a missing comment does.
            if (current < 0 || current >= Sections.size()) current = 0;
        }
        CurrentSection = current;
        views().SectionBoxChanged();
        SelectSection(current);
    }

    QByteArray names, options;
    Archive.UnZipToBuffer(BaggageEntryName, names);
    Archive.UnZipToBuffer(OptionsEntryName, options);
    QList<TBaggageEntry> baggage =
        BaggageFromText(names, options, QStringLiteral("the project %1").arg(shown(path)));
    findMovedBaggage(baggage);
    Baggage = std::move(baggage);
    views().ClearBaggageSelection();
}

void TBookProject::GetPrefs()
{
    if (FileName.isEmpty()) return;
    bindArchive();
    QByteArray record;
    if (Archive.UnZipToBuffer(PreferencesEntryName, record) == 1)
        SetUpPrefs(Win1252::decode(record),
                   QStringLiteral("\"%1\" of %2").arg(PreferencesEntryName, where()));
}

// --- saving -----------------------------------------------------------------------------------

QList<std::pair<QString, QByteArray>> TBookProject::movedListsForWriting()
{
    // The stored lists of the sections that are not current, where one still names a stored
    // path whose file was found beside the project: the section's name and its new list.
    QList<std::pair<QString, QByteArray>> lists;
    if (!m_unsavedFinds || m_foundFiles.isEmpty() || FileName.isEmpty()) return lists;
    for (int i = 0; i < Sections.size(); ++i) {
        if (i == CurrentSection) continue; // the current list is the one in memory
        const QString& name = Sections[i].Name;
        QList<QStringList> rows;
        try {
            const QString entry = StoredEntryFor(name);
            QByteArray bytes;
            if (entry.isEmpty() || Archive.UnZipToBuffer(entry, bytes) != 1) continue;
            rows = ChapterListText::Read(bytes, FieldSeparator);
        } catch (const TError&) {
            continue; // a list that cannot be read stays as it is, as it always did
        }
        bool changed = false;
        for (qsizetype r = 1; r < rows.size(); ++r) {
            if (rows[r].size() < 2) continue;
            const auto found = m_foundFiles.constFind(rows[r][1]);
            if (found == m_foundFiles.constEnd()) continue;
            rows[r][1] = *found;
            changed = true;
        }
        // Every row keeps its own number of cells.
        if (changed) lists.append({name, ChapterListText::Write(rows, 0, FieldSeparator)});
    }
    return lists;
}

QByteArray TBookProject::listForWriting(bool& write) const
{
    write = true;
    if (!IsEmptyForWriting()) return ChaptsText(FieldSeparator);
    if (!NamesAnyFile()) {
        // Every chapter was deleted or moved away: the list is stored empty, so that its
        // former chapters do not come back when the project is opened again.
        QList<QStringList> rows{ColumnTitles, QStringList()};
        return ChapterListText::Write(rows, std::max(m_columnCount, int(ColumnTitles.size())),
                                      FieldSeparator);
    }
    // The first row names no file but a later one does: not written.
    write = false;
    return {};
}

void TBookProject::SaveProject(const QString& path)
{
    saveProject(path);
}

void TBookProject::saveProject(const QString& path)
{
    // Everything becomes bytes before the archive is touched: a value that cannot be
    // stored stops the save with the archive as it was.
    for (const TSectionEntry& section : Sections) {
        QString problem = SectionNameProblem(section.Name);
        if (section.Name == DeletedSectionMarker) problem.clear(); // a harm only as the new name of a rename
        if (!problem.isEmpty()) throw TEncodingError(problem);
    }
    // A rename must not carry a list onto a reserved entry or into a name the archive
    // cannot hold.
    for (const TPendingRename& pair : PendingRenames) {
        const QString problem =
            pair.NewName == DeletedSectionMarker ? QString() : SectionNameProblem(pair.NewName);
        if (!problem.isEmpty()) throw TEncodingError(problem);
    }
    const QByteArray prefs = Prefs.EntryBytes();
    QStringList sectionNames;
    for (const TSectionEntry& section : Sections)
        sectionNames.append(section.Name);
    const QByteArray sections = TextLines::Join(sectionNames, QStringLiteral("The section name %1"));
    bool writeList = false;
    const QByteArray list = listForWriting(writeList);
    const QByteArray baggageNames = BaggageNamesText(Baggage);
    const QByteArray baggageOptions = BaggageOptionsText(Baggage);
    const QString currentEntry = CurrentEntryName();
    const QList<std::pair<QString, QByteArray>> movedLists = movedListsForWriting();

    views().BusyShow(SavingProjectLabel);
    const auto closeBusy = qScopeGuard([this] { views().BusyClose(); });
    Archive.SetZipName(path);
    TBusyCursor hourglass;

    // One write of the archive: a save that fails anywhere leaves the previous archive.
    Archive.BeginUpdate();
    try {
        QStringList toDelete;
        Archive.ZipFromBuffer(prefs, PreferencesEntryName);

        // An icon or section list that is gone must not come back on reopening.
        if (!IconBytes.isEmpty())
            Archive.ZipFromBuffer(IconBytes, IconEntryName);
        else
            toDelete << IconEntryName;
        if (!Sections.isEmpty()) {
            // The section list is written as a new entry, not over the old one: libzip 1.7
            // frees the old comment twice when a replaced entry gets a new comment within
            // one update.
            if (Archive.IndexOf(SectionsEntryName) >= 0) {
                Archive.Delete({SectionsEntryName});
            }
            Archive.ZipFromBuffer(sections, SectionsEntryName);
            Archive.SetFileComment(Archive.IndexOf(SectionsEntryName), QString::number(CurrentSection));
        } else {
            toDelete << SectionsEntryName;
        }

        // Renames take the whole new name as the entry's full name. An entry that already
        // bears the new name is replaced by the renamed one: the rename is the author's
        // later decision. Entries of deleted sections are left for the clean-up.
        if (!PendingRenames.isEmpty() && !FileName.isEmpty()) {
            for (const TPendingRename& pair : PendingRenames) {
                if (pair.NewName == DeletedSectionMarker || pair.OldName == pair.NewName) continue;
                if (Archive.IndexOf(pair.OldName) < 0) continue;
                if (Archive.IndexOf(pair.NewName) >= 0) {
                    Archive.Delete({pair.NewName});
                }
                Archive.RenameEntry(Archive.IndexOf(pair.OldName), pair.NewName);
            }
        }

        if (writeList) Archive.ZipFromBuffer(list, currentEntry);
        // After the renames, each section's list bears the section's name.
        for (const auto& [section, bytes] : movedLists)
            Archive.ZipFromBuffer(bytes, section);

        if (Baggage.isEmpty()) {
            toDelete << BaggageEntryName << OptionsEntryName;
        } else {
            Archive.ZipFromBuffer(baggageNames, BaggageEntryName);
            Archive.ZipFromBuffer(baggageOptions, OptionsEntryName);
        }

        // Clean-up: entries that are neither reserved nor the list of a current section.
        // They go by their full names, so that an entry in a folder never takes another
        // entry of the same file name part with it.
        const int count = Archive.Count();
        for (int i = 0; i < count; ++i) {
            const QString entry = Archive.FullName(i);
            if (ReservedEntryNames.contains(EntryFileNamePart(entry))) continue;
            bool isSection = false;
            for (const TSectionEntry& section : Sections)
                if (section.Name.compare(entry, Qt::CaseInsensitive) == 0) {
                    isSection = true;
                    break;
                }
            if (!isSection) toDelete << entry;
        }
        if (!toDelete.isEmpty()) Archive.Delete(toDelete);
        Archive.EndUpdate();
    } catch (...) {
        Archive.CancelUpdate();
        throw;
    }

    PendingRenames.clear();
    if (writeList) SectionModified = false;
    Modified = false;
    m_unsavedFinds = false;
}

void TBookProject::SaveProjectAs(const QString& path)
{
    const QString previous = FileName;
    if (!previous.isEmpty() && QFileInfo::exists(previous)) {
        // The stored lists of every section travel to the new archive.
        if (!sameFile(previous, path)) copyReplacing(previous, path);
    } else if (QFileInfo::exists(path)) {
        // An untitled project replaces the chosen file: nothing of what it held may turn up
        // in this project.
        replaceWithEmptyArchive(path);
    }
    FileName = path;
    try {
        saveProject(path);
    } catch (...) {
        FileName = previous;
        throw;
    }
    RememberBookTarget(path, BookTarget);
    CarryEpubDetails(previous, path);
    views().ShowProjectName(ProjectName());
    views().AddRecentProject(path);
}

void TBookProject::SaveToProject()
{
    if (FileName.isEmpty()) {
        views().SaveAsCommand(*this);
        return;
    }
    bool write = false;
    const QByteArray list = listForWriting(write);
    if (!write) return;
    bindArchive();
    const QString name = CurrentEntryName();
    bool addPair = false;
    const QString entry = entryForWriting(name, addPair);
    Archive.ZipFromBuffer(list, entry);
    if (addPair) PendingRenames.append(TPendingRename{entry, name});
    SectionModified = false;
}

void TBookProject::HandAnonymousTo(const QString& sectionName)
{
    if (FileName.isEmpty()) return;
    bindArchive();
    const int at = Archive.IndexOf(AnonymousEntryName);
    if (at < 0) return;
    bool addPair = false;
    const QString entry = entryForWriting(sectionName, addPair);
    Archive.BeginUpdate();
    try {
        if (Archive.IndexOf(entry) >= 0) Archive.Delete({entry});
        Archive.RenameEntry(Archive.IndexOf(AnonymousEntryName), entry);
        Archive.EndUpdate();
    } catch (...) {
        Archive.CancelUpdate();
        throw;
    }
    if (addPair) PendingRenames.append(TPendingRename{entry, sectionName});
}
