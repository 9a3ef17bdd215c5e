#include "compiler/CompilerSupport.h"
#include "compiler/FileOperator.h"
#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

TEST(SizeText, UnitsPluralsAndThreeSignificantDigits)
{
    QLocale::setDefault(QLocale::c());
    const struct
    {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 Byte"},           {1, "1 Byte"},           {2, "2 Bytes"},           {1023, "1023 Bytes"},
        {1024, "1 KByte"},       {1025, "1 KBytes"},      {1536, "1.5 KBytes"},      {12595, "12.3 KBytes"},
        {250880, "245 KBytes"},  {1048064, "1020 KBytes"}, {1048576, "1 MByte"},     {1290000, "1.23 MBytes"},
        {3565158, "3.4 MBytes"}, {104857600, "100 MBytes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SizeText(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(SizeText(1536), QStringLiteral("1,5 KBytes"));
    QLocale::setDefault(QLocale::c());
}

TEST(TemporaryFolder, IsPrivateAndRefusedWhenItCouldBeSomeoneElses)
{
    const QString path = PrepareTemporaryFolder();
    EXPECT_EQ(path, QDir(QDir::tempPath()).filePath(QStringLiteral("TarnwickPro")));
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(QFile::encodeName(path).constData(), 0755); // an own folder is made private again
    PrepareTemporaryFolder();
    ::lstat(QFile::encodeName(path).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    QDir(path).removeRecursively();

    // A link planted in its place is refused, and nothing is created through it.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), path));
    EXPECT_THROW(PrepareTemporaryFolder(), TFileError);
    QFile::remove(path);

    if (::geteuid() == 0) { // only root can give a folder to another user here
        QDir().mkdir(path);
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        EXPECT_THROW(PrepareTemporaryFolder(), TFileError);
        QDir(path).removeRecursively();
    }
}

TEST(FileOperator, CopiesReplacingAndDeletesTreesWithoutFollowingLinks)
{
    QTemporaryDir dir;
    test::writeFile(dir.filePath(QStringLiteral("src.bin")), "new");
    test::writeFile(dir.filePath(QStringLiteral("out/book.exe")), "old");
    TFileOperator op;
    op.Operation = TFileOperator::foCopy;
    op.Flags = TFileOperator::foNoConfirmation | TFileOperator::foSilent;
    op.Source = dir.filePath(QStringLiteral("src.bin"));
    op.Destination = dir.filePath(QStringLiteral("out/book.exe"));
    EXPECT_TRUE(op.Execute());
    EXPECT_EQ(test::readFile(op.Destination), QByteArray("new"));
    op.Destination = dir.filePath(QStringLiteral("new/folder/book.exe"));
    EXPECT_TRUE(op.Execute()) << "the destination folder is created";

    // A copy that cannot be made says where and why, and leaves nothing behind.
    test::writeFile(dir.filePath(QStringLiteral("blocker")), "file, not folder");
    op.Destination = dir.filePath(QStringLiteral("blocker/book.exe"));
    EXPECT_FALSE(op.Execute());
    EXPECT_TRUE(op.LastError().contains(QStringLiteral("blocker"))) << op.LastError().toStdString();
    op.Source = dir.filePath(QStringLiteral("missing.bin"));
    op.Destination = dir.filePath(QStringLiteral("out/other.exe"));
    EXPECT_FALSE(op.Execute());
    EXPECT_FALSE(QFile::exists(op.Destination));

    QTemporaryDir outside;
    test::writeFile(outside.filePath(QStringLiteral("keep.txt")), "keep");
    test::writeFile(dir.filePath(QStringLiteral("tree/a/b.txt")), "x");
    QFile::link(outside.path(), dir.filePath(QStringLiteral("tree/a/link")));
    op.Operation = TFileOperator::foDelete;
    op.Source = dir.filePath(QStringLiteral("tree"));
    EXPECT_TRUE(op.Execute());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("tree"))));
    EXPECT_EQ(test::readFile(outside.filePath(QStringLiteral("keep.txt"))), QByteArray("keep"));
    EXPECT_TRUE(op.Execute()) << "deleting what is gone is no failure";
}

TEST(ExternalReport, SavedAndPrintedTexts)
{
    QLocale::setDefault(QLocale::c());
    const QDate date(2026, 12, 15);
    const QString shortDate = QLocale().toString(date, QLocale::ShortFormat);
    EXPECT_EQ(BookExeName(QStringLiteral("/books/Guide.dat")), QStringLiteral("Guide.exe"));
    const QStringList names{QStringLiteral("data\\maps.pdf"), QStringLiteral("readme.txt")};
    EXPECT_EQ(ExternalReportText(QStringLiteral("Guide.exe"), date, names),
              QStringLiteral("List of external files referenced by Guide.exe\r\nGenerated ") + shortDate +
                  QStringLiteral("\r\n\r\n\r\ndata\\maps.pdf\r\nreadme.txt\r\n\r\n\r\n*Remember, the files and paths "
                                 "listed start from your compiled books directory.\r\n\r\n"));
    const QStringList printed = ExternalReportPrintLines(QStringLiteral("Guide.exe"), date, names);
    ASSERT_EQ(printed.size(), 15);
    EXPECT_EQ(printed[5], QStringLiteral("          List of external files referenced by Guide.exe"));
    EXPECT_EQ(printed[9], QStringLiteral("          data\\maps.pdf"));
    EXPECT_EQ(printed[13], QStringLiteral("          *Remember, the files and paths listed start from your compiled books directory."));
    EXPECT_EQ(ExternalReportCaption(1), QStringLiteral("One Externally Referenced File"));
    EXPECT_EQ(ExternalReportCaption(3), QStringLiteral("3 Externally Referenced Files"));
}
