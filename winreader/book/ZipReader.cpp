/*
 * Opens a ZIP archive, chooses its directory and streams entries out of it. ReadZip reads up to
 * the last 65,577 bytes of the file and tries each end-record signature found there. For each one
 * it runs readDirectory (the end or ZIP64 end record, then readRecords) and then consistency,
 * which checks each local header against its record. The candidate whose entries span furthest
 * becomes m_entries and m_index. UnZipToBuffer and UnZipToStream find an entry by name and hand a
 * sink to readEntry, which reads the bytes through TStoredData, deciphers them with TCipher,
 * inflates deflated data with zlib and checks the CRC. All reads share m_file through readAt, and
 * entries exist only after ReadZip has filled m_entries.
 */
#include "ZipReader.h"

#include "Text.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace winbook {

// --- the format -------------------------------------------------------------------------------

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndRecord = 0x06054b50;
constexpr std::uint32_t kZip64EndRecord = 0x06064b50;
constexpr std::uint32_t kZip64Locator = 0x07064b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
// The end of the file searched for the end record: the longest comment, the record and a
// ZIP64 locator before it.
constexpr std::size_t kTailSize = 0xFFFF + kEndRecordSize + kZip64LocatorSize;
constexpr std::uint16_t kFlagEnciphered = 0x0001;
constexpr std::uint16_t kFlagDescriptor = 0x0008;
constexpr std::uint16_t kFlagStrongCipher = 0x0040;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
constexpr std::uint64_t kMaxOffset = std::uint64_t(std::numeric_limits<std::int64_t>::max());
constexpr std::size_t kCipherHeaderSize = 12;
constexpr std::size_t kChunk = 64 * 1024;

// Little-endian numbers taken one after another from bytes; a read past the end marks the
// reader spoilt and gives 0.
class TFields
{
public:
    // The reader only views `data`; the bytes must outlive it.
    TFields(const char* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint64_t take(std::size_t bytes)
    {
        // Bytes 50 4B 03 04 taken as 4 give 0x04034B50, the first byte being the lowest. A short
        // read moves to the end, so every later take also fails and gives 0.
        if (m_pos + bytes > m_size) {
            m_spoilt = true;
            m_pos = m_size;
            return 0;
        }
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            v |= std::uint64_t(static_cast<unsigned char>(m_data[m_pos + i])) << (8 * i);
        m_pos += bytes;
        return v;
    }
    std::uint16_t u16() { return std::uint16_t(take(2)); }
    std::uint32_t u32() { return std::uint32_t(take(4)); }
    std::uint64_t u64() { return take(8); }
    void skip(std::size_t bytes)
    {
        if (m_pos + bytes > m_size) {
            m_spoilt = true;
            m_pos = m_size;
        } else {
            m_pos += bytes;
        }
    }
    bool spoilt() const { return m_spoilt; }
    // True only when every byte was consumed and no read ran past the end; readZip64Fields uses it
    // to demand an exact fit.
    bool atEnd() const { return !m_spoilt && m_pos == m_size; }
    std::size_t left() const { return m_size - m_pos; }

private:
    const char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_spoilt = false;
};

// `p` must have 4 readable bytes; callers check this before calling.
std::uint32_t read32(const char* p)
{
    return TFields(p, 4).u32();
}

// Builds the reflected CRC-32 table (polynomial 0xEDB88320, the one zlib's crc32 uses), one entry
// per byte value.
std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

const std::array<std::uint32_t, 256>& crcTable()
{
    // Built once, on first use, as a function-local static.
    static const std::array<std::uint32_t, 256> table = makeCrcTable();
    return table;
}

// The traditional PKWARE cipher's three keys.
class TCipher
{
public:
    // The keys start from their fixed values and are stirred by each password byte in turn.
    explicit TCipher(const std::string& password)
    {
        for (const char c : password)
            update(static_cast<unsigned char>(c));
    }
    // Deciphers in place. Each keystream byte comes from key 2, and the keys are then updated with
    // the plain byte, so bytes must be fed in file order from the start of the entry's data.
    void decrypt(char* data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i) {
            const std::uint32_t t = (m_keys[2] & 0xFFFF) | 2;
            const auto plain =
                static_cast<unsigned char>(static_cast<unsigned char>(data[i]) ^ ((t * (t ^ 1)) >> 8));
            update(plain);
            data[i] = char(plain);
        }
    }

private:
    static std::uint32_t crc(std::uint32_t c, unsigned char b)
    {
        return crcTable()[(c ^ b) & 0xFF] ^ (c >> 8);
    }
    void update(unsigned char b)
    {
        m_keys[0] = crc(m_keys[0], b);
        m_keys[1] = (m_keys[1] + (m_keys[0] & 0xFF)) * 134775813u + 1;
        m_keys[2] = crc(m_keys[2], static_cast<unsigned char>(m_keys[1] >> 24));
    }
    std::uint32_t m_keys[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

// Whether the bytes form UTF-8, as a name flagged so must.
bool validUtf8(std::string_view text)
{
    // True when decoding and re-encoding give back the same bytes; any byte sequence that does not
    // survive the round trip counts as invalid.
    return EncodeUtf8(DecodeUtf8(text)) == text;
}

// The extra fields of a record: each an id, a length and data; a few zero bytes of padding
// may close them. Finds the first field of `id`.
bool findExtra(std::string_view extra, std::uint16_t id, std::string_view& field, bool& found)
{
    // Returns false when a field's length runs past the data or when bytes after the last whole
    // field are not zero. Fewer than 4 leftover bytes count as padding only if all are zero; for
    // example a trailing "\0\0" is accepted. Only the first field with `id` is reported.
    found = false;
    TFields f(extra.data(), extra.size());
    while (!f.spoilt() && f.left() >= 4) {
        const std::uint16_t fid = f.u16(), length = f.u16();
        const std::size_t at = extra.size() - f.left();
        if (length > f.left()) return false;
        if (fid == id && !found) {
            field = extra.substr(at, length);
            found = true;
        }
        f.skip(length);
    }
    // Starts at the first byte not consumed by a whole field.
    for (std::size_t i = extra.size() - f.left(); i < extra.size(); ++i)
        if (extra[i] != '\0') return false;
    return true;
}

} // namespace

// Any value not listed, Internal included, gives the generic text.
std::string ZipFaultText(TZipFault fault)
{
    switch (fault) {
    case TZipFault::NotZip:
        return "it is not a ZIP archive";
    case TZipFault::Inconsistent:
        return "it is damaged or truncated (its directory is inconsistent)";
    case TZipFault::Read:
        return "it is truncated or cannot be read (Read error: Success)";
    case TZipFault::Seek:
        return "it is truncated or cannot be read (Seek error: Success)";
    case TZipFault::EndOfFile:
        return "it is truncated or cannot be read (Premature end of file)";
    case TZipFault::Open:
        return "it cannot be opened (Can't open file: Success)";
    case TZipFault::NoEntry:
        return "it cannot be opened (No such file)";
    case TZipFault::SameName:
        return "it is damaged: two of its entries have the same name";
    case TZipFault::WrongPassword:
        return "the password is wrong";
    case TZipFault::NoPassword:
        return "it is enciphered and no password was given";
    case TZipFault::Crc:
        return "its data is damaged (CRC error)";
    case TZipFault::Zlib:
        return "its data is damaged (Zlib error: )";
    case TZipFault::MultiDisk:
        return "Multi-disk zip archives not supported";
    case TZipFault::MethodNotSupported:
        return "Compression method not supported";
    case TZipFault::CipherNotSupported:
        return "Encryption method not supported";
    case TZipFault::Internal:
        break;
    }
    return "Internal error";
}

// --- records ----------------------------------------------------------------------------------

namespace {

// Where a record's bytes come from: the directory read whole (`buffer`), or the file. A record
// cut short is a different fault in each.
struct TRecordSource
{
    const std::string* buffer = nullptr;
    std::function<std::size_t(std::uint64_t, std::size_t, std::string&)> file;

