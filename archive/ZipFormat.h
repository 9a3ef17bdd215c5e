#pragma once

#include <QByteArray>

#include <cstdint>

// The ZIP file format as this program reads and writes it: the signatures that open its
// records, the sizes of their fixed parts, the general purpose flags and the extra field
// ids in use. Every number is stored little-endian (see Le below).
namespace ZipFormat {

// The two bytes every record signature begins with.
inline constexpr char kSignaturePrefix[] = "PK";

inline constexpr std::uint32_t kLocalHeader = 0x04034b50;     // "PK\3\4", before each entry's data
inline constexpr std::uint32_t kDataDescriptor = 0x08074b50;  // "PK\7\8", after the data when flagged
inline constexpr std::uint32_t kCentralHeader = 0x02014b50;   // "PK\1\2", one per entry in the directory
inline constexpr std::uint32_t kEndRecord = 0x06054b50;       // "PK\5\6", ends the archive
inline constexpr std::uint32_t kZip64EndRecord = 0x06064b50;  // "PK\6\6"
inline constexpr std::uint32_t kZip64EndLocator = 0x07064b50; // "PK\6\7", points at the ZIP64 end record

// The fixed parts of the records, names, extra fields and comments not counted.
inline constexpr int kLocalHeaderSize = 30;
inline constexpr int kCentralHeaderSize = 46;
inline constexpr int kEndRecordSize = 22;
inline constexpr int kMaxCommentSize = 0xFFFF; // an end record's comment at most

// General purpose flags.
inline constexpr std::uint16_t kFlagEnciphered = 0x0001;
inline constexpr std::uint16_t kFlagDescriptor = 0x0008; // sizes and CRC follow the data
inline constexpr std::uint16_t kFlagUtf8 = 0x0800;       // names and comments are UTF-8

// Extra field ids.
inline constexpr std::uint16_t kZip64Extra = 0x0001; // 64-bit sizes and offset

// A field holding this value has its true value in the ZIP64 extra field or end record.
inline constexpr std::uint16_t kMax16 = 0xFFFF;
inline constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;

} // namespace ZipFormat

// Little-endian numbers: readN takes them from bytes, putN appends them to a byte array,
// storeN writes them over bytes in place.
namespace Le {

inline std::uint16_t read16(const char* p)
{
    return std::uint16_t(std::uint8_t(p[0]) | std::uint8_t(p[1]) << 8);
}

inline std::uint32_t read32(const char* p)
{
    return std::uint32_t(read16(p)) | std::uint32_t(read16(p + 2)) << 16;
}

inline std::uint64_t read64(const char* p)
{
    return std::uint64_t(read32(p)) | std::uint64_t(read32(p + 4)) << 32;
}

inline void store16(char* p, std::uint16_t v)
{
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}

inline void store32(char* p, std::uint32_t v)
{
    store16(p, std::uint16_t(v & 0xFFFF));
    store16(p + 2, std::uint16_t(v >> 16));
}

inline void store64(char* p, std::uint64_t v)
{
    store32(p, std::uint32_t(v & 0xFFFFFFFFu));
    store32(p + 4, std::uint32_t(v >> 32));
}

inline void put16(QByteArray& out, std::uint16_t v)
{
    char b[2];
    store16(b, v);
    out.append(b, 2);
}

inline void put32(QByteArray& out, std::uint32_t v)
{
    char b[4];
    store32(b, v);
    out.append(b, 4);
}

inline void put64(QByteArray& out, std::uint64_t v)
{
    char b[8];
    store64(b, v);
    out.append(b, 8);
}

} // namespace Le

namespace ZipFormat {

// The four bytes of a signature as they stand in a file, to search for.
inline QByteArray signatureBytes(std::uint32_t signature)
{
    QByteArray bytes;
    Le::put32(bytes, signature);
    return bytes;
}

// Whether the bytes at `p` (four at least) are the signature.
inline bool isSignature(const char* p, std::uint32_t signature)
{
    return Le::read32(p) == signature;
}

} // namespace ZipFormat
