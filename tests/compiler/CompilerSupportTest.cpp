/*
 * Tests the compiler's helper functions: byte counts shown as short size texts, the private
 * working folders each run makes under the system temp directory, copying and deleting through
 * TFileOperator, and the texts of the external-files report. The size checks change the
 * process-wide default QLocale and put it back to C at the end, so tests that run later are not
 * affected. The working-folder tests make real folders in the temp directory and age some with
 * lutimes so the sweep counts them as stale. Each test removes what it made there. The
 * file-operator test reuses one operator and changes Operation, Source and Destination between
 * Execute calls.
 */
#include "compiler/CompilerSupport.h"
#include "compiler/FileOperator.h"
#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

// Sizes keep three significant digits. 12595 / 1024 = 12.30 gives "12.3", and 1048064 / 1024 =
// 1023.5 gives "1020". The plural follows the exact byte count, not the shown number, so 1024 is
// "1 KByte" but 1025, also shown as 1, is "1 KBytes".
TEST(SizeText, UnitsPluralsAndThreeSignificantDigits)
{
    // The C locale gives '.' as the decimal point, so the table below does not depend on the
    // machine's locale.
    QLocale::setDefault(QLocale::c());
    const struct
    {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 Byte"},           {1, "1 Byte"},
        {2, "2 Bytes"},          {1023, "1023 Bytes"},
        {1024, "1 KByte"},       {1025, "1 KBytes"},
        {1536, "1.5 KBytes"},    {12595, "12.3 KBytes"},
        {250880, "245 KBytes"},  {1048064, "1020 KBytes"},
        {1048576, "1 MByte"},    {1290000, "1.23 MBytes"},
        {3565158, "3.4 MBytes"}, {104857600, "100 MBytes"},
    };
    // Streaming the byte count names the failing case in the output.
    for (const auto& c : cases)
        EXPECT_EQ(SizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    // German writes the decimal separator as a comma, so 1.5 becomes "1,5".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(SizeText(1536), QStringLiteral("1,5 KBytes"));
    // No digit grouping in any locale.
    EXPECT_EQ(SizeText(1048064), QStringLiteral("1020 KBytes"));
    // US English would group thousands as "1,020", which SizeText must not do.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(SizeText(1048064), QStringLiteral("1020 KBytes"));
    // 1048575 bytes is one byte short of a MByte, so the unit stays KBytes even though 1023.999
    // rounds to 1020.
    EXPECT_EQ(SizeText(1048575), QStringLiteral("1020 KBytes"));
    // Restore the C default for whatever test runs next.
    QLocale::setDefault(QLocale::c());
}

namespace {

// Sets the access and modification times to `days` days plus one more minute in the past, so the
// age is strictly over the whole days. lutimes changes a symbolic link itself, not its target. An
// ASSERT failure here returns only from this helper, not from the calling test.
void makeOld(const QString& path, int days)
{
    const time_t when = time(nullptr) - days * 24 * 60 * 60 - 60;
    const struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::lutimes(QFile::encodeName(path).constData(), times), 0) << path.toStdString();
}

} // namespace

// Each call makes a new folder directly in the temp directory, carrying the program's prefix and
// readable only by its owner. The process remembers these folders as its own. Removal touches only
// folders on that list.
TEST(WorkingFolder, EachRunHasAFreshPrivateFolderAndRemovesOnlyItsOwn)
{
    const QString first = CreateWorkingFolder();
    const QString second = CreateWorkingFolder();
    EXPECT_NE(first, second);
    for (const QString& path : {first, second}) {
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(QDir::tempPath()).absolutePath());
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QLatin1String("TarnwickPro-")));
        struct stat st;
        // lstat does not follow links, so a symbolic link at the path would fail the S_ISDIR
        // check.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // Permission bits 0700 give read, write and search to the owner and nothing to group or
        // others.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // The list keeps creation order.
    EXPECT_EQ(OwnWorkingFolders(), (QStringList{first, second}));
    // A file inside makes the removal recursive, not a plain rmdir.
    test::writeFile(first + "/4", "stub");
    EXPECT_TRUE(RemoveWorkingFolder(first));
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo(second).isDir()) << "another run's folder stays";

    // A folder of the same kind that another process made is not ours to remove.
    const QString foreign = QDir(QDir::tempPath()).filePath(QStringLiteral("TarnwickPro-other"));
    // Same prefix, but not made by this process, so it is not on its list.
    QDir().mkdir(foreign);
    EXPECT_FALSE(RemoveWorkingFolder(foreign));
    // Removes every folder still on the list and empties the list; the foreign one stays.
    RemoveOwnWorkingFolders();
    EXPECT_FALSE(QFileInfo::exists(second));
    EXPECT_TRUE(QFileInfo(foreign).isDir());
    EXPECT_TRUE(OwnWorkingFolders().isEmpty());
    // Cleanup of the folder this test made by hand.
    QDir(foreign).removeRecursively();
}

