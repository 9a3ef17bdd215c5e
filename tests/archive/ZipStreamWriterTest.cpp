/*
 * Tests TZipStreamWriter, which builds an archive one entry at a time, optionally behind a stub
 * file, and puts it in place only on Commit or CommitWithoutStub. Each writer is constructed with
 * its target, then opened with or without a stub, then fed prepared entries or streamed files, and
 * then committed. Results are read back through TZipArchive, tested with Info-ZIP's unzip, and
 * compared field by field using centralRecords. A writer destroyed without a commit must leave any
 * earlier target file untouched.
 */
#include "archive/ZipArchive.h"

#include "archive/ZipFormat.h"
#include "archive/ZipStreamWriter.h"
#include "platform/Errors.h"
#include "tests/archive/ArchiveSamples.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <ctime>

namespace {

using ArchiveSamples::kPassword;
using ArchiveSamples::sample;

// The central records of an archive, each as its fixed part and its name.
struct CentralRecord
{
    QByteArray fixed; // the 46 bytes
    QByteArray name;
};
// Starts at the directory offset stored 16 bytes into the last end record and walks forward while
// the central header signature repeats. Each record is 46 fixed bytes plus the name, extra and
// comment lengths stored at offsets 28, 30 and 32. Offsets are taken as absolute positions in
// file.
std::vector<CentralRecord> centralRecords(const QByteArray& file)
{
    const char* p = file.constData();
    const qsizetype end = file.lastIndexOf(ZipFormat::signatureBytes(ZipFormat::kEndRecord));
    qsizetype at = qsizetype(Le::read32(p + end + 16));
    std::vector<CentralRecord> out;
    while (Le::read32(p + at) == ZipFormat::kCentralHeader) {
        const int n = Le::read16(p + at + 28), x = Le::read16(p + at + 30), c = Le::read16(p + at + 32);
        out.push_back({file.mid(at, 46), file.mid(at + 46, n)});
        at += 46 + n + x + c;
    }
    return out;
}

struct Item
{
    QByteArray name;
    QByteArray data;
};

class ZipStreamWriterTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Every entry of an archive read back through the archive component, in order.
    std::vector<Item> readBack(const QString& file)
    {
        // Entries come back in index order with their raw name bytes, so they compare directly
        // with the byte strings written.
        TZipArchive zip;
        zip.SetZipName(file);
        zip.SetPassword(kPassword);
        zip.ReadZip();
        std::vector<Item> out;
        for (int i = 0; i < zip.Count(); ++i) {
            QByteArray data;
            zip.UnZipIndexToBuffer(i, data);
            out.push_back({zip.FullNameBytes(i), data});
        }
        return out;
    }
    QTemporaryDir dir;
};

} // namespace

