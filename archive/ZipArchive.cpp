/*
 * Reads and writes ZIP archives through libzip, keeping every entry name and comment as raw
 * Windows-1252 bytes. Each public operation opens a Session, which either borrows the cached read
 * handle, joins the handle of an open BeginUpdate/EndUpdate, or opens its own write handle.
 * Changes reach the disk only when commit() closes that handle, or when the outermost EndUpdate
 * closes the update handle. Added data is wrapped as PendingData sources, which libzip reads from
 * memory, a spill file or the named file only while the archive is being written. After each
 * write, the cached directory is dropped and the UTF-8 flags that libzip set on queued names are
 * patched in the file. MakeSFX and claimBeyond read the raw directory through ZipLayout.
 */
#include "archive/ZipArchive.h"

#include "archive/ZipFormat.h"
#include "platform/SafeWrite.h"

#include "platform/Errors.h"
#include "platform/Win1252.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryFile>

#include <zip.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

// Data added during an update is held in memory up to this amount, then on disk.
constexpr qint64 kMemoryBudget = 8 * 1024 * 1024;
// Piece size used to grow an extraction buffer; MakeSFX copies in pieces four times this size.
constexpr qint64 kChunk = 256 * 1024;
// Pieces handed to a stream: small enough to stay on the heap, reused for every entry.
constexpr qsizetype kStreamChunk = 64 * 1024;

// Paths in messages are shown with the platform's separators.
QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Entry names in messages are decoded from Windows-1252 and put in double quotes.
QString quoted(const QByteArray& rawName)
{
    return u'"' + Win1252::decode(rawName) + u'"';
}

// The first entry whose directory record claims more than `limit` bytes, as a message, or
// an empty string (see below).
QString claimBeyond(const QString& path, qint64 limit);

// Gets libzip's own text for an error code; the zip_error_t is set up for the call and released
// with zip_error_fini once the text has been copied into a QString.
QString libzipMessage(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// Turns a libzip error code into the clause that follows "cannot be read:" in messages; codes not
// listed here fall back to libzip's text.
QString causeOf(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP:
        return QStringLiteral("it is not a ZIP archive");
    case ZIP_ER_INCONS:
        return QStringLiteral("it is damaged or truncated (its directory is inconsistent)");
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_EOF:
        return QStringLiteral("it is truncated or cannot be read (%1)").arg(libzipMessage(code));
    case ZIP_ER_OPEN:
    case ZIP_ER_NOENT:
        return QStringLiteral("it cannot be opened (%1)").arg(libzipMessage(code));
    case ZIP_ER_EXISTS:
        return QStringLiteral("it is damaged: two of its entries have the same name");
    case ZIP_ER_WRONGPASSWD:
        return QStringLiteral("the password is wrong");
    case ZIP_ER_NOPASSWD:
        return QStringLiteral("it is enciphered and no password was given");
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
        return QStringLiteral("its data is damaged (%1)").arg(libzipMessage(code));
    default:
        return libzipMessage(code);
    }
}

// Split of a raw name into folder part and name part, at the last "\" or "/".
qsizetype nameStart(const QByteArray& raw)
{
    // Gives the position after the last separator of either kind. With neither present, both
    // searches give -1 and the result is 0, so the whole name is the name part. Example:
    // "a\b/c.txt" gives max(1, 3) + 1 = 4, which splits it into "a\b/" and "c.txt".
    const qsizetype back = raw.lastIndexOf('\\');
    const qsizetype fwd = raw.lastIndexOf('/');
    return std::max(back, fwd) + 1;
}

// True when no byte has its high bit set. Only names that fail this test are queued in
// m_namesToMark for the UTF-8 flag to be cleared.
bool isAscii(const QByteArray& raw)
{
    for (char c : raw)
        if (uchar(c) >= 0x80) return false;
    return true;
}

} // namespace

// One directory entry as cached in m_entries. size is the uncompressed size, or 0 when libzip
// gives none. hasComment is true only for a non-empty comment.
struct TZipArchive::Entry
{
    QByteArray name; // raw Windows-1252 bytes
    qint64 size = 0;
    QByteArray comment;
    bool hasComment = false;
};

// The data of one added entry: held in memory, or a range of a file. libzip reads it
// through the source callback below when the archive is written.
struct TZipArchive::PendingData
{
    // The archive whose progress callback and m_sourceFailure this source reports to; addSource
    // sets it.
    TZipArchive* owner = nullptr;
    QByteArray name;
    // The data when inMemory is set; otherwise the data is the length bytes of filePath that start
    // at offset.
    QByteArray memory;
    QString filePath;
    qint64 offset = 0;
    qint64 length = 0;
    bool inMemory = true;
    // 0 means unset; addSource then puts in the current time.
    time_t mtime = 0;
    unsigned unixMode = 0100644; // regular file, rw-r--r--

    // Open only between ZIP_SOURCE_OPEN and ZIP_SOURCE_CLOSE.
    std::unique_ptr<QFile> file;
    // Counts the bytes handed to libzip since the last open; each open restarts it at 0.
    qint64 position = 0;
    // -1 matches no percentage, so the first report() after an open always calls back.
    int lastPercent = -1;
    // Holds the error that libzip fetches with ZIP_SOURCE_ERROR after a command returns -1.
    zip_error_t error;

    // The error is initialised and freed together with the object, so ZIP_SOURCE_ERROR always has
    // a valid error to copy.
    PendingData() { zip_error_init(&error); }
    ~PendingData() { zip_error_fini(&error); }

    // Calls OnFilePercentDone only when the whole percentage changes; an empty entry reports 100.
    // Example: 3 of 8 bytes read gives 300 / 8 = 37.
    void report()
    {
        if (!owner->OnFilePercentDone) return;
        const int percent = length > 0 ? int(position * 100 / length) : 100;
        if (percent != lastPercent) {
            lastPercent = percent;
            owner->OnFilePercentDone(percent);
        }
    }

    // Serves libzip's source protocol. libzip issues these commands while zip_close writes the
    // archive, and a -1 return makes it ask for the cause through ZIP_SOURCE_ERROR.
    static zip_int64_t callback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto* self = static_cast<PendingData*>(userdata);
        switch (cmd) {
        // Resets position and progress so each open reads from the start. A file range is opened
        // and moved to its offset only here, so no file stays open while entries wait to be
        // written.
        case ZIP_SOURCE_OPEN:
            self->position = 0;
            self->lastPercent = -1;
            if (!self->inMemory) {
                self->file = std::make_unique<QFile>(self->filePath);
                if (!self->file->open(QIODevice::ReadOnly) || !self->file->seek(self->offset)) {
                    // The readable cause is kept on the owner, because closeHandle puts it in its
                    // message instead of libzip's general text.
                    self->owner->m_sourceFailure = QStringLiteral("the file %1 cannot be read: %2")
                                                       .arg(shown(self->filePath), self->file->errorString());
                    zip_error_set(&self->error, ZIP_ER_OPEN, errno);
                    return -1;
                }
            }
            self->report();
            return 0;
        case ZIP_SOURCE_READ: {
            // Never hands over more than the declared length, so a file that has grown since it
            // was listed is cut at its listed size. Example: length 100, position 90 and len 64
            // give n = 10.
            const qint64 n = std::min<qint64>(qint64(len), self->length - self->position);
            // Returning 0 tells libzip that the data has ended.
            if (n <= 0) return 0;
            if (self->inMemory) {
                std::memcpy(data, self->memory.constData() + self->position, size_t(n));
            } else {
                const qint64 got = self->file->read(static_cast<char*>(data), n);
                // A short read means the file shrank or could not be read, so the size reported by
                // STAT can no longer be met.
                if (got != n) {
                    self->owner->m_sourceFailure =
                        QStringLiteral("the file %1 cannot be read (it changed or is unreadable): %2")
                            .arg(shown(self->filePath), self->file->errorString());
                    zip_error_set(&self->error, ZIP_ER_READ, errno);
                    return -1;
                }
            }
            self->position += n;
            self->report();
            return n;
        }
        // Closes the file so that no handle stays open between entries.
        case ZIP_SOURCE_CLOSE:
            self->file.reset();
            return 0;
        // Reports the size and modification time that libzip records for the entry; only those two
        // fields are marked valid.
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = zip_uint64_t(self->length);
            st->mtime = self->mtime;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            return sizeof(zip_stat_t);
        }
        // Copies the error stored by the failing command into libzip's buffer.
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->error, data, len);
        // libzip ends the source with this command, and this is where the PendingData is deleted.
        // Once zip_source_function has succeeded, nothing else may delete it.
        case ZIP_SOURCE_FREE:
            delete self;
            return 0;
        // Lists exactly the commands handled above; the -1 ends the list.
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        // Any other command is answered as unsupported.
        default:
            zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }
};

