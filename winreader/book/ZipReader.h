#pragma once

// The book archive as the reader reads it: a ZIP archive (ZIP64 records too), its entries
// stored or deflated and enciphered with the traditional PKWARE cipher. The archive may
// follow other bytes (the reader program): its offsets count from the start of the file.
//
// The archive is checked as the Linux reader checks it before it trusts it: the end record
// must close the file, the directory must end where the end record begins, and every local
// header must agree with its directory record. Whatever the bytes, every read is bounded and
// a failure throws TBookError (kind Zip) with the Linux reader's words.

#include "WinBook.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

namespace winbook {

// Why the archive or an entry cannot be read.
enum class TZipFault
{
    NotZip,
    Inconsistent,
    Read,
    Seek,
    EndOfFile,
    Open,
    NoEntry,
    SameName,
    WrongPassword,
    NoPassword,
    Crc,
    Zlib,
    MultiDisk,
    MethodNotSupported,
    CipherNotSupported,
    Internal,
};

// The cause as the Linux reader words it ("the password is wrong").
std::string ZipFaultText(TZipFault fault);

struct TZipEntry
{
    std::string Name;    // raw Windows-1252 bytes, up to a NUL
    std::string RawName; // the whole name as stored
    std::uint16_t VersionNeeded = 0;
    std::uint16_t Flags = 0;
    std::uint16_t Method = 0;
    std::uint16_t DosTime = 0;
    std::uint16_t DosDate = 0;
    std::uint32_t Crc = 0;
    std::uint64_t CompressedSize = 0;
    std::uint64_t Size = 0;
    std::uint64_t Offset = 0; // of the local header, from the start of the file
    std::uint32_t Disk = 0;
};

class TZipReader
{
public:
    // `maxBufferSize`: the most an entry read into memory may hold.
    TZipReader(std::filesystem::path path, std::string password, std::int64_t maxBufferSize);
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;

    // Reads the directory. Throws TBookError.
    void ReadZip();

    int Count() const { return int(m_entries.size()); }
    const TZipEntry& Entry(int index) const { return m_entries.at(std::size_t(index)); }
    // The entry of this raw name (letter case counts), or -1.
    int IndexOf(const std::string& rawName) const;

    // Reads the entry of this raw name into `out`; false when there is none. Throws TBookError.
    bool UnZipToBuffer(const std::string& rawName, std::string& out);
    // Writes the entry's bytes to `out`; false when there is none. Throws TBookError.
    bool UnZipToStream(const std::string& rawName, std::ostream& out);

    struct TCandidate;

private:
    [[noreturn]] void fail(const std::string& message) const;
    std::string where() const;
    std::string quoted(const std::string& rawName) const;

    std::size_t readAt(std::uint64_t offset, char* data, std::size_t size);
    std::uint64_t fileSize();

    bool readDirectory(const std::string& tail, std::uint64_t tailStart, std::size_t at, TCandidate& cd,
                       TZipFault& fault);
    bool readEndRecord(const std::string& tail, std::uint64_t tailStart, std::size_t at, TCandidate& cd,
                       TZipFault& fault);
    bool readZip64EndRecord(const std::string& tail, std::uint64_t tailStart, std::size_t at, TCandidate& cd,
                            TZipFault& fault);
    bool readRecords(const std::string& tail, std::uint64_t tailStart, TCandidate& cd, TZipFault& fault);
    std::int64_t consistency(const TCandidate& cd, TZipFault& fault);
    std::string claimBeyond();

    void readEntry(int index, const std::function<void(const char*, std::size_t)>& sink);
    [[noreturn]] void entryFailed(int index, TZipFault fault, bool enciphered) const;

    std::filesystem::path m_path;
    std::string m_password;
    std::int64_t m_maxBufferSize;
    std::ifstream m_file;
    std::vector<TZipEntry> m_entries;
    std::unordered_map<std::string, int> m_index;
};

} // namespace winbook
