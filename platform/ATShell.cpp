/*
 * Keeps a file-extension association in a registry key store and mirrors it into freedesktop MIME
 * and desktop-entry files. SetExtension normalises the extension and reads the stored association
 * into TATShell's public fields, which callers may then change. WriteAssociation stores the fields
 * when CanAssociate holds, and RemoveAssociation deletes them. Both finish in
 * NotifyAssociationChanged, RemoveAssociation only when asked. That method reads the stored
 * association back, writes or removes the desktop files and runs the database tools.
 * AssociateProjectFiles applies this sequence to project files.
 */
#include "platform/ATShell.h"
#include "platform/SafeWrite.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr TRootKey HKCR = TRootKey::HKEY_CLASSES_ROOT;

QString quoted(const QString& path)
{
    return u'"' + path + u'"';
}

// The parent folder is made first. QSaveFile replaces the target only on commit, so a failed write
// keeps the old file and throws TFileError.
void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || f.write(text) != text.size() || !f.commit())
        throw TFileError(QStringLiteral("The file %1 cannot be written: %2.")
                             .arg(QDir::toNativeSeparators(path), WriteErrorText(f)));
}

// A desktop entry's Exec value: the program quoted as freedesktop.org's desktop entry rules ask.
QString desktopQuoted(const QString& path)
{
    // Backslash-escapes the four characters reserved inside quotes, then doubles % because Exec
    // treats it as a field code; e.g. /opt/a$b%c becomes "/opt/a\$b%%c".
    QString escaped;
    for (QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') escaped += u'\\';
        escaped += c;
    }
    escaped.replace(u'%', QStringLiteral("%%"));
    return u'"' + escaped + u'"';
}

QString mimeTypeFor(const QString& extension)
{
    return QStringLiteral("application/x-tarnwickpro-") + extension.mid(1);
}

void runIfPresent(const QString& program, const QStringList& args)
{
    // A missing tool is skipped. Otherwise the call waits up to 30 seconds, and the exit status is
    // not checked.
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty()) return;
    QProcess p;
    p.start(found, args);
    p.waitForFinished(30000);
}

// Sets one key of a section of a freedesktop key file, keeping every other line.
void setKeyFileValue(const QString& path, const QString& section, const QString& key, const QString& value)
{
    QStringList lines;
    QFile in(path);
    // A missing file starts empty, so both section and key get created. Trailing empty lines are
    // dropped so the file ends with exactly one newline after the join.
    if (in.open(QIODevice::ReadOnly)) lines = QString::fromUtf8(in.readAll()).split(u'\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QString header = u'[' + section + u']';
    qsizetype start = lines.indexOf(header);
    if (start < 0) {
        lines << header;
        start = lines.size() - 1;
    }
    qsizetype end = start + 1;
    while (end < lines.size() && !lines[end].startsWith(u'['))
        ++end;
    bool done = false;
    for (qsizetype i = start + 1; i < end; ++i) {
        // Keys are compared by the trimmed text before the first '=', and only the first match is
        // changed. An empty value removes the line, and a key not found is added at the section's
        // end.
        if (lines[i].section(u'=', 0, 0).trimmed() == key) {
            if (value.isEmpty())
                lines.removeAt(i);
            else
                lines[i] = key + u'=' + value;
            done = true;
            break;
        }
    }
    if (!done && !value.isEmpty()) lines.insert(end, key + u'=' + value);
    writeText(path, (lines.join(u'\n') + u'\n').toUtf8());
}

} // namespace

QString ReadDefaultValue(const TRegistry& registry, TRootKey root, const QString& key,
                         const QString& fallback)
{
    const auto value = registry.ReadString(root, key);
    // The value is read into a buffer of 1000 bytes; a longer one is a failed read.
    if (!value || value->toLocal8Bit().size() >= 1000) return fallback;
    return *value;
}

bool EnumSubkeys(const TRegistry& registry, TRootKey root, const QString& key, QStringList& list)
{
    const QStringList names = registry.Subkeys(root, key);
    for (const QString& name : names)
        list << name.left(1024);
    return !names.isEmpty();
}

