/*
 * Exercises TZipArchive on real files: adding entries from buffers and files, replacing, renaming,
 * commenting and deleting them, reading them back, building self-extracting copies and extracting
 * into folders. Each test gets a fresh temporary folder, with the component pointed at a.zip and
 * given the shared sample password. Interoperability is checked by running Info-ZIP's zip and
 * unzip on the same files, and some tests inspect raw header bytes through ZipFormat offsets.
 * Batches sit between BeginUpdate and EndUpdate, which writes once; failures are expected as
 * TZipError or TEncodingError, with messages naming the archive, entry or file.
 */
#include "platform/Errors.h"

#include "archive/ZipArchive.h"
#include "archive/ZipFormat.h"
#include "platform/Win1252.h"
#include "tests/archive/ArchiveSamples.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

using ::testing::HasSubstr;

namespace {

using ArchiveSamples::kPassword;
using ArchiveSamples::sample;

// Every test starts from an empty temporary folder with zip aimed at a.zip there and set to
// kPassword, so entries it writes are enciphered.
class ZipArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        zip.SetZipName(path(QStringLiteral("a.zip")));
        zip.SetPassword(kPassword);
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    TZipArchive zip;
};

} // namespace

TEST_F(ZipArchiveTest, EntriesRoundTripWithRawNamesCommentsAndRenames)
{
    // The names are a bracketed name, a name with characters that have single Windows-1252 bytes,
    // a backslash path, and two names that differ only in letter case and must stay separate
    // entries.
    const QString names[] = {QStringLiteral("[@@]Settings"), QStringLiteral("Intro\u00acAbout \u00a4 us"),
                             QStringLiteral("Part 1\\Intro"), QStringLiteral("intro"),
                             QStringLiteral("Intro")};
    // Entry i holds sample(1000 + 5000 * i, i), so entry 1 is 6000 bytes and entry 4 is 21000, the
    // sizes checked below. Each call returns 1 for the one entry it adds.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(zip.ZipFromBuffer(sample(1000 + i * 5000, i), names[i]), 1);
    ASSERT_EQ(zip.Count(), 5);
    EXPECT_EQ(zip.FullName(1), names[1]);
    // The stored name is the Windows-1252 bytes, one byte per character, not UTF-8.
    EXPECT_EQ(zip.FullNameBytes(1), QByteArray("Intro\xac"
                                               "About \xa4 us"));
    // Pathname is the part up to and including the last backslash, and Filename is the rest.
    EXPECT_EQ(zip.Pathname(2), QStringLiteral("Part 1\\"));
    EXPECT_EQ(zip.Filename(2), QStringLiteral("Intro"));
    EXPECT_EQ(zip.UnzippedSize(4), 21000);
    // Replacing an entry may move it; entries are found by name, not position.
    // Letter case counts.
    EXPECT_EQ(zip.IndexOf(QStringLiteral("intro")), 3);
    EXPECT_EQ(zip.IndexOf(QStringLiteral("INTRO")), -1);

    // Replace keeps one entry of a name.
    zip.ZipFromBuffer(QByteArray("new"), QStringLiteral("intro"));
    // Replacing "intro" with three bytes leaves the count at 5 instead of adding a sixth entry.
    EXPECT_EQ(zip.Count(), 5);
    QByteArray out;
    EXPECT_EQ(zip.UnZipToBuffer(QStringLiteral("intro"), out), 1);
    EXPECT_EQ(out, QByteArray("new"));
    // A name not in the archive gives 0 rather than an exception.
    EXPECT_EQ(zip.UnZipToBuffer(QStringLiteral("absent"), out), 0);

    EXPECT_FALSE(zip.HasComment(0));
    zip.SetFileComment(0, QStringLiteral("2"));
    // The path is set without a trailing backslash, yet the full name read back below is "Part
    // 2\Opening".
    zip.SetFilename(2, QStringLiteral("Opening"));
    zip.SetPathname(2, QStringLiteral("Part 2"));

    // A fresh component reads what the first wrote.
    TZipArchive again;
    again.SetZipName(zip.ZipName());
    again.SetPassword(kPassword);
    again.ReadZip();
    EXPECT_TRUE(again.HasComment(0));
    EXPECT_EQ(again.FileComment(0), QStringLiteral("2"));
    EXPECT_EQ(again.FullName(2), QStringLiteral("Part 2\\Opening"));
    // Looked up by name because the replacement above may have moved entries.
    again.UnZipIndexToBuffer(again.IndexOf(names[4]), out);
    EXPECT_EQ(out, sample(21000, 4));
    QBuffer stream;
    EXPECT_EQ(again.UnZipToStream(names[1], stream), 1);
    EXPECT_EQ(stream.data(), sample(6000, 1));

    // Delete returns how many of the names it removed; "not there" is passed over without error,
    // so 2 of the 3 count here.
    EXPECT_EQ(again.Delete({names[0], QStringLiteral("Part 2\\Opening"), QStringLiteral("not there")}), 2);
    EXPECT_EQ(again.Count(), 3);
    EXPECT_EQ(again.Delete({names[1], QStringLiteral("intro"), QStringLiteral("Intro")}), 3);
    // The archive stays a valid, empty archive.
    EXPECT_EQ(again.Count(), 0);
    // Even after every entry is gone, the file stays on disk.
    EXPECT_TRUE(QFileInfo::exists(zip.ZipName()));
}