    // From the buffer, a start past its end is clamped, and assign keeps only what remains, so a
    // record cut short comes back shorter than `size`. From the file, `at` is passed as is to the
    // `file` function.
    std::size_t fetch(std::uint64_t at, std::size_t size, std::string& out) const
    {
        if (!buffer) return file(at, size, out);
        const std::size_t from = std::size_t(std::min<std::uint64_t>(at, buffer->size()));
        out.assign(*buffer, from, size);
        return out.size();
    }
};

// The ZIP64 sizes and offset of a record whose fields say they are there.
bool readZip64Fields(std::string_view extra, bool local, TZipEntry& e, TZipFault& fault)
{
    // The ZIP64 field stores, in order, the size, the compressed size, the offset and the disk,
    // and only those whose 32-bit fields are markers. A local header carries both sizes, so its
    // size slot is skipped when the size itself is not a marker.
    std::string_view field;
    bool found = false;
    findExtra(extra, kZip64Extra, field, found);
    if (!found) {
        fault = TZipFault::NoEntry;
        return false;
    }
    TFields f(field.data(), field.size());
    if (e.Size == kMax32)
        e.Size = f.u64();
    else if (local)
        f.skip(8);
    if (e.CompressedSize == kMax32) e.CompressedSize = f.u64();
    if (!local) {
        if (e.Offset == kMax32) e.Offset = f.u64();
        if (e.Disk == 0xFFFF) e.Disk = f.u32();
    }
    // The field must hold exactly the values taken. One left over or one missing is Inconsistent.
    if (!f.atEnd()) {
        fault = TZipFault::Inconsistent;
        return false;
    }
    return true;
}

// Reads a directory record (or a local header) at `at`; its length goes to `length`.
bool readRecord(const TRecordSource& source, std::uint64_t at, bool local, TZipEntry& e,
                std::uint64_t& length, TZipFault& fault)
{
    // A short fixed part means the directory ended early when reading from the buffer (NotZip), or
    // the file ended (EndOfFile).
    const std::size_t fixed = local ? kLocalHeaderSize : kCentralHeaderSize;
    std::string head;
    if (source.fetch(at, fixed, head) < fixed) {
        fault = source.buffer ? TZipFault::NotZip : TZipFault::EndOfFile;
        return false;
    }
    TFields f(head.data(), head.size());
    if (f.u32() != (local ? kLocalHeader : kCentralHeader)) {
        fault = TZipFault::NotZip;
        return false;
    }
    // The central header has a "version made by" field that the local header lacks; after it the
    // two layouts match up to the name and extra lengths.
    if (!local) f.u16(); // version made by
    e.VersionNeeded = f.u16();
    e.Flags = f.u16();
    e.Method = f.u16();
    e.DosTime = f.u16();
    e.DosDate = f.u16();
    e.Crc = f.u32();
    e.CompressedSize = f.u32();
    e.Size = f.u32();
    const std::size_t nameLength = f.u16(), extraLength = f.u16();
    // A local header has no comment, disk, attributes or offset, so those fields keep their
    // defaults in `e`.
    const std::size_t commentLength = local ? 0 : f.u16();
    if (!local) {
        e.Disk = f.u16();
        f.u16(); // internal attributes
        f.u32(); // external attributes
        e.Offset = f.u32();
    }
    // Name, extra and comment follow the fixed part in that order.
    const std::size_t variable = nameLength + extraLength + commentLength;
    std::string rest;
    if (source.fetch(at + fixed, variable, rest) < variable) {
        fault = source.buffer ? TZipFault::Inconsistent : TZipFault::EndOfFile;
        return false;
    }
    e.RawName = rest.substr(0, nameLength);
    // Name stops at the first NUL; RawName keeps every stored byte, and sameHeader compares the
    // full RawName.
    e.Name = e.RawName.substr(0, e.RawName.find('\0'));
    const std::string_view extra = std::string_view(rest).substr(nameLength, extraLength);
    const std::string_view comment = std::string_view(rest).substr(nameLength + extraLength);
    std::string_view ignored;
    bool found = false;
    // Names and comments are checked as UTF-8 only when the UTF-8 flag is set. The findExtra call
    // with id 0 checks only that the extra fields are well formed; what it finds is ignored.
    if (((e.Flags & kFlagUtf8) && (!validUtf8(e.RawName) || !validUtf8(comment))) ||
        !findExtra(extra, 0, ignored, found)) {
        fault = TZipFault::Inconsistent;
        return false;
    }
    // Any 0xFFFFFFFF marker makes the ZIP64 field required. Disk 0xFFFF alone does not trigger the
    // lookup.
    if ((e.Size == kMax32 || e.CompressedSize == kMax32 || e.Offset == kMax32) &&
        !readZip64Fields(extra, local, e, fault))
        return false;
    // Offsets must fit a signed 64-bit stream offset so readAt can seek to them.
    if (e.Offset > kMaxOffset) {
        fault = TZipFault::Seek;
        return false;
    }
    length = fixed + variable;
    return true;
}

// Whether a local header agrees with its directory record.
bool sameHeader(const TZipEntry& central, const TZipEntry& local)
{
    // The directory may need a higher version than the local header, but everything else listed
    // must match exactly.
    if (central.VersionNeeded < local.VersionNeeded || central.Method != local.Method ||
        central.DosTime != local.DosTime || central.DosDate != local.DosDate ||
        central.RawName != local.RawName)
        return false;
    if (central.Crc != local.Crc || central.CompressedSize != local.CompressedSize ||
        central.Size != local.Size) {
        // A data descriptor after the data may carry them, the local header zeros.
        if (!(local.Flags & kFlagDescriptor) || local.Crc != 0 || local.CompressedSize != 0 ||
            local.Size != 0)
            return false;
    }
    return true;
}

} // namespace

// A directory found through one end record.
struct TZipReader::TCandidate
{
    // Entries is the count the end record gives; readRecords may raise it in steps of 65536 when
    // the count was stored modulo 65536.
    std::uint64_t Entries = 0;
    // Size and Offset are the directory's byte length and its position from the start of the file.
    std::uint64_t Size = 0;
    std::uint64_t Offset = 0;
    std::uint64_t RecordAt = 0; // where the end record (or the ZIP64 end record) lies
    bool Zip64 = false;
    // Filled by readRecords; on success this becomes m_entries.
    std::vector<TZipEntry> Records;
};

// --- the archive ------------------------------------------------------------------------------

TZipReader::TZipReader(std::filesystem::path path, std::string password, std::int64_t maxBufferSize)
    : m_path(std::move(path)), m_password(std::move(password)), m_maxBufferSize(maxBufferSize)
{
}

TZipReader::~TZipReader() = default;

std::string TZipReader::where() const
{
    return "the archive " + ShownPath(m_path);
}

std::string TZipReader::quoted(const std::string& rawName) const
{
    return "\"" + FromWin1252(rawName) + "\"";
}

void TZipReader::fail(const std::string& message) const
{
    throw TBookError(TBookError::Kind::Zip, message);
}

std::size_t TZipReader::readAt(std::uint64_t offset, char* data, std::size_t size)
{
    // A read past the end leaves eof and fail set, which would make seekg fail, so the state is
    // cleared before seeking and again after reading.
    m_file.clear();
    if (offset > kMaxOffset || !m_file.seekg(std::streamoff(offset))) return 0;
    m_file.read(data, std::streamsize(size));
    const std::streamsize got = m_file.gcount();
    m_file.clear();
    // The result is the number of bytes actually read, 0 on a failed seek; a short count means the
    // file ended.
    return got > 0 ? std::size_t(got) : 0;
}

std::uint64_t TZipReader::fileSize()
{
    // tellg gives -1 on failure, which becomes 0, and ReadZip then reports the file as empty.
    m_file.clear();
    m_file.seekg(0, std::ios::end);
    const std::streamoff size = m_file.tellg();
    m_file.clear();
    return size > 0 ? std::uint64_t(size) : 0;
}

// Scans m_entries in order, comparing Name (the name up to its first NUL), so the first match
// wins.
int TZipReader::IndexOf(const std::string& rawName) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].Name == rawName) return int(i);
    return -1;
}

