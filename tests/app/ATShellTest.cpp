/*
 * Tests how TATShell reads an extension's association from the registry into its fields, writes it
 * back with the program's open command and icon, and refuses to write an incomplete one. They also
 * check that the association is mirrored on the desktop as a .desktop entry, a MIME package and a
 * mimeapps.list default. Each fixture test gets a fresh temporary folder holding a file-backed
 * registry, data and config folders, and a small script at a path with a blank in it. A separate
 * test checks ProgramPathFromCommand and SplitCommaList on sample strings.
 */
#include "platform/ATShell.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

// Every registry read and write in these tests goes to the classes root.
constexpr TRootKey HKCR = TRootKey::HKEY_CLASSES_ROOT;

class ATShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The path holds a blank, so the tests can check that each written command quotes it as
        // one argument.
        program = dir.filePath(QStringLiteral("Tarnwick Pro/bin/TarnwickPro"));
        // The file has to exist, since a path to a missing program makes CanAssociate false.
        test::writeFile(program, "#!/bin/sh\n");
    }
    void associateProjects(TATShell& shell) { AssociateProjectFiles(shell, program); }

    QTemporaryDir dir;
    // Members are initialised in declaration order, so dir exists here and the registry file lives
    // inside the temporary folder.
    TRegistry registry{dir.filePath(QStringLiteral("reg"))};
    QString program;
    QString data = dir.filePath(QStringLiteral("data"));
    QString config = dir.filePath(QStringLiteral("config"));
};

} // namespace

TEST_F(ATShellTest, AssociatingReplacesAnotherProgramsExtensionKeyAndReadsBackExactly)
{
    // Another program already owns the extension, with an extra subkey under it and its own type
    // carrying a quoted open command.
    registry.WriteString(HKCR, QStringLiteral(".twk"), QString(), QStringLiteral("Other.Doc"));
    registry.WriteString(HKCR, QStringLiteral(".twk\\OpenWithList\\x"), QString(), QStringLiteral("y"));
    registry.WriteString(HKCR, QStringLiteral("Other.Doc\\shell\\open\\command"), QString(),
                         QStringLiteral("\"C:\\Other\\other.exe\" \"%1\""));
    TATShell shell(registry, data, config);
    // SetExtension lowers the case and reads the existing association, so PathToApp comes from the
    // other program's command without its quotes.
    shell.SetExtension(QStringLiteral(".TWK"));
    EXPECT_EQ(shell.Extension(), QStringLiteral(".twk"));
    EXPECT_EQ(shell.PathToApp, QStringLiteral("C:\\Other\\other.exe"));

    associateProjects(shell);

    EXPECT_EQ(registry.ReadString(HKCR, QStringLiteral(".twk")), QStringLiteral("TarnwickPro.Project"));
    EXPECT_FALSE(registry.KeyExists(HKCR, QStringLiteral(".twk\\OpenWithList")))
        << "the old key is removed first";
    EXPECT_TRUE(registry.KeyExists(HKCR, QStringLiteral("Other.Doc"))) << "the other program's type stays";
    EXPECT_EQ(registry.ReadString(HKCR, QStringLiteral("TarnwickPro.Project")),
              QStringLiteral("TarnwickPro Project"));
    EXPECT_EQ(registry.ReadString(HKCR, QStringLiteral("TarnwickPro.Project\\shell\\open\\command")),
              u'"' + program + QStringLiteral("\" \"%1\""));
    EXPECT_EQ(registry.ReadString(HKCR, QStringLiteral("TarnwickPro.Project\\DefaultIcon")),
              program + QStringLiteral(", 1"));
    // Exactly these two subkeys: nothing from the old extension key is carried into the new type.
    EXPECT_EQ(registry.Subkeys(HKCR, QStringLiteral("TarnwickPro.Project")),
              (QStringList{QStringLiteral("DefaultIcon"), QStringLiteral("shell")}));

    // Reading it back gives exactly the program path, so nothing needs repairing.
    TATShell check(registry, data, config);
    check.SetExtension(QStringLiteral(".twk"));
    EXPECT_EQ(check.PathToApp, program);
    EXPECT_TRUE(check.ShellCommands.isEmpty());

    // The desktop's side: a MIME type for *.twk and an entry that opens it with the program,
    // its path quoted as one argument although it holds a blank.
    const QByteArray entry = test::readFile(data + QStringLiteral("/applications/tarnwickpro-twk.desktop"));
    // The entry's text is printed on failure so the actual Exec line can be seen.
    EXPECT_TRUE(entry.contains("Exec=\"" + program.toUtf8() + "\" %f\n")) << entry.constData();
    EXPECT_TRUE(entry.contains("MimeType=application/x-tarnwickpro-twk;"));
    EXPECT_TRUE(test::readFile(data + QStringLiteral("/mime/packages/tarnwickpro-twk.xml"))
                    .contains("pattern=\"*.twk\""));
    EXPECT_TRUE(
        test::readFile(config + QStringLiteral("/mimeapps.list"))
            .contains("[Default Applications]\napplication/x-tarnwickpro-twk=tarnwickpro-twk.desktop"));
}

