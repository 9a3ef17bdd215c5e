// Saves killed with SIGKILL at random moments leave either the previous file or the new
// one, whole and readable, and the next start removes the partial copies they left.
#include "archive/ArchivePasswords.h"
#include "platform/Errors.h"
#include "platform/ScriptedDialogs.h"
#include "reader/Book.h"
#include "tests/crash/CrashContent.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QString kDriver = QStringLiteral(TW_BIN_DIR "/tw_crash_driver");

// How long one save of the driver takes here (sanitizers and a busy machine slow it down):
// the time of three saves in a row, divided by three, in microseconds.
int saveTimeUs(const QStringList& args)
{
    QProcess process;
    process.start(kDriver, args);
    if (!process.waitForStarted(10000)) return 10000;
    QElapsedTimer clock;
    int lines = 0;
    while (lines < 4 && process.state() == QProcess::Running) {
        if (!process.canReadLine() && !process.waitForReadyRead(10000)) break;
        while (process.canReadLine()) {
            process.readLine();
            if (++lines == 1) clock.start();
        }
    }
    const qint64 us = clock.isValid() ? clock.nsecsElapsed() / 1000 : 30000;
    process.kill();
    process.waitForFinished(10000);
    return int(std::clamp<qint64>(us / 3, 500, 1000000));
}

// Starts `program`, waits until it says it is saving (when it says so), lets it run for a
// random moment of up to `maxUs` microseconds and kills it.
void killMidway(const QString& program, const QStringList& args, int maxUs, bool waitForWord)
{
    QProcess process;
    process.start(program, args);
    ASSERT_TRUE(process.waitForStarted(10000));
    if (waitForWord) {
        while (!process.canReadLine() && process.state() == QProcess::Running)
            process.waitForReadyRead(10000);
    }
    QThread::usleep(QRandomGenerator::global()->bounded(maxUs));
    process.kill();
    process.waitForFinished(10000);
}

// The partial copies beside `path` ("<name>.XXXXXX").
QStringList leftovers(const QString& path)
{
    const QFileInfo info(path);
    return info.absoluteDir().entryList({info.fileName() + QStringLiteral(".??????")},
                                        QDir::Files | QDir::Hidden);
}

void runDriver(const QString& kind, const QString& path, const QString& mode)
{
    const test::ProcessResult result = test::run(kDriver, {kind, path, mode});
    ASSERT_EQ(result.exitCode, 0) << result.err.constData();
}

// The version the file holds: 0 or 1, or -1 (with a failure) when it is neither.
int versionOf(const QString& kind, const QString& path)
{
    if (kind == QLatin1String("project")) {
        TScriptedDialogs dialogs;
        TDialogsScope scope(dialogs);
        TBookProject project(TArchivePasswords::instance().Project);
        try {
            if (!project.LoadProject(path)) return -1;
        } catch (const TError& error) {
            ADD_FAILURE() << error.what();
            return -1;
        }
        for (int v : {0, 1})
            if (project.Prefs.BookTitle == CrashContent::title(v) &&
                project.Chapters.size() == CrashContent::chapterCount(v) &&
                project.Baggage.size() == 20 * (v + 1) &&
                project.IconBytes == QByteArray(int(IconFileSize), char('a' + v)))
                return v;
        return -1;
    }
    if (kind == QLatin1String("section")) {
        const QByteArray text = test::readFile(path);
        for (int v : {0, 1})
            if (text == CrashContent::sectionText(v)) return v;
        return -1;
    }
    std::optional<QString> value;
    if (kind == QLatin1String("registry")) {
        try {
            value = TRegistry(QFileInfo(path).path())
                        .ReadString(TRootKey::HKEY_CURRENT_USER, CrashContent::kRegistryKey);
        } catch (const TError& error) {
            ADD_FAILURE() << error.what();
        }
    } else {
        value = TFormStorage(QStringLiteral("Crash"), path).ReadString(CrashContent::kIniKey);
    }
    for (int v : {0, 1})
        if (value == CrashContent::storedValue(v)) return v;
    return -1;
}

} // namespace