TEST_F(ZipArchiveTest, NamesAreStoredAsWindows1252WithoutTheUtf8Flag)
{
    zip.ZipFromBuffer(QByteArray("x"), QStringLiteral("Caf\u00e9\u00ac\u20ac"));
    const QByteArray bytes = test::readFile(zip.ZipName());
    // Finds the first central directory header; the bytes at offsets 8 and 9 from its signature
    // are the little-endian general-purpose flags.
    const qsizetype cd = bytes.indexOf(ZipFormat::signatureBytes(ZipFormat::kCentralHeader));
    ASSERT_GE(cd, 0);
    const int flags = uchar(bytes[cd + 8]) | uchar(bytes[cd + 9]) << 8;
    EXPECT_EQ(flags & ZipFormat::kFlagUtf8, 0) << "UTF-8 flag set";
    // The fixture's password makes the entry enciphered, so that flag bit must be set.
    EXPECT_EQ(flags & ZipFormat::kFlagEnciphered, 1) << "entry not enciphered";
    // U+00E9 and U+00AC keep their code values as bytes, and U+20AC becomes 0x80, following the
    // Windows-1252 table.
    EXPECT_TRUE(bytes.contains("Caf\xe9\xac\x80"));
    // U+03A9 has no Windows-1252 byte, so the name is refused instead of being stored some other
    // way.
    EXPECT_THROW(zip.ZipFromBuffer(QByteArray("x"), QStringLiteral("\u03a9")), TEncodingError);
}

TEST_F(ZipArchiveTest, InfoZipReadsWhatWeWriteOnlyWithThePassword)
{
    TW_REQUIRE_PROGRAM(QStringLiteral("unzip"));
    // The empty entry checks that a zero-length enciphered entry still passes unzip's test.
    const TZipOptions best{.PackLevel = 9};
    zip.BeginUpdate();
    zip.ZipFromBuffer(sample(50000, 1), QStringLiteral("Intro\u00acStart"), best);
    zip.ZipFromBuffer(QByteArray(), QStringLiteral("empty"), best);
    zip.EndUpdate();

    // Zipinfo mode -Z1 prints one stored name per line, showing the raw 0xAC byte was kept.
    auto listed = test::run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), zip.ZipName()});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.constData();
    EXPECT_EQ(listed.out, QByteArray("Intro\xac"
                                     "Start\nempty\n"));

    // -t tests every entry, which needs the right password to decipher.
    auto tested = test::unzip(kPassword, {QStringLiteral("-t"), zip.ZipName()});
    EXPECT_EQ(tested.exitCode, 0) << tested.out.constData();

    auto piped = test::unzip(kPassword, {QStringLiteral("-p"), zip.ZipName(), QStringLiteral("empty")});
    EXPECT_EQ(piped.exitCode, 0);
    const QString dest = path(QStringLiteral("out"));
    auto extracted =
        test::unzip(kPassword, {QStringLiteral("-o"), zip.ZipName(), QStringLiteral("-d"), dest});
    EXPECT_EQ(extracted.exitCode, 0) << extracted.out.constData();
    // The name on disk is the raw byte 0xAC, which a QString path cannot spell.
    const QByteArray rawPath = QFile::encodeName(dest) + "/Intro\xac"
                                                         "Start";
    // The path is opened as raw bytes because the name contains 0xAC, which QString cannot express
    // here.
    std::ifstream in(rawPath.constData(), std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(QByteArray::fromStdString(got), sample(50000, 1));

    // With a wrong password unzip must fail and report an incorrect password, which shows the data
    // really is enciphered.
    auto wrong = test::unzip("not the password", {QStringLiteral("-t"), zip.ZipName()});
    EXPECT_NE(wrong.exitCode, 0);
    EXPECT_THAT(wrong.out.toStdString(), HasSubstr("incorrect password"));
}