// A book as the compiler writes it: the stub, generated entries and a streamed file, read
// back by the archive component and tested by Info-ZIP, with the headers the archive
// component writes for the same entries.
TEST_F(ZipStreamWriterTest, BookWithStubReadsBackAndMatchesTheArchiveComponentsHeaders)
{
    TW_REQUIRE_PROGRAM(QStringLiteral("unzip"));
    const QByteArray stub = sample(5000, 9);
    test::writeFile(path(QStringLiteral("stub")), stub);
    const QByteArray baggage = sample(700000, 3);
    test::writeFile(path(QStringLiteral("bag.bin")), baggage);
    // Two names carry bytes above 0x7F, and one entry is empty.
    const std::vector<Item> items = {{"[@@]Settings", "1\xa4"
                                                      "0\xa4###"},
                                     {"Intro\xac"
                                      "About \xa4 us",
                                      sample(30000, 1)},
                                     {"[@@]Anonymous", QByteArray()},
                                     {"tiny", "x"}};
    const TZipEntryOptions options{kPassword, 9};
    const std::time_t now = std::time(nullptr);
    TZipStreamWriter writer(path(QStringLiteral("Book.exe")));
    writer.Open(path(QStringLiteral("stub")));
    for (size_t i = 0; i < items.size(); ++i)
        writer.Write(TZipStreamWriter::Prepare(items[i].name, items[i].data.constData(), items[i].data.size(),
                                               options, now, TZipStreamWriter::EntrySalt(7, i)));
    int lastPercent = -1;
    writer.WriteFile("C:\\bag.bin", path(QStringLiteral("bag.bin")), options, 99,
                     [&](int p) { lastPercent = p; });
    // ArchiveSize is read before Commit and must equal the number of bytes that end up behind the
    // stub.
    const qint64 expectedSize = writer.ArchiveSize();
    writer.Commit();
    EXPECT_EQ(lastPercent, 100);
    // Only stub, bag.bin and Book.exe remain, so no working file survives Commit.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3)
        << "no file left beside the book";

    const QByteArray book = test::readFile(path(QStringLiteral("Book.exe")));
    EXPECT_EQ(book.left(stub.size()), stub);
    EXPECT_EQ(book.size() - stub.size(), expectedSize);
    const std::vector<Item> back = readBack(path(QStringLiteral("Book.exe")));
    ASSERT_EQ(back.size(), items.size() + 1);
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(back[i].name, items[i].name);
        EXPECT_EQ(back[i].data, items[i].data);
    }
    EXPECT_EQ(back[4].name, QByteArray("C:\\bag.bin"));
    EXPECT_TRUE(back[4].data == baggage);
    // Offsets count from the start of the file: the first entry sits right behind the stub.
    const std::vector<CentralRecord> ours = centralRecords(book);
    ASSERT_EQ(ours.size(), 5u);
    // Offset 42 of the first record is its local header offset, which equals the 5000-byte stub.
    EXPECT_EQ(qsizetype(Le::read32(ours[0].fixed.constData() + 42)), stub.size());
    const test::ProcessResult r =
        test::unzip(kPassword, {QStringLiteral("-t"), path(QStringLiteral("Book.exe"))});
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();

    // The same entries through the archive component: version, flags, method and
    // attributes agree record by record.
    TZipArchive zip;
    zip.SetZipName(path(QStringLiteral("ref.zip")));
    zip.SetPassword(kPassword);
    zip.BeginUpdate();
    for (const Item& item : items)
        zip.ZipFromBuffer(item.data, QString::fromLatin1(item.name), {.PackLevel = 9});
    zip.EndUpdate();
    const std::vector<CentralRecord> theirs = centralRecords(test::readFile(path(QStringLiteral("ref.zip"))));
    ASSERT_EQ(theirs.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].name.constData());
        EXPECT_EQ(ours[i].name, theirs[i].name);
        // Bytes 4 to 11 are version made by, version needed, flags and method; the time and date
        // at 12 and the packed size at 20 are not compared.
        EXPECT_EQ(ours[i].fixed.mid(4, 8), theirs[i].fixed.mid(4, 8)) << "made by, needed, flags, method";
        EXPECT_EQ(Le::read32(ours[i].fixed.constData() + 16), Le::read32(theirs[i].fixed.constData() + 16))
            << "CRC";
        EXPECT_EQ(Le::read32(ours[i].fixed.constData() + 24), Le::read32(theirs[i].fixed.constData() + 24))
            << "size";
        // Bytes 30 to 41 are the extra and comment lengths, the disk number, and the internal and
        // external attributes.
        EXPECT_EQ(ours[i].fixed.mid(30, 12), theirs[i].fixed.mid(30, 12)) << "extra, comment, attributes";
    }
}

