/*
 * Tests the crash-recovery store: a project snapshot must come back intact through serialisation
 * and ApplyTo and must refuse damaged bytes. FindLeftWork must offer only folders whose lock names
 * a process that is gone. Each program keeps its own folder under a root, holding a lock,
 * editor.rtf with editor.name, and project.dat. FindLeftWork returns the editor text and project
 * snapshot of each such folder, deletes empty ones, and reports an unreadable file as a problem
 * while leaving it in place. Discard removes a left folder, and RemoveAll removes the running
 * program's own.
 */
#include "project/Recovery.h"

#include "platform/Errors.h"
#include "tests/project/ProjectTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using test::row;

// A project with something in every part a snapshot carries.
TProjectSnapshot fullSnapshot()
{
    // Non-ASCII names, CR LF in the author text, an empty chapter name, set flags and a filled
    // icon check that every kind of value keeps its exact content.
    TBookProject project(test::kProjectPassword);
    project.FileName = QStringLiteral("/home/ann/Book/Book.twk");
    project.Sections = {TSectionEntry{QStringLiteral("Walks")}, TSectionEntry{QStringLiteral("Maps \u00e9")}};
    project.CurrentSection = 1;
    project.Chapters = {row(QStringLiteral("/home/ann/Book/a.rtf"), QStringLiteral("Caf\u00e9 \u20ac")),
                        row(QStringLiteral("/home/ann/Book/b.txt"), QString())};
    project.PendingRenames = {TPendingRename{QStringLiteral("Old"), QStringLiteral("DELETED")}};
    project.Baggage = {TBaggageEntry{QStringLiteral("/home/ann/map.pdf"), QStringLiteral("0\xa4"
                                                                                         "0\xa4")}};
    project.Prefs.BookTitle = QStringLiteral("Walks of the Tarn");
    project.Prefs.AuthorText = QStringLiteral("Line one\r\nLine two");
    project.Prefs.AllowPrint = true;
    project.IconBytes = QByteArray(766, '\x07');
    project.Modified = true;
    project.SectionModified = true;
    return TProjectSnapshot::Take(project);
}

// A pid that no process has any more.
qint64 deadPid()
{
    QProcess child;
    child.start(QStringLiteral("true"), {});
    child.waitForFinished();
    // The child has finished, so the pid it had names no live process; when processId gives
    // nothing positive, the fixed number is used.
    return child.processId() > 0 ? child.processId() : 999999;
}

} // namespace

TEST(RecoveryTest, ProjectSnapshotComesBackWholeAndDamageIsRefused)
{
    const TProjectSnapshot snapshot = fullSnapshot();
    const QByteArray bytes = snapshot.Serialise();
    EXPECT_EQ(TProjectSnapshot::Deserialise(bytes, QStringLiteral("test")), snapshot);

    TBookProject into(test::kProjectPassword);
    // ApplyTo restores the modified flags and current section as well as the lists, so the
    // recovered project still counts as unsaved.
    snapshot.ApplyTo(into);
    EXPECT_EQ(TProjectSnapshot::Take(into).Chapters, snapshot.Chapters);
    EXPECT_TRUE(into.Modified);
    EXPECT_TRUE(into.SectionModified);
    EXPECT_EQ(into.CurrentSection, 1);

    // Cut short, another file's bytes, one byte too many: never taken for a snapshot.
    for (const QByteArray& damaged :
         {bytes.left(bytes.size() / 2), QByteArray("PK\x03\x04 not ours"), bytes + 'x'})
        EXPECT_THROW(TProjectSnapshot::Deserialise(damaged, QStringLiteral("test")), TFormatError);
}

TEST(RecoveryTest, LeftWorkIsFoundOnlyWhenItsProgramIsGone)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());

    // This program's own folder is in use: it is never offered.
    TRecoveryStore running(root.path());
    // Writing creates this store's folder with a lock for the current, living process, so
    // FindLeftWork skips it.
    running.WriteEditor(TEditorSnapshot{QStringLiteral("/home/ann/one.rtf"), QByteArray("{\\rtf1 live}")});
    EXPECT_TRUE(TRecoveryStore::FindLeftWork(root.path()).isEmpty());

    // A program that was killed: its lock names a process that is gone.
    const QDir dead(root.filePath(QStringLiteral("1-1")));
    ASSERT_TRUE(QDir().mkpath(dead.path()));
    // The lock holds pid, application name and host name on three lines; the name and host match
    // this run, so only the dead pid makes the folder left work.
    test::writeFile(dead.filePath(QStringLiteral("lock")),
                    QStringLiteral("%1\n%2\n%3\n")
                        .arg(deadPid())
                        .arg(QCoreApplication::applicationName(), QSysInfo::machineHostName())
                        .toUtf8());
    test::writeFile(dead.filePath(QStringLiteral("editor.rtf")), "{\\rtf1 {\\b kept} text}");
    test::writeFile(dead.filePath(QStringLiteral("editor.name")), "Untitled");
    test::writeFile(dead.filePath(QStringLiteral("project.dat")), fullSnapshot().Serialise());
    // A killed program that had nothing unsaved leaves an empty folder: it goes at once.
    const QDir empty(root.filePath(QStringLiteral("2-2")));
    ASSERT_TRUE(QDir().mkpath(empty.path()));

    // The empty folder is deleted during the search rather than returned, so one item comes back.
    const QList<TRecoveredWork> left = TRecoveryStore::FindLeftWork(root.path());
    ASSERT_EQ(left.size(), 1);
    ASSERT_TRUE(left[0].Editor.has_value());
    EXPECT_EQ(left[0].Editor->Rtf, QByteArray("{\\rtf1 {\\b kept} text}"));
    EXPECT_EQ(left[0].Editor->FileName, QStringLiteral("Untitled"));
    ASSERT_TRUE(left[0].Project.has_value());
    EXPECT_EQ(*left[0].Project, fullSnapshot());
    EXPECT_FALSE(empty.exists());

    // Discard removes the item's whole folder, not just its files.
    TRecoveryStore::Discard(left[0]);
    EXPECT_FALSE(dead.exists());

    // The normal end takes the program's own folder away.
    const QString own = running.Folder();
    running.RemoveAll();
    EXPECT_FALSE(QDir(own).exists());
}

TEST(RecoveryTest, UnreadableLeftWorkIsNamedNotLost)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QDir dead(root.filePath(QStringLiteral("3-3")));
    ASSERT_TRUE(QDir().mkpath(dead.path()));
    test::writeFile(dead.filePath(QStringLiteral("project.dat")), "not a snapshot");
    // The damaged project.dat yields no Project and one problem naming the file, yet the folder is
    // still returned.
    const QList<TRecoveredWork> left = TRecoveryStore::FindLeftWork(root.path());
    ASSERT_EQ(left.size(), 1);
    EXPECT_FALSE(left[0].Project.has_value());
    ASSERT_EQ(left[0].Problems.size(), 1);
    EXPECT_TRUE(left[0].Problems[0].contains(QStringLiteral("project.dat")));
    // It stays until the author discards it.
    EXPECT_TRUE(QFile::exists(dead.filePath(QStringLiteral("project.dat"))));
}
