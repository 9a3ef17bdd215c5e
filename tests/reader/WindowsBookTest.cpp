// Books for Windows: the example project compiled for Windows, or for both, and read by the
// Windows reader under Wine. Its --dump must print what the Linux reader prints of the same
// archive, word for word; only the book's own path is in the other system's form.
//
// Every case shares one Wine prefix and one Wine server, started once: Wine's first start
// takes seconds, each program after it a fraction of one.

#include "archive/ArchivePasswords.h"
#include "archive/ZipArchive.h"
#include "compiler/BookCompiler.h"
#include "project/BookProject.h"
#include "tests/reader/ReaderTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <memory>

using ::testing::HasSubstr;

using test::kBin;
using test::kGuide;
using test::kReader;
using test::kSupport;
using test::supportEntry;

namespace {

const QString kWine = QStringLiteral("/usr/lib/wine/wine64");
const QString kWineServer = QStringLiteral("/usr/lib/wine/wineserver64");

// The path Wine's programs see for a file of this system.
QString windowsPath(const QString& path)
{
    return QStringLiteral("Z:") + QString(path).replace(u'/', u'\\');
}

// A 32 x 32, 16-colour icon file of the size projects hold: a green square.
QByteArray greenIcon()
{
    QByteArray bytes;
    auto put = [&](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += char(value >> (8 * i) & 0xFF);
    };
    // The directory: one image of 744 bytes at offset 22.
    put(0, 2), put(1, 2), put(1, 2);
    put(32, 1), put(32, 1), put(16, 1), put(0, 1), put(1, 2), put(4, 2), put(744, 4), put(22, 4);
    // The image: its header, the palette, the pixels, the mask.
    put(40, 4), put(32, 4), put(64, 4), put(1, 2), put(4, 2), put(0, 4), put(640, 4), put(0, 4), put(0, 4);
    put(16, 4), put(0, 4);
    for (quint32 c = 0; c < 16; ++c)
        put(c == 2 ? 0x008000u : c * 0x111111u, 4);
    return bytes + QByteArray(512, '\x22') + QByteArray(128, '\0');
}

TArchivePasswords passwords()
{
    return TArchivePasswords::load(kBin + QStringLiteral("/passwords.ini"));
}

test::ProcessResult compile(const QString& project, const QString& book, const QStringList& more)
{
    return test::compileBook(project, book, more);
}

class WindowsBooks : public test::DialogsTest
{
protected:
    static void SetUpTestSuite()
    {
        if (!QFileInfo(kWine).isExecutable() ||
            !TBookCompiler::HasWindowsReader(kSupport, test::supportPassword()))
            return;
        prefix = std::make_unique<QTemporaryDir>();
        qputenv("WINEPREFIX", QFile::encodeName(prefix->filePath(QStringLiteral("wine"))));
        qputenv("WINEDEBUG", "-all");
        // One server for every case; the first program makes the prefix.
        test::run(kWineServer, {QStringLiteral("-p60")});
        test::run(kWine, {QStringLiteral("cmd"), QStringLiteral("/c"), QStringLiteral("exit")}, {}, 180000);
    }
    static void TearDownTestSuite()
    {
        if (!prefix) return;
        test::run(kWineServer, {QStringLiteral("-k")});
        prefix.reset();
    }

    void SetUp() override
    {
        test::DialogsTest::SetUp();
        if (!TBookCompiler::HasWindowsReader(kSupport, test::supportPassword()))
            GTEST_SKIP() << "this build has no Windows reader (the MinGW-w64 cross compiler was missing)";
        TW_REQUIRE_PROGRAM(kWine);
    }

    // The Windows book's --dump under Wine, and the Linux reader's of the same archive.
    test::ProcessResult windowsDump(const QString& book)
    {
        return test::run(kWine, {book, QStringLiteral("--dump")});
    }