bool DeleteKey(TRegistry& registry, TRootKey root, const QString& key)
{
    return registry.DeleteKey(root, key);
}

// Children are deleted first, depth first. The result is whether the key is gone afterwards, so a
// missing key also gives true.
bool DeleteKeyTree(TRegistry& registry, TRootKey root, const QString& key)
{
    QStringList subkeys;
    if (EnumSubkeys(registry, root, key, subkeys))
        for (const QString& sub : subkeys)
            DeleteKeyTree(registry, root, key + u'\\' + sub);
    if (registry.KeyExists(root, key)) registry.DeleteKey(root, key);
    return !registry.KeyExists(root, key);
}

bool KeyExists(const TRegistry& registry, TRootKey root, const QString& key)
{
    return registry.KeyExists(root, key);
}

QString ProgramPathFromCommand(const QString& text)
{
    QString result = text;
    // p is the 1-based position of the first ".EXE" in any case, or 0 when there is none. The text
    // is cut after "exe" only when at least two characters follow it; e.g. "\"C:\x.exe\" %1" (13
    // characters, p 6) gives C:\x.exe. Failing that, a quoted command gives the text between the
    // first two quotes.
    const qsizetype p = text.toUpper().indexOf(QLatin1String(".EXE")) + 1; // counted from 1
    if (p > 0 && text.size() - p > 4) {
        result = text.left(p + 3);
    } else if (text.startsWith(u'"')) {
        const qsizetype close = text.indexOf(u'"', 1);
        if (close > 0) return text.mid(1, close - 1);
    }
    if (result.startsWith(u'"')) result.remove(0, 1);
    return result;
}

// Splits at every comma, with no quoting. "a,,b," gives a, an empty piece and b, and empty text
// gives no pieces.
QStringList SplitCommaList(const QString& text)
{
    QStringList pieces;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype comma = text.indexOf(u',', start);
        if (comma < 0) {
            pieces << text.mid(start);
            break;
        }
        pieces << text.mid(start, comma - start);
        start = comma + 1;
    }
    return pieces;
}

TATShell::TATShell(TRegistry& registry, const QString& dataFolder, const QString& configFolder)
    : m_registry(registry), m_dataFolder(dataFolder), m_configFolder(configFolder)
{
}

QString TATShell::defaultDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString TATShell::defaultConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

void TATShell::SetExtension(const QString& extension)
{
    // E.g. "TWK" becomes ".twk"; the stored association for it is read at once.
    QString e = extension.toLower();
    if (!e.contains(u'.')) e.prepend(u'.');
    m_extension = e;
    ReadAssociation();
}

bool TATShell::ReadAssociation()
{
    // The extension's default value names the type key; that key's DefaultIcon, Shell\Open\Command
    // and own default value give the icon, the program and the type name. An absent extension key
    // clears every field.
    if (!m_extension.isEmpty() && KeyExists(m_registry, HKCR, m_extension)) {
        KeyName = ReadDefaultValue(m_registry, HKCR, m_extension, QString());
        IconPath = ReadDefaultValue(m_registry, HKCR, KeyName + QStringLiteral("\\DefaultIcon"), QString());
        PathToApp = ProgramPathFromCommand(ReadDefaultValue(
            m_registry, HKCR, KeyName + QStringLiteral("\\Shell\\Open\\Command"), QString()));
        TypeName = ReadDefaultValue(m_registry, HKCR, KeyName, QString());
        QuickView = KeyExists(m_registry, HKCR, KeyName + QStringLiteral("\\QuickView"));
        ShowInNew = KeyExists(m_registry, HKCR, m_extension + QStringLiteral("\\ShellNew"));
        ShellCommands.clear();
        QStringList verbs;
        EnumSubkeys(m_registry, HKCR, KeyName + QStringLiteral("\\Shell"), verbs);
        // Each verb except Open is kept as "verb|parameters," with the program and the %1
        // placeholder removed; e.g. Print with "\"C:\x.exe\" /p \"%1\"" gives "Print|/p ,".
        for (const QString& verb : verbs) {
            if (verb.toUpper() == QLatin1String("OPEN")) continue;
            QString cmd = ReadDefaultValue(
                m_registry, HKCR, KeyName + QStringLiteral("\\Shell\\") + verb + QStringLiteral("\\Command"),
                QString());
            const QString program = ProgramPathFromCommand(cmd);
            cmd.remove(quoted(program));
            cmd.remove(program);
            cmd.remove(QStringLiteral("\"%1\""));
            cmd.remove(QStringLiteral("%1"));
            while (cmd.startsWith(u' '))
                cmd.remove(0, 1);
            ShellCommands += verb + u'|' + cmd + u',';
        }
        return true;
    }
    KeyName.clear();
    IconPath.clear();
    PathToApp.clear();
    TypeName.clear();
    ShellCommands.clear();
    QuickView = false;
    ShowInNew = false;
    return false;
}