// Maps each name, as the bytes stored in the archive (ZIP_FL_ENC_RAW), to its libzip index, and
// skips indices without a name. When a name occurs twice, the later index wins. renamedWithComment
// is emptied because it only holds for the handle it was built for.
void TZipArchive::NameIndex::build(zip* za)
{
    map.clear();
    renamedWithComment.clear();
    const zip_int64_t n = zip_get_num_entries(za, 0);
    map.reserve(qsizetype(std::max<zip_int64_t>(n, 0)));
    for (zip_int64_t i = 0; i < n; ++i)
        if (const char* name = zip_get_name(za, zip_uint64_t(i), ZIP_FL_ENC_RAW))
            map.insert(QByteArray(name), i);
}

// One operation on the archive: opens it (or joins the open update), and writes it back
// with commit(). Without commit() nothing is written.
class TZipArchive::Session
{
public:
    // Picks a handle in this order. Inside an update, every session shares the update handle and
    // its names. A read reuses the cached read handle. A write drops the cached read handle, which
    // the write will make stale, then opens its own handle and builds a fresh name index for it.
    Session(TZipArchive& owner, bool write) : m_owner(owner)
    {
        if (owner.m_updateHandle) {
            za = owner.m_updateHandle;
            m_names = &owner.m_updateNames;
            return;
        }
        if (!write) {
            // Reading reuses the handle of the last read while the file is unchanged.
            za = owner.readHandle();
            m_names = &owner.m_readNames;
            m_shared = true;
            return;
        }
        owner.dropReadHandle();
        za = owner.openHandle(true);
        m_own.build(za);
        m_names = &m_own;
    }
    // A session that owns its handle and was not committed discards that handle, which leaves the
    // file untouched, and forgets the names queued for the UTF-8 patch. After commit() za is null,
    // so nothing happens here.
    ~Session()
    {
        if (za && !m_shared && za != m_owner.m_updateHandle) {
            zip_discard(za);
            m_owner.m_namesToMark.clear();
        }
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Writes the changes (at once, or at the end of the update) and refreshes the directory.
    void commit()
    {
        // A read session has nothing to write.
        if (m_shared) return;
        // An update's changes are written only by the outermost EndUpdate.
        if (za == m_owner.m_updateHandle) {
            // The directory is read again when it is next asked for, not after every
            // change: a book of many entries is written in one update.
            m_owner.m_entries.reset();
            return;
        }
        // za is cleared before closing. closeHandle has always freed or discarded the handle by
        // the time it returns or throws, so the destructor must not discard it again.
        zip* handle = za;
        za = nullptr;
        m_owner.closeHandle(handle);
    }

    // The libzip index of the entry with this raw name, or -1. libzip's own look-up
    // compares names converted from code page 437, so the session keeps its own.
    zip_int64_t locate(const QByteArray& raw) const { return m_names->map.value(raw, -1); }
    // These keep the session's index in step with libzip after an add, rename or delete, so later
    // look-ups on the same handle, such as a later call in the same update, see the change.
    void added(const QByteArray& raw, zip_int64_t index) { m_names->map.insert(raw, index); }
    void removed(const QByteArray& raw) { m_names->map.remove(raw); }
    // libzip 1.7 frees the old comment of a renamed entry twice when it then takes a new
    // comment in the same write; such entries are remembered so that this is refused.
    void renamedWithComment(zip_int64_t index) { m_names->renamedWithComment.insert(index); }
    bool wasRenamedWithComment(zip_int64_t index) const
    {
        return m_names->renamedWithComment.contains(index);
    }

    // The libzip handle for this operation; null after commit().
    zip* za = nullptr;

private:
    TZipArchive& m_owner;
    // The name index for a handle that this session opened itself.
    NameIndex m_own;
    // Points at m_own, at the read handle's index, or at the update's index, matching the handle
    // chosen in the constructor.
    NameIndex* m_names = nullptr;
    bool m_shared = false; // the cached read handle: never closed here
};

namespace {
// Identifies the file on disk by device, inode, size and modification time in nanoseconds. A
// failed stat gives a stamp that is not valid. A write that renames a new file into place changes
// the inode, so it is noticed even when size and time match.
TZipArchive::FileStamp stampOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, true};
}
} // namespace

// Reuses the cached handle only while the file keeps the stamp it had when it was opened; a stamp
// that is not valid never matches, so the archive is opened again.
zip* TZipArchive::readHandle()
{
    const FileStamp now = stampOf(m_zipName);
    if (m_readHandle && now.valid && now == m_readStamp) return m_readHandle;
    dropReadHandle();
    zip* za = openHandle(false);
    m_readNames.build(za);
    m_readHandle = za;
    m_readStamp = now;
    return za;
}

// Also clears the stamp and the name index, so the next readHandle opens the archive anew.
void TZipArchive::dropReadHandle()
{
    if (m_readHandle) zip_discard(m_readHandle);
    m_readHandle = nullptr;
    m_readNames.map.clear();
    m_readStamp = {};
}

TZipArchive::TZipArchive() = default;

// An update that is still open is discarded, not written.
TZipArchive::~TZipArchive()
{
    if (m_updateHandle) zip_discard(m_updateHandle);
    dropReadHandle();
}

// Refused during an update, whose handle belongs to the old file. Otherwise the cached handle and
// directory are dropped, so nothing read from the old file is used for the new one.
void TZipArchive::SetZipName(const QString& path)
{
    if (m_updateHandle)
        fail(QStringLiteral("The archive cannot be changed to %1 while an update is under way")
                 .arg(shown(path)));
    dropReadHandle();
    m_zipName = path;
    m_entries.reset();
}

QString TZipArchive::where() const
{
    return QStringLiteral("the archive %1").arg(shown(m_zipName));
}

// Errors raised by this class's methods leave through here as a TZipError.
void TZipArchive::fail(const QString& message) const
{
    throw TZipError(message);
}

// Checks before libzip sees the file. A missing file is allowed only for writing, where ZIP_CREATE
// makes it. A folder, or an empty file being read, is refused with a plainer message than libzip
// would give.
zip* TZipArchive::openHandle(bool write)
{
    if (m_zipName.isEmpty()) fail(QStringLiteral("No archive has been named."));
    const QFileInfo info(m_zipName);
    if (!info.exists() && !write)
        fail(QStringLiteral("The archive %1 does not exist.").arg(shown(m_zipName)));
    if (info.exists() && info.isDir())
        fail(QStringLiteral("The archive %1 is a folder, not a file.").arg(shown(m_zipName)));
    if (info.exists() && info.size() == 0 && !write)
        fail(QStringLiteral("The archive %1 cannot be read: the file is empty, not a ZIP archive.")
                 .arg(shown(m_zipName)));
    // The partial archives of saves that were killed go before the archive is first used.
    SweepWriteLeftovers(m_zipName, ZipFormat::kSignaturePrefix);
    int flags = write ? ZIP_CREATE : ZIP_RDONLY;
    // Consistency checks are asked for only when there is archive data on disk to check.
    if (info.exists() && info.size() > 0) flags |= ZIP_CHECKCONS;
    int code = 0;
    // QFile::encodeName gives the path in the file system's encoding, as libzip expects for its
    // C-string path.
    zip* za = zip_open(QFile::encodeName(m_zipName).constData(), flags, &code);
    if (!za) {
        // An entry claiming an absurd size makes libzip refuse the whole archive with a
        // cause that says nothing of it; the limit is the clearer answer.
        const QString claim = info.exists() ? claimBeyond(m_zipName, MaxBufferSize) : QString();
        // A size claim beyond MaxBufferSize takes precedence over libzip's cause; when there is
        // none, or the directory cannot be read, the cause from causeOf is used.
        if (!claim.isEmpty()) fail(claim);
        fail(QStringLiteral("The archive %1 cannot be read: %2.").arg(shown(m_zipName), causeOf(code)));
    }
    return za;
}

