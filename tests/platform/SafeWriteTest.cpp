// A disk that fills up while a file is saved: the save fails with a message and the file
// that was there stays as it was. The full disk is a child process whose files may not grow
// past a few kilobytes.
#include "platform/SafeWrite.h"
#include "platform/Errors.h"
#include "platform/Registry.h"
#include "project/BookProject.h"
#include "richtext/RichTextBuffer.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs `save` in a child whose files cannot grow past 4 KB. The child's exit status: 0 when
// the save reported the failure, 1 when it claimed success, 2 for anything else.
int saveOnAFullDisk(const std::function<void()>& save)
{
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            save();
        } catch (const TFileError&) {
            _exit(0);
        } catch (...) {
            _exit(2);
        }
        _exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

QString bigText()
{
    return QStringLiteral("A line of the chapter that goes on for a while.\r\n").repeated(200);
}

} // namespace

TEST(SafeWrite, AFullDiskLeavesTheSavedFileAsItWas)
{
    QTemporaryDir dir;
    const struct
    {
        const char* what;
        QString file;
        std::function<void(const QString&)> save;
    } cases[] = {
        {"a chapter saved from the editor", dir.filePath(QStringLiteral("chapter/chapter.txt")),
         [](const QString& path) {
             TRichTextBuffer buffer;
             buffer.SetPlainText(true);
             buffer.SetSelText(bigText());
             buffer.SaveToFile(path);
         }},
        {"a section file", dir.filePath(QStringLiteral("section/section.twc")),
         [](const QString& path) {
             TBookProject project(QByteArray("password"));
             for (int i = 0; i < 150; ++i) {
                 TChapterEntry row = project.EmptyRow();
                 row.ChapterFile = QStringLiteral("/home/author/chapters/chapter-%1.rtf").arg(i);
                 row.ChapterName = QStringLiteral("Chapter %1").arg(i);
                 project.Chapters << row;
             }
             project.SaveToFile(path, QChar(0xA4));
         }},
        {"the key store", dir.filePath(QStringLiteral("store/HKEY_CURRENT_USER.json")),
         [&dir](const QString&) {
             TRegistry registry(dir.filePath(QStringLiteral("store")));
             registry.WriteString(TRootKey::HKEY_CURRENT_USER, QStringLiteral("\\Software\\TarnwickPro\\Big"),
                                  QStringLiteral("v"), bigText());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(QFileInfo(c.file).path());
        if (QFileInfo(c.file).fileName().endsWith(QLatin1String(".json")))
            TRegistry(QFileInfo(c.file).path())
                .WriteString(TRootKey::HKEY_CURRENT_USER, QStringLiteral("\\Software\\TarnwickPro"),
                             QStringLiteral("v"), QStringLiteral("small"));
        else
            test::writeFile(c.file, "the file as it was");
        const QByteArray before = test::readFile(c.file);
        EXPECT_EQ(saveOnAFullDisk([&] { c.save(c.file); }), 0) << "the save must report the full disk";
        EXPECT_EQ(test::readFile(c.file), before);
        EXPECT_EQ(QDir(QFileInfo(c.file).path()).entryList(QDir::Files).size(), 1)
            << "no temporary file is left";
    }
}

TEST(SafeWrite, TheNextStartSweepsOnlyOldPartialCopiesOfTheFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Book.twk"));
    test::writeFile(target, "PK\x03\x04 the project");
    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-1);
    auto make = [&](const QString& name, const QByteArray& bytes, bool old) {
        const QString path = dir.filePath(name);
        test::writeFile(path, bytes);
        if (old) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }
    };
    make(QStringLiteral("Book.twk.a1B2c3"), "PK\x03\x04 half of it", true); // a killed save's copy: goes
    make(QStringLiteral("Book.twk.Q7w8E9"), "PK", true);                    // killed early: goes
    make(QStringLiteral("Book.twk.Zz9yX8"), "PK\x03\x04", false);           // being written now: stays
    make(QStringLiteral("Book.twk.backup"), "my own notes", true);          // the author's file: stays
    make(QStringLiteral("Book.twk.abc-12"), "PK\x03\x04", true);            // not the pattern: stays
    make(QStringLiteral("Other.twk.a1B2c3"), "PK\x03\x04", true);           // another file's: stays
    ASSERT_TRUE(QFile::link(target, dir.filePath(QStringLiteral("Book.twk.LinkAB")))); // a link: stays

    EXPECT_EQ(SweepWriteLeftovers(target), 2);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System, QDir::Name),
              (QStringList{QStringLiteral("Book.twk"), QStringLiteral("Book.twk.LinkAB"),
                           QStringLiteral("Book.twk.Zz9yX8"), QStringLiteral("Book.twk.abc-12"),
                           QStringLiteral("Book.twk.backup"), QStringLiteral("Other.twk.a1B2c3")}));
    // Once per file and process.
    make(QStringLiteral("Book.twk.q1w2e3"), "PK", true);
    EXPECT_EQ(SweepWriteLeftovers(target), 0);
}
