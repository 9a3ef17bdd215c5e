/*
 * Keeps each project's EPUB author and identifier in two settings sections keyed by the project
 * archive's path, through shared helpers that ignore an empty path. Save As copies both values
 * from the old path's keys to the new path's keys.
 */
#include "project/EpubDetails.h"

#include "platform/FormStorage.h"

#include <QUuid>

namespace {

const QString kAuthors = QStringLiteral("EpubAuthors");
const QString kIdentifiers = QStringLiteral("EpubIdentifiers");

QString iniOf(const QString& iniPath)
{
    return iniPath.isEmpty() ? TFormStorage::IniPath() : iniPath;
}

QString readValue(const QString& section, const QString& projectPath, const QString& iniPath)
{
    // An untitled project has no key: reading gives an empty string and writing stores nothing.
    if (projectPath.isEmpty()) return QString();
    const TFormStorage ini(section, iniOf(iniPath));
    return ini.ReadString(TFormStorage::PathKey(projectPath));
}

void writeValue(const QString& section, const QString& projectPath, const QString& value,
                const QString& iniPath)
{
    if (projectPath.isEmpty()) return;
    TFormStorage ini(section, iniOf(iniPath));
    ini.Write(TFormStorage::PathKey(projectPath), value);
    ini.Save();
}

} // namespace

QString RememberedEpubAuthor(const QString& projectPath, const QString& iniPath)
{
    return readValue(kAuthors, projectPath, iniPath);
}

void RememberEpubAuthor(const QString& projectPath, const QString& author, const QString& iniPath)
{
    // The author is trimmed before it is kept; the identifier is kept exactly as given.
    writeValue(kAuthors, projectPath, author.trimmed(), iniPath);
}

QString RememberedEpubIdentifier(const QString& projectPath, const QString& iniPath)
{
    return readValue(kIdentifiers, projectPath, iniPath);
}

void RememberEpubIdentifier(const QString& projectPath, const QString& identifier, const QString& iniPath)
{
    writeValue(kIdentifiers, projectPath, identifier, iniPath);
}

QString NewEpubIdentifier()
{
    return QStringLiteral("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void CarryEpubDetails(const QString& from, const QString& to, const QString& iniPath)
{
    // Nothing is done without a destination, or when both paths give the same key, as when saving
    // over the same archive.
    if (to.isEmpty() || (!from.isEmpty() && TFormStorage::PathKey(from) == TFormStorage::PathKey(to))) return;
    for (const QString& section : {kAuthors, kIdentifiers}) {
        // From an empty path this reads empty, so whatever was remembered for `to` is overwritten
        // with empty and forgotten.
        const QString value = readValue(section, from, iniPath);
        // Writing only on a difference avoids saving the settings file when the values already
        // match.
        if (value != readValue(section, to, iniPath)) writeValue(section, to, value, iniPath);
    }
}