TEST_F(ATShellTest, NothingIsWrittenWhenTheAssociationIsIncomplete)
{
    TATShell shell(registry, data, config);
    shell.SetExtension(QStringLiteral("twk"));
    // Nothing is registered yet, so ReadAssociation reports failure.
    EXPECT_FALSE(shell.ReadAssociation());
    shell.KeyName = QStringLiteral("TarnwickPro.Project");
    shell.TypeName = QStringLiteral("TarnwickPro Project");
    shell.IconPath = QStringLiteral("x, 1");
    shell.PathToApp = dir.filePath(QStringLiteral("no-such-program"));
    // Every field is filled but the program file is missing, which alone makes CanAssociate false.
    EXPECT_FALSE(shell.CanAssociate());
    // WriteAssociation is called anyway and must still write nothing.
    shell.WriteAssociation();
    EXPECT_FALSE(registry.KeyExists(HKCR, QStringLiteral(".twk")));
    shell.PathToApp = program;
    // A real program but no icon path also leaves the registry untouched.
    shell.IconPath.clear();
    shell.WriteAssociation();
    EXPECT_FALSE(registry.KeyExists(HKCR, QStringLiteral(".twk")));
}

TEST_F(ATShellTest, FurtherVerbsAndFlagsRoundTrip)
{
    TATShell shell(registry, data, config);
    // Given without the dot, yet the ShellNew value below is written under .twk.
    shell.SetExtension(QStringLiteral("twk"));
    shell.KeyName = QStringLiteral("TarnwickPro.Project");
    shell.TypeName = QStringLiteral("TarnwickPro Project");
    shell.IconPath = program + QStringLiteral(", 1");
    shell.PathToApp = program;
    shell.ShowInNew = true;
    shell.QuickView = true;
    // Verbs are comma-separated as name|arguments; Print has none, and the text, trailing comma
    // included, must read back unchanged.
    shell.ShellCommands = QStringLiteral("Compile|/COMPILE,Print|,");
    // ppAfter puts a verb's arguments after the quoted %1, as the Compile command below shows.
    shell.ParamPos = TATShell::ppAfter;
    shell.WriteAssociation();
    EXPECT_EQ(registry.ReadString(HKCR, QStringLiteral("TarnwickPro.Project\\shell\\Compile\\command")),
              u'"' + program + QStringLiteral("\" \"%1\" /COMPILE"));
    EXPECT_EQ(registry.ReadString(HKCR, QStringLiteral(".twk\\ShellNew"), QStringLiteral("Nullfile")),
              QString());
    EXPECT_EQ(registry.ReadString(HKCR, QStringLiteral("TarnwickPro.Project\\QuickView")),
              QStringLiteral("*"));

    TATShell read(registry, data, config);
    read.SetExtension(QStringLiteral("twk"));
    EXPECT_TRUE(read.ShowInNew);
    EXPECT_TRUE(read.QuickView);
    EXPECT_EQ(read.ShellCommands, QStringLiteral("Compile|/COMPILE,Print|,"));

    // After the first call the extension's default value reads empty; the second, with KeyName set
    // and true first, leaves no extension key and no desktop entry.
    read.RemoveAssociation(false, true);
    EXPECT_EQ(registry.ReadString(HKCR, QStringLiteral(".twk")), QString());
    read.KeyName = QStringLiteral("TarnwickPro.Project");
    read.RemoveAssociation(true, true);
    EXPECT_FALSE(registry.KeyExists(HKCR, QStringLiteral(".twk")));
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/applications/tarnwickpro-twk.desktop")));
}

TEST(ShellRoutines, ProgramPathFromCommandAndSplitCommaList)
{
    const struct
    {
        const char* text;
        const char* path;
    } cases[] = {
        {"\"C:\\Program Files\\App\\app.exe\" \"%1\"", "C:\\Program Files\\App\\app.exe"},
        {"C:\\App\\APP.EXE /x %1", "C:\\App\\APP.EXE"},
        {"C:\\App\\app.exe", "C:\\App\\app.exe"},
        {"\"C:\\App\\app.exe", "C:\\App\\app.exe"},
        {"\"/opt/Tarnwick Pro/TarnwickPro\" \"%1\"", "/opt/Tarnwick Pro/TarnwickPro"},
        {"/usr/bin/program %1", "/usr/bin/program %1"},
    };
    // A quoted path ends at its closing quote or at the end of the text; as the cases show, an
    // unquoted one is cut after .exe in either case, and otherwise the whole text is kept.
    for (const auto& c : cases)
        EXPECT_EQ(ProgramPathFromCommand(QString::fromLatin1(c.text)), QString::fromLatin1(c.path)) << c.text;
    // Only commas split, so the | and an empty argument after it stay in each item; an empty
    // string gives an empty list.
    EXPECT_EQ(SplitCommaList(QStringLiteral("a|x,b|,c")), (QStringList{"a|x", "b|", "c"}));
    EXPECT_EQ(SplitCommaList(QString()), QStringList{});
}
