/*
 * Builds a ZIP archive in one forward pass, into a hidden temporary file beside the target. Open
 * creates the file and copies any stub. Prepare compresses and enciphers an in-memory entry
 * without touching any writer, Write appends such an entry, and WriteFile streams a file from disk
 * and patches its local header once the sizes are known. Every byte goes through put, which
 * buffers in m_buffer and advances m_offset; each entry leaves a Record in m_entries and grows
 * m_cdSize. Commit, CommitWithoutStub or CopyWithStub then build the central directory and end
 * records from those Records and rename a synced file onto a target.
 */
#include "archive/ZipStreamWriter.h"

#include "archive/ZipFormat.h"

#include "platform/Errors.h"
#include "platform/SafeWrite.h"
#include "platform/Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

using namespace ZipFormat;

namespace {

// Bytes collected before they go to the file. A single put of at least this size bypasses the
// buffer and is written directly.
constexpr std::int64_t kBufferSize = 1 << 20;
// Read size for stubs and streamed files. The buffer reserves this much above kBufferSize.
constexpr std::int64_t kFileChunk = 256 * 1024;
// A file at least this large is written with 64-bit sizes in its local header: its
// compressed size is not known before it has been written.
constexpr std::int64_t kLargeFile = std::int64_t(0xF0000000u);
constexpr std::uint16_t kMadeBy = 0x033F; // Unix, format version 6.3
constexpr std::uint16_t kNeeded = 20;     // deflate and the traditional cipher
constexpr std::uint16_t kNeeded64 = 45;   // ZIP64 records

// Path with the platform's separators, for error messages.
QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Packs local time into the DOS form: years since 1980 in bits 25–31, month in 21–24, day in
// 16–20, hour in 11–15, minute in 5–10, and seconds halved in 0–4. A tm_sec of 59 is stored as 29,
// so stored times have two-second steps.
std::uint32_t dosTimeOf(std::time_t t)
{
    std::tm tm{};
    // Year 0 of the DOS form is 1980, so earlier times and failed conversions are clamped to its
    // first day.
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) return (1u << 21) | (1u << 16); // 1 January 1980
    return std::uint32_t(tm.tm_year - 80) << 25 | std::uint32_t(tm.tm_mon + 1) << 21 |
           std::uint32_t(tm.tm_mday) << 16 | std::uint32_t(tm.tm_hour) << 11 | std::uint32_t(tm.tm_min) << 5 |
           std::uint32_t(tm.tm_sec / 2);
}

// The deflate bits of the general purpose flags, as the level says.
std::uint16_t levelFlags(int level)
{
    // Levels 8–9 set bit 1, level 2 sets bit 2, and level 1 sets both. Level 0 and levels 3–7
    // leave both clear.
    if (level >= 8) return 0x0002; // maximum
    if (level == 2) return 0x0004; // fast
    if (level == 1) return 0x0006; // super fast
    return 0;
}