// Writes the handle with zip_close, which frees it on success. On failure the handle is discarded,
// the caches, queued names and spill file are dropped, and a TZipError is raised. After a
// successful write, the UTF-8 flags of the queued names are cleared in the file, and an archive
// that libzip removed is recreated empty.
void TZipArchive::closeHandle(zip* za)
{
    // Taken before the write so that an archive libzip removed can be told apart from one that
    // never existed.
    const bool existed = QFileInfo::exists(m_zipName);
    // Cleared so that only a source failure during this write can replace libzip's message.
    m_sourceFailure.clear();
    if (OnTotalPercentDone) {
        // Progress is reported in steps of about one percent and rounded to the nearest whole
        // percent. Example: 0.456 becomes int(45.6 + 0.5) = 46.
        zip_register_progress_callback_with_state(
            za, 0.01,
            [](zip*, double progress, void* ud) {
                static_cast<TZipArchive*>(ud)->OnTotalPercentDone(int(progress * 100 + 0.5));
            },
            nullptr, this);
    }
    if (zip_close(za) != 0) {
        QString cause =
            m_sourceFailure.isEmpty() ? QString::fromLocal8Bit(zip_strerror(za)) : m_sourceFailure;
        zip_discard(za);
        m_entries.reset();
        m_namesToMark.clear();
        // The spilled data is no longer needed once the update it belonged to has failed.
        releaseSpill();
        fail(QStringLiteral("The archive %1 cannot be written: %2. The archive on disk is unchanged.")
                 .arg(shown(m_zipName), cause));
    }
    m_entries.reset();
    // The spill file is freed only now, after zip_close has read every source from it.
    releaseSpill();
    if (!m_namesToMark.isEmpty()) {
        // The set is taken out before patching, so a throw from clearUtf8Flags leaves no names
        // behind for the next write.
        const QSet<QByteArray> names = std::exchange(m_namesToMark, {});
        clearUtf8Flags(names);
    }
    // libzip removes an archive whose last entry was deleted; keep a valid empty archive.
    if (existed && !QFileInfo::exists(m_zipName)) {
        QSaveFile empty(m_zipName);
        // An end record that counts no entries and has no comment, which on its own is a complete
        // empty archive; QSaveFile only replaces the path on commit.
        QByteArray eocd(ZipFormat::kEndRecordSize, '\0');
        Le::store32(eocd.data(), ZipFormat::kEndRecord);
        if (!empty.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || empty.write(eocd) != eocd.size() ||
            !empty.commit())
            fail(QStringLiteral("The archive %1 cannot be written: %2.")
                     .arg(shown(m_zipName), WriteErrorText(empty)));
    }
}

// Deleting the QTemporaryFile removes the spill file, and the count of held memory restarts for
// the next update.
void TZipArchive::releaseSpill()
{
    m_spill.reset();
    m_memoryHeld = 0;
}

// Builds the directory cache from libzip's view of the handle, which during an update includes its
// unwritten changes. Entries whose stat fails are skipped, so positions in the cache can differ
// from libzip indices. For that reason the methods below look entries up again by name.
void TZipArchive::loadEntries(zip* za)
{
    auto list = std::make_unique<std::vector<Entry>>();
    const zip_int64_t n = zip_get_num_entries(za, 0);
    list->reserve(size_t(std::max<zip_int64_t>(n, 0)));
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0) continue; // deleted in this update
        Entry e;
        e.name = QByteArray(st.name);
        e.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        zip_uint32_t len = 0;
        const char* comment = zip_file_get_comment(za, zip_uint64_t(i), &len, ZIP_FL_ENC_RAW);
        e.hasComment = comment && len > 0;
        if (e.hasComment) e.comment = QByteArray(comment, qsizetype(len));
        list->push_back(std::move(e));
    }
    m_entries = std::move(list);
}

// Refills the cache through a read session, which during an update is the update handle.
void TZipArchive::ReadZip()
{
    Session s(*this, false);
    loadEntries(s.za);
}

// The cache is filled on first use and after every write.
std::vector<TZipArchive::Entry>& TZipArchive::entries()
{
    if (!m_entries) ReadZip();
    return *m_entries;
}

// Indices are positions in the cached directory. Example: with 3 entries, index 5 fails and the
// message gives the range "0 to 2"; an empty archive gives "0 to -1".
TZipArchive::Entry& TZipArchive::entryAt(int index)
{
    auto& list = entries();
    if (index < 0 || size_t(index) >= list.size())
        fail(QStringLiteral("There is no entry %1 in %2: it holds %3 entries (0 to %4).")
                 .arg(index)
                 .arg(where())
                 .arg(list.size())
                 .arg(qsizetype(list.size()) - 1));
    return list[size_t(index)];
}

int TZipArchive::Count()
{
    return int(entries().size());
}

QByteArray TZipArchive::FullNameBytes(int index)
{
    return entryAt(index).name;
}

QString TZipArchive::FullName(int index)
{
    return Win1252::decode(entryAt(index).name);
}

// The part after the last separator. Example: for "docs\a.txt", Filename gives "a.txt" and
// Pathname gives "docs\", with the separator kept.
QString TZipArchive::Filename(int index)
{
    const QByteArray& raw = entryAt(index).name;
    return Win1252::decode(raw.mid(nameStart(raw)));
}

QString TZipArchive::Pathname(int index)
{
    const QByteArray& raw = entryAt(index).name;
    return Win1252::decode(raw.left(nameStart(raw)));
}

qint64 TZipArchive::UnzippedSize(int index)
{
    return entryAt(index).size;
}

// Compares bytes after encoding, so case matters and "\" and "/" differ. A name that Windows-1252
// cannot hold matches nothing. The result is the first matching cache position.
int TZipArchive::IndexOf(const QString& fullName)
{
    if (!Win1252::canEncode(fullName)) return -1;
    const QByteArray raw = Win1252::encode(fullName);
    const auto& list = entries();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == raw) return int(i);
    return -1;
}

bool TZipArchive::HasComment(int index)
{
    return entryAt(index).hasComment;
}

QString TZipArchive::FileComment(int index)
{
    return Win1252::decode(entryAt(index).comment);
}

// Checks a name against what a ZIP record can hold. It must not be empty, must contain no NUL
// (libzip takes names as C strings), and must be at most 0xFFFF bytes, the largest value of the
// 16-bit name length.
QByteArray TZipArchive::encodeName(const QString& name, const char* role) const
{
    if (name.isEmpty()) fail(QStringLiteral("An entry of %1 cannot have an empty name.").arg(where()));
    const QByteArray raw =
        Win1252::encode(name, QStringLiteral("The %1 \"%2\" in %3").arg(QLatin1String(role), name, where()));
    if (raw.contains('\0'))
        fail(QStringLiteral("The %1 \"%2\" in %3 contains a NUL character.")
                 .arg(QLatin1String(role), name, where()));
    if (raw.size() > 0xFFFF)
        fail(QStringLiteral("The %1 in %2 is longer than a ZIP archive allows.")
                 .arg(QLatin1String(role), where()));
    return raw;
}

void TZipArchive::SetFileComment(int index, const QString& comment)
{
    // The name is copied, not referenced, because commit() drops the cache that holds the entry.
    const QByteArray name = entryAt(index).name;
    const QByteArray raw =
        Win1252::encode(comment, QStringLiteral("The comment of entry %1").arg(quoted(name)));
    if (raw.size() > 0xFFFF)
        fail(QStringLiteral("The comment of entry %1 in %2 is too long.").arg(quoted(name), where()));
    Session s(*this, true);
    const zip_int64_t i = s.locate(name);
    if (i < 0) fail(QStringLiteral("The entry %1 is no longer in %2.").arg(quoted(name), where()));
    if (s.wasRenamedWithComment(i))
        fail(QStringLiteral("The comment of entry %1 in %2 cannot be changed in the same update as its "
                            "rename; write the update first.")
                 .arg(quoted(name), where()));
    // Queued before the write, so closeHandle clears the UTF-8 flag on the entry's record, whose
    // flag covers both the name and the comment.
    if (!isAscii(raw)) m_namesToMark.insert(name);
    if (zip_file_set_comment(s.za, zip_uint64_t(i), raw.constData(), zip_uint16_t(raw.size()),
                             ZIP_FL_ENC_GUESS) != 0)
        fail(QStringLiteral("The comment of entry %1 in %2 cannot be set: %3.")
                 .arg(quoted(name), where(), QString::fromLocal8Bit(zip_strerror(s.za))));
    s.commit();
}