// The end record at `at` of the file's tail (which starts at `tailStart` in the file).
bool TZipReader::readEndRecord(const std::string& tail, std::uint64_t tailStart, std::size_t at,
                               TCandidate& cd, TZipFault& fault)
{
    // The caller has checked that 22 bytes are present at `at`; the first u32 is the signature.
    TFields f(tail.data() + at, tail.size() - at);
    f.u32();
    // Both 16-bit disk numbers are read as one u32, so either being nonzero is MultiDisk.
    if (f.u32() != 0) { // this disk, the directory's disk
        fault = TZipFault::MultiDisk;
        return false;
    }
    const std::uint16_t here = f.u16();
    cd.Entries = f.u16();
    if (cd.Entries != here) {
        fault = TZipFault::NotZip;
        return false;
    }
    cd.Size = f.u32();
    cd.Offset = f.u32();
    cd.RecordAt = tailStart + at;
    // The directory lies before the end record (where exactly is not checked: an archive
    // whose directory is followed by other bytes still reads).
    if (cd.Offset + cd.Size > cd.RecordAt) {
        fault = TZipFault::Inconsistent;
        return false;
    }
    return true;
}

// The ZIP64 end record that the locator before the end record at `at` points to.
bool TZipReader::readZip64EndRecord(const std::string& tail, std::uint64_t tailStart, std::size_t at,
                                    TCandidate& cd, TZipFault& fault)
{
    // The 20-byte locator sits right before the end record; readDirectory has checked its
    // signature and that `at` is at least 20.
    const std::uint64_t locatorAt = tailStart + at - kZip64LocatorSize;
    TFields locator(tail.data() + at - kZip64LocatorSize, kZip64LocatorSize);
    locator.u32();
    std::uint32_t disks = locator.u32();
    const std::uint64_t recordAt = locator.u64();
    std::uint32_t diskCount = locator.u32();
    if (recordAt > kMaxOffset) {
        fault = TZipFault::Seek;
        return false;
    }
    std::string record(kZip64EndRecordSize, '\0');
    // The ZIP64 end record must end before the locator and must be fully readable with its own
    // signature.
    if (recordAt + kZip64EndRecordSize > locatorAt ||
        readAt(recordAt, record.data(), record.size()) < record.size() ||
        read32(record.data()) != kZip64EndRecord) {
        fault = TZipFault::Inconsistent;
        return false;
    }
    TFields f(record.data() + 4, record.size() - 4);
    f.u64(); // the record's size
    f.u32(); // versions
    // The disk fields read from the locator are replaced here by those of the ZIP64 end record,
    // and only the latter are checked.
    disks = f.u32();
    diskCount = f.u32();
    cd.Entries = f.u64();
    const std::uint64_t here = cd.Entries;
    cd.Entries = f.u64();
    cd.Size = f.u64();
    cd.Offset = f.u64();
    cd.RecordAt = recordAt;
    cd.Zip64 = true;
    if (disks != 0 || diskCount != 0 || here != cd.Entries) {
        fault = TZipFault::MultiDisk;
        return false;
    }
    // The second condition catches Offset + Size wrapping past 2^64.
    if (cd.Offset > kMaxOffset || cd.Offset + cd.Size < cd.Offset) {
        fault = TZipFault::Seek;
        return false;
    }
    // Each record takes at least 46 bytes, so a 460-byte directory can hold at most 10; a larger
    // count cannot fit.
    if (cd.Offset + cd.Size > recordAt || cd.Entries > cd.Size / kCentralHeaderSize) {
        fault = TZipFault::Inconsistent;
        return false;
    }
    return true;
}

