#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;
struct zip;

// What extraction does with a file that exists already.
enum class TOverwriteMode
{
    omAlways,
    omNever
};
// What adding does with an entry of the same name: zaReplace replaces it, zaAdd keeps it.
enum class TZipAction
{
    zaReplace,
    zaAdd
};

// How entries are added: by ZipFromBuffer, ZipFromStream and Zip.
struct TZipOptions
{
    int PackLevel = 6; // 0 stores, 1-9 deflate levels
    TZipAction ZipAction = TZipAction::zaReplace;
    // Zip only: how files become entries.
    bool Recurse = false;      // adding a folder takes its subfolders too
    bool StorePaths = false;   // added files keep their folder path
    bool StoreVolumes = false; // ... including the root (drive)
};

// How UnZip and UnZipAll extract.
struct TUnZipOptions
{
    QString DestDir; // extraction folder, created when missing
    TOverwriteMode OverwriteMode = TOverwriteMode::omAlways;
    bool ReplaceReadOnly = true; // extraction may replace a read-only file
    bool RecreateDirs = false;   // extraction recreates the folder part of entry names
};

// The ZIP archive component: standard ZIP files, deflate, and the traditional PKWARE
// cipher for every entry when a password is set. Entry names and comments are raw
// Windows-1252 bytes (no UTF-8 flag), found by exact byte comparison; a name's folder
// part ends in "\".
//
// Setting ZipName binds the component without reading; the password, the entry size limit
// and the progress reports belong to that binding and hold for every call. Everything else
// an operation needs (the names, the folder, the options) comes as its arguments, so no
// call depends on what an earlier one left behind. Every operation opens the archive,
// does its work and writes it back at once. A write goes through a temporary
// file that replaces the archive only when complete, so a failed write leaves the
// previous archive intact. Between BeginUpdate and EndUpdate, changes collect and are
// written together by EndUpdate (one rewrite instead of one per change); data added
// meanwhile is kept on disk beside the archive once it exceeds a small memory budget.
//
// Failures throw TZipError naming the archive and, where it applies, the entry.
class TZipArchive
{
public:
    TZipArchive();
    ~TZipArchive();
    TZipArchive(const TZipArchive&) = delete;
    TZipArchive& operator=(const TZipArchive&) = delete;

    // --- settings ---------------------------------------------------------------
    const QString& ZipName() const { return m_zipName; }
    void SetZipName(const QString& path); // binds; reads nothing
    const QByteArray& Password() const { return m_password; }
    void SetPassword(const QByteArray& password) { m_password = password; }

    // The most an entry read into memory may hold; a larger one (as its directory claims,
    // or as it turns out when read) is refused with a message naming the limit.
    qint64 MaxBufferSize = qint64(1) << 30;

    // Percent (0-100) of the entry being read or written, and of the whole operation.
    std::function<void(int percent)> OnFilePercentDone;
    std::function<void(int percent)> OnTotalPercentDone;

    // --- the directory ---------------------------------------------------------
    void ReadZip(); // reads the directory of ZipName
    int Count();
    QString Filename(int index); // name part
    QString Pathname(int index); // folder part, ending in "\" (or "/") when not empty
    QString FullName(int index); // folder part followed by name part
    QByteArray FullNameBytes(int index);
    qint64 UnzippedSize(int index);
    int IndexOf(const QString& fullName); // exact, letter case counts; -1 when absent

    bool HasComment(int index);
    QString FileComment(int index);
    void SetFileComment(int index, const QString& comment);

    // Renames an entry: the whole name, or only its name part or folder part.
    void RenameEntry(int index, const QString& newFullName);
    void SetFilename(int index, const QString& namePart);
    void SetPathname(int index, const QString& folderPart);

    // --- changes -----------------------------------------------------------------
    // The entries of these full names; returns the count deleted.
    int Delete(const QStringList& names);
    int ZipFromBuffer(const char* data, qint64 length, const QString& name, const TZipOptions& options = {});
    int ZipFromBuffer(const QByteArray& data, const QString& name, const TZipOptions& options = {})
    {
        return ZipFromBuffer(data.constData(), data.size(), name, options);
    }
    // The whole stream.
    int ZipFromStream(QIODevice& stream, const QString& name, const TZipOptions& options = {});
    // These files (and folders), named as the options' StorePaths and StoreVolumes say.
    int Zip(const QStringList& files, const TZipOptions& options = {});