TEST_F(ZipArchiveTest, WeReadWhatInfoZipWrites)
{
    TW_REQUIRE_PROGRAM(QStringLiteral("zip"));
    test::writeFile(path(QStringLiteral("src/one.txt")), sample(30000, 3));
    // Runs in src so the archive stores "one.txt" without folders; -P gives zip the password.
    const auto made = test::run(QStringLiteral("zip"),
                                {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("plain-password"),
                                 path(QStringLiteral("iz.zip")), QStringLiteral("one.txt")},
                                path(QStringLiteral("src")));
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    TZipArchive iz;
    iz.SetZipName(path(QStringLiteral("iz.zip")));
    iz.SetPassword("plain-password");
    QByteArray out;
    // No ReadZip call comes first: extraction by name reads the directory itself.
    EXPECT_EQ(iz.UnZipToBuffer(QStringLiteral("one.txt"), out), 1);
    EXPECT_EQ(out, sample(30000, 3));
}

TEST_F(ZipArchiveTest, SelfExtractingCopyIsStubThenAValidArchive)
{
    TW_REQUIRE_PROGRAM(QStringLiteral("unzip"));
    zip.ZipFromBuffer(sample(20000, 7), QStringLiteral("[@@]Settings"));
    zip.ZipFromBuffer(sample(300, 8), QStringLiteral("Sec\u00acOne"));
    // The stub starts with the ELF magic byte and text, followed by 4096 sample bytes; it is saved
    // under the name "4", which is what MakeSFX is given.
    const QByteArray stub = "\x7f"
                            "ELF stub " +
                            sample(4096, 9);
    test::writeFile(path(QStringLiteral("4")), stub);
    const QByteArray before = test::readFile(zip.ZipName());
    int lastTotal = -1;
    zip.OnTotalPercentDone = [&](int p) { lastTotal = p; };

    // MakeSFX names the result after the archive with the .EXE suffix, turning a.zip into a.EXE,
    // and leaves a.zip unchanged.
    const QString sfx = zip.MakeSFX(path(QStringLiteral("4")));
    EXPECT_EQ(sfx, path(QStringLiteral("a.EXE")));
    EXPECT_EQ(lastTotal, 100);
    EXPECT_EQ(test::readFile(zip.ZipName()), before) << "the archive itself must stay";
    const QByteArray made = test::readFile(sfx);
    EXPECT_TRUE(made.startsWith(stub));
    // The copy is exactly stub plus archive in size, so nothing is added; only the copied records'
    // values may differ.
    EXPECT_EQ(made.size(), stub.size() + before.size());

    auto tested = test::unzip(kPassword, {QStringLiteral("-t"), sfx});
    EXPECT_EQ(tested.exitCode, 0) << tested.out.constData() << tested.err.constData();
    // unzip warns of extra bytes when an archive's offsets ignore data in front of it. No warning
    // means the offsets were moved by the stub's length.
    EXPECT_THAT(tested.out.toStdString() + tested.err.toStdString(),
                ::testing::Not(HasSubstr("extra bytes")));
    // The stub-prefixed file opens directly as an archive.
    TZipArchive book;
    book.SetZipName(sfx);
    book.SetPassword(kPassword);
    QByteArray out;
    EXPECT_EQ(book.UnZipToBuffer(QStringLiteral("[@@]Settings"), out), 1);
    EXPECT_EQ(out, sample(20000, 7));
    EXPECT_EQ(TZipArchive::SfxPathFor(QStringLiteral("/x/Guide.dat")), QStringLiteral("/x/Guide.EXE"));
    // Only the last suffix is replaced, so "my.book.dat" keeps "my.book".
    EXPECT_EQ(TZipArchive::SfxPathFor(QStringLiteral("/x/my.book.dat")), QStringLiteral("/x/my.book.EXE"));
}