    // What the Linux reader prints of `book`, with the book's path as the Windows reader
    // of `windowsBook` prints it.
    QByteArray linuxDumpAs(const QString& book, const QString& windowsBook, int expectedStatus = 0,
                           QByteArray* err = nullptr)
    {
        const auto linux = test::run(kReader, {QStringLiteral("--dump"), book});
        EXPECT_EQ(linux.exitCode, expectedStatus) << linux.err.constData();
        if (err) *err = asWindows(linux.err, book, windowsBook);
        return asWindows(linux.out, book, windowsBook);
    }
    static QByteArray asWindows(QByteArray text, const QString& book, const QString& windowsBook)
    {
        const QString data = TBookCompiler::ChangeFileExt(book, QStringLiteral(".dat"));
        text.replace(data.toUtf8(),
                     windowsPath(TBookCompiler::ChangeFileExt(windowsBook, QStringLiteral(".dat"))).toUtf8());
        return text.replace(book.toUtf8(), windowsPath(windowsBook).toUtf8());
    }

    void expectSameDump(const QString& windowsBook, const QString& linuxBook)
    {
        const auto windows = windowsDump(windowsBook);
        EXPECT_EQ(windows.exitCode, 0) << windows.err.constData();
        EXPECT_EQ(windows.out.toStdString(), linuxDumpAs(linuxBook, windowsBook).toStdString());
    }

    static std::unique_ptr<QTemporaryDir> prefix;
};

std::unique_ptr<QTemporaryDir> WindowsBooks::prefix;

using WithoutWindowsReader = test::DialogsTest;

} // namespace

// A book for both: the Windows book takes the book's path and the Linux book sits beside
// it; each starts with its own reader, and both read the same archive to the same text,
// in one file each or beside one data file.
TEST_F(WindowsBooks, ABookForBothReadsTheSameOnWindowsAndLinux)
{
    const QString separate = path(QStringLiteral("Separate.twk"));
    {
        TBookProject project(passwords().Project);
        ASSERT_TRUE(project.LoadProject(QFileInfo(kGuide).absoluteFilePath()));
        project.Prefs.SeparateDataFile = true;
        project.SaveProjectAs(separate);
    }
    const struct
    {
        QString project;
        bool separate;
    } cases[] = {{QFileInfo(kGuide).absoluteFilePath(), false}, {separate, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.separate ? "with a data file" : "in one file");
        const QString folder = path(c.separate ? QStringLiteral("sep") : QStringLiteral("one"));
        const QString exe = folder + QStringLiteral("/Guide.exe"),
                      run = folder + QStringLiteral("/Guide.run");
        const auto made = compile(c.project, exe, {QStringLiteral("--target"), QStringLiteral("both")});
        ASSERT_EQ(made.exitCode, 0) << made.err.constData();
        EXPECT_THAT(made.err.toStdString(), HasSubstr("Windows book: Guide.exe = "));
        EXPECT_THAT(made.err.toStdString(), HasSubstr("Linux book: Guide.run = "));
        const QByteArray windowsBook = test::readFile(exe), linuxBook = test::readFile(run);
        if (c.separate) {
            EXPECT_EQ(windowsBook, supportEntry(6));
            EXPECT_EQ(linuxBook, supportEntry(3));
            EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Guide.dat")));
        } else {
            EXPECT_TRUE(windowsBook.startsWith(supportEntry(6)));
            EXPECT_TRUE(linuxBook.startsWith(supportEntry(3)));
            EXPECT_EQ(windowsBook.mid(supportEntry(6).size()).size(),
                      linuxBook.mid(supportEntry(3).size()).size());
            // Each is a whole ZIP archive for an outside tool too.
            for (const QString& book : {exe, run}) {
                const auto tested = test::unzip(test::bookPassword(), {QStringLiteral("-tqq"), book});
                EXPECT_EQ(tested.exitCode, 0) << tested.out.constData() << tested.err.constData();
            }
        }
        expectSameDump(exe, run);
    }
}