bool TATShell::CanAssociate() const
{
    // WriteAssociation writes nothing unless all three names are set, the extension is more than
    // ".", and the program file exists.
    return !KeyName.isEmpty() && !IconPath.isEmpty() && !TypeName.isEmpty() && !m_extension.isEmpty() &&
           m_extension != QLatin1String(".") && !PathToApp.isEmpty() && QFileInfo(PathToApp).isFile();
}

// The quoted program, then the parameters before the quoted "%1" for ppBefore, or after it for any
// other position.
QString TATShell::command(const QString& parameters, TParamPos pos) const
{
    const QString program = quoted(PathToApp);
    const QString file = QStringLiteral("\"%1\"");
    if (parameters.isEmpty()) return program + u' ' + file;
    if (pos == ppBefore) return program + u' ' + parameters + u' ' + file;
    return program + u' ' + file + u' ' + parameters;
}

void TATShell::WriteAssociation()
{
    if (!CanAssociate()) return;
    const QString ext = m_extension.toLower();
    m_registry.WriteString(HKCR, ext, QString(), KeyName);
    m_registry.WriteString(HKCR, KeyName, QString(), TypeName);
    m_registry.WriteString(HKCR, KeyName + QStringLiteral("\\shell\\open\\command"), QString(),
                           command({}, ParamPos));
    m_registry.WriteString(HKCR, KeyName + QStringLiteral("\\DefaultIcon"), QString(), IconPath);
    if (ShowInNew) {
        m_registry.WriteString(HKCR, ext + QStringLiteral("\\ShellNew"), QStringLiteral("Nullfile"),
                               QString());
        m_registry.WriteString(HKCR, KeyName + QStringLiteral("\\ShellNew"), QString(),
                               QStringLiteral("Nullfile"));
    }
    if (QuickView)
        m_registry.WriteString(HKCR, KeyName + QStringLiteral("\\QuickView"), QString(), QStringLiteral("*"));
    // Empty pieces are skipped; each verb's command uses the same parameter position as Open.
    for (const QString& piece : SplitCommaList(ShellCommands)) {
        if (piece.isEmpty()) continue;
        const QString verb = piece.section(u'|', 0, 0);
        const QString parameters = piece.section(u'|', 1);
        m_registry.WriteString(HKCR,
                               KeyName + QStringLiteral("\\shell\\") + verb + QStringLiteral("\\command"),
                               QString(), command(parameters, ParamPos));
    }
    NotifyAssociationChanged();
}

void TATShell::RemoveAssociation(bool full, bool notify)
{
    // A full removal deletes the extension's key tree, and the type's tree too when that worked
    // and both names were set. Otherwise only the extension's default value is blanked and the
    // type key stays.
    if (full) {
        if (KeyExists(m_registry, HKCR, m_extension)) {
            const QString type = ReadDefaultValue(m_registry, HKCR, m_extension, QString());
            if (DeleteKeyTree(m_registry, HKCR, m_extension) && !type.isEmpty() && !KeyName.isEmpty())
                DeleteKeyTree(m_registry, HKCR, KeyName);
        }
    } else if (!KeyName.isEmpty() && KeyExists(m_registry, HKCR, KeyName)) {
        m_registry.WriteString(HKCR, m_extension, QString(), QString());
    }
    if (notify) NotifyAssociationChanged();
}