TEST_F(ZipArchiveTest, BadArchivesAndIndicesGiveClearErrors)
{
    zip.ZipFromBuffer(sample(40000, 1), QStringLiteral("entry"));
    const QByteArray good = test::readFile(zip.ZipName());

    // Runs f and returns the TZipError text, or "no error" when nothing is thrown, so a missing
    // throw shows up as a failed substring match.
    auto messageOf = [](const std::function<void()>& f) -> std::string {
        try {
            f();
        } catch (const TZipError& e) {
            return e.what();
        }
        return "no error";
    };

    // With a single entry at index 0, both 1 and -1 are out of range.
    EXPECT_THAT(messageOf([&] { zip.FullName(1); }), HasSubstr("no entry 1"));
    EXPECT_THAT(messageOf([&] { zip.FullName(-1); }), HasSubstr("no entry -1"));

    TZipArchive wrong;
    wrong.SetZipName(zip.ZipName());
    wrong.SetPassword("other");
    QByteArray out;
    EXPECT_THAT(messageOf([&] { wrong.UnZipToBuffer(QStringLiteral("entry"), out); }), HasSubstr("password"));
    TZipArchive none;
    none.SetZipName(zip.ZipName());
    // With no password set at all, extraction also fails with a message about the password.
    EXPECT_THAT(messageOf([&] { none.UnZipToBuffer(QStringLiteral("entry"), out); }), HasSubstr("password"));

    // There are four damages: plain text that is not a ZIP, the file cut short by 10 bytes, the
    // file cut in half, and an empty file. Each read must name the cause or the archive.
    const struct
    {
        QByteArray content;
        const char* cause;
    } damaged[] = {
        {QByteArray("this is plain text, not an archive"), "not a ZIP archive"},
        {good.left(good.size() - 10), "a.zip"},
        {good.left(good.size() / 2), "a.zip"},
        {QByteArray(), "empty"},
    };
    for (const auto& d : damaged) {
        test::writeFile(zip.ZipName(), d.content);
        TZipArchive z;
        z.SetZipName(zip.ZipName());
        z.SetPassword(kPassword);
        EXPECT_THAT(messageOf([&] { z.ReadZip(); }), HasSubstr(d.cause));
        // The write check is skipped for the empty file.
        if (!d.content.isEmpty()) {
            EXPECT_THAT(messageOf([&] { z.ZipFromBuffer(QByteArray("x"), QStringLiteral("y")); }),
                        HasSubstr("a.zip"));
            // Beyond the message, the failed write must not have touched the damaged bytes.
            EXPECT_EQ(test::readFile(zip.ZipName()), d.content)
                << "a failed write must leave the file as it was";
        }
    }
    // Damaged entry data behind an intact directory.
    QByteArray flipped = good;
    // Byte 60 lies past the 30-byte fixed local header and the five-byte name, inside the entry's
    // packed data. The directory at the end stays intact, so only extraction can notice.
    flipped[60] = char(flipped[60] ^ 0x55);
    test::writeFile(zip.ZipName(), flipped);
    TZipArchive z;
    z.SetZipName(zip.ZipName());
    z.SetPassword(kPassword);
    // The error quotes the entry's name.
    EXPECT_THAT(messageOf([&] { z.UnZipToBuffer(QStringLiteral("entry"), out); }), HasSubstr("\"entry\""));

    TZipArchive missing;
    missing.SetZipName(path(QStringLiteral("none.zip")));
    // A missing archive is reported as absent, not as damaged.
    EXPECT_THAT(messageOf([&] { missing.ReadZip(); }), HasSubstr("does not exist"));
}