// Only directories whose name is the bare prefix, or the prefix followed by a dash, and which are
// old enough are removed. A fresh one, a name that merely starts with the same letters, a plain
// file and a symbolic link all stay, even when aged.
TEST(WorkingFolder, OnlyStaleFoldersOfThisProgramAreSwept)
{
    const QDir temp(QDir::tempPath());
    const QString stale = temp.filePath(QStringLiteral("TarnwickPro-aB3xYz"));
    const QString legacy = temp.filePath(QStringLiteral("TarnwickPro"));
    const QString fresh = temp.filePath(QStringLiteral("TarnwickPro-fresh1"));
    const QString otherName = temp.filePath(QStringLiteral("TarnwickProject"));
    const QString staleFile = temp.filePath(QStringLiteral("TarnwickPro-file01"));
    const QString link = temp.filePath(QStringLiteral("TarnwickPro-link01"));
    // Target of the link: its file proves the sweep does not follow the link into it.
    QTemporaryDir target;
    test::writeFile(target.filePath(QStringLiteral("keep.txt")), "keep");
    for (const QString& dir : {stale, legacy, fresh, otherName})
        ASSERT_TRUE(QDir().mkpath(dir + "/inner"));
    test::writeFile(stale + "/inner/4", "stub");
    test::writeFile(staleFile, "not a folder");
    ASSERT_TRUE(QFile::link(target.path(), link));
    // `fresh` is left out on purpose; it keeps the current time.
    for (const QString& path : {stale, legacy, otherName, staleFile, link})
        makeOld(path, 2);
    const QString own = CreateWorkingFolder(); // sweeps on the way
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(legacy));
    EXPECT_TRUE(QFileInfo(fresh).isDir()) << "a run of another process may still use it";
    EXPECT_TRUE(QFileInfo(otherName).isDir());
    EXPECT_TRUE(QFileInfo(staleFile).isFile());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target.filePath(QStringLiteral("keep.txt"))));
    // This process's own folder is never swept, however old.
    makeOld(own, 3);
    // Its own folder is the only candidate left, and it is protected, so nothing is swept.
    EXPECT_EQ(SweepStaleWorkingFolders(), 0);
    EXPECT_TRUE(QFileInfo(own).isDir());
    EXPECT_TRUE(RemoveWorkingFolder(own));
    // Remove what the sweep was expected to leave.
    for (const QString& path : {fresh, otherName})
        QDir(path).removeRecursively();
    QFile::remove(staleFile);
    QFile::remove(link);
}

