#pragma once

#include "platform/ScriptedDialogs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

#include <gtest/gtest.h>

namespace test {

// The folder of real-world fixtures beside the clone, or empty when it is absent.
QString sharedFixtures(const QString& sub = QString());
// Skips the current test with a message when the shared fixtures are absent.
#define TW_REQUIRE_SHARED_FIXTURES()                                                                         \
    do {                                                                                                     \
        if (::test::sharedFixtures().isEmpty())                                                              \
            GTEST_SKIP() << "The shared fixtures folder (../shared/fixtures beside the clone) is absent";    \
    } while (0)

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

struct ProcessResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
// Runs a program and waits for it (at most `timeoutMs`).
ProcessResult run(const QString& program, const QStringList& args, const QString& workingDir = QString(),
                  int timeoutMs = 120000);
// Outside programs check what we write (Info-ZIP unzip and zip, pandoc, epubcheck...).
// scripts/install-deps.sh installs every one, so a test that needs one skips only where it
// is missing, saying which.
bool HaveProgram(const QString& program);
// The message a test skips with when `program` is absent.
std::string MissingProgram(const QString& program);
// Skips the current test, naming the program, when `program` is not installed.
#define TW_REQUIRE_PROGRAM(program)                                                                          \
    do {                                                                                                     \
        if (!::test::HaveProgram(program)) GTEST_SKIP() << ::test::MissingProgram(program);                  \
    } while (0)
// Runs Info-ZIP unzip with the raw bytes of a password (not their UTF-8 form).
ProcessResult unzip(const QByteArray& password, const QStringList& args);

// A test with its own scripted dialogs installed; at the end every scripted answer
// must have been used.
class DialogsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    TScriptedDialogs dialogs;
    QTemporaryDir tmp;
    QString path(const QString& name) const { return tmp.filePath(name); }

private:
    TDialogs* m_previous = nullptr;
};

} // namespace test