// The directory of the end record at `at`: its records, each read and counted.
bool TZipReader::readDirectory(const std::string& tail, std::uint64_t tailStart, std::size_t at,
                               TCandidate& cd, TZipFault& fault)
{
    // A locator signature 20 bytes before the end record selects the ZIP64 path.
    const bool zip64 =
        at >= kZip64LocatorSize && read32(tail.data() + at - kZip64LocatorSize) == kZip64Locator;
    if (zip64 ? !readZip64EndRecord(tail, tailStart, at, cd, fault)
              : !readEndRecord(tail, tailStart, at, cd, fault))
        return false;
    // The comment runs exactly to the end of the file.
    const std::size_t commentLength = TFields(tail.data() + at + 20, 2).u16();
    // For example, a 22-byte record followed by 5 bytes to the end of the file needs a comment
    // length of exactly 5.
    if (tail.size() - at - kEndRecordSize != commentLength) {
        fault = TZipFault::Inconsistent;
        return false;
    }
    return readRecords(tail, tailStart, cd, fault);
}

bool TZipReader::readRecords(const std::string& tail, std::uint64_t tailStart, TCandidate& cd,
                             TZipFault& fault)
{
    // A directory within the tail is read from it, else from the file.
    std::string inTail;
    TRecordSource source;
    // If the directory starts inside the tail, it is cut from the tail, and records then come from
    // that copy. A directory starting before the tail is read from the file at cd.Offset plus the
    // record's position.
    if (cd.Offset >= tailStart) {
        inTail = tail.substr(std::size_t(cd.Offset - tailStart), std::size_t(cd.Size));
        source.buffer = &inTail;
    } else {
        // Captures `cd` by reference; `source` is local and does not outlive it.
        source.file = [this, &cd](std::uint64_t at, std::size_t size, std::string& out) {
            out.assign(size, '\0');
            out.resize(readAt(cd.Offset + at, out.data(), size));
            return out.size();
        };
    }
    std::uint64_t left = cd.Size, expected = cd.Entries, position = 0;
    bool grown = false;
    while (left > 0) {
        // Worked example: 70,000 records stored as 4,464 (70,000 − 65,536). After 4,464 records at
        // least 46 bytes remain, so the expected count becomes 70,000 and reading goes on.
        if (cd.Records.size() == expected) {
            // Some writers store the count modulo 65536: read on while records follow.
            if (cd.Zip64 || left < kCentralHeaderSize) break;
            expected += 0x10000;
            grown = true;
        }
        TZipEntry e;
        std::uint64_t length = 0;
        if (!readRecord(source, position, false, e, length, fault)) {
            // Once the count has grown, a missing record means the directory is damaged, not that
            // the file isn't a ZIP.
            if (grown && fault == TZipFault::NotZip) fault = TZipFault::Inconsistent;
            return false;
        }
        // A record running past the directory's size ends the loop. The count check below then
        // reports Inconsistent.
        if (length > left) break;
        cd.Records.push_back(std::move(e));
        left -= length;
        position += length;
    }
    // Both the record count and the directory's byte size must be used up exactly.
    if (cd.Records.size() != expected || left > 0) {
        fault = TZipFault::Inconsistent;
        return false;
    }
    return true;
}

