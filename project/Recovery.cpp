/*
 * Keeps crash-recovery copies of the editor's chapter and of the project on disk. On the first
 * write, each store makes its own folder under the root, named from the process id and the time,
 * and holds a lock file in it until RemoveAll. TProjectSnapshot copies the project's state, and
 * Serialise writes it behind a magic number and a version, with the preferences stored as their
 * record text. Deserialise rejects any stream that does not match exactly. On a later start,
 * FindLeftWork reads the folders whose lock can be taken and lists what they hold along with the
 * errors met.
 */
#include "project/Recovery.h"

#include "platform/Errors.h"
#include "platform/SafeWrite.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <algorithm>

namespace {

// The file names inside a store's folder. FindLeftWork looks for the same names.
const QString kLockName = QStringLiteral("lock");
const QString kEditorRtf = QStringLiteral("editor.rtf");
const QString kEditorName = QStringLiteral("editor.name");
const QString kProject = QStringLiteral("project.dat");
// The snapshot file's first bytes and its version.
constexpr quint32 kMagic = 0x54575256; // "TWRV"
constexpr quint32 kVersion = 1;
// A snapshot never holds more than a project may: a larger file is not ours.
constexpr qint64 kMaxProjectFile = qint64(256) << 20;
// Nor is an editor file beyond the largest chapter the editor opens.
constexpr qint64 kMaxEditorFile = qint64(1) << 30;

// QSaveFile writes to a temporary file and replaces the target only on commit. A crash during a
// write leaves the earlier file whole. Any failure throws TFileError.
void writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() ||
        !file.commit())
        throw TFileError(QStringLiteral("The recovery file %1 cannot be written: %2.")
                             .arg(QDir::toNativeSeparators(path), WriteErrorText(file)));
}

// The size is checked before anything is read. A file that is too large gives TFormatError, as a
// file that is not this program's.
QByteArray readWhole(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TFileError(QStringLiteral("The recovery file %1 cannot be read: %2.")
                             .arg(QDir::toNativeSeparators(path), file.errorString()));
    if (file.size() > limit)
        throw TFormatError(QStringLiteral("The recovery file %1 is larger than any the program writes.")
                               .arg(QDir::toNativeSeparators(path)));
    return file.readAll();
}

} // namespace

// The lists' items in a snapshot: their fields in order (found by the lists' own operators).
static QDataStream& operator<<(QDataStream& out, const TChapterEntry& row)
{
    // The write and read operators must list the fields in the same order. Deserialise accepts
    // only kVersion, so a change of order makes existing files unreadable unless kVersion changes
    // too.
    return out << row.MenuLabel << row.ChapterFile << row.ChapterName << row.ExtraCells;
}
static QDataStream& operator>>(QDataStream& in, TChapterEntry& row)
{
    return in >> row.MenuLabel >> row.ChapterFile >> row.ChapterName >> row.ExtraCells;
}
static QDataStream& operator<<(QDataStream& out, const TSectionEntry& section)
{
    return out << section.Name;
}
static QDataStream& operator>>(QDataStream& in, TSectionEntry& section)
{
    return in >> section.Name;
}
static QDataStream& operator<<(QDataStream& out, const TPendingRename& rename)
{
    return out << rename.OldName << rename.NewName;
}
static QDataStream& operator>>(QDataStream& in, TPendingRename& rename)
{
    return in >> rename.OldName >> rename.NewName;
}
static QDataStream& operator<<(QDataStream& out, const TBaggageEntry& entry)
{
    return out << entry.Name << entry.Options;
}
static QDataStream& operator>>(QDataStream& in, TBaggageEntry& entry)
{
    return in >> entry.Name >> entry.Options;
}

// --- the project's snapshot ---------------------------------------------------------------

TProjectSnapshot TProjectSnapshot::Take(const TBookProject& project)
{
    TProjectSnapshot s;
    s.FileName = project.FileName;
    s.Modified = project.Modified;
    s.SectionModified = project.SectionModified;
    s.Sections = project.Sections;
    s.CurrentSection = project.CurrentSection;
    s.ColumnTitles = project.ColumnTitles;
    s.Chapters = project.Chapters;
    s.PendingRenames = project.PendingRenames;
    s.Baggage = project.Baggage;
    s.Prefs = project.Prefs;
    s.IconBytes = project.IconBytes;
    return s;
}