// Renames by the index found through the session's own name map and refuses a target name that is
// already present. When the encoded name is unchanged, it returns before any session is opened.
void TZipArchive::RenameEntry(int index, const QString& newFullName)
{
    const QByteArray oldName = entryAt(index).name;
    const QByteArray newName = encodeName(newFullName, "new entry name");
    if (newName == oldName) return;
    Session s(*this, true);
    const zip_int64_t i = s.locate(oldName);
    if (i < 0) fail(QStringLiteral("The entry %1 is no longer in %2.").arg(quoted(oldName), where()));
    if (s.locate(newName) >= 0)
        fail(QStringLiteral("The entry %1 of %2 cannot be renamed to %3: an entry of that name exists.")
                 .arg(quoted(oldName), where(), quoted(newName)));
    zip_uint32_t oldCommentLength = 0;
    // Reads the length of the entry's comment as it is in the archive, before this handle's
    // changes. If there is one, the index is remembered so that SetFileComment refuses a new
    // comment for it in the same update.
    zip_file_get_comment(s.za, zip_uint64_t(i), &oldCommentLength, ZIP_FL_UNCHANGED | ZIP_FL_ENC_RAW);
    if (zip_file_rename(s.za, zip_uint64_t(i), newName.constData(), ZIP_FL_ENC_GUESS) != 0)
        fail(QStringLiteral("The entry %1 of %2 cannot be renamed: %3.")
                 .arg(quoted(oldName), where(), QString::fromLocal8Bit(zip_strerror(s.za))));
    // The libzip index stays the same; only its name moves in the map.
    s.removed(oldName);
    s.added(newName, i);
    if (oldCommentLength > 0) s.renamedWithComment(i);
    if (!isAscii(newName)) m_namesToMark.insert(newName);
    s.commit();
}

void TZipArchive::SetFilename(int index, const QString& namePart)
{
    RenameEntry(index, Pathname(index) + namePart);
}

// A folder that is not empty and has no trailing separator gets "\". Example: "docs" with the
// entry "old\a.txt" gives "docs\a.txt"; an empty folder moves the entry to the top level.
void TZipArchive::SetPathname(int index, const QString& folderPart)
{
    QString folder = folderPart;
    if (!folder.isEmpty() && !folder.endsWith(u'\\') && !folder.endsWith(u'/')) folder += u'\\';
    RenameEntry(index, folder + Filename(index));
}

// Names that Windows-1252 cannot hold, and names not present, are skipped silently and not
// counted. The return value is the number of entries deleted.
int TZipArchive::Delete(const QStringList& names)
{
    QList<QByteArray> raws;
    for (const QString& name : names)
        if (Win1252::canEncode(name)) raws << Win1252::encode(name);
    Session s(*this, true);
    int deleted = 0;
    for (const QByteArray& raw : raws) {
        const zip_int64_t i = s.locate(raw);
        if (i < 0) continue;
        if (zip_delete(s.za, zip_uint64_t(i)) != 0)
            fail(QStringLiteral("The entry %1 of %2 cannot be deleted: %3.")
                     .arg(quoted(raw), where(), QString::fromLocal8Bit(zip_strerror(s.za))));
        s.removed(raw);
        ++deleted;
    }
    // With nothing deleted outside an update, the session is discarded and the file is not
    // rewritten. Inside an update, commit only drops the cache.
    if (deleted > 0 || Updating()) s.commit();
    return deleted;
}

// Wraps the data as a libzip source and adds it. An existing entry of the same name is replaced,
// except with zaAdd, which returns 0 and leaves the entry as it is. It then sets the Unix
// attributes and the compression level, and with a password traditional PKWARE encipherment.
// Returns 1 for an entry added.
int TZipArchive::addSource(Session& session, const QByteArray& name, std::unique_ptr<PendingData> data,
                           const TZipOptions& options)
{
    // Read now, while data still owns the object.
    const unsigned mode = data->unixMode;
    data->owner = this;
    data->name = name;
    if (data->mtime == 0) data->mtime = std::time(nullptr);
    zip_source_t* source = zip_source_function(session.za, &PendingData::callback, data.get());
    if (!source)
        fail(QStringLiteral("The entry %1 cannot be added to %2: %3.")
                 .arg(quoted(name), where(), QString::fromLocal8Bit(zip_strerror(session.za))));
    data.release(); // the source owns it now
    zip_int64_t i = session.locate(name);
    if (i >= 0 && options.ZipAction == TZipAction::zaAdd) {
        // Freeing the source's only reference makes libzip send ZIP_SOURCE_FREE, which deletes the
        // PendingData.
        zip_source_free(source);
        return 0;
    }
    // A replaced entry is deleted and added anew rather than replaced in place: libzip
    // 1.7 frees a replaced entry's old comment twice when the entry later takes a new one.
    if (i >= 0 && zip_delete(session.za, zip_uint64_t(i)) != 0) {
        zip_source_free(source);
        fail(QStringLiteral("The entry %1 of %2 cannot be replaced: %3.")
                 .arg(quoted(name), where(), QString::fromLocal8Bit(zip_strerror(session.za))));
    }
    // The old name leaves the map here; the new index is added below.
    if (i >= 0) session.removed(name);
    i = zip_file_add(session.za, name.constData(), source, ZIP_FL_ENC_GUESS);
    if (i < 0) {
        zip_source_free(source);
        fail(QStringLiteral("The entry %1 cannot be added to %2: %3.")
                 .arg(quoted(name), where(), QString::fromLocal8Bit(zip_strerror(session.za))));
    }
    session.added(name, i);
    if (!isAscii(name)) m_namesToMark.insert(name);
    // A regular file readable by everyone when unpacked by a Unix tool.
    zip_file_set_external_attributes(session.za, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX,
                                     zip_uint32_t(mode) << 16);
    // Levels outside 0 to 9 are clamped, and 0 means the data is stored. Example: a PackLevel of
    // 12 gives deflate at level 9.
    const int level = std::clamp(options.PackLevel, 0, 9);
    if (zip_set_file_compression(session.za, zip_uint64_t(i), level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 zip_uint32_t(level)) != 0)
        fail(QStringLiteral("The entry %1 of %2 cannot be compressed: %3.")
                 .arg(quoted(name), where(), QString::fromLocal8Bit(zip_strerror(session.za))));
    // Only the entries added or replaced here are enciphered, with the password set on this
    // object.
    if (!m_password.isEmpty() &&
        zip_file_set_encryption(session.za, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE, m_password.constData()) != 0)
        fail(QStringLiteral("The entry %1 of %2 cannot be enciphered: %3.")
                 .arg(quoted(name), where(), QString::fromLocal8Bit(zip_strerror(session.za))));
    return 1;
}

namespace {
// Every spill file name begins with this prefix, followed by the id of the process that made it,
// which SweepSpillFiles reads back.
const QString kSpillPrefix = QStringLiteral("TarnwickPro-spill-");
} // namespace