// How far the entries of a directory reach (its span), or -1 when a local header does not
// agree with its record.
std::int64_t TZipReader::consistency(const TCandidate& cd, TZipFault& fault)
{
    // The span runs from the lowest local header offset to the furthest end of header plus name
    // plus compressed data. The search in ReadZip uses it to rank candidates.
    std::uint64_t low = cd.Records.empty() ? 0 : cd.Records.front().Offset, high = low;
    TRecordSource file;
    file.file = [this](std::uint64_t at, std::size_t size, std::string& out) {
        out.assign(size, '\0');
        out.resize(readAt(at, out.data(), size));
        return out.size();
    };
    for (const TZipEntry& e : cd.Records) {
        low = std::min(low, e.Offset);
        // For example, offset 100, 9-byte name and 500 compressed bytes give 100 + 500 + 9 + 30 =
        // 639. Extra fields are not counted.
        const std::uint64_t end = e.Offset + e.CompressedSize + e.RawName.size() + kLocalHeaderSize;
        high = std::max(high, end);
        // Every entry must lie before the directory; `end < e.Offset` catches the sum wrapping
        // around.
        if (low > cd.Offset || high > cd.Offset || end < e.Offset) {
            fault = TZipFault::NotZip;
            return -1;
        }
        TZipEntry local;
        std::uint64_t length = 0;
        // Each local header is read from the file at the entry's absolute offset, so a missing or
        // wrong header fails this candidate.
        if (!readRecord(file, e.Offset, true, local, length, fault)) return -1;
        if (!sameHeader(e, local)) {
            fault = TZipFault::Inconsistent;
            return -1;
        }
    }
    // A directory with no records spans 0, which still beats the starting best of −1.
    return std::int64_t(std::min<std::uint64_t>(high - low, kMaxOffset));
}