TEST_F(ZipArchiveTest, AFailedWriteLeavesThePreviousArchive)
{
    zip.ZipFromBuffer(QByteArray("kept"), QStringLiteral("old"));
    const QByteArray before = test::readFile(zip.ZipName());
    test::writeFile(path(QStringLiteral("vanishing.bin")), sample(1000, 1));
    zip.BeginUpdate();
    zip.ZipFromBuffer(QByteArray("new"), QStringLiteral("new"));
    // Zip only notes the file here; its content is read at EndUpdate, after the removal below.
    zip.Zip({path(QStringLiteral("vanishing.bin"))});
    QFile::remove(path(QStringLiteral("vanishing.bin")));
    try {
        // The failure comes from EndUpdate; its message must name the vanished file and say the
        // archive is unchanged.
        zip.EndUpdate();
        FAIL() << "the write should fail";
    } catch (const TZipError& e) {
        EXPECT_THAT(e.what(), HasSubstr("vanishing.bin"));
        EXPECT_THAT(e.what(), HasSubstr("unchanged"));
    }
    // The archive bytes and the folder listing must both be as before: the pending "new" entry is
    // not written, and no working file is left behind.
    EXPECT_EQ(test::readFile(zip.ZipName()), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.zip")})
        << "no leftovers";
}

TEST_F(ZipArchiveTest, AnUpdateWritesOnceAndKeepsLargeDataOnDisk)
{
    zip.ZipFromBuffer(QByteArray("first"), QStringLiteral("first"));
    zip.BeginUpdate();
    // Four 3 MiB entries put 12 MiB into one update.
    for (int i = 0; i < 4; ++i)
        zip.ZipFromBuffer(sample(3 * 1024 * 1024, i), QStringLiteral("big%1").arg(i));
    // Spill files carry this process's id, so the pattern matches only this test's files.
    const QStringList spill{QStringLiteral("TarnwickPro-spill-%1-*").arg(::getpid())};
    EXPECT_EQ(QDir(QDir::tempPath()).entryList(spill, QDir::Files).size(), 1)
        << "data beyond the memory budget goes to a working file";
    // The count includes the four pending entries plus "first".
    EXPECT_EQ(zip.Count(), 5);
    int lastFile = -1, lastTotal = -1;
    // The callbacks are attached only now, so they report only the EndUpdate write, and both must
    // end at 100.
    zip.OnFilePercentDone = [&](int p) { lastFile = p; };
    zip.OnTotalPercentDone = [&](int p) { lastTotal = p; };
    zip.EndUpdate();
    EXPECT_EQ(lastFile, 100);
    EXPECT_EQ(lastTotal, 100);
    // The working file is removed once the archive is written.
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList(spill, QDir::Files).isEmpty());
    QByteArray out;
    for (int i = 0; i < 4; ++i) {
        zip.UnZipToBuffer(QStringLiteral("big%1").arg(i), out);
        EXPECT_EQ(out, sample(3 * 1024 * 1024, i));
    }
}

TEST_F(ZipArchiveTest, AddingFilesStoresThemAsPathSettingsSay)
{
    const QString file = path(QStringLiteral("data/sub/setup.exe"));
    test::writeFile(file, sample(5000, 2));
    test::writeFile(path(QStringLiteral("data/readme.txt")), "read me");
    // Without StorePaths only the file name remains. StorePaths alone drops the leading slash
    // (file.mid(1)), and adding StoreVolumes keeps the absolute path.
    const struct
    {
        bool paths, volumes;
        QString expected;
    } cases[] = {
        {false, false, QStringLiteral("setup.exe")},
        {true, false, file.mid(1)},
        {true, true, file},
    };
    for (const auto& c : cases) {
        // The archive is removed on each round so the single entry sits at index 0.
        QFile::remove(zip.ZipName());
        EXPECT_EQ(zip.Zip({file}, {.StorePaths = c.paths, .StoreVolumes = c.volumes}), 1);
        EXPECT_EQ(zip.FullName(0), c.expected);
    }
    QFile::remove(zip.ZipName());
    const QStringList data{path(QStringLiteral("data"))};
    // Without recursion only data/readme.txt is taken; with it, data/sub/setup.exe is also
    // included, giving 2.
    EXPECT_EQ(zip.Zip(data, {.Recurse = false}), 1);
    EXPECT_EQ(zip.Zip(data, {.Recurse = true}), 2);
    // A path that does not exist is an error rather than a count of 0.
    EXPECT_THROW(zip.Zip({path(QStringLiteral("nothing.here"))}), TZipError);
}