    void BeginUpdate();
    void EndUpdate();    // writes what collected since BeginUpdate
    void CancelUpdate(); // drops it
    bool Updating() const { return m_updateDepth > 0; }

    // --- extraction --------------------------------------------------------------
    // The entries of these full names (or every entry) into the options' DestDir; returns
    // the count extracted.
    int UnZip(const QStringList& names, const TUnZipOptions& options);
    int UnZipAll(const TUnZipOptions& options);
    // Returns 1 and the entry's bytes, or 0 when no entry has the name.
    int UnZipToBuffer(const QString& name, QByteArray& out);
    int UnZipToStream(const QString& name, QIODevice& stream);
    void UnZipIndexToBuffer(int index, QByteArray& out);

    // Writes ZipName with its extension replaced by ".EXE" (or `targetPath`, when given):
    // the stub's bytes followed by the archive, every offset counted from the start of the
    // new file, through a file beside it renamed into place. ZipName stays. Returns the path
    // written; a target that cannot be written throws TFileError.
    QString MakeSFX(const QString& stubPath, const QString& targetPath = {});

    // Where data added during an update waits when memory is not enough: a private file
    // in the user's temporary folder named after this process.
    static QString SpillFileTemplate();
    // Removes the waiting files that killed processes of this user left behind; returns
    // how many went.
    static int SweepSpillFiles();

    // The path MakeSFX writes for an archive path.
    static QString SfxPathFor(const QString& zipName);

private:
    struct Entry;
    struct PendingData;

public:
    struct FileStamp
    {
        quint64 device = 0, inode = 0;
        qint64 size = 0, mtimeNs = 0;
        bool valid = false;
        bool operator==(const FileStamp&) const = default;
    };

private:
    struct NameIndex
    {
        QHash<QByteArray, qint64> map; // raw name -> libzip index
        QSet<qint64> renamedWithComment;
        void build(zip* za);
    };
    class Session;
    friend class Session;

    std::vector<Entry>& entries();
    Entry& entryAt(int index);
    zip* openHandle(bool write);
    zip* readHandle();
    void dropReadHandle();
    void closeHandle(zip* za);
    void releaseSpill();
    void clearUtf8Flags(const QSet<QByteArray>& names);
    void loadEntries(zip* za);
    QByteArray encodeName(const QString& name, const char* role) const;
    int addSource(Session& session, const QByteArray& name, std::unique_ptr<PendingData> data,
                  const TZipOptions& options);
    void readEntry(zip* za, std::uint64_t index, const QByteArray& name,
                   const std::function<char*(qint64 want, qint64& room)>& space,
                   const std::function<bool(qint64 n)>& filled);
    static std::int64_t locateName(Session& session, const QString& name, QByteArray& raw);
    void extractTo(zip* za, std::uint64_t index, const QByteArray& name, QIODevice& out);
    void extractToBuffer(zip* za, std::uint64_t index, const QByteArray& name, QByteArray& out);
    using ChosenEntries = std::vector<std::pair<std::uint64_t, QByteArray>>; // libzip index, raw name
    int extractEntries(zip* za, const ChosenEntries& chosen, const TUnZipOptions& options);
    QString extractionTarget(const QByteArray& raw, const QString& root, bool recreateDirs,
                             QSet<QString>& checkedFolders);
    bool mayWriteOver(const QString& target, const QByteArray& raw, const TUnZipOptions& options);
    void extractToFile(zip* za, std::uint64_t index, const QByteArray& raw, const QString& target);
    [[noreturn]] void fail(const QString& message) const;
    QString where() const;

    QString m_zipName;
    QByteArray m_password;
    std::unique_ptr<std::vector<Entry>> m_entries; // the directory as last read
    zip* m_updateHandle = nullptr;                 // open between BeginUpdate and EndUpdate
    NameIndex m_updateNames;                       // the names of m_updateHandle
    zip* m_readHandle = nullptr;                   // kept for reads while the file is unchanged
    NameIndex m_readNames;
    FileStamp m_readStamp;
    QSet<QByteArray> m_namesToMark; // names set since the last write (see closeHandle)
    int m_updateDepth = 0;
    std::unique_ptr<class QTemporaryFile> m_spill; // data added during an update
    qint64 m_memoryHeld = 0;
    QString m_sourceFailure; // why reading an added file failed during a write
    QByteArray m_chunk;      // reused while extracting to a stream
};