void TZipReader::ReadZip()
{
    // The state is reset first, so a failed read leaves no entries from an earlier call.
    m_entries.clear();
    m_index.clear();
    m_file.close();
    std::error_code error;
    if (!std::filesystem::exists(m_path, error))
        fail("The archive " + ShownPath(m_path) + " does not exist.");
    if (std::filesystem::is_directory(m_path, error))
        fail("The archive " + ShownPath(m_path) + " is a folder, not a file.");
    m_file.open(m_path, std::ios::binary);
    if (!m_file)
        fail("The archive " + ShownPath(m_path) + " cannot be read: " + ZipFaultText(TZipFault::Open) + ".");
    const std::uint64_t size = fileSize();
    if (size == 0)
        fail("The archive " + ShownPath(m_path) + " cannot be read: the file is empty, not a ZIP archive.");

    // A candidate that fails overwrites the fault, so the message reports the last candidate
    // tried. NotZip stays when no end record is found at all.
    TZipFault fault = TZipFault::NotZip;
    std::int64_t best = -1;
    TCandidate chosen;
    if (size >= kEndRecordSize) {
        const std::size_t tailSize = std::size_t(std::min<std::uint64_t>(size, kTailSize));
        const std::uint64_t tailStart = size - tailSize;
        std::string tail(tailSize, '\0');
        if (readAt(tailStart, tail.data(), tailSize) < tailSize) fail(where() + " cannot be read.");
        // Every end record in the tail, first to last; the one whose entries reach furthest wins.
        for (std::size_t at = tailSize >= kTailSize ? kZip64LocatorSize : 0; at + kEndRecordSize <= tailSize;
             ++at) {
            if (read32(tail.data() + at) != kEndRecord) continue;
            TCandidate cd;
            if (!readDirectory(tail, tailStart, at, cd, fault)) continue;
            const std::int64_t span = consistency(cd, fault);
            // Strictly greater, so among equal spans the earliest candidate in the tail is kept.
            if (span > best) {
                best = span;
                chosen = std::move(cd);
            }
        }
    }
    if (best < 0) {
        // Before the generic fault, an entry claiming more than the buffer limit is reported,
        // since that message is clearer.
        const std::string claim = claimBeyond();
        if (!claim.empty()) fail(claim);
        fail("The archive " + ShownPath(m_path) + " cannot be read: " + ZipFaultText(fault) + ".");
    }
    m_entries = std::move(chosen.Records);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (!m_index.emplace(m_entries[i].Name, int(i)).second) {
            m_entries.clear();
            m_index.clear();
            fail("The archive " + ShownPath(m_path) +
                 " cannot be read: " + ZipFaultText(TZipFault::SameName) + ".");
        }
}

// The first entry whose directory record claims more than an entry may hold, as a message,
// or empty: an absurd claim is the clearer answer when the archive cannot be opened.
std::string TZipReader::claimBeyond()
{
    const std::uint64_t size = fileSize();
    // Only the plain end record with its longest comment is searched; ZIP64 archives are not
    // examined here.
    const std::size_t tailSize = std::size_t(std::min<std::uint64_t>(size, 0xFFFF + kEndRecordSize));
    std::string tail(tailSize, '\0');
    if (size < kEndRecordSize || readAt(size - tailSize, tail.data(), tailSize) < tailSize) return {};
    // Scans from the last possible position down to 0, so the end record nearest the end of the
    // file whose comment reaches the end is used.
    for (std::size_t at = tailSize - kEndRecordSize + 1; at-- > 0;) {
        TFields f(tail.data() + at, kEndRecordSize);
        if (f.u32() != kEndRecord ||
            at + kEndRecordSize + TFields(tail.data() + at + 20, 2).u16() != tailSize)
            continue;
        const std::uint16_t disk = f.u16(), cdDisk = f.u16(), here = f.u16(), entries = f.u16();
        const std::uint32_t cdSize = f.u32(), cdOffset = f.u32();
        const std::uint64_t recordAt = size - tailSize + at;
        // Any ZIP64 marker, multi-disk value, count mismatch or oversized directory ends the
        // search with no message.
        if (entries == 0xFFFF || cdSize == kMax32 || cdOffset == kMax32 || disk != 0 || cdDisk != 0 ||
            here != entries || cdSize > recordAt)
            return {};
        std::string cd(cdSize, '\0');
        // The directory is taken as the bytes just before the end record, not from the stored
        // offset.
        if (readAt(recordAt - cdSize, cd.data(), cd.size()) < cd.size()) return {};
        std::size_t pos = 0;
        for (int i = 0; i < entries; ++i) {
            if (pos + kCentralHeaderSize > cd.size() || read32(cd.data() + pos) != kCentralHeader) return {};
            // The 10 bytes at offset 24 of a central record hold the uncompressed size and then
            // the name, extra and comment lengths.
            TFields r(cd.data() + pos + 24, 10);
            const std::uint32_t claimed = r.u32();
            const std::size_t nameLength = r.u16(), extraLength = r.u16(), commentLength = r.u16();
            const std::size_t next = pos + kCentralHeaderSize + nameLength + extraLength + commentLength;
            if (next > cd.size()) return {};
            // Only the uncompressed size is compared; the first entry over the limit is reported.
            if (std::int64_t(claimed) > m_maxBufferSize)
                return "The entry " + quoted(cd.substr(pos + kCentralHeaderSize, nameLength)) +
                       " of the archive " + ShownPath(m_path) + " claims " + std::to_string(claimed) +
                       " bytes, more than the " + std::to_string(m_maxBufferSize) +
                       " bytes an entry of it may hold.";
            pos = next;
        }
        return {};
    }
    return {};
}