TEST_F(ZipArchiveTest, ExtractionStaysInsideTheDestination)
{
    zip.ZipFromBuffer(QByteArray("stub"), QStringLiteral("4"));
    zip.ZipFromBuffer(QByteArray("nested"), QStringLiteral("docs\\guide.txt"));
    // These names try to climb out of the destination, to be absolute, or to carry a drive letter.
    zip.ZipFromBuffer(QByteArray("evil"), QStringLiteral("..\\evil.txt"));
    zip.ZipFromBuffer(QByteArray("abs"), QStringLiteral("/tmp/abs.txt"));
    zip.ZipFromBuffer(QByteArray("drive"), QStringLiteral("C:\\drive.txt"));
    const QString dest = path(QStringLiteral("dest/inner"));

    TUnZipOptions into{.DestDir = dest};
    // Neither dest nor dest/inner exists yet, but the file still lands at dest/inner/4.
    EXPECT_EQ(zip.UnZip({QStringLiteral("4")}, into), 1);
    EXPECT_EQ(test::readFile(dest + QStringLiteral("/4")), QByteArray("stub"));

    // Without folders, only the name part is used: nothing can leave the folder.
    EXPECT_EQ(zip.UnZip({QStringLiteral("..\\evil.txt"), QStringLiteral("docs\\guide.txt")}, into), 2);
    // The backslash parts are dropped, so both files land directly in dest/inner.
    EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/evil.txt")));
    EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/guide.txt")));

    TUnZipOptions withFolders{.DestDir = dest, .RecreateDirs = true};
    // RecreateDirs turns backslash parts into folders under the destination.
    EXPECT_EQ(zip.UnZip({QStringLiteral("docs\\guide.txt")}, withFolders), 1);
    EXPECT_TRUE(QFileInfo::exists(dest + QStringLiteral("/docs/guide.txt")));
    // With folders kept, each escaping name is refused; the check below shows nothing landed one
    // level up.
    for (const char* name : {"..\\evil.txt", "/tmp/abs.txt", "C:\\drive.txt"}) {
        EXPECT_THROW(zip.UnZip({QString::fromLatin1(name)}, withFolders), TZipError) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("dest/evil.txt"))));

    // A link inside the destination does not lead out of it.
    QDir().mkpath(path(QStringLiteral("outside")));
    // dest/inner/docs2 is a symbolic link to a folder outside dest. Extraction through it is
    // refused, and outside stays empty.
    QFile::link(path(QStringLiteral("outside")), dest + QStringLiteral("/docs2"));
    zip.ZipFromBuffer(QByteArray("x"), QStringLiteral("docs2\\x.txt"));
    EXPECT_THROW(zip.UnZip({QStringLiteral("docs2\\x.txt")}, withFolders), TZipError);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("outside/x.txt"))));

    // An unusable destination is an error naming it.
    test::writeFile(path(QStringLiteral("afile")), "x");
    // A destination below a regular file cannot be created.
    EXPECT_THROW(zip.UnZip({QStringLiteral("4")},
                           {.DestDir = path(QStringLiteral("afile/sub")), .RecreateDirs = true}),
                 TZipError);

    // omNever keeps an existing file.
    test::writeFile(dest + QStringLiteral("/4"), "mine");
    // omNever skips the existing file, so UnZip reports 0 and the content stays "mine".
    EXPECT_EQ(zip.UnZip({QStringLiteral("4")}, {.DestDir = dest, .OverwriteMode = TOverwriteMode::omNever}),
              0);
    EXPECT_EQ(test::readFile(dest + QStringLiteral("/4")), QByteArray("mine"));
}

