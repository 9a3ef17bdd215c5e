// Every input a fuzz target once failed on, kept under tests/fuzz-regressions/<target>/,
// goes through that target's entry function again: it must give a clean answer (a refusal
// is one) within seconds.
#include "fuzz/FuzzEntries.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

TEST(FuzzRegressions, EveryKeptInputGetsACleanAnswer)
{
    const QDir root(QStringLiteral(TW_SOURCE_DIR "/tests/fuzz-regressions"));
    const QStringList targets = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_FALSE(targets.isEmpty());
    for (const QString& target : targets) {
        const FuzzEntries::Entry entry = FuzzEntries::EntryFor(target);
        ASSERT_NE(entry, nullptr) << "no fuzz target is called " << target.toStdString();
        const QDir folder(root.filePath(target));
        for (const QString& name : folder.entryList(QDir::Files)) {
            SCOPED_TRACE((target + u'/' + name).toStdString());
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray input = file.readAll();
            QElapsedTimer clock;
            clock.start();
            try {
                entry(input);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
            EXPECT_LT(clock.elapsed(), 10000);
        }
    }
}
