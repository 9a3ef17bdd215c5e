#pragma once

// Reading back and checking the EPUB books the tests write.

#include "archive/ZipArchive.h"
#include "tests/support/TestSupport.h"

#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <QStringList>

#include <gmock/gmock.h>

namespace test {

// The files of an EPUB by name, and their order.
struct Epub
{
    QStringList names;
    QMap<QString, QByteArray> files;
    QString text(const QString& name) const { return QString::fromUtf8(files.value(name)); }
};

inline Epub readEpub(const QString& path)
{
    Epub epub;
    TZipArchive zip;
    zip.SetZipName(path);
    zip.ReadZip();
    for (int i = 0; i < zip.Count(); ++i) {
        const QString name = zip.FullName(i);
        epub.names << name;
        zip.UnZipToBuffer(name, epub.files[name]);
    }
    return epub;
}

// epubcheck as Debian installs it: a jar behind a link, run by java.
inline QStringList epubcheckCommand(const QString& path)
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("epubcheck"));
    if (found.isEmpty()) return {};
    const QString target = QFileInfo(found).canonicalFilePath();
    if (target.endsWith(QLatin1String(".jar")))
        return {QStringLiteral("java"), QStringLiteral("-jar"), target, path};
    return {found, path};
}

} // namespace test

// epubcheck finds no error (and no warning) in the book. A test that uses it starts with
// TW_REQUIRE_PROGRAM(QStringLiteral("epubcheck")).
#define EXPECT_EPUBCHECK_PASSES(path)                                                                        \
    do {                                                                                                     \
        QStringList command = ::test::epubcheckCommand(path);                                                \
        ASSERT_FALSE(command.isEmpty()) << ::test::MissingProgram(QStringLiteral("epubcheck"));              \
        const QString program = command.takeFirst();                                                         \
        const auto checked = ::test::run(program, command, QString(), 300000);                               \
        EXPECT_EQ(checked.exitCode, 0) << checked.out.constData() << checked.err.constData();                \
        EXPECT_THAT(checked.out.toStdString() + checked.err.toStdString(),                                   \
                    ::testing::Not(::testing::HasSubstr("ERROR")));                                          \
        EXPECT_THAT(checked.out.toStdString() + checked.err.toStdString(),                                   \
                    ::testing::Not(::testing::HasSubstr("WARNING")));                                        \
    } while (0)