// --- entries ----------------------------------------------------------------------------------

void TZipReader::entryFailed(int index, TZipFault fault, bool enciphered) const
{
    std::string cause = ZipFaultText(fault);
    // For enciphered entries, CRC and zlib faults are worded to include the chance of a wrong
    // password, since the one-byte header check also passes some wrong passwords.
    if (enciphered && (fault == TZipFault::Crc || fault == TZipFault::Zlib))
        cause = "the password is wrong or the entry is damaged";
    fail("The entry " + quoted(m_entries[std::size_t(index)].Name) + " of " + where() +
         " cannot be read: " + cause + ".");
}

namespace {

// The stored bytes of an entry, read piece by piece and deciphered when enciphered.
class TStoredData
{
public:
    using Reader = std::function<std::size_t(std::uint64_t, char*, std::size_t)>;
    // `size` is the entry's compressed size, which includes the 12-byte cipher header when the
    // entry is enciphered.
    TStoredData(Reader read, std::uint64_t start, std::uint64_t size)
        : m_read(std::move(read)), m_at(start), m_left(size)
    {
    }

    // Reads and checks the cipher's header; false with the fault when it cannot be read or
    // the password does not fit.
    bool startCipher(const std::string& password, const TZipEntry& e, TZipFault& fault)
    {
        // The header is deciphered through `take`, advancing the keys past it before any data is
        // read.
        m_cipher = std::make_unique<TCipher>(password);
        char header[kCipherHeaderSize];
        if (!take(header, sizeof header)) {
            fault = TZipFault::EndOfFile;
            return false;
        }
        // The last byte repeats the high byte of the time, or of the CRC.
        const auto check = static_cast<unsigned char>(header[kCipherHeaderSize - 1]);
        // Worked example: DosTime 0x6A3C makes 0x6A the expected byte; a CRC of 0x9F00_1234 would
        // allow 0x9F as well.
        if (check != (e.DosTime >> 8) && check != (e.Crc >> 24)) {
            fault = TZipFault::WrongPassword;
            return false;
        }
        return true;
    }

    // The next piece into `buffer`: its size, 0 at the end; false when the file ends first.
    bool next(std::string& buffer, std::size_t& got)
    {
        // The piece is at most 64 KiB. `buffer` always gets 64 KiB so it can be reused; only the
        // first `got` bytes count.
        got = std::size_t(std::min<std::uint64_t>(m_left, kChunk));
        buffer.resize(kChunk);
        return got == 0 || take(buffer.data(), got);
    }

private:
    bool take(char* data, std::size_t size)
    {
        // A request larger than what remains fails without reading.
        if (size > m_left) return false;
        const std::size_t got = m_read(m_at, data, size);
        m_at += got;
        m_left -= got;
        // Only the bytes actually read are deciphered, keeping the keystream in step with the
        // file.
        if (m_cipher) m_cipher->decrypt(data, got);
        return got == size;
    }

    Reader m_read;
    std::uint64_t m_at;
    std::uint64_t m_left;
    std::unique_ptr<TCipher> m_cipher;
};

// Inflates raw deflate data from `data` into `sink`; the fault when the data is not deflate.
bool inflateInto(TStoredData& data, const std::function<void(const char*, std::size_t)>& sink,
                 TZipFault& fault)
{
    // -MAX_WBITS selects raw deflate with no zlib header, as ZIP entries store it.
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        fault = TZipFault::Internal;
        return false;
    }
    std::string in, out(kChunk, '\0');
    bool ok = true;
    for (bool more = true; more;) {
        if (z.avail_in == 0) {
            std::size_t got = 0;
            if (!data.next(in, got)) {
                fault = TZipFault::EndOfFile;
                ok = false;
                break;
            }
            // Running out of input before Z_STREAM_END is not an error here; a truncated stream
            // shows up as a CRC mismatch.
            if (got == 0) break; // the input ends: what came out is checked by its CRC
            z.next_in = reinterpret_cast<Bytef*>(in.data());
            z.avail_in = uInt(got);
        }
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        const int result = inflate(&z, Z_SYNC_FLUSH);
        // Z_BUF_ERROR with no input left only means inflate needs more input, so the loop fetches
        // the next piece.
        if (result != Z_OK && result != Z_STREAM_END && !(result == Z_BUF_ERROR && z.avail_in == 0)) {
            fault = TZipFault::Zlib;
            ok = false;
            break;
        }
        // Passes whatever came out this round, possibly nothing, to the sink.
        sink(out.data(), out.size() - z.avail_out);
        // Input after the end of the deflate stream is left unread.
        more = result != Z_STREAM_END;
    }
    inflateEnd(&z);
    return ok;
}

} // namespace