void TProjectSnapshot::ApplyTo(TBookProject& project) const
{
    project.Sections = Sections;
    // Example: CurrentSection 5 with three sections becomes 2. With no sections it becomes -1.
    project.CurrentSection =
        Sections.isEmpty() ? -1 : std::clamp(CurrentSection, 0, int(Sections.size()) - 1);
    project.ColumnTitles = ColumnTitles;
    // An empty chapter list is replaced by a single EmptyRow, so the project always has at least
    // one row.
    project.Chapters = Chapters.isEmpty() ? QList<TChapterEntry>{project.EmptyRow()} : Chapters;
    project.PendingRenames = PendingRenames;
    project.Baggage = Baggage;
    project.Prefs = Prefs;
    project.IconBytes = IconBytes;
    project.Modified = Modified;
    project.SectionModified = SectionModified;
}

QByteArray TProjectSnapshot::Serialise() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The stream version is fixed on both sides, so the bytes do not depend on the Qt version in
    // use.
    out.setVersion(QDataStream::Qt_6_4);
    out << kMagic << kVersion;
    // CurrentSection goes out as qint32, the type Deserialise reads it back into.
    out << FileName << Modified << SectionModified << Sections << qint32(CurrentSection) << ColumnTitles
        << Chapters << PendingRenames << Baggage;
    // The preferences go as their record, the form every reader of them takes.
    out << Prefs.RecordText() << IconBytes;
    // RecordText above can throw TEncodingError. WriteProject then writes nothing.
    return bytes;
}

TProjectSnapshot TProjectSnapshot::Deserialise(const QByteArray& bytes, const QString& source)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0, version = 0;
    in >> magic >> version;
    // Gives the same message for a wrong magic number, a wrong version, a short stream and
    // trailing bytes.
    auto damaged = [&] {
        return TFormatError(
            QStringLiteral("%1 is not a recovery file of this program, or it is damaged.").arg(source));
    };
    if (magic != kMagic || version != kVersion) throw damaged();
    TProjectSnapshot s;
    qint32 current = -1;
    QString record;
    in >> s.FileName >> s.Modified >> s.SectionModified >> s.Sections >> current >> s.ColumnTitles >>
        s.Chapters >> s.PendingRenames >> s.Baggage >> record >> s.IconBytes;
    // Extra bytes after the icon are refused too, not only a stream that runs short.
    if (in.status() != QDataStream::Ok || !in.atEnd()) throw damaged();
    s.CurrentSection = current;
    // Can throw TFormatError naming `source`. FindLeftWork records that error as a problem.
    s.Prefs.SetUpPrefs(record, source);
    return s;
}

// --- the store ------------------------------------------------------------------------------

TRecoveryStore::TRecoveryStore(const QString& root) : m_root(root) {}

TRecoveryStore::~TRecoveryStore() = default;

QString TRecoveryStore::DefaultRoot(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("TarnwickPro/recovery"));
}

// The folder is made and locked on the first write, and later calls return the cached path. If the
// lock cannot be taken, TFileError is thrown, and m_folder stays empty, so the next call tries a
// new folder.
QString TRecoveryStore::Folder()
{
    if (!m_folder.isEmpty()) return m_folder;
    const QString folder = QDir(m_root).filePath(QStringLiteral("%1-%2")
                                                     .arg(QCoreApplication::applicationPid())
                                                     .arg(QDateTime::currentMSecsSinceEpoch()));
    if (!QDir().mkpath(folder))
        throw TFileError(
            QStringLiteral("The recovery folder %1 cannot be made.").arg(QDir::toNativeSeparators(folder)));
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(kLockName));
    lock->setStaleLockTime(0);
    // A single attempt without waiting. m_lock keeps the lock until RemoveAll, so FindLeftWork in
    // another running instance skips this folder.
    if (!lock->tryLock(0))
        throw TFileError(
            QStringLiteral("The recovery folder %1 cannot be locked.").arg(QDir::toNativeSeparators(folder)));
    m_lock = std::move(lock);
    m_folder = folder;
    return m_folder;
}