TEST_F(ZipArchiveTest, ReadsSeeWhatAnotherComponentWroteMeanwhile)
{
    zip.ZipFromBuffer(QByteArray("one"), QStringLiteral("entry"));
    QByteArray out;
    zip.UnZipToBuffer(QStringLiteral("entry"), out);
    EXPECT_EQ(out, QByteArray("one"));
    TZipArchive other;
    other.SetZipName(zip.ZipName());
    other.SetPassword(kPassword);
    // A second component rewrites the archive with a longer "entry" and one more entry.
    other.ZipFromBuffer(QByteArray("two, longer"), QStringLiteral("entry"));
    other.ZipFromBuffer(QByteArray("x"), QStringLiteral("added"));
    // The first component's next extraction returns the new data without a ReadZip; its count is
    // checked after the ReadZip below.
    zip.UnZipToBuffer(QStringLiteral("entry"), out);
    EXPECT_EQ(out, QByteArray("two, longer"));
    zip.ReadZip();
    EXPECT_EQ(zip.Count(), 2);
}

TEST_F(ZipArchiveTest, ACommentedEntryReplacedOrRenamedInAnUpdateIsHandledSafely)
{
    zip.ZipFromBuffer(QByteArray("one"), QStringLiteral("[@@]Sections"));
    zip.SetFileComment(0, QStringLiteral("1"));
    zip.ZipFromBuffer(QByteArray("list"), QStringLiteral("Intro"));
    zip.SetFileComment(1, QStringLiteral("x"));

    zip.BeginUpdate();
    // The entry is replaced inside the update and then commented; the written archive must carry
    // the new comment "2" with the new data.
    zip.ZipFromBuffer(QByteArray("two"), QStringLiteral("[@@]Sections"));
    zip.SetFileComment(zip.IndexOf(QStringLiteral("[@@]Sections")), QStringLiteral("2"));
    // Setting a comment on the renamed entry during the update throws, and the entry keeps its old
    // comment "x".
    zip.RenameEntry(zip.IndexOf(QStringLiteral("Intro")), QStringLiteral("Opening"));
    EXPECT_THROW(zip.SetFileComment(zip.IndexOf(QStringLiteral("Opening")), QStringLiteral("y")), TZipError);
    zip.EndUpdate();

    const int sections = zip.IndexOf(QStringLiteral("[@@]Sections"));
    EXPECT_EQ(zip.FileComment(sections), QStringLiteral("2"));
    QByteArray out;
    zip.UnZipToBuffer(QStringLiteral("[@@]Sections"), out);
    EXPECT_EQ(out, QByteArray("two"));
    EXPECT_EQ(zip.FileComment(zip.IndexOf(QStringLiteral("Opening"))), QStringLiteral("x"));
}

TEST_F(ZipArchiveTest, AnEntryLargerThanTheLimitIsRefusedBeforeItFillsMemory)
{
    // A megabyte of zeros packs into a kilobyte: what it claims and what it expands to both count.
    zip.ZipFromBuffer(QByteArray(1 << 20, '\0'), QStringLiteral("bomb"));
    zip.ZipFromBuffer(QByteArray("small"), QStringLiteral("small"));
    // The limit applies only to this component: 64 KiB, far below the 1048576 bytes the entry
    // expands to.
    zip.MaxBufferSize = 64 * 1024;
    QByteArray out;
    try {
        zip.UnZipToBuffer(QStringLiteral("bomb"), out);
        FAIL() << "the entry is over the limit";
    } catch (const TZipError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("\"bomb\""));
        // The message gives both sizes in bytes: 1 << 20 is 1048576, and 64 * 1024 is 65536.
        EXPECT_THAT(e.what(), ::testing::HasSubstr("1048576 bytes, more than the 65536 bytes"));
    }
    // The refusal does not block later extraction of an entry within the limit.
    EXPECT_EQ(zip.UnZipToBuffer(QStringLiteral("small"), out), 1);
    EXPECT_EQ(out, QByteArray("small"));
}