TEST(CrashSafeSaves, AKilledSaveLeavesTheOldFileOrTheNewOneAndNoLeftoverAfterTheNextStart)
{
    ASSERT_TRUE(QFileInfo::exists(kDriver));
    QTemporaryDir dir;
    const struct
    {
        const char* kind;
        const char* file;
        int kills;
    } cases[] = {
        {"project", "Book.twk", 200},
        {"section", "Part One.twc", 30},
        {"registry", "HKEY_CURRENT_USER.json", 30},
        {"ini", "TarnwickPro.INI", 30},
    };
    for (const auto& c : cases) {
        const QString kind = QString::fromLatin1(c.kind);
        SCOPED_TRACE(c.kind);
        const QString path = dir.filePath(kind + u'/' + QString::fromLatin1(c.file));
        QDir().mkpath(QFileInfo(path).path());
        runDriver(kind, path, QStringLiteral("0"));
        int seen[2] = {0, 0};
        // Kills spread over the first three saves of each run.
        const int window = 3 * saveTimeUs({kind, path, QStringLiteral("loop")});
        runDriver(kind, path, QStringLiteral("0"));
        for (int i = 0; i < c.kills; ++i) {
            killMidway(kDriver, {kind, path, QStringLiteral("loop")}, window, true);
            const int version = versionOf(kind, path);
            ASSERT_GE(version, 0) << "after kill " << i << " the file is neither version";
            ++seen[version];
        }
        // Saves did complete between the kills: the kills landed among the saves. On a busy
        // machine a short save may not get its turn within the window, so kills go on in
        // wider windows until one lands after a finished save.
        for (int extra = 0, wider = window; seen[1] == 0 && extra < 40; ++extra) {
            wider = std::min(wider * 2, 2000000);
            killMidway(kDriver, {kind, path, QStringLiteral("loop")}, wider, true);
            const int version = versionOf(kind, path);
            ASSERT_GE(version, 0) << "after an extra kill the file is neither version";
            ++seen[version];
        }
        EXPECT_GT(seen[1], 0);
        // The next start sweeps what the killed saves left beside the file. (A process knows
        // its start only to the clock tick, 10 ms: a copy written in the last tick before
        // it started is left for the start after.)
        QThread::msleep(50);
        runDriver(kind, path, QStringLiteral("open"));
        EXPECT_EQ(leftovers(path), QStringList());
    }
}

TEST(CrashSafeSaves, AKilledCompileLeavesThePreviousBook)
{
    const QString compiler = QStringLiteral(TW_BIN_DIR "/tarnwick-compile");
    const QString guide = QStringLiteral(TW_BIN_DIR "/../examples/Guide.twk");
    ASSERT_TRUE(QFileInfo::exists(compiler) && QFileInfo::exists(guide));
    QTemporaryDir dir;
    const TArchivePasswords passwords = TArchivePasswords::load(QStringLiteral(TW_BIN_DIR "/passwords.ini"));
    const QString support = dir.filePath(QStringLiteral("kivarune.dll"));
    {
        TZipArchive zip;
        zip.SetZipName(support);
        zip.SetPassword(passwords.Support);
        for (const char* name : {"section-reader", "Section Help.rtf", "ReadMe.txt", "4", "Book Help.rtf"})
            zip.ZipFromBuffer(QByteArray("placeholder ") + name, QString::fromLatin1(name));
    }
    // Two projects that differ in their title.
    QStringList projects;
    for (int v : {0, 1}) {
        const QString path = dir.filePath(QStringLiteral("project-%1.twk").arg(v));
        ASSERT_TRUE(QFile::copy(guide, path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        TScriptedDialogs dialogs;
        TDialogsScope scope(dialogs);
        TBookProject project(passwords.Project);
        ASSERT_TRUE(project.LoadProject(path));
        project.Prefs.BookTitle = CrashContent::title(v);
        project.SaveProject(path);
        projects << path;
    }
    const QString book = dir.filePath(QStringLiteral("books/Guide.exe"));
    QDir().mkpath(QFileInfo(book).path());
    auto compileArgs = [&](int v) {
        return QStringList{projects[v], QStringLiteral("--output"), book, QStringLiteral("--support-archive"),
                           support};
    };
    const test::ProcessResult first = test::run(compiler, compileArgs(0));
    ASSERT_EQ(first.exitCode, 0) << first.err.constData();
    for (int i = 0; i < 25; ++i) {
        SCOPED_TRACE(i);
        killMidway(compiler, compileArgs(i % 2), 250000, false);
        TBook opened;
        try {
            opened.Open(book, passwords.Book);
        } catch (const TError& error) {
            FAIL() << "the book does not open: " << error.what();
        }
        const QString title = opened.Settings().Title;
        EXPECT_TRUE(title == CrashContent::title(0) || title == CrashContent::title(1))
            << title.toStdString();
    }
    const test::ProcessResult last = test::run(compiler, compileArgs(1));
    ASSERT_EQ(last.exitCode, 0) << last.err.constData();
    EXPECT_EQ(leftovers(book), QStringList());
}