// Copy replaces an existing destination and makes missing destination folders. Delete removes a
// whole tree, including a link inside it, without touching what the link points to.
TEST(FileOperator, CopiesReplacingAndDeletesTreesWithoutFollowingLinks)
{
    QTemporaryDir dir;
    test::writeFile(dir.filePath(QStringLiteral("src.bin")), "new");
    test::writeFile(dir.filePath(QStringLiteral("out/book.exe")), "old");
    TFileOperator op;
    op.Operation = TFileOperator::foCopy;
    // With these flags set, Execute is expected to finish without any dialog.
    op.Flags = TFileOperator::foNoConfirmation | TFileOperator::foSilent;
    op.Source = dir.filePath(QStringLiteral("src.bin"));
    op.Destination = dir.filePath(QStringLiteral("out/book.exe"));
    EXPECT_TRUE(op.Execute());
    EXPECT_EQ(test::readFile(op.Destination), QByteArray("new"));
    op.Destination = dir.filePath(QStringLiteral("new/folder/book.exe"));
    EXPECT_TRUE(op.Execute()) << "the destination folder is created";

    // A copy that cannot be made says where and why, and leaves nothing behind.
    test::writeFile(dir.filePath(QStringLiteral("blocker")), "file, not folder");
    // The parent path is a file, so no folder can be made there for the copy.
    op.Destination = dir.filePath(QStringLiteral("blocker/book.exe"));
    EXPECT_FALSE(op.Execute());
    EXPECT_TRUE(op.LastError().contains(QStringLiteral("blocker"))) << op.LastError().toStdString();
    // A source that does not exist must fail without creating the destination.
    op.Source = dir.filePath(QStringLiteral("missing.bin"));
    op.Destination = dir.filePath(QStringLiteral("out/other.exe"));
    EXPECT_FALSE(op.Execute());
    EXPECT_FALSE(QFile::exists(op.Destination));

    QTemporaryDir outside;
    test::writeFile(outside.filePath(QStringLiteral("keep.txt")), "keep");
    test::writeFile(dir.filePath(QStringLiteral("tree/a/b.txt")), "x");
    // A link inside the tree points to a folder outside it; only the link may go.
    QFile::link(outside.path(), dir.filePath(QStringLiteral("tree/a/link")));
    op.Operation = TFileOperator::foDelete;
    op.Source = dir.filePath(QStringLiteral("tree"));
    EXPECT_TRUE(op.Execute());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("tree"))));
    EXPECT_EQ(test::readFile(outside.filePath(QStringLiteral("keep.txt"))), QByteArray("keep"));
    // The tree is already gone, yet a second delete still returns true.
    EXPECT_TRUE(op.Execute()) << "deleting what is gone is no failure";
}

// The date text comes from the same locale as the report, so the expected text matches whatever
// the C short format is.
TEST(ExternalReport, SavedAndPrintedTexts)
{
    QLocale::setDefault(QLocale::c());
    const QDate date(2026, 12, 15);
    const QString shortDate = QLocale().toString(date, QLocale::ShortFormat);
    // The book name keeps the base name of the project file, drops its folder and takes the .exe
    // extension.
    EXPECT_EQ(BookExeName(QStringLiteral("/books/Guide.dat")), QStringLiteral("Guide.exe"));
    const QStringList names{QStringLiteral("data\\maps.pdf"), QStringLiteral("readme.txt")};
    // The saved text uses CRLF line ends and keeps the backslashes in the names as given.
    EXPECT_EQ(ExternalReportText(QStringLiteral("Guide.exe"), date, names),
              QStringLiteral("List of external files referenced by Guide.exe\r\nGenerated ") + shortDate +
                  QStringLiteral(
                      "\r\n\r\n\r\ndata\\maps.pdf\r\nreadme.txt\r\n\r\n\r\n*Remember, the files and paths "
                      "listed start from your compiled books directory.\r\n\r\n"));
    const QStringList printed = ExternalReportPrintLines(QStringLiteral("Guide.exe"), date, names);
    // The printed form has 15 lines, with the text indented by ten spaces: the title at index 5,
    // the first name at index 9 and the reminder at index 13.
    ASSERT_EQ(printed.size(), 15);
    EXPECT_EQ(printed[5], QStringLiteral("          List of external files referenced by Guide.exe"));
    EXPECT_EQ(printed[9], QStringLiteral("          data\\maps.pdf"));
    EXPECT_EQ(
        printed[13],
        QStringLiteral(
            "          *Remember, the files and paths listed start from your compiled books directory."));
    // A single file is spelled out as "One"; other counts use digits.
    EXPECT_EQ(ExternalReportCaption(1), QStringLiteral("One Externally Referenced File"));
    EXPECT_EQ(ExternalReportCaption(3), QStringLiteral("3 Externally Referenced Files"));
}