// QTemporaryFile replaces the XXXXXX with a unique suffix. The static initialiser runs the sweep
// once per process, and the language makes that first run thread-safe.
QString TZipArchive::SpillFileTemplate()
{
    // Leftovers of processes that were killed go the first time this process needs one.
    static const bool swept = [] {
        SweepSpillFiles();
        return true;
    }();
    Q_UNUSED(swept);
    return QDir(QDir::tempPath())
        .filePath(kSpillPrefix + QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
}

// Removes spill files in the temporary folder that were left by processes no longer running, and
// returns how many it removed.
int TZipArchive::SweepSpillFiles()
{
    int removed = 0;
    const QDir folder(QDir::tempPath());
    for (const QFileInfo& file :
         folder.entryInfoList({kSpillPrefix + QStringLiteral("*")}, QDir::Files | QDir::Hidden)) {
        // "TarnwickPro-spill-PID-XXXXXX": gone when no process PID runs any more, and only
        // the user's own.
        const QString rest = file.fileName().mid(kSpillPrefix.size());
        bool number = false;
        // The part before the first "-" after the prefix is the process id. Example:
        // "…-4711-a1B2c3" gives 4711. A file whose first part is not a number is left alone.
        const qint64 pid = rest.section(u'-', 0, 0).toLongLong(&number);
        struct stat st;
        // lstat does not follow a link. Files of other users and links are skipped.
        if (!number || pid <= 0 || file.isSymLink() ||
            ::lstat(QFile::encodeName(file.filePath()).constData(), &st) != 0 || st.st_uid != ::getuid())
            continue;
        // Signal 0 only probes whether the process exists. Only ESRCH proves that no such process
        // runs, so a file whose process exists, even when probing it is not permitted, is kept.
        // Files of this process are never removed.
        if (pid == ::getpid() || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        if (QFile::remove(file.filePath())) ++removed;
    }
    return removed;
}

// The data is copied before this returns. Outside an update, the entry is kept in memory and
// written at once. Inside an update, entries stay in memory until kMemoryBudget is used up, and
// later ones go to the spill file.
int TZipArchive::ZipFromBuffer(const char* data, qint64 length, const QString& name,
                               const TZipOptions& options)
{
    // A null pointer is accepted only together with a length of 0.
    if (length < 0 || (length > 0 && !data))
        fail(QStringLiteral("The entry \"%1\" cannot be added to %2: no data was given.").arg(name, where()));
    const QByteArray raw = encodeName(name, "entry name");
    auto pending = std::make_unique<PendingData>();
    pending->length = length;
    // Example: with 6 MB held, a 3 MB entry goes to the spill file because 6 + 3 > 8, and the held
    // count stays at 6 MB. A following 1 MB entry still fits in memory.
    if (Updating() && m_memoryHeld + length > kMemoryBudget) {
        // Keep the data on disk until the update is written: in the user's own temporary
        // folder, readable by the user alone, never beside the archive, where a killed
        // save would leave the entries unenciphered for anyone who can read that folder.
        if (!m_spill) {
            // Each update has one spill file, and every spilled entry is appended to it.
            m_spill = std::make_unique<QTemporaryFile>(SpillFileTemplate());
            if (!m_spill->open())
                fail(QStringLiteral("A working file for %1 cannot be created in %2: %3.")
                         .arg(shown(m_zipName), shown(QDir::tempPath()), m_spill->errorString()));
        }
        pending->inMemory = false;
        pending->filePath = m_spill->fileName();
        // The entry starts at the current end of the file, so each range lies after the one before
        // it.
        pending->offset = m_spill->size();
        // Flushed so that the source, which opens the file by name through a separate QFile, sees
        // the bytes.
        if (!m_spill->seek(pending->offset) || m_spill->write(data, length) != length || !m_spill->flush())
            fail(QStringLiteral(
                     "The entry \"%1\" cannot be added to %2: the working file %3 cannot be written: %4.")
                     .arg(name, where(), shown(m_spill->fileName()), m_spill->errorString()));
    } else {
        pending->memory = QByteArray(data, length);
        if (Updating()) m_memoryHeld += length;
    }
    Session s(*this, true);
    const int added = addSource(s, raw, std::move(pending), options);
    s.commit();
    return added;
}

// Reads the whole stream into memory and adds it as a buffer. A random-access device is rewound
// first; a sequential one is read from where it stands.
int TZipArchive::ZipFromStream(QIODevice& stream, const QString& name, const TZipOptions& options)
{
    if (!stream.isOpen() && !stream.open(QIODevice::ReadOnly))
        fail(QStringLiteral("The entry \"%1\" cannot be added to %2: the stream cannot be read.")
                 .arg(name, where()));
    if (!stream.isSequential()) stream.seek(0);
    const QByteArray data = stream.readAll();
    return ZipFromBuffer(data, name, options);
}

// Lists every file first, so a missing or unreadable path fails before anything is added. All
// files are then added in one session, so a single write covers them. Files are read only when the
// archive is written, and a file that shrinks in between fails then.
int TZipArchive::Zip(const QStringList& files, const TZipOptions& options)
{
    struct Item
    {
        QString path;
        QString entryName;
        qint64 size;
        time_t mtime;
        unsigned mode;
    };
    std::vector<Item> items;
    // Without StorePaths only the file name is stored. With it, unless StoreVolumes is set, a
    // drive letter and leading separators are cut. Example: "C:\data\a.txt" becomes "\data\a.txt"
    // and then "data\a.txt".
    auto storedName = [&options](const QString& path) {
        if (!options.StorePaths) return QFileInfo(path).fileName();
        QString name = path;
        if (!options.StoreVolumes) {
            if (name.size() >= 2 && name[1] == u':' && name[0].isLetter()) name = name.mid(2);
            while (name.startsWith(u'/') || name.startsWith(u'\\'))
                name = name.mid(1);
        }
        return name;
    };
    auto addFile = [&](const QString& path, const QFileInfo& info) {
        // The owner's execute permission chooses between the two modes kept for Unix tools.
        const bool executable = info.permissions() & QFileDevice::ExeOwner;
        items.push_back(Item{path, storedName(path), info.size(),
                             time_t(info.lastModified().toSecsSinceEpoch()),
                             executable ? 0100755u : 0100644u});
    };
    for (const QString& path : files) {
        const QFileInfo info(path);
        if (!info.exists())
            fail(QStringLiteral("The file %1 cannot be added to %2: it does not exist.")
                     .arg(shown(path), where()));
        // For a folder, only files are taken, hidden ones included, without following links, and
        // subfolders only with Recurse. The readability check below is not applied to these files.
        if (info.isDir()) {
            QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                            options.Recurse ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
            while (it.hasNext()) {
                const QString file = it.next();
                addFile(file, it.fileInfo());
            }
            continue;
        }
        if (!info.isReadable())
            fail(QStringLiteral("The file %1 cannot be added to %2: it cannot be read.")
                     .arg(shown(path), where()));
        addFile(path, info);
    }
    Session s(*this, true);
    int added = 0;
    for (const Item& item : items) {
        auto pending = std::make_unique<PendingData>();
        pending->inMemory = false;
        pending->filePath = item.path;
        pending->length = item.size;
        pending->mtime = item.mtime;
        pending->unixMode = item.mode;
        added += addSource(s, encodeName(item.entryName, "entry name"), std::move(pending), options);
    }
    s.commit();
    return added;
}

// Updates nest. Only the outermost call opens the handle, and only the matching outermost
// EndUpdate writes it. The directory cache then shows the update's state, including its unwritten
// changes.
void TZipArchive::BeginUpdate()
{
    if (m_updateDepth == 0) {
        dropReadHandle();
        m_updateHandle = openHandle(true);
        m_updateNames.build(m_updateHandle);
        m_entries.reset();
    }
    ++m_updateDepth;
}

void TZipArchive::EndUpdate()
{
    // Calls made with no update open are ignored.
    if (m_updateDepth == 0) return;
    if (--m_updateDepth > 0) return;
    // The update handle is cleared before closeHandle, so a failed write does not leave the update
    // open.
    zip* handle = m_updateHandle;
    m_updateHandle = nullptr;
    closeHandle(handle);
}

// Ends every nesting level at once and discards all changes, queued name marks and spilled data;
// the file on disk is untouched.
void TZipArchive::CancelUpdate()
{
    if (m_updateDepth == 0) return;
    m_updateDepth = 0;
    zip_discard(m_updateHandle);
    m_updateHandle = nullptr;
    m_entries.reset();
    m_namesToMark.clear();
    releaseSpill();
}

// Reads one entry, handing its data to `sink` piece by piece. A sink returning false
// stops the read as a write failure.
void TZipArchive::readEntry(zip* za, zip_uint64_t index, const QByteArray& name,
                            const std::function<char*(qint64 want, qint64& room)>& space,
                            const std::function<bool(qint64 n)>& filled)
{
    // The stat is used to word the errors and to tell space how much data is still expected.
    zip_stat_t st;
    zip_stat_init(&st);
    zip_stat_index(za, index, ZIP_FL_ENC_RAW, &st);
    const bool enciphered = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    // The password is passed only when one is set.
    zip_file_t* f =
        zip_fopen_index_encrypted(za, index, 0, m_password.isEmpty() ? nullptr : m_password.constData());
    if (!f) {
        const int code = zip_error_code_zip(zip_get_error(za));
        fail(QStringLiteral("The entry %1 of %2 cannot be read: %3.")
                 .arg(quoted(name), where(), causeOf(code)));
    }
    // Closed however the read ends: a sink that refuses the data (an entry over the limit)
    // throws out of the loop.
    auto guard = qScopeGuard([&] {
        if (f) zip_fclose(f);
    });
    // 0 when the directory gives no size, in which case progress shows 100 from the start.
    const qint64 total = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
    qint64 done = 0;
    int lastPercent = -1;
    auto report = [&] {
        if (!OnFilePercentDone) return;
        // min keeps progress at 100 when more arrives than was claimed. Example: 150 bytes of a
        // claimed 100 give 100.
        const int percent = total > 0 ? int(std::min<qint64>(done, total) * 100 / total) : 100;
        if (percent != lastPercent) OnFilePercentDone(lastPercent = percent);
    };
    auto damaged = [&](int code) {
        QString cause = causeOf(code);
        // For an enciphered entry these codes cannot tell a wrong password from damage, so the
        // message names both.
        if (enciphered && (code == ZIP_ER_CRC || code == ZIP_ER_ZLIB || code == ZIP_ER_COMPRESSED_DATA))
            cause = QStringLiteral("the password is wrong or the entry is damaged");
        fail(QStringLiteral("The entry %1 of %2 cannot be read: %3.").arg(quoted(name), where(), cause));
    };
    report();
    for (;;) {
        qint64 room = 0;
        // space is told how much is still expected and returns where to read, with the size of
        // that place in room.
        char* target = space(total - done, room);
        const zip_int64_t n = zip_fread(f, target, zip_uint64_t(room));
        if (n < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(f));
            // The handle is closed and f set to null before failing, so the guard does not close
            // it a second time.
            zip_fclose(std::exchange(f, nullptr));
            damaged(code);
        }
        // A read of 0 bytes means the entry has ended.
        if (n == 0) break;
        if (!filled(n)) {
            zip_fclose(std::exchange(f, nullptr));
            fail(QStringLiteral("The entry %1 of %2 cannot be written out.").arg(quoted(name), where()));
        }
        done += n;
        report();
    }
    // zip_fclose returns a libzip error code, which is judged as a read error would be.
    const int closed = zip_fclose(std::exchange(f, nullptr));
    if (closed != 0) damaged(closed);
}

// Streams through the single m_chunk buffer of 64 KB, which is reused for every entry. The write
// fails when the device accepts fewer bytes than it was given.
void TZipArchive::extractTo(zip* za, zip_uint64_t index, const QByteArray& name, QIODevice& out)
{
    QByteArray& chunk = m_chunk;
    if (chunk.size() != kStreamChunk) chunk.resize(kStreamChunk);
    readEntry(
        za, index, name,
        [&](qint64, qint64& room) {
            room = chunk.size();
            return chunk.data();
        },
        [&](qint64 n) { return out.write(chunk.constData(), n) == n; });
}

// A claimed size above MaxBufferSize is refused before reading. The limit is then checked again
// against the bytes that actually arrive.
void TZipArchive::extractToBuffer(zip* za, zip_uint64_t index, const QByteArray& name, QByteArray& out)
{
    // Read straight into the buffer, sized by the directory (but never trusting a huge
    // claimed size beyond what actually arrives).
    zip_stat_t st;
    zip_stat_init(&st);
    zip_stat_index(za, index, ZIP_FL_ENC_RAW, &st);
    const qint64 claimed = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
    const auto tooLarge = [&](qint64 size, const char* how) {
        fail(QStringLiteral("The entry %1 of %2 %3 %4 bytes, more than the %5 bytes an entry of it may hold.")
                 .arg(quoted(name), where(), QLatin1String(how))
                 .arg(size)
                 .arg(MaxBufferSize));
    };
    if (st.valid & ZIP_STAT_SIZE && st.size > zip_uint64_t(MaxBufferSize))
        tooLarge(qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(std::numeric_limits<qint64>::max()))),
                 "claims");
    qint64 used = 0;
    // The first allocation is capped at 64 MB. Example: a claim of 1 MB allocates 1 MB at once,
    // while a claim of 100 MB starts at 64 MB and grows as needed.
    out.resize(qsizetype(std::clamp<qint64>(claimed, 0, 64 * 1024 * 1024)));
    readEntry(
        za, index, name,
        [&](qint64 want, qint64& room) {
            // Grows only when the buffer is full, by what is still expected, capped at 64 MB and
            // at least kChunk, so a false claim still makes room. Example: with 0 claimed and 0
            // used, the buffer grows to 256 KB.
            if (used == out.size())
                out.resize(
                    qsizetype(used + std::max<qint64>(std::min<qint64>(want, 64 * 1024 * 1024), kChunk)));
            room = out.size() - used;
            return out.data() + used;
        },
        [&](qint64 n) {
            used += n;
            if (used > MaxBufferSize) tooLarge(used, "expands to more than");
            return true;
        });
    // Cut to the bytes actually read, which may be fewer or more than claimed.
    out.resize(qsizetype(used));
}

