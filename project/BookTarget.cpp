/*
 * Maps each book target to its settings and command-line word and its menu caption through one
 * table, and parses words back to targets. It also reads and writes a project's choice in a
 * settings section keyed by the project's path. Both fall back to the program's settings file when
 * no path is given. An untitled project (empty path) is never stored and always reads as Linux.
 */
#include "project/BookTarget.h"

#include "platform/FormStorage.h"

namespace {

const QString kSection = QStringLiteral("BookTargets");

// The words and captions, in the order of TBookTarget.
struct TName
{
    TBookTarget target;
    const char* word;
    const char* caption;
};
// Lookups index this table by the enum's integer value, so rows must stay in enum order with one
// row per enumerator.
constexpr TName kNames[] = {{TBookTarget::Linux, "linux", "&Linux"},
                            {TBookTarget::Windows, "windows", "&Windows"},
                            {TBookTarget::Both, "both", "Linux &and Windows"}};

} // namespace

QString BookTargetWord(TBookTarget target)
{
    return QLatin1String(kNames[int(target)].word);
}

std::optional<TBookTarget> ParseBookTarget(const QString& word)
{
    for (const TName& name : kNames)
        if (word.compare(QLatin1String(name.word), Qt::CaseInsensitive) == 0) return name.target;
    return std::nullopt;
}

QString BookTargetCaption(TBookTarget target)
{
    return QLatin1String(kNames[int(target)].caption);
}

bool TargetsWindows(TBookTarget target)
{
    // Both also needs the Windows reader, so only Linux answers false.
    return target != TBookTarget::Linux;
}

TBookTarget RememberedBookTarget(const QString& projectPath, const QString& iniPath)
{
    if (projectPath.isEmpty()) return TBookTarget::Linux;
    const TFormStorage ini(kSection, iniPath.isEmpty() ? TFormStorage::IniPath() : iniPath);
    // A missing or unrecognised stored word also falls back to Linux.
    return ParseBookTarget(ini.ReadString(TFormStorage::PathKey(projectPath))).value_or(TBookTarget::Linux);
}

void RememberBookTarget(const QString& projectPath, TBookTarget target, const QString& iniPath)
{
    if (projectPath.isEmpty()) return;
    TFormStorage ini(kSection, iniPath.isEmpty() ? TFormStorage::IniPath() : iniPath);
    ini.Write(TFormStorage::PathKey(projectPath), BookTargetWord(target));
    ini.Save();
}