void TRecoveryStore::WriteEditor(const TEditorSnapshot& editor)
{
    const QDir folder(Folder());
    // The text first: a name without its text is no recovery.
    writeWhole(folder.filePath(kEditorRtf), editor.Rtf);
    // The name is written as UTF-8, and FindLeftWork decodes it with fromUtf8.
    writeWhole(folder.filePath(kEditorName), editor.FileName.toUtf8());
}

void TRecoveryStore::WriteProject(const TProjectSnapshot& project)
{
    writeWhole(QDir(Folder()).filePath(kProject), project.Serialise());
}

// Does nothing before the first write. The name goes first, because HasEditor looks only at the
// name and FindLeftWork needs both files.
void TRecoveryStore::RemoveEditor()
{
    if (m_folder.isEmpty()) return;
    QFile::remove(QDir(m_folder).filePath(kEditorName));
    QFile::remove(QDir(m_folder).filePath(kEditorRtf));
}

void TRecoveryStore::RemoveProject()
{
    if (!m_folder.isEmpty()) QFile::remove(QDir(m_folder).filePath(kProject));
}

bool TRecoveryStore::HasEditor() const
{
    return !m_folder.isEmpty() && QFileInfo::exists(QDir(m_folder).filePath(kEditorName));
}

bool TRecoveryStore::HasProject() const
{
    return !m_folder.isEmpty() && QFileInfo::exists(QDir(m_folder).filePath(kProject));
}

// The lock is released before the folder is removed, so its file goes too. With m_folder cleared,
// the next write makes a new folder.
void TRecoveryStore::RemoveAll()
{
    if (m_folder.isEmpty()) return;
    RemoveEditor();
    RemoveProject();
    m_lock.reset();
    QDir(m_folder).removeRecursively();
    m_folder.clear();
}

QList<TRecoveredWork> TRecoveryStore::FindLeftWork(const QString& root)
{
    QList<TRecoveredWork> found;
    const QFileInfoList folders =
        QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
    for (const QFileInfo& info : folders) {
        const QDir folder(info.absoluteFilePath());
        // A folder whose program still runs is that program's; taking its lock tells.
        QLockFile lock(folder.filePath(kLockName));
        lock.setStaleLockTime(0);
        // A lock file that exists but cannot be taken means a running program owns the folder. The
        // lock is released at once so that the folder can later be removed.
        if (QFileInfo::exists(folder.filePath(kLockName)) && !lock.tryLock(0)) continue;
        lock.unlock();
        TRecoveredWork work;
        work.Folder = info.absoluteFilePath();
        // Written ends up as the latest modification time among the files read successfully.
        auto note = [&](const QString& file) {
            const QDateTime written = QFileInfo(folder.filePath(file)).lastModified();
            if (!work.Written.isValid() || written > work.Written) work.Written = written;
        };
        if (QFileInfo::exists(folder.filePath(kEditorName)) &&
            QFileInfo::exists(folder.filePath(kEditorRtf))) {
            try {
                TEditorSnapshot editor;
                // The editor's name file is limited to 64 KiB.
                editor.FileName = QString::fromUtf8(readWhole(folder.filePath(kEditorName), 64 * 1024));
                editor.Rtf = readWhole(folder.filePath(kEditorRtf), kMaxEditorFile);
                work.Editor = std::move(editor);
                note(kEditorRtf);
            } catch (const std::exception& error) {
                // One file's error is kept as text and does not stop reading the project file.
                work.Problems << QString::fromStdString(error.what());
            }
        }
        if (QFileInfo::exists(folder.filePath(kProject))) {
            try {
                work.Project =
                    TProjectSnapshot::Deserialise(readWhole(folder.filePath(kProject), kMaxProjectFile),
                                                  QDir::toNativeSeparators(folder.filePath(kProject)));
                note(kProject);
            } catch (const std::exception& error) {
                work.Problems << QString::fromStdString(error.what());
            }
        }
        // Folders that showed problems are kept and reported, so the files can still be looked at.
        if (!work.Editor && !work.Project && work.Problems.isEmpty()) {
            // Nothing was left to lose: an empty folder of a program that was killed.
            QDir(work.Folder).removeRecursively();
            continue;
        }
        found.append(std::move(work));
    }
    return found;
}

// Removes the folder without looking at its lock.
void TRecoveryStore::Discard(const TRecoveredWork& work)
{
    QDir(work.Folder).removeRecursively();
}
