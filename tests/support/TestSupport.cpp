/*
 * Helpers shared by the tests. One finds the optional shared fixtures folder, and others read and
 * write files, reporting a non-fatal test failure on error. There is a runner for outside programs
 * with a timeout, and an unzip call that passes a password as raw bytes. The DialogsTest fixture
 * installs its scripted dialogs for one test and restores the previous ones afterwards.
 */
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace test {

QString sharedFixtures(const QString& sub)
{
    const QDir dir(QStringLiteral(TW_SHARED_FIXTURES));
    // An empty path means the fixtures are absent; TW_REQUIRE_SHARED_FIXTURES tests for exactly
    // that.
    if (!dir.exists()) return {};
    return sub.isEmpty() ? dir.absolutePath() : dir.filePath(sub);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

ProcessResult run(const QString& program, const QStringList& args, const QString& workingDir, int timeoutMs)
{
    QProcess p;
    if (!workingDir.isEmpty()) p.setWorkingDirectory(workingDir);
    p.start(program, args);
    ProcessResult r;
    if (!p.waitForStarted(10000)) {
        r.err = p.errorString().toUtf8();
        return r;
    }
    // Closing stdin lets a program that reads it see end of input instead of waiting for the
    // timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    // A crash gives -1, the same exit code as a failed start or a timeout.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

bool HaveProgram(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

std::string MissingProgram(const QString& program)
{
    return program.toStdString() + " is not installed (scripts/install-deps.sh installs it)";
}

ProcessResult unzip(const QByteArray& password, const QStringList& args)
{
    QString octal;
    // Each byte becomes a three-digit octal escape for printf, so the shell rebuilds the exact
    // bytes whatever their encoding; for example, byte 0x41 becomes \101.
    for (char c : password)
        octal += QStringLiteral("\\%1").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
    QString command = QStringLiteral("exec unzip -P \"$(printf '%1')\"").arg(octal);
    for (const QString& a : args)
        command += QStringLiteral(" '") + QString(a).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
    return run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
}

void DialogsTest::SetUp()
{
    ASSERT_TRUE(tmp.isValid());
    // SetDialogs hands back the dialogs it replaces, which TearDown puts back.
    m_previous = SetDialogs(&dialogs);
}

void DialogsTest::TearDown()
{
    SetDialogs(m_previous);
    EXPECT_EQ(dialogs.pending(), 0u) << "scripted answers were left unused";
}

} // namespace test