// The separate data file: the archive alone, offsets counted from its own start; and the
// same salts give the same bytes.
TEST_F(ZipStreamWriterTest, ArchiveWithoutStubAndEqualSaltsGiveEqualBytes)
{
    test::writeFile(path(QStringLiteral("stub")), sample(3000, 2));
    const TZipEntryOptions options{kPassword, 9};
    auto write = [&](const QString& target, bool withoutStub) {
        TZipStreamWriter writer(path(QStringLiteral("Book.exe")));
        writer.Open(path(QStringLiteral("stub")));
        for (int i = 0; i < 3; ++i) {
            // A fixed time and salts fixed by index make the output depend only on these inputs.
            const QByteArray data = sample(2000 * (i + 1), i);
            writer.Write(TZipStreamWriter::Prepare("e" + QByteArray::number(i), data.constData(), data.size(),
                                                   options, 1700000000, TZipStreamWriter::EntrySalt(42, i)));
        }
        if (withoutStub)
            writer.CommitWithoutStub(target);
        else
            writer.Commit();
    };
    write(path(QStringLiteral("Book.dat")), true);
    // CommitWithoutStub writes only its own target; the Book.exe given to the constructor never
    // appears.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Book.exe"))));
    const QByteArray dat = test::readFile(path(QStringLiteral("Book.dat")));
    EXPECT_TRUE(dat.startsWith(ZipFormat::signatureBytes(ZipFormat::kLocalHeader)));
    // Without a stub, the first local header is at offset 0.
    EXPECT_EQ(Le::read32(centralRecords(dat)[0].fixed.constData() + 42), 0u);
    const std::vector<Item> back = readBack(path(QStringLiteral("Book.dat")));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[2].data, sample(6000, 2));

    write(QString(), false);
    const QByteArray first = test::readFile(path(QStringLiteral("Book.exe")));
    write(QString(), false);
    EXPECT_EQ(test::readFile(path(QStringLiteral("Book.exe"))), first);
    // After the 3000-byte stub the entry bytes match the .dat file. The last 200 bytes are
    // excluded because that tail holds the directory and end record, whose offsets differ by the
    // 3000 stub bytes.
    EXPECT_EQ(first.mid(3000, dat.size() - 200), dat.left(dat.size() - 200)) << "the entries, byte for byte";
}

// More than 65,535 entries need the ZIP64 records; both readers take them.
TEST_F(ZipStreamWriterTest, ManyEntriesUseZip64Records)
{
    TW_REQUIRE_PROGRAM(QStringLiteral("unzip"));
    // 70000 exceeds 65535, the most that the end record's 16-bit entry counts can hold.
    constexpr int kCount = 70000;
    // An empty password and level 0 store the entries without enciphering or packing.
    const TZipEntryOptions stored{QByteArray(), 0};
    {
        TZipStreamWriter writer(path(QStringLiteral("many.zip")));
        writer.Open();
        for (int i = 0; i < kCount; ++i) {
            const QByteArray data = QByteArray::number(i);
            writer.Write(
                TZipStreamWriter::Prepare("n" + data, data.constData(), data.size(), stored, 1700000000, 0));
        }
        writer.Commit();
    }
    TZipArchive zip;
    zip.SetZipName(path(QStringLiteral("many.zip")));
    // The reader gets no password because the entries are not enciphered.
    zip.ReadZip();
    ASSERT_EQ(zip.Count(), kCount);
    QByteArray out;
    ASSERT_EQ(zip.UnZipToBuffer(QStringLiteral("n69999"), out), 1);
    EXPECT_EQ(out, QByteArray("69999"));
    const test::ProcessResult r =
        test::run(QStringLiteral("unzip"), {QStringLiteral("-tqq"), path(QStringLiteral("many.zip"))});
    EXPECT_EQ(r.exitCode, 0) << r.out.left(2000).constData() << r.err.constData();
}

// A writer that ends without a commit leaves the earlier file as it was and nothing beside it;
// a folder that cannot be written is a file error naming the file.
TEST_F(ZipStreamWriterTest, FailureLeavesTheEarlierFileAndNothingElse)
{
    test::writeFile(path(QStringLiteral("Book.exe")), "earlier");
    {
        // This writer goes out of scope without a Commit.
        TZipStreamWriter writer(path(QStringLiteral("Book.exe")));
        writer.Open();
        const QByteArray data = sample(100000, 5);
        writer.Write(TZipStreamWriter::Prepare("a", data.constData(), data.size(), {kPassword, 9}, 0, 1));
    }
    EXPECT_EQ(test::readFile(path(QStringLiteral("Book.exe"))), QByteArray("earlier"));
    // The earlier file is the only one left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Book.exe")});

    test::writeFile(path(QStringLiteral("plain")), "not a folder");
    TZipStreamWriter writer(path(QStringLiteral("plain/Book.exe")));
    try {
        // Open fails because "plain" is a regular file that cannot hold a folder, and it reports a
        // TFileError rather than a TZipError.
        writer.Open();
        FAIL() << "a book inside a file was opened";
    } catch (const TFileError& e) {
        EXPECT_THAT(e.text().toStdString(), ::testing::HasSubstr("Book.exe"));
    }
}