void TZipReader::readEntry(int index, const std::function<void(const char*, std::size_t)>& sink)
{
    const TZipEntry& e = m_entries[std::size_t(index)];
    const bool enciphered = e.Flags & kFlagEnciphered;
    // The order of the checks decides which fault is reported when several apply: no password,
    // then strong cipher, then method.
    if (enciphered && m_password.empty()) entryFailed(index, TZipFault::NoPassword, false);
    if (enciphered && (e.Flags & kFlagStrongCipher)) entryFailed(index, TZipFault::CipherNotSupported, false);
    if (e.Method != kMethodStored && e.Method != kMethodDeflated)
        entryFailed(index, TZipFault::MethodNotSupported, false);
    char head[kLocalHeaderSize];
    if (readAt(e.Offset, head, sizeof head) < sizeof head) entryFailed(index, TZipFault::EndOfFile, false);
    // The name and extra lengths of the local header sit at offset 26. The data starts after them:
    // offset 100, name 9, extra 4 gives 100 + 30 + 13 = 143.
    TFields lengths(head + 26, 4);
    const std::uint64_t start = e.Offset + kLocalHeaderSize + lengths.u16() + lengths.u16();
    // An entry with no stored bytes yields nothing and its CRC is not checked.
    if (e.CompressedSize == 0) return;

    TStoredData data([this](std::uint64_t at, char* to, std::size_t size) { return readAt(at, to, size); },
                     start, e.CompressedSize);
    TZipFault fault = TZipFault::Internal;
    if (enciphered && !data.startCipher(m_password, e, fault)) entryFailed(index, fault, enciphered);
    // zlib's crc32 starts from 0 and is carried across pieces, so the result covers every byte
    // passed to the sink in order.
    std::uint32_t crc = 0;
    auto counted = [&](const char* bytes, std::size_t n) {
        crc = std::uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(bytes), uInt(n)));
        sink(bytes, n);
    };
    if (e.Method == kMethodDeflated) {
        if (!inflateInto(data, counted, fault)) entryFailed(index, fault, enciphered);
    } else {
        std::string piece;
        std::size_t got = 0;
        for (;;) {
            if (!data.next(piece, got)) entryFailed(index, TZipFault::EndOfFile, enciphered);
            if (got == 0) break;
            counted(piece.data(), got);
        }
    }
    // The sink has already received every byte when the CRC is checked, so a mismatch throws after
    // the output was produced.
    if (crc != e.Crc) entryFailed(index, TZipFault::Crc, enciphered);
}

bool TZipReader::UnZipToBuffer(const std::string& rawName, std::string& out)
{
    out.clear();
    const int index = IndexOf(rawName);
    if (index < 0) return false;
    const TZipEntry& e = m_entries[std::size_t(index)];
    const std::string limit = std::to_string(m_maxBufferSize);
    auto tooLarge = [&](std::uint64_t size, const char* how) {
        fail("The entry " + quoted(e.Name) + " of " + where() + " " + how + " " + std::to_string(size) +
             " bytes, more than the " + limit + " bytes an entry of it may hold.");
    };
    // A declared size over the limit throws before any data is read; the shown size is clamped to
    // the largest signed 64-bit value.
    if (e.Size > std::uint64_t(m_maxBufferSize))
        tooLarge(std::min<std::uint64_t>(e.Size, kMaxOffset), "claims");
    // Reserves at most 64 MiB (67,108,864 bytes) up front, however large the declared size.
    out.reserve(std::size_t(std::min<std::uint64_t>(e.Size, 64u << 20)));
    readEntry(index, [&](const char* bytes, std::size_t n) {
        out.append(bytes, n);
        // Checked after each append, so the limit may be exceeded by up to one piece before the
        // throw.
        if (out.size() > std::uint64_t(m_maxBufferSize)) tooLarge(out.size(), "expands to more than");
    });
    return true;
}

bool TZipReader::UnZipToStream(const std::string& rawName, std::ostream& out)
{
    const int index = IndexOf(rawName);
    if (index < 0) return false;
    readEntry(index, [&](const char* bytes, std::size_t n) {
        // A failed write throws; bytes written before the failure stay in `out`.
        if (!out.write(bytes, std::streamsize(n)))
            fail("The entry " + quoted(m_entries[std::size_t(index)].Name) + " of " + where() +
                 " cannot be written out.");
    });
    return true;
}

} // namespace winbook