// The section compile for Windows: the Windows reader of a section book, read the same.
TEST_F(WindowsBooks, ASectionBookForWindowsReadsAsOnLinux)
{
    const QString exe = path(QStringLiteral("win/Setting Out.exe")),
                  linux = path(QStringLiteral("lin/Setting Out.exe"));
    ASSERT_EQ(compile(kGuide, exe,
                      {QStringLiteral("--section"), QStringLiteral("--target"), QStringLiteral("windows")})
                  .exitCode,
              0);
    ASSERT_EQ(compile(kGuide, linux, {QStringLiteral("--section")}).exitCode, 0);
    EXPECT_TRUE(test::readFile(exe).startsWith(supportEntry(5)));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("win/Setting Out.run"))));
    const auto windows = windowsDump(exe);
    EXPECT_EQ(windows.exitCode, 0) << windows.err.constData();
    EXPECT_EQ(windows.out.toStdString(), linuxDumpAs(linux, exe).toStdString());
}

// A damaged Windows book says what the Linux reader says of the same damage, and fails.
TEST_F(WindowsBooks, ADamagedBookSaysWhatTheLinuxReaderSays)
{
    // One archive behind both readers, as a book for both has it.
    const QString good = path(QStringLiteral("Guide.exe"));
    ASSERT_EQ(compile(kGuide, good, {QStringLiteral("--target"), QStringLiteral("both")}).exitCode, 0);
    const QByteArray windowsStub = supportEntry(6), linuxStub = supportEntry(3);
    const QByteArray windowsArchive = test::readFile(good).mid(windowsStub.size());
    const QByteArray linuxArchive = test::readFile(path(QStringLiteral("Guide.run"))).mid(linuxStub.size());
    auto scrambled = [](QByteArray archive) {
        for (qint64 i = 100; i < 4000 && i < archive.size() - 200; i += 7)
            archive[i] = char(archive[i] ^ 0x5A);
        return archive;
    };
    auto cut = [](const QByteArray& archive) { return archive.left(archive.size() - 10); };
    const struct
    {
        const char* name;
        QByteArray windows, linux;
    } cases[] = {{"Cut", cut(windowsArchive), cut(linuxArchive)},
                 {"Scrambled", scrambled(windowsArchive), scrambled(linuxArchive)},
                 {"Stub", QByteArray(), QByteArray()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString exe = path(QStringLiteral("bad/%1.exe").arg(QLatin1String(c.name)));
        const QString lin = path(QStringLiteral("badlinux/%1.exe").arg(QLatin1String(c.name)));
        QDir().mkpath(QFileInfo(exe).absolutePath());
        QDir().mkpath(QFileInfo(lin).absolutePath());
        test::writeFile(exe, windowsStub + c.windows);
        test::writeFile(lin, linuxStub + c.linux);
        QFile::setPermissions(lin, QFile::permissions(lin) | QFileDevice::ExeOwner);
        const auto windows = windowsDump(exe);
        EXPECT_EQ(windows.exitCode, 1);
        QByteArray linuxErr;
        linuxDumpAs(lin, exe, 1, &linuxErr);
        EXPECT_FALSE(linuxErr.isEmpty());
        EXPECT_EQ(windows.err.toStdString(), linuxErr.toStdString());
    }
}

// The book's own icon becomes the Windows book's program icon, and the book still opens.
TEST_F(WindowsBooks, TheBooksIconBecomesTheProgramsIcon)
{
    TW_REQUIRE_PROGRAM(QStringLiteral("wrestool"));
    const QByteArray icon = greenIcon();
    ASSERT_EQ(icon.size(), 766);
    const QString project = path(QStringLiteral("Icon.twk"));
    {
        TBookProject p(passwords().Project);
        ASSERT_TRUE(p.LoadProject(QFileInfo(kGuide).absoluteFilePath()));
        p.Prefs.UseCustomIcon = true;
        p.IconBytes = icon;
        p.SaveProjectAs(project);
    }
    const QString exe = path(QStringLiteral("icon/Guide.exe"));
    ASSERT_EQ(compile(project, exe, {QStringLiteral("--target"), QStringLiteral("windows")}).exitCode, 0);
    const auto group =
        test::run(QStringLiteral("wrestool"), {QStringLiteral("-x"), QStringLiteral("-t14"), exe});
    EXPECT_EQ(group.out.left(icon.size()), icon) << "the icon as an icon file, rebuilt from the resources";
    const auto windows = windowsDump(exe);
    EXPECT_EQ(windows.exitCode, 0) << windows.err.constData();
    EXPECT_THAT(windows.out.toStdString(), HasSubstr("Title: A Walker's Guide to Tarnwick"));
}

// A support archive without the Windows readers makes Linux books and says plainly that it
// cannot make Windows ones.
TEST_F(WithoutWindowsReader, OnlyLinuxBooksAreMade)
{
    const QString older = path(QStringLiteral("older/kivarune.dll"));
    QDir().mkpath(QFileInfo(older).absolutePath());
    {
        TZipArchive zip;
        zip.SetZipName(older);
        zip.SetPassword(test::supportPassword());
        zip.BeginUpdate();
        for (int i = 0; i < 5; ++i) {
            TZipArchive support;
            support.SetZipName(kSupport);
            support.SetPassword(test::supportPassword());
            support.ReadZip();
            zip.ZipFromBuffer(supportEntry(i), support.FullName(i), {.PackLevel = 9});
        }
        zip.EndUpdate();
    }
    EXPECT_FALSE(TBookCompiler::HasWindowsReader(older, test::supportPassword()));
    const QStringList withOlder{QStringLiteral("--support-archive"), older};
    const auto refused =
        compile(kGuide, path(QStringLiteral("w/Guide.exe")),
                withOlder + QStringList{QStringLiteral("--target"), QStringLiteral("windows")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_THAT(refused.err.toStdString(), HasSubstr("has no Windows reader"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("w/Guide.exe"))));
    EXPECT_EQ(compile(kGuide, path(QStringLiteral("l/Guide.exe")), withOlder).exitCode, 0);
}

// The size question weighs the book as its reader gets it: the archive and the reader it
// starts as, the larger one for a book for both.
TEST_F(WindowsBooks, TheSizeQuestionCountsTheReaderTheBookStartsAs)
{
    const QString project = path(QStringLiteral("Small.twk"));
    {
        TBookProject p(passwords().Project);
        ASSERT_TRUE(p.LoadProject(QFileInfo(kGuide).absoluteFilePath()));
        p.Prefs.MaxBookSize = 1;
        p.SaveProjectAs(project);
    }
    const qint64 limit = 1048576;
    const QByteArray linuxStub = supportEntry(3), windowsStub = supportEntry(6);
    // The archive alone, as a data file, to weigh it.
    ASSERT_EQ(
        compile(project, path(QStringLiteral("weigh/Guide.exe")), {"--size-limit", "separate"}).exitCode, 0);
    const qint64 archive = QFileInfo(path(QStringLiteral("weigh/Guide.dat"))).size();
    ASSERT_LT(archive, limit) << "the example's archive is small";
    for (const char* target : {"linux", "windows", "both"}) {
        SCOPED_TRACE(target);
        const qint64 reader =
            QLatin1String(target) == QLatin1String("linux") ? linuxStub.size() : windowsStub.size();
        const auto made = compile(project, path(QStringLiteral("%1/Guide.exe").arg(QLatin1String(target))),
                                  {"--target", target, "--size-limit", "cancel"});
        const bool asked = made.err.contains("larger than your prefered maximum");
        EXPECT_EQ(asked, archive + reader > limit) << made.err.constData();
        EXPECT_EQ(made.exitCode, asked ? 1 : 0);
    }
}
