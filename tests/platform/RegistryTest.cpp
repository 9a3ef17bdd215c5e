/*
 * Exercises TRegistry, which keeps registry-style keys and string values in one store file per
 * root below a directory, and TRecentFiles, which keeps a recent-file list in such a store. Key
 * paths are found whatever their letter case and with or without a leading backslash, while names
 * keep the case of their first writing. A damaged store makes each call throw TFormatError and is
 * never rewritten. The recent list keeps the nine newest existing files and is written under a
 * FileHistory subkey.
 */
#include "platform/Registry.h"
#include "platform/Errors.h"
#include "platform/RecentFiles.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

namespace {
// Shorthand for the root used throughout.
constexpr TRootKey HKCU = TRootKey::HKEY_CURRENT_USER;
}

TEST(Registry, KeysAndValuesKeepTheirCaseButAreFoundWithoutIt)
{
    QTemporaryDir dir;
    TRegistry reg(dir.path());
    EXPECT_FALSE(reg.KeyExists(HKCU, QStringLiteral("\\Software\\TarnwickPro")));
    // One write creates every missing key on the path; the empty value name addresses the default
    // value.
    reg.WriteString(HKCU, QStringLiteral("\\Software\\TarnwickPro\\shell\\open\\command"), QString(),
                    QStringLiteral("x"));
    EXPECT_TRUE(reg.KeyExists(HKCU, QStringLiteral("Software\\TARNWICKPRO\\Shell\\Open\\Command")));
    EXPECT_EQ(reg.ReadString(HKCU, QStringLiteral("Software\\TarnwickPro\\Shell\\Open\\Command")),
              QStringLiteral("x"));
    // The second write differs only in case, so it replaces the value but keeps the name "File1".
    reg.WriteString(HKCU, QStringLiteral("Software\\TarnwickPro"), QStringLiteral("File1"),
                    QStringLiteral("a"));
    reg.WriteString(HKCU, QStringLiteral("Software\\TarnwickPro"), QStringLiteral("FILE1"),
                    QStringLiteral("b"));
    EXPECT_EQ(reg.ValueNames(HKCU, QStringLiteral("Software\\TarnwickPro")),
              QStringList{QStringLiteral("File1")});
    EXPECT_EQ(reg.ReadString(HKCU, QStringLiteral("Software\\TarnwickPro"), QStringLiteral("file1")),
              QStringLiteral("b"));
    // The key holds named values but no default value.
    EXPECT_EQ(reg.ReadString(HKCU, QStringLiteral("Software\\TarnwickPro")), std::nullopt)
        << "no default value";
    // Only direct children are listed, not the deeper "open" and "command".
    EXPECT_EQ(reg.Subkeys(HKCU, QStringLiteral("Software\\TarnwickPro")),
              QStringList{QStringLiteral("shell")});

    // A key with subkeys is not deleted; the roots are apart.
    EXPECT_FALSE(reg.DeleteKey(HKCU, QStringLiteral("Software\\TarnwickPro")));
    // Keys written under one root are not visible from another.
    EXPECT_FALSE(reg.KeyExists(TRootKey::HKEY_CLASSES_ROOT, QStringLiteral("Software")));
    // A leaf key is deleted, and its parent stays.
    EXPECT_TRUE(reg.DeleteKey(HKCU, QStringLiteral("Software\\TarnwickPro\\shell\\open\\command")));
    EXPECT_FALSE(reg.KeyExists(HKCU, QStringLiteral("Software\\TarnwickPro\\shell\\open\\command")));
    EXPECT_TRUE(reg.KeyExists(HKCU, QStringLiteral("Software\\TarnwickPro\\shell\\open")));
}

TEST(Registry, ADamagedStoreIsReportedAndLeftAlone)
{
    QTemporaryDir dir;
    TRegistry reg(dir.path());
    // The root's store file is made unreadable.
    test::writeFile(reg.FilePath(HKCU), "{ not json");
    EXPECT_THROW(reg.KeyExists(HKCU, QStringLiteral("x")), TFormatError);
    EXPECT_THROW(reg.WriteString(HKCU, QStringLiteral("x"), QString(), QStringLiteral("y")), TFormatError);
    // Neither the failed read nor the failed write changed the file.
    EXPECT_EQ(test::readFile(reg.FilePath(HKCU)), QByteArray("{ not json"));
}

// Eleven files are added but nine are kept, newest first, and a path that does not exist is
// refused. Adding an entry again moves it to the top, and Caption gives the menu text "&1 " plus
// the path.
TEST(RecentFiles, NineNewestExistingFilesKeptInTheRegistry)
{
    QTemporaryDir dir;
    TRegistry reg(dir.filePath(QStringLiteral("reg")));
    // Only the base key is given; the store is passed to Save and Load.
    TRecentFiles recent(QStringLiteral("\\Software\\TarnwickPro\\RTFfiles"));
    QStringList paths;
    for (int i = 0; i < 11; ++i) {
        paths << dir.filePath(QStringLiteral("f%1.rtf").arg(i));
        test::writeFile(paths.last(), "x");
        EXPECT_TRUE(recent.Add(paths.last()));
    }
    EXPECT_FALSE(recent.Add(dir.filePath(QStringLiteral("missing.rtf"))));
    ASSERT_EQ(recent.Files().size(), 9);
    EXPECT_EQ(recent.Files().first(), paths[10]);
    recent.Add(paths[5]); // moves to the top, not listed twice
    EXPECT_EQ(recent.Files().first(), paths[5]);
    EXPECT_EQ(recent.Files().count(paths[5]), 1);
    EXPECT_EQ(TRecentFiles::Caption(1, paths[5]), QStringLiteral("&1 ") + paths[5]);

    recent.Save(reg);
    // Values are written under the FileHistory subkey, with File1 holding the newest entry.
    EXPECT_EQ(reg.ReadString(HKCU, QStringLiteral("Software\\TarnwickPro\\RTFfiles\\FileHistory"),
                             QStringLiteral("File1")),
              paths[5]);
    recent.Remove(paths[5]);
    recent.Save(reg); // the key is rewritten: no stale ninth value
    TRecentFiles again(QStringLiteral("\\Software\\TarnwickPro\\RTFfiles"));
    again.Load(reg);
    EXPECT_EQ(again.Files(), recent.Files());
    // Eight files remain, so the rewritten key holds exactly eight values.
    EXPECT_EQ(reg.ValueNames(HKCU, again.HistoryKey()).size(), 8);
}
