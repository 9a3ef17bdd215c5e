#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

class QFile;
class QTemporaryFile;

// One entry made ready for an archive: compressed and enciphered, with what its headers
// say about it. Making it touches no shared state, so entries can be made on any thread.
struct TZipEntryData
{
    QByteArray name;       // raw Windows-1252 bytes, stored without the UTF-8 mark
    QByteArray data;       // what follows the local header: cipher header and compressed bytes
    std::uint32_t crc = 0; // of the uncompressed bytes
    std::uint64_t size = 0;
    std::uint16_t method = 8; // 8 deflate, 0 stored
    std::uint16_t flags = 0;  // general purpose bits
    std::uint32_t dosTime = 0;
    std::uint32_t mode = 0100644; // Unix mode of the unpacked file
};

// How entries are made: the deflate level (0 stores) and the password of the traditional
// PKWARE cipher (empty: no cipher). The 11 random bytes of an entry's cipher header come
// from the salt the caller gives for that entry, so equal salts give equal bytes.
struct TZipEntryOptions
{
    QByteArray password;
    int level = 9;
};

// The book writer: writes one ZIP archive front to back into a file beside its target, an
// optional stub program first, then each entry's local header and data as it comes, then
// the central directory, every offset counted from the start of the file, with ZIP64
// records when the archive holds more than 65,535 entries or passes 4 GB. Commit renames
// the file into place; a writer destroyed without a commit removes its file, so a failure
// leaves nothing behind and the earlier target as it was.
//
// Failures throw TFileError naming the file and the cause.
class TZipStreamWriter
{
public:
    // `target` is the file Commit puts in place.
    explicit TZipStreamWriter(const QString& target);
    ~TZipStreamWriter();
    TZipStreamWriter(const TZipStreamWriter&) = delete;
    TZipStreamWriter& operator=(const TZipStreamWriter&) = delete;

    // Compresses and enciphers `length` bytes as the entry `name`, dated `mtime`.
    static TZipEntryData Prepare(const QByteArray& name, const char* data, std::int64_t length,
                                 const TZipEntryOptions& options, std::time_t mtime, std::uint64_t salt);
    // A salt of its own for each entry of a run, from the run's salt and the entry's number.
    static std::uint64_t EntrySalt(std::uint64_t runSalt, std::uint64_t entry);

    // Creates the file beside the target and copies the stub (none when `stubPath` is empty).
    void Open(const QString& stubPath = QString());
    // The same with the stub's bytes at hand.
    void OpenWithStub(const QByteArray& stub);
    void Write(const TZipEntryData& entry);
    // Streams a file as the entry `name`, dated and marked as the file is; `percent` reports
    // the part read.
    void WriteFile(const QByteArray& name, const QString& path, const TZipEntryOptions& options,
                   std::uint64_t salt, const std::function<void(int percent)>& percent = {});

    int Count() const { return int(m_entries.size()); }
    std::int64_t StubSize() const { return m_stubSize; }
    // The size of the archive (the stub not counted) as a commit now would write it.
    std::int64_t ArchiveSize() const;
    // Bytes given to the disk so far.
    std::int64_t BytesWritten() const { return m_written; }

    // Writes the central directory and renames the file onto the target.
    void Commit();
    // Instead of Commit: writes the archive alone, without the stub and with its offsets
    // counted from its own start, to `target`; the stub is left to the caller. The file
    // written so far goes.
    void CommitWithoutStub(const QString& target);
    // Before Commit: writes a second, complete copy of the archive to `target`, after
    // `stub` (none when empty) and with its offsets counted from the start of that file.
    // The archive stays open for Commit. The copy is written beside `target` and renamed
    // into place.
    void CopyWithStub(const QByteArray& stub, const QString& target);
    // Drops the file written so far.
    void Discard();

private:
    struct Record
    {
        QByteArray name;
        std::uint32_t crc, dosTime, mode;
        std::uint64_t compressed, size, offset;
        std::uint16_t method, flags;
    };
    void put(const char* data, std::int64_t length);
    void put(const QByteArray& bytes) { put(bytes.constData(), bytes.size()); }
    void flush();
    QByteArray localHeader(const Record& r, bool zip64Sizes) const;
    QByteArray centralDirectory(std::int64_t shift) const;
    QByteArray endRecords(std::int64_t cdOffset, std::int64_t cdSize) const;
    void commitTo(QFile& file, const QString& target);
    [[noreturn]] void fail(const QString& what) const;

    QString m_target;
    std::unique_ptr<QTemporaryFile> m_file;
    QByteArray m_buffer;
    std::vector<Record> m_entries;
    std::int64_t m_stubSize = 0;
    std::int64_t m_offset = 0;  // where the next byte goes
    std::int64_t m_written = 0; // bytes handed to the disk
    std::int64_t m_cdSize = 0;  // the central directory's size so far
};