void TATShell::NotifyAssociationChanged()
{
    if (m_extension.isEmpty() || m_extension == QLatin1String(".")) return;
    const QString mimeType = mimeTypeFor(m_extension);
    const QString base = QStringLiteral("tarnwickpro-") + m_extension.mid(1);
    const QString mimeDir = QDir(m_dataFolder).filePath(QStringLiteral("mime"));
    const QString mimeFile =
        QDir(mimeDir).filePath(QStringLiteral("packages/") + base + QStringLiteral(".xml"));
    const QString appsDir = QDir(m_dataFolder).filePath(QStringLiteral("applications"));
    const QString desktopFile = QDir(appsDir).filePath(base + QStringLiteral(".desktop"));
    const QString mimeApps = QDir(m_configFolder).filePath(QStringLiteral("mimeapps.list"));

    // The association is read back from the store, not from the fields, so after a removal or a
    // blanked extension value the files are deleted.
    const QString type = ReadDefaultValue(m_registry, HKCR, m_extension, QString());
    const QString program =
        type.isEmpty() ? QString()
                       : ProgramPathFromCommand(ReadDefaultValue(
                             m_registry, HKCR, type + QStringLiteral("\\Shell\\Open\\Command"), QString()));
    if (program.isEmpty()) {
        QFile::remove(mimeFile);
        QFile::remove(desktopFile);
        // Only an existing mimeapps.list is edited, so a removal never creates one.
        if (QFileInfo::exists(mimeApps))
            setKeyFileValue(mimeApps, QStringLiteral("Default Applications"), mimeType, QString());
    } else {
        // Escaped because it goes into XML text; the desktop entry's Comment takes the value
        // unescaped.
        const QString description = ReadDefaultValue(m_registry, HKCR, type, QString()).toHtmlEscaped();
        writeText(
            mimeFile,
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                           "  <mime-type type=\"%1\">\n"
                           "    <comment>%2</comment>\n"
                           "    <glob pattern=\"*%3\"/>\n"
                           "  </mime-type>\n"
                           "</mime-info>\n")
                .arg(mimeType, description, m_extension.toHtmlEscaped())
                .toUtf8());
        writeText(desktopFile, QStringLiteral("[Desktop Entry]\n"
                                              "Type=Application\n"
                                              "Name=Tarnwick Pro\n"
                                              "Comment=%1\n"
                                              "Exec=%2 %f\n"
                                              "MimeType=%3;\n"
                                              "NoDisplay=true\n"
                                              "Terminal=false\n")
                                   .arg(ReadDefaultValue(m_registry, HKCR, type, QString()),
                                        desktopQuoted(program), mimeType)
                                   .toUtf8());
        setKeyFileValue(mimeApps, QStringLiteral("Default Applications"), mimeType,
                        base + QStringLiteral(".desktop"));
    }
    // The desktop learns of the change once its databases are rebuilt; wait for that.
    runIfPresent(QStringLiteral("update-mime-database"), {mimeDir});
    runIfPresent(QStringLiteral("update-desktop-database"), {appsDir});
}

void AssociateProjectFiles(TATShell& shell, const QString& programPath)
{
    shell.SetExtension(QStringLiteral("TWK"));
    // Whether an association existed is taken before the fields are overwritten; an existing one
    // is removed in full before the new one is written.
    const bool existed = !shell.KeyName.isEmpty();
    shell.IconPath = programPath + QStringLiteral(", 1");
    shell.TypeName = QStringLiteral("TarnwickPro Project");
    shell.PathToApp = programPath;
    shell.KeyName = QStringLiteral("TarnwickPro.Project");
    shell.ParamPos = TATShell::ppBefore;
    shell.QuickView = false;
    shell.ShowInNew = false;
    shell.ShellCommands.clear();
    if (existed) shell.RemoveAssociation(true, true);
    shell.WriteAssociation();
}