// The entry named `name` exactly, in the session's archive: its libzip index, or -1.
zip_int64_t TZipArchive::locateName(Session& session, const QString& name, QByteArray& raw)
{
    if (!Win1252::canEncode(name)) return -1;
    raw = Win1252::encode(name);
    return session.locate(raw);
}

// Returns 0 for a name that is not present, without touching the stream. The stream is opened for
// writing only when it is closed.
int TZipArchive::UnZipToStream(const QString& name, QIODevice& stream)
{
    Session s(*this, false);
    QByteArray raw;
    const zip_int64_t i = locateName(s, name, raw);
    if (i < 0) return 0;
    if (!stream.isOpen() && !stream.open(QIODevice::WriteOnly))
        fail(QStringLiteral("The entry %1 of %2 cannot be written out: the stream cannot be opened.")
                 .arg(quoted(raw), where()));
    extractTo(s.za, zip_uint64_t(i), raw, stream);
    return 1;
}

int TZipArchive::UnZipToBuffer(const QString& name, QByteArray& out)
{
    out.resize(0); // keeps the buffer's memory for the next entry
    Session s(*this, false);
    QByteArray raw;
    const zip_int64_t i = locateName(s, name, raw);
    if (i < 0) return 0;
    extractToBuffer(s.za, zip_uint64_t(i), raw, out);
    return 1;
}

// Fails, rather than returning 0, when the cached entry has left the archive.
void TZipArchive::UnZipIndexToBuffer(int index, QByteArray& out)
{
    const QByteArray raw = entryAt(index).name;
    out.resize(0);
    Session s(*this, false);
    const zip_int64_t i = s.locate(raw);
    if (i < 0) fail(QStringLiteral("The entry %1 is no longer in %2.").arg(quoted(raw), where()));
    extractToBuffer(s.za, zip_uint64_t(i), raw, out);
}

// Names that are not present are skipped. Extraction follows the order of names, and a name given
// twice is extracted twice.
int TZipArchive::UnZip(const QStringList& names, const TUnZipOptions& options)
{
    Session s(*this, false);
    ChosenEntries chosen;
    for (const QString& name : names) {
        if (!Win1252::canEncode(name)) continue;
        const QByteArray raw = Win1252::encode(name);
        const zip_int64_t i = s.locate(raw);
        if (i >= 0) chosen.emplace_back(zip_uint64_t(i), raw);
    }
    return extractEntries(s.za, chosen, options);
}