TEST_F(ZipArchiveTest, DataWaitingForAnUpdateStaysPrivateAndLeftoversOfKilledProcessesGo)
{
    // More than memory holds during an update waits in the user's temporary folder, never
    // beside the archive.
    zip.BeginUpdate();
    // 9 MiB is more than the update keeps in memory, so the data waits in a spill file.
    zip.ZipFromBuffer(sample(9 * 1024 * 1024, 3), QStringLiteral("large"));
    const QString mine = QStringLiteral("TarnwickPro-spill-%1-*").arg(::getpid());
    const QStringList waiting = QDir(QDir::tempPath()).entryList({mine}, QDir::Files);
    EXPECT_EQ(waiting.size(), 1);
    if (!waiting.isEmpty()) {
        // The mask 0x0077 covers the group and other read, write and execute bits of
        // QFile::Permissions; none may be set.
        EXPECT_EQ(QFile::permissions(QDir(QDir::tempPath()).filePath(waiting.first())) & 0x0077, 0)
            << "only the user reads it";
    }
    // Hidden files are included so that a dot-file beside the archive would count too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{})
        << "nothing beside the archive";
    zip.EndUpdate();
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({mine}, QDir::Files).isEmpty());

    // A leftover of a process that no longer runs goes; this process's files and names of
    // other shapes stay.
    const pid_t gone = fork();
    // The child exits at once and waitpid reaps it, so gone is a process id that no longer runs.
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const QDir temp(QDir::tempPath());
    const QString dead = temp.filePath(QStringLiteral("TarnwickPro-spill-%1-abcdef").arg(gone));
    const QString own = temp.filePath(QStringLiteral("TarnwickPro-spill-%1-abcdef").arg(::getpid()));
    const QString other = temp.filePath(QStringLiteral("TarnwickPro-spill-notes.txt"));
    for (const QString& f : {dead, own, other})
        test::writeFile(f, "entries");
    // Only the dead process's file is removed, which matches the return value of 1.
    EXPECT_EQ(TZipArchive::SweepSpillFiles(), 1);
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_TRUE(QFile::exists(own));
    EXPECT_TRUE(QFile::exists(other));
    QFile::remove(own);
    QFile::remove(other);
}

TEST_F(ZipArchiveTest, AHugeDeclaredSizeGetsTheLimitMessageWhereverItIsDeclared)
{
    // One stored entry whose size fields claim about 4 GiB: in the directory only, in the
    // local header only, or in both. The answer names the archive, never a missing file.
    zip.ZipFromBuffer(QByteArray("hello"), QStringLiteral("big"), {.PackLevel = 0});
    const QByteArray original = test::readFile(zip.ZipName());
    // Each case patches the four-byte uncompressed size in the local header, the central record,
    // or both. 0xFFFFFFFF is the ZIP64 marker value, and 0xFFFFFFFE is an ordinary size just below
    // it. A directory size over the 1073741824-byte limit gets the limit message; a size only in
    // the local header is reported as damage.
    const struct
    {
        const char* where;
        bool local, central;
        quint32 size;
        const char* says;
    } cases[] = {
        {"both", true, true, 0xFFFFFFFEu, "\"big\" of the archive"},
        {"both, the 64-bit marker", true, true, 0xFFFFFFFFu,
         "claims 4294967295 bytes, more than the 1073741824 bytes"},
        {"directory", false, true, 0xFFFFFFFEu, "claims 4294967294 bytes, more than the 1073741824 bytes"},
        {"local header", true, false, 0xFFFFFFFEu, "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        QByteArray bytes = original;
        // Writes the value low byte first, so 0xFFFFFFFE becomes FE FF FF FF.
        auto patch = [&](qsizetype at) {
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = char((c.size >> (8 * i)) & 0xFF);
        };
        // 22 bytes into a local header is its uncompressed-size field.
        if (c.local) patch(bytes.indexOf(ZipFormat::signatureBytes(ZipFormat::kLocalHeader)) + 22);
        // 24 bytes into a central record is its uncompressed-size field.
        if (c.central) patch(bytes.indexOf(ZipFormat::signatureBytes(ZipFormat::kCentralHeader)) + 24);
        test::writeFile(path(QStringLiteral("huge.zip")), bytes);
        TZipArchive huge;
        huge.SetZipName(path(QStringLiteral("huge.zip")));
        huge.SetPassword(kPassword);
        QByteArray out;
        try {
            huge.UnZipToBuffer(QStringLiteral("big"), out);
            ADD_FAILURE() << "read " << out.size() << " bytes";
        } catch (const TZipError& e) {
            // The error must come from reading the archive, not be a file-system message about a
            // missing file.
            EXPECT_THAT(e.what(), ::testing::Not(::testing::HasSubstr("No such file")));
            EXPECT_THAT(e.what(), ::testing::HasSubstr("huge.zip"));
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.says));
        }
    }
}