// Adds a fixed step to `state` and mixes the result. The same starting state always yields the
// same sequence, which is what makes cipher headers repeatable from a salt.
std::uint64_t splitMix(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The traditional PKWARE cipher.
class TPkwareCipher
{
public:
    // The three keys start from fixed values and are stirred by each password byte in order.
    explicit TPkwareCipher(const QByteArray& password) : m_table(get_crc_table())
    {
        for (const char c : password)
            update(std::uint8_t(c));
    }
    // Each byte is XORed with a byte derived from key 2, and then the keys absorb the plain byte.
    // The output therefore depends on every earlier byte, and the header and the data must pass
    // through one cipher object in order.
    void encrypt(char* data, std::int64_t length)
    {
        for (std::int64_t i = 0; i < length; ++i) {
            const std::uint8_t plain = std::uint8_t(data[i]);
            const std::uint32_t t = (m_keys[2] | 2) & 0xFFFF;
            data[i] = char(plain ^ std::uint8_t((t * (t ^ 1)) >> 8));
            update(plain);
        }
    }
    // The 12 bytes that open an entry's data: 11 random ones and the check byte.
    void header(char* out, std::uint64_t salt, std::uint8_t check)
    {
        // Eleven bytes come from two splitMix outputs: bytes 0–7 from the first and bytes 8–10
        // from the second.
        std::uint64_t state = salt, bits = 0;
        for (int i = 0; i < 11; ++i) {
            if (i % 8 == 0) bits = splitMix(state);
            out[i] = char(bits & 0xFF);
            bits >>= 8;
        }
        // The check byte is the last header byte. Callers pass the DOS time's bits 8–15 rather
        // than CRC bits; the CRC is not yet known while streaming.
        out[11] = char(check);
        // Enciphering the header advances the keys, so the data enciphered next continues from
        // this state.
        encrypt(out, 12);
    }

private:
    std::uint32_t crc(std::uint32_t c, std::uint8_t b) const
    {
        // One CRC-32 step using zlib's table.
        return std::uint32_t(m_table[(c ^ b) & 0xFF]) ^ (c >> 8);
    }
    void update(std::uint8_t b)
    {
        m_keys[0] = crc(m_keys[0], b);
        // A linear congruential step on key 1, fed by the low byte of key 0.
        m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1;
        m_keys[2] = crc(m_keys[2], std::uint8_t(m_keys[1] >> 24));
    }
    const z_crc_t* m_table;
    std::uint32_t m_keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

// A raw deflate stream at the level of the entry, as the archive's other writer sets it up.
class TDeflater
{
public:
    explicit TDeflater(int level)
    {
        // Negative window bits give raw deflate with no zlib header or trailer, which is what a
        // ZIP entry holds. Memory level 9 uses the largest internal state.
        if (deflateInit2(&m_z, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw TError(QStringLiteral("The compressor cannot be started."));
    }
    ~TDeflater() { deflateEnd(&m_z); }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;
    z_stream& z() { return m_z; }

private:
    z_stream m_z{};
};

// The size of the ZIP64 field a central record needs: a 64-bit value for each value that
// does not fit its 32-bit place.
int extraSize(std::uint64_t size, std::uint64_t compressed, std::uint64_t offset)
{
    // Uses ≥ rather than >, because a stored kMax32 means "see the extra field". Example: size
    // 5,000,000,000, compressed 3,000,000,000 and offset 1,000 give n = 1, so 4 + 8 = 12 bytes.
    // centralDirectory applies the same three tests, so m_cdSize matches the bytes it writes.
    const int n = (size >= kMax32) + (compressed >= kMax32) + (offset >= kMax32);
    return n == 0 ? 0 : 4 + 8 * n;
}

std::uint32_t crcOf(std::uint32_t crc, const char* data, std::int64_t length)
{
    while (length > 0) {
        // crc32 takes a uInt length, so long inputs are fed in pieces of at most 2^30 bytes.
        const auto n = uInt(std::min<std::int64_t>(length, 1 << 30));
        crc = std::uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(data), n));
        data += n;
        length -= n;
    }
    return crc;
}

} // namespace

TZipStreamWriter::TZipStreamWriter(const QString& target) : m_target(target) {}

// An uncommitted file is removed here, leaving the target untouched.
TZipStreamWriter::~TZipStreamWriter()
{
    Discard();
}

// Multiplies the entry number into the run salt and then takes one splitMix step, so the same run
// salt and entry number always give the same entry salt.
std::uint64_t TZipStreamWriter::EntrySalt(std::uint64_t runSalt, std::uint64_t entry)
{
    std::uint64_t state = runSalt ^ (entry * 0xD1B54A32D192ED03ull);
    return splitMix(state);
}

TZipEntryData TZipStreamWriter::Prepare(const QByteArray& name, const char* data, std::int64_t length,
                                        const TZipEntryOptions& options, std::time_t mtime,
                                        std::uint64_t salt)
{
    TZipEntryData e;
    e.name = name;
    e.size = std::uint64_t(length);
    // The CRC covers the uncompressed bytes, starting from zlib's initial value.
    e.crc = crcOf(std::uint32_t(crc32(0, nullptr, 0)), data, length);
    e.dosTime = dosTimeOf(mtime);
    const int level = std::clamp(options.level, 0, 9);
    const bool cipher = !options.password.isEmpty();
    // Space at the front of data for the 12-byte cipher header, filled after compression.
    const qsizetype head = cipher ? 12 : 0;
    e.method = level == 0 ? 0 : 8;
    e.flags = levelFlags(level) | (cipher ? kFlagEnciphered | kFlagDescriptor : 0);
    if (level == 0) {
        e.data.resize(head + length);
        std::memcpy(e.data.data() + head, data, size_t(length));
    } else {
        // One compressor per thread and level, reset for each entry: setting one up
        // allocates and clears its large tables.
        thread_local std::unique_ptr<TDeflater> cached[10];
        // The first use on a thread creates the compressor for that level; later uses only reset
        // it.
        if (!cached[level])
            cached[level] = std::make_unique<TDeflater>(level);
        else
            deflateReset(&cached[level]->z());
        z_stream& z = cached[level]->z();
        // deflateBound sizes the output for the whole input, so one Z_FINISH call must end the
        // stream; any other result is treated as failure.
        e.data.resize(head + qsizetype(deflateBound(&z, uLong(length))));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = uInt(length);
        z.next_out = reinterpret_cast<Bytef*>(e.data.data() + head);
        z.avail_out = uInt(e.data.size() - head);
        if (deflate(&z, Z_FINISH) != Z_STREAM_END)
            throw TError(QStringLiteral("The entry \"%1\" cannot be compressed.").arg(Win1252::decode(name)));
        // Shrinks data to the header space plus the bytes deflate actually produced.
        e.data.resize(head + qsizetype(z.total_out));
    }
    if (cipher) {
        TPkwareCipher c(options.password);
        // The header overwrites the 12 reserved bytes. The data is then enciphered with the key
        // state the header left, and swapping these two calls would change every byte.
        c.header(e.data.data(), salt, std::uint8_t(e.dosTime >> 8));
        c.encrypt(e.data.data() + head, e.data.size() - head);
    }
    return e;
}

// Names the temporary file when one is open and the target otherwise. It always throws.
void TZipStreamWriter::fail(const QString& what) const
{
    throw TFileError(QStringLiteral("The file %1 cannot be written: %2.")
                         .arg(shown(m_file ? m_file->fileName() : m_target), what));
}

void TZipStreamWriter::OpenWithStub(const QByteArray& stub)
{
    Open();
    put(stub);
    // Open started the offset at zero, so m_offset now equals the stub's length.
    m_stubSize = m_offset;
}

void TZipStreamWriter::Open(const QString& stubPath)
{
    // Any earlier file and its records are dropped first.
    Discard();
    const QFileInfo info(m_target);
    QDir().mkpath(info.absolutePath());
    // A dot-prefixed name in the target's own directory, so the final rename stays within one
    // directory.
    m_file = std::make_unique<QTemporaryFile>(
        info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    if (!m_file->open()) {
        const QString cause = m_file->errorString();
        m_file.reset();
        throw TFileError(QStringLiteral("The file %1 cannot be created: %2.").arg(shown(m_target), cause));
    }
    m_buffer.reserve(kBufferSize + kFileChunk);
    if (!stubPath.isEmpty()) {
        QFile stub(stubPath);
        if (!stub.open(QIODevice::ReadOnly))
            throw TFileError(
                QStringLiteral("The stub %1 cannot be read: %2.").arg(shown(stubPath), stub.errorString()));
        // An empty read ends the copy, and the error check after the loop tells end of file apart
        // from failure.
        for (;;) {
            const QByteArray piece = stub.read(kFileChunk);
            if (piece.isEmpty()) break;
            put(piece);
        }
        if (stub.error() != QFileDevice::NoError)
            throw TFileError(
                QStringLiteral("The stub %1 cannot be read: %2.").arg(shown(stubPath), stub.errorString()));
        // Entry offsets written by Commit include these bytes; CopyWithStub subtracts them.
        m_stubSize = m_offset;
    }
}

// If the new bytes would overflow the buffer, it is flushed first, and bytes of at least
// kBufferSize then go straight to the file. Example: 900 KiB buffered plus a 200 KiB put flushes
// the 900 KiB and buffers the 200 KiB. m_offset advances in every case, but m_written only
// advances on disk writes.
void TZipStreamWriter::put(const char* data, std::int64_t length)
{
    if (m_buffer.size() + length > kBufferSize) {
        flush();
        if (length >= kBufferSize) {
            if (m_file->write(data, length) != length) fail(WriteErrorText(*m_file));
            m_written += length;
            m_offset += length;
            return;
        }
    }
    m_buffer.append(data, qsizetype(length));
    m_offset += length;
}

void TZipStreamWriter::flush()
{
    if (m_buffer.isEmpty()) return;
    if (m_file->write(m_buffer) != m_buffer.size()) fail(WriteErrorText(*m_file));
    m_written += m_buffer.size();
    m_buffer.clear();
}

// With zip64Sizes, both 32-bit size fields hold kMax32 and a 20-byte extra field follows, carrying
// the size and compressed size as 64-bit values. For a given name and flag the header length is
// the same whatever the values, which the in-place patch in WriteFile relies on.
QByteArray TZipStreamWriter::localHeader(const Record& r, bool zip64Sizes) const
{
    QByteArray h;
    h.reserve(kLocalHeaderSize + r.name.size() + 20);
    Le::put32(h, kLocalHeader);
    Le::put16(h, zip64Sizes ? kNeeded64 : kNeeded);
    Le::put16(h, r.flags);
    Le::put16(h, r.method);
    Le::put32(h, r.dosTime);
    Le::put32(h, r.crc);
    Le::put32(h, zip64Sizes ? kMax32 : std::uint32_t(r.compressed));
    Le::put32(h, zip64Sizes ? kMax32 : std::uint32_t(r.size));
    Le::put16(h, std::uint16_t(r.name.size()));
    Le::put16(h, zip64Sizes ? 20 : 0);
    h += r.name;
    if (zip64Sizes) {
        Le::put16(h, kZip64Extra);
        Le::put16(h, 16);
        Le::put64(h, r.size);
        Le::put64(h, r.compressed);
    }
    return h;
}

void TZipStreamWriter::Write(const TZipEntryData& e)
{
    if (!m_file) fail(QStringLiteral("it is not open"));
    if (e.name.size() > kMax16)
        throw TFileError(QStringLiteral("The entry name \"%1...\" is too long for a ZIP archive.")
                             .arg(Win1252::decode(e.name.left(40))));
    // compressed counts every byte of data, including a cipher header; offset is where the local
    // header starts.
    Record r{
        e.name,   e.crc,  e.dosTime, e.mode, std::uint64_t(e.data.size()), e.size, std::uint64_t(m_offset),
        e.method, e.flags};
    // The sizes are already known, so the local header holds them even when a descriptor follows.
    put(localHeader(r, false));
    put(e.data);
    if (e.flags & kFlagDescriptor) {
        QByteArray d;
        Le::put32(d, kDataDescriptor);
        Le::put32(d, r.crc);
        Le::put32(d, std::uint32_t(r.compressed));
        Le::put32(d, std::uint32_t(r.size));
        put(d);
    }
    // Grows the directory size by exactly what centralDirectory will emit for this record.
    m_cdSize += kCentralHeaderSize + r.name.size() + extraSize(r.size, r.compressed, r.offset);
    m_entries.push_back(std::move(r));
}

void TZipStreamWriter::WriteFile(const QByteArray& name, const QString& path, const TZipEntryOptions& options,
                                 std::uint64_t salt, const std::function<void(int)>& percent)
{
    if (!m_file) fail(QStringLiteral("it is not open"));
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        throw TFileError(
            QStringLiteral("The file %1 cannot be read: %2.").arg(shown(path), in.errorString()));
    const QFileInfo info(path);
    const std::int64_t total = in.size();
    // Decided from the size at opening. It fixes the header's form, since the patched header must
    // keep that length.
    const bool big = total >= kLargeFile;
    const int level = std::clamp(options.level, 0, 9);
    const bool cipher = !options.password.isEmpty();
    // The CRC and both sizes start at zero and are filled in after streaming. The mode is 0755 if
    // the owner may execute the file and 0644 otherwise.
    Record r{name,
             0,
             dosTimeOf(std::time_t(info.lastModified().toSecsSinceEpoch())),
             (info.permissions() & QFileDevice::ExeOwner) ? 0100755u : 0100644u,
             0,
             0,
             std::uint64_t(m_offset),
             std::uint16_t(level == 0 ? 0 : 8),
             std::uint16_t(levelFlags(level) | (cipher ? kFlagEnciphered | kFlagDescriptor : 0))};
    // The header goes out now and gets its sizes once they are known.
    const QByteArray header = localHeader(r, big);
    // A placeholder holding zero CRC and sizes, or kMax32 markers when big.
    put(header);
    std::unique_ptr<TPkwareCipher> c;
    if (cipher) {
        c = std::make_unique<TPkwareCipher>(options.password);
        char head[12];
        c->header(head, salt, std::uint8_t(r.dosTime >> 8));
        put(head, 12);
        // The 12 header bytes count toward the compressed size.
        r.compressed = 12;
    }
    std::unique_ptr<TDeflater> deflater;
    if (level > 0) deflater = std::make_unique<TDeflater>(level);
    QByteArray inBuf(kFileChunk, Qt::Uninitialized), outBuf(kFileChunk, Qt::Uninitialized);
    std::uint32_t crc = std::uint32_t(crc32(0, nullptr, 0));
    std::int64_t done = 0;
    // Every output byte is enciphered, written and counted here, so r.compressed always matches
    // the bytes written after the header.
    auto out = [&](char* data, std::int64_t n) {
        if (c) c->encrypt(data, n);
        put(data, n);
        r.compressed += std::uint64_t(n);
    };
    for (;;) {
        const std::int64_t n = in.read(inBuf.data(), kFileChunk);
        if (n < 0)
            throw TFileError(
                QStringLiteral("The file %1 cannot be read: %2.").arg(shown(path), in.errorString()));
        crc = crcOf(crc, inBuf.constData(), n);
        done += n;
        // A read of zero bytes marks the end. That pass still calls deflate with Z_FINISH to drain
        // the stream.
        const bool last = n == 0;
        if (!deflater) {
            if (n > 0) out(inBuf.data(), n);
        } else {
            z_stream& z = deflater->z();
            z.next_in = reinterpret_cast<Bytef*>(inBuf.data());
            z.avail_in = uInt(n);
            int rc;
            // Loops while the output chunk came back full, since deflate may hold more, and on the
            // last pass until Z_STREAM_END.
            do {
                z.next_out = reinterpret_cast<Bytef*>(outBuf.data());
                z.avail_out = uInt(outBuf.size());
                rc = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
                const std::int64_t produced = outBuf.size() - z.avail_out;
                if (produced > 0) out(outBuf.data(), produced);
            } while (z.avail_out == 0 || (last && rc != Z_STREAM_END));
        }
        // The read count is capped at the opening size, so a file that grows never reports past
        // 100.
        if (percent && total > 0) percent(int(std::min<std::int64_t>(done, total) * 100 / total));
        if (last) break;
    }
    r.crc = crc;
    r.size = std::uint64_t(done);
    // A file that opened below kLargeFile has 32-bit header fields and cannot hold 4 GB sizes.
    if (!big && (r.size >= kMax32 || r.compressed >= kMax32))
        fail(QStringLiteral("the file %1 grew past 4 GB while it was added").arg(shown(path)));
    // Big entries carry 64-bit sizes in the descriptor to match their ZIP64 local header.
    if (r.flags & kFlagDescriptor) {
        QByteArray d;
        Le::put32(d, kDataDescriptor);
        Le::put32(d, r.crc);
        if (big) {
            Le::put64(d, r.compressed);
            Le::put64(d, r.size);
        } else {
            Le::put32(d, std::uint32_t(r.compressed));
            Le::put32(d, std::uint32_t(r.size));
        }
        put(d);
    }
    // The sizes into the header written before the data.
    const QByteArray patched = localHeader(r, big);
    const std::int64_t headerAt = std::int64_t(r.offset);
    // m_offset − m_buffer.size() is the file position of the buffer's first byte. Example: with
    // m_offset 3,000,000 and 500,000 bytes buffered, the buffer starts at 2,500,000, so a header
    // at 2,600,000 is overwritten at buffer index 100,000 without any seek.
    if (headerAt >= m_offset - m_buffer.size()) {
        std::memcpy(m_buffer.data() + (headerAt - (m_offset - m_buffer.size())), patched.constData(),
                    size_t(patched.size()));
    } else {
        // The header has already reached the disk, so the buffer is flushed, the file seeks back
        // to patch the header, and then returns to m_offset for the next write.
        flush();
        if (!m_file->seek(headerAt) || m_file->write(patched) != patched.size() || !m_file->seek(m_offset))
            fail(WriteErrorText(*m_file));
    }
    m_cdSize += kCentralHeaderSize + r.name.size() + extraSize(r.size, r.compressed, r.offset);
    m_entries.push_back(std::move(r));
}

QByteArray TZipStreamWriter::centralDirectory(std::int64_t shift) const
{
    QByteArray cd;
    cd.reserve(qsizetype(m_cdSize + 64));
    for (const Record& r : m_entries) {
        // shift moves every offset by the difference between the stub in the file and the stub in
        // the output; Commit passes 0.
        const std::uint64_t offset = r.offset - std::uint64_t(shift);
        QByteArray extra;
        if (r.size >= kMax32) Le::put64(extra, r.size);
        if (r.compressed >= kMax32) Le::put64(extra, r.compressed);
        if (offset >= kMax32) Le::put64(extra, offset);
        Le::put32(cd, kCentralHeader);
        Le::put16(cd, kMadeBy);
        Le::put16(cd, extra.isEmpty() ? kNeeded : kNeeded64);
        Le::put16(cd, r.flags);
        Le::put16(cd, r.method);
        Le::put32(cd, r.dosTime);
        Le::put32(cd, r.crc);
        Le::put32(cd, std::uint32_t(std::min<std::uint64_t>(r.compressed, kMax32)));
        Le::put32(cd, std::uint32_t(std::min<std::uint64_t>(r.size, kMax32)));
        Le::put16(cd, std::uint16_t(r.name.size()));
        Le::put16(cd, extra.isEmpty() ? 0 : std::uint16_t(extra.size() + 4));
        Le::put16(cd, 0); // comment
        Le::put16(cd, 0); // disk
        Le::put16(cd, 0); // internal attributes
        // The Unix mode goes in the high 16 bits of the external attributes.
        Le::put32(cd, r.mode << 16);
        Le::put32(cd, std::uint32_t(std::min<std::uint64_t>(offset, kMax32)));
        cd += r.name;
        if (!extra.isEmpty()) {
            Le::put16(cd, kZip64Extra);
            Le::put16(cd, std::uint16_t(extra.size()));
            cd += extra;
        }
    }
    return cd;
}

QByteArray TZipStreamWriter::endRecords(std::int64_t cdOffset, std::int64_t cdSize) const
{
    const std::uint64_t count = m_entries.size();
    // ZIP64 records are added when the count exceeds 65,535, or when the directory's offset or
    // size reaches kMax32.
    const bool zip64 = count > kMax16 || std::uint64_t(cdOffset) >= kMax32 || std::uint64_t(cdSize) >= kMax32;
    QByteArray end;
    if (zip64) {
        // The ZIP64 end record sits directly after the central directory, and the locator points
        // to it.
        const std::uint64_t at = std::uint64_t(cdOffset + cdSize);
        Le::put32(end, kZip64EndRecord);
        // 44 is the record's length after its first 12 bytes.
        Le::put64(end, 44);
        Le::put16(end, (kMadeBy & 0xFF00) | kNeeded64);
        Le::put16(end, kNeeded64);
        Le::put32(end, 0);
        Le::put32(end, 0);
        Le::put64(end, count);
        Le::put64(end, count);
        Le::put64(end, std::uint64_t(cdSize));
        Le::put64(end, std::uint64_t(cdOffset));
        Le::put32(end, kZip64EndLocator);
        Le::put32(end, 0);
        Le::put64(end, at);
        // Total number of disks: one.
        Le::put32(end, 1);
    }
    Le::put32(end, kEndRecord);
    Le::put16(end, 0);
    Le::put16(end, 0);
    // The classic record's fields are capped at the marker values, sending readers to the ZIP64
    // record.
    Le::put16(end, std::uint16_t(std::min<std::uint64_t>(count, kMax16)));
    Le::put16(end, std::uint16_t(std::min<std::uint64_t>(count, kMax16)));
    Le::put32(end, std::uint32_t(std::min<std::uint64_t>(std::uint64_t(cdSize), kMax32)));
    Le::put32(end, std::uint32_t(std::min<std::uint64_t>(std::uint64_t(cdOffset), kMax32)));
    Le::put16(end, 0);
    return end;
}

std::int64_t TZipStreamWriter::ArchiveSize() const
{
    // Offsets are counted from the stub's end, as CommitWithoutStub writes them. The end records
    // are either 22 bytes or 98 bytes with ZIP64, depending only on endRecords' test.
    const std::int64_t cdOffset = m_offset - m_stubSize;
    return cdOffset + m_cdSize + endRecords(cdOffset, m_cdSize).size();
}

void TZipStreamWriter::commitTo(QFile& file, const QString& target)
{
    // The disk has the whole file before it takes the target's name.
    if (!file.flush() || ::fdatasync(int(file.handle())) != 0) fail(WriteErrorText(file));
    const QByteArray from = QFile::encodeName(file.fileName()), to = QFile::encodeName(target);
    // A POSIX rename within one directory replaces any existing target in a single step.
    if (::rename(from.constData(), to.constData()) != 0)
        throw TFileError(QStringLiteral("The file %1 cannot be written: %2.")
                             .arg(shown(target), QString::fromLocal8Bit(std::strerror(errno))));
}

void TZipStreamWriter::Commit()
{
    if (!m_file) fail(QStringLiteral("it is not open"));
    // The stub is included here, so every offset counts from the start of the file.
    const std::int64_t cdOffset = m_offset;
    const QByteArray cd = centralDirectory(0);
    put(cd);
    put(endRecords(cdOffset, cd.size()));
    flush();
    // Sets mode 0644 instead of the temporary file's owner-only mode.
    m_file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther);
    commitTo(*m_file, m_target);
    // Auto-removal is switched off only after the rename succeeds. If the rename throws, the
    // temporary file is still deleted on destruction.
    m_file->setAutoRemove(false);
    m_file.reset();
}

void TZipStreamWriter::CommitWithoutStub(const QString& target)
{
    // Copies with an empty stub, which shifts every offset by the full stub size; the file written
    // so far is then dropped.
    CopyWithStub(QByteArray(), target);
    Discard();
}

void TZipStreamWriter::CopyWithStub(const QByteArray& stub, const QString& target)
{
    if (!m_file) fail(QStringLiteral("it is not open"));
    // The file must hold every byte before it is read back.
    flush();
    const QFileInfo info(target);
    QDir().mkpath(info.absolutePath());
    QTemporaryFile out(info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(info.fileName())));
    if (!out.open())
        throw TFileError(
            QStringLiteral("The file %1 cannot be created: %2.").arg(shown(target), out.errorString()));
    auto write = [&](const char* data, qint64 length) {
        if (out.write(data, length) != length)
            throw TFileError(
                QStringLiteral("The file %1 cannot be written: %2.").arg(shown(target), WriteErrorText(out)));
    };
    write(stub.constData(), stub.size());
    // Copies only the entries region, from the end of the old stub to m_offset.
    if (!m_file->seek(m_stubSize)) fail(m_file->errorString());
    QByteArray piece(kBufferSize, Qt::Uninitialized);
    for (std::int64_t left = m_offset - m_stubSize; left > 0;) {
        const std::int64_t n = m_file->read(piece.data(), std::min<std::int64_t>(left, piece.size()));
        if (n <= 0) fail(m_file->errorString());
        write(piece.constData(), n);
        left -= n;
    }
    // The writer goes on at its own end.
    if (!m_file->seek(m_offset)) fail(m_file->errorString());
    // Example: with a 100,000-byte stub in the file and a 40,000-byte new stub, shift is 60,000,
    // so an entry at 100,000 is recorded at 40,000.
    const std::int64_t shift = m_stubSize - std::int64_t(stub.size());
    const std::int64_t cdOffset = m_offset - shift;
    const QByteArray cd = centralDirectory(shift);
    const QByteArray end = endRecords(cdOffset, cd.size());
    write(cd.constData(), cd.size());
    write(end.constData(), end.size());
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                       QFileDevice::ReadOther);
    commitTo(out, target);
    // out is a local temporary file; without this, its destructor would delete the file that was
    // just renamed.
    out.setAutoRemove(false);
}

void TZipStreamWriter::Discard()
{
    // The temporary file auto-removes itself when destroyed.
    m_file.reset(); // removes the file
    m_buffer.clear();
    m_entries.clear();
    // Resets all counters, so the next Open starts at offset zero.
    m_stubSize = m_offset = m_written = m_cdSize = 0;
}