// Takes every libzip index that has a name.
int TZipArchive::UnZipAll(const TUnZipOptions& options)
{
    Session s(*this, false);
    ChosenEntries chosen;
    const zip_int64_t n = zip_get_num_entries(s.za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(s.za, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (name) chosen.emplace_back(zip_uint64_t(i), QByteArray(name));
    }
    return extractEntries(s.za, chosen, options);
}

int TZipArchive::extractEntries(zip* za, const ChosenEntries& chosen, const TUnZipOptions& options)
{
    // With nothing chosen, it returns before the destination is checked or created.
    if (chosen.empty()) return 0;

    if (options.DestDir.isEmpty())
        fail(QStringLiteral("No folder was given to extract %1 into.").arg(where()));
    if (!QDir().mkpath(options.DestDir))
        fail(QStringLiteral("The folder %1 cannot be created to extract %2 into.")
                 .arg(shown(options.DestDir), where()));
    // The canonical root is compared with the canonical folders below, so links within the
    // destination's own path do not cause a refusal.
    const QString root = QFileInfo(options.DestDir).canonicalFilePath();
    QSet<QString> checkedFolders; // created and found inside the destination

    int extracted = 0;
    for (size_t k = 0; k < chosen.size(); ++k) {
        const auto& [index, raw] = chosen[k];
        const QString target = extractionTarget(raw, root, options.RecreateDirs, checkedFolders);
        // Folder entries and files that may not be overwritten are not counted.
        if (target.isEmpty() || !mayWriteOver(target, raw, options)) continue;
        extractToFile(za, index, raw, target);
        ++extracted;
        // Progress counts skipped entries too. Example: with 4 chosen, progress reads 50 after the
        // second.
        if (OnTotalPercentDone) OnTotalPercentDone(int((k + 1) * 100 / chosen.size()));
    }
    return extracted;
}

// The file an entry is extracted to, inside `root`, with its folder created; empty for an
// entry that is a folder. An entry whose name would lead elsewhere is refused.
QString TZipArchive::extractionTarget(const QByteArray& raw, const QString& root, bool recreateDirs,
                                      QSet<QString>& checkedFolders)
{
    QString rel = Win1252::decode(raw);
    // Both separators are treated alike before the name is split.
    rel.replace(u'\\', u'/');
    const bool isFolder = rel.endsWith(u'/');
    auto refuse = [&](const char* why) {
        fail(QStringLiteral("The entry %1 of %2 is refused: %3.")
                 .arg(quoted(raw), where(), QLatin1String(why)));
    };
    // SkipEmptyParts collapses "a//b" and drops a leading "/", which is why the absolute check
    // looks at rel itself.
    QStringList parts = rel.split(u'/', Qt::SkipEmptyParts);
    if (recreateDirs) {
        if (rel.startsWith(u'/')) refuse("its name is an absolute path");
        if (rel.size() >= 2 && rel[1] == u':' && rel[0].isLetter()) refuse("its name begins with a drive");
        for (const QString& part : parts)
            if (part == QLatin1String("..")) refuse("its name leads out of the destination folder");
        // "." parts are dropped; a name made only of them is refused below, or skipped when it is
        // a folder.
        parts.removeAll(QStringLiteral("."));
    } else {
        if (isFolder) return {};
        // Without folders, only the last part is kept. Example: "x\y\a.txt" is written as "a.txt"
        // directly in root.
        parts = parts.isEmpty() ? QStringList{} : QStringList{parts.last()};
        if (!parts.isEmpty() && (parts.last() == QLatin1String("..") || parts.last() == QLatin1String(".")))
            refuse("its name leads out of the destination folder");
    }
    if (parts.isEmpty()) {
        if (isFolder) return {};
        refuse("its name is empty");
    }
    const QString target = root + u'/' + parts.join(u'/');
    const QString folder = isFolder ? target : QFileInfo(target).path();
    // Each folder is created and checked only once per extraction.
    if (!checkedFolders.contains(folder)) {
        if (!QDir().mkpath(folder))
            fail(QStringLiteral("The folder %1 cannot be created while extracting %2.")
                     .arg(shown(folder), where()));
        const QString realFolder = QFileInfo(folder).canonicalFilePath();
        // The real folder must be root or lie under it, which catches links in folders that
        // already exist. Example: with root "/d", "/dx" fails the test because it does not start
        // with "/d/".
        if (realFolder != root && !realFolder.startsWith(root + u'/'))
            refuse("its folder leads out of the destination folder through a link");
        checkedFolders.insert(folder);
    }
    return isFolder ? QString() : target;
}

// Whether the extraction may write `target`, as the options say of an existing file; makes
// a read-only file writable when it may be replaced.
bool TZipArchive::mayWriteOver(const QString& target, const QByteArray& raw, const TUnZipOptions& options)
{
    // A link at the target is removed, so that the new file is created in its place. An existing
    // folder fails. omNever skips existing files, and a read-only file is made writable by its
    // owner only when ReplaceReadOnly allows it.
    const QFileInfo existing(target);
    if (existing.isSymLink()) {
        QFile::remove(target); // never write through a link
    } else if (existing.exists()) {
        if (existing.isDir())
            fail(QStringLiteral("The entry %1 of %2 cannot be extracted: %3 is a folder.")
                     .arg(quoted(raw), where(), shown(target)));
        if (options.OverwriteMode == TOverwriteMode::omNever) return false;
        if (!existing.isWritable()) {
            if (!options.ReplaceReadOnly) return false;
            QFile::setPermissions(target, existing.permissions() | QFileDevice::WriteOwner);
        }
    }
    return true;
}

void TZipArchive::extractToFile(zip* za, zip_uint64_t index, const QByteArray& raw, const QString& target)
{
    // Plain writes: extraction replaces the file, and a failed one removes what it began.
    QFile file(target);
    // Truncate empties an existing file before the entry is written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("The entry %1 of %2 cannot be extracted to %3: %4.")
                 .arg(quoted(raw), where(), shown(target), file.errorString()));
    try {
        extractTo(za, index, raw, file);
        if (!file.flush())
            fail(QStringLiteral("The entry %1 of %2 cannot be extracted to %3: %4.")
                     .arg(quoted(raw), where(), shown(target), file.errorString()));
    } catch (...) {
        file.close();
        file.remove();
        throw;
    }
    file.close();
}

// Example: "book.zip" gives "book.EXE" and "a.b.zip" gives "a.b.EXE", both in the same folder. A
// name without a suffix, such as "book", gives "book.EXE".
QString TZipArchive::SfxPathFor(const QString& zipName)
{
    const QFileInfo info(zipName);
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return info.dir().filePath(base + QStringLiteral(".EXE"));
}

namespace {

using namespace ZipFormat;

// Where the parts of an archive file lie, read from its end record.
struct ZipLayout
{
    // The position of the end record in the file.
    qint64 eocdPos = 0;
    QByteArray eocd; // the end record with its comment
    qint64 cdStart = 0;
    quint32 cdSize = 0;
    quint32 cdOffset = 0;
    quint16 entries = 0;
    qint64 base = 0; // bytes in front of the archive proper (a stub)
    QByteArray cd;   // the central directory

    // Searches backward through the tail for an end record whose comment length reaches exactly to
    // the end of the file, then reads the directory that the record describes.
    static ZipLayout read(QFile& archive, const QString& path)
    {
        ZipLayout l;
        const qint64 fileSize = archive.size();
        // The tail is large enough to hold an end record with the longest possible comment, or the
        // whole file when the file is smaller.
        const qint64 tailSize = std::min<qint64>(fileSize, kEndRecordSize + kMaxCommentSize);
        archive.seek(fileSize - tailSize);
        const QByteArray tail = archive.read(tailSize);
        qint64 eocdInTail = -1;
        for (qint64 p = tail.size() - kEndRecordSize; p >= 0; --p) {
            const char* q = tail.constData() + p;
            if (isSignature(q, kEndRecord) && p + kEndRecordSize + Le::read16(q + 20) == tail.size()) {
                eocdInTail = p;
                break;
            }
        }
        if (eocdInTail < 0)
            throw TZipError(
                QStringLiteral("%1 is not a ZIP archive: it has no end record.").arg(shown(path)));
        l.eocd = tail.mid(eocdInTail);
        l.eocdPos = fileSize - tailSize + eocdInTail;
        const char* e = l.eocd.constData();
        const quint16 disk = Le::read16(e + 4), cdDisk = Le::read16(e + 6), entriesHere = Le::read16(e + 8);
        l.entries = Le::read16(e + 10);
        l.cdSize = Le::read32(e + 12);
        l.cdOffset = Le::read32(e + 16);
        // All-ones counts, sizes or offsets mean that the ZIP64 records hold the real values.
        if (l.entries == kMax16 || l.cdSize == kMax32 || l.cdOffset == kMax32)
            throw TZipError(QStringLiteral("The archive %1 uses ZIP64 records, which this operation does not "
                                           "handle.")
                                .arg(shown(path)));
        if (disk != 0 || cdDisk != 0 || entriesHere != l.entries)
            throw TZipError(QStringLiteral("The archive %1 spans several volumes.").arg(shown(path)));
        // The directory lies just before the end record. Its recorded offset is counted from the
        // start of the archive proper, so the difference is the stub. Example: eocdPos 1000 and
        // cdSize 200 give cdStart 800; with cdOffset 700, base is 100.
        l.cdStart = l.eocdPos - l.cdSize;
        l.base = l.cdStart - l.cdOffset;
        if (l.cdStart < 0 || l.base < 0)
            throw TZipError(QStringLiteral("The archive %1 is damaged: its directory lies outside the file.")
                                .arg(shown(path)));
        archive.seek(l.cdStart);
        l.cd = archive.read(l.cdSize);
        if (l.cd.size() != qsizetype(l.cdSize))
            throw TZipError(QStringLiteral("The archive %1 is truncated.").arg(shown(path)));
        return l;
    }

    // Calls f(position of the record in cd) for every directory record.
    template <typename F> void forEachRecord(const QString& path, F f) const
    {
        const char* c = cd.constData();
        qint64 pos = 0;
        for (int i = 0; i < entries; ++i) {
            if (pos + kCentralHeaderSize > cd.size() || !isSignature(c + pos, kCentralHeader))
                throw TZipError(QStringLiteral("The archive %1 is damaged: its directory is inconsistent.")
                                    .arg(shown(path)));
            // A record's length is its fixed header plus its name, extra field and comment
            // lengths, which the ZIP format keeps at offsets 28, 30 and 32.
            const qint64 next = pos + kCentralHeaderSize + Le::read16(c + pos + 28) +
                                Le::read16(c + pos + 30) + Le::read16(c + pos + 32);
            if (next > cd.size())
                throw TZipError(QStringLiteral("The archive %1 is damaged: its directory is inconsistent.")
                                    .arg(shown(path)));
            f(pos);
            pos = next;
        }
    }
};

// Reads the uncompressed size at offset 24 of each directory record and names the first entry
// above limit. A file that cannot be read as a ZIP gives an empty string, so the caller keeps
// libzip's cause.
QString claimBeyond(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < kEndRecordSize) return {};
    try {
        const ZipLayout layout = ZipLayout::read(file, path);
        const char* c = layout.cd.constData();
        QString message;
        layout.forEachRecord(path, [&](qint64 pos) {
            const qint64 claimed = Le::read32(c + pos + 24);
            if (!message.isEmpty() || claimed <= limit) return;
            const QByteArray name(c + pos + kCentralHeaderSize, Le::read16(c + pos + 28));
            message = QStringLiteral(
                          "The entry %1 of the archive %2 claims %3 bytes, more than the %4 bytes an entry "
                          "of it may hold.")
                          .arg(quoted(name), shown(path), QString::number(claimed), QString::number(limit));
        });
        return message;
    } catch (const TError&) {
        return {};
    }
}

} // namespace

// libzip marks a name it was handed as UTF-8 whenever its bytes happen to form valid
// UTF-8. Our names are Windows-1252, so the mark is taken off again after the write.
void TZipArchive::clearUtf8Flags(const QSet<QByteArray>& names)
{
    // Patches the file in place after libzip has written it: the directory record of each queued
    // name, and the entry's local header.
    QFile file(m_zipName);
    if (!file.open(QIODevice::ReadWrite))
        fail(QStringLiteral("The archive %1 cannot be finished: %2.")
                 .arg(shown(m_zipName), file.errorString()));
    ZipLayout layout = ZipLayout::read(file, m_zipName);
    char* c = layout.cd.data();
    bool changed = false;
    layout.forEachRecord(m_zipName, [&](qint64 pos) {
        const QByteArray name(c + pos + kCentralHeaderSize, Le::read16(c + pos + 28));
        // The general-purpose flags are at offset 8 of a directory record.
        const quint16 flags = Le::read16(c + pos + 8);
        if (!(flags & kFlagUtf8) || !names.contains(name)) return;
        // Only the high byte of the little-endian flags is written back.
        c[pos + 9] = char(uchar((flags & ~kFlagUtf8) >> 8));
        changed = true;
        // The local header offset at 42 counts from the archive proper, so base is added.
        const qint64 local = layout.base + Le::read32(c + pos + 42);
        file.seek(local);
        QByteArray header = file.read(kLocalHeaderSize);
        if (header.size() == kLocalHeaderSize && isSignature(header.constData(), kLocalHeader)) {
            // The local flags are at offset 6, so their high byte is at offset 7.
            const quint16 localFlags = Le::read16(header.constData() + 6);
            const char high = char((localFlags & ~kFlagUtf8) >> 8);
            file.seek(local + 7);
            file.write(&high, 1);
        }
    });
    // The directory is written back only when a record changed.
    if (changed) {
        file.seek(layout.cdStart);
        file.write(layout.cd);
    }
    if (!file.flush())
        fail(QStringLiteral("The archive %1 cannot be finished: %2.")
                 .arg(shown(m_zipName), file.errorString()));
}

// Copies a stub followed by the archive, with its own stub left out, and adds the stub's size to
// every offset in the directory and the end record. The result is written through QSaveFile and
// returned as the path written.
QString TZipArchive::MakeSFX(const QString& stubPath, const QString& targetPath)
{
    if (Updating())
        fail(QStringLiteral("A self-extracting copy of %1 cannot be made while an update is under way.")
                 .arg(where()));
    QFile stub(stubPath);
    if (!stub.open(QIODevice::ReadOnly))
        fail(QStringLiteral("The stub %1 cannot be read: %2.").arg(shown(stubPath), stub.errorString()));
    QFile archive(m_zipName);
    if (!archive.open(QIODevice::ReadOnly))
        fail(QStringLiteral("The archive %1 cannot be read: %2.")
                 .arg(shown(m_zipName), archive.errorString()));
    ZipLayout layout = ZipLayout::read(archive, m_zipName);
    const qint64 base = layout.base, cdStart = layout.cdStart, cdSize = layout.cdSize;
    QByteArray& cd = layout.cd;
    QByteArray& eocd = layout.eocd;

    const qint64 stubSize = stub.size();
    // The 32-bit offsets must still fit once the archive lies behind the stub.
    const qint64 newEnd = stubSize + (cdStart - base) + cdSize;
    if (newEnd > 0xFFFFFFFFLL)
        fail(QStringLiteral("A self-extracting copy of %1 cannot be made: the result would exceed 4 GB.")
                 .arg(shown(m_zipName)));
    const auto shift = quint32(stubSize); // offsets counted from the archive proper, now behind the stub
    char* c = cd.data();
    layout.forEachRecord(m_zipName, [&](qint64 pos) {
        const quint32 local = Le::read32(c + pos + 42);
        if (local == kMax32)
            fail(
                QStringLiteral("A self-extracting copy of %1 cannot be made: the archive uses ZIP64 records.")
                    .arg(shown(m_zipName)));
        // Each entry's local header now lies stubSize bytes further on.
        Le::store32(c + pos + 42, local + shift);
    });
    // The directory offset in the end record moves by the same amount.
    Le::store32(eocd.data() + 16, layout.cdOffset + shift);

    // Written beside the target and renamed into place: a failure leaves what was there.
    const QString target = targetPath.isEmpty() ? SfxPathFor(m_zipName) : targetPath;
    // Failures on the output are TFileError, while failures on the inputs come through fail as
    // TZipError.
    const auto writeFailed = [&](const QString& message) { throw TFileError(message); };
    SweepWriteLeftovers(target);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        writeFailed(
            QStringLiteral("The file %1 cannot be created: %2.").arg(shown(target), WriteErrorText(out)));
    // The total bytes to be written, used for progress.
    const qint64 total = stubSize + (cdStart - base) + cdSize + eocd.size();
    qint64 written = 0;
    auto copy = [&](QFile& from, qint64 start, qint64 length) {
        from.seek(start);
        QByteArray buffer;
        while (length > 0) {
            // Reads in pieces of 1 MB; an empty read before the end means the input could not be
            // read or has ended.
            buffer = from.read(std::min(length, kChunk * 4));
            if (buffer.isEmpty())
                fail(QStringLiteral("The file %1 cannot be read: %2.")
                         .arg(shown(from.fileName()), from.errorString()));
            if (out.write(buffer) != buffer.size())
                writeFailed(QStringLiteral("The file %1 cannot be written: %2.")
                                .arg(shown(target), WriteErrorText(out)));
            length -= buffer.size();
            written += buffer.size();
            if (OnTotalPercentDone) OnTotalPercentDone(int(written * 100 / total));
        }
    };
    copy(stub, 0, stubSize);
    // Only the archive proper, from base up to the directory, is copied; the directory and end
    // record follow from the patched copies in memory.
    copy(archive, base, cdStart - base);
    if (out.write(cd) != cd.size() || out.write(eocd) != eocd.size())
        writeFailed(
            QStringLiteral("The file %1 cannot be written: %2.").arg(shown(target), WriteErrorText(out)));
    if (!out.commit())
        writeFailed(
            QStringLiteral("The file %1 cannot be written: %2.").arg(shown(target), WriteErrorText(out)));
    // 100 is reported once the result has been renamed into place.
    if (OnTotalPercentDone) OnTotalPercentDone(100);
    return target;
}
