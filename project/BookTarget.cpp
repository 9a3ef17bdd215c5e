#include "project/BookTarget.h"

#include "platform/FormStorage.h"

#include <QFileInfo>
#include <QUrl>

namespace {

const QString kSection = QStringLiteral("BookTargets");

// One key per project: its absolute path, escaped so that the settings file does not
// take its slashes for groups.
QString keyFor(const QString& projectPath)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(projectPath).absoluteFilePath()));
}

} // namespace

QString BookTargetWord(TBookTarget target)
{
    switch (target) {
    case TBookTarget::Windows:
        return QStringLiteral("windows");
    case TBookTarget::Both:
        return QStringLiteral("both");
    case TBookTarget::Linux:
        break;
    }
    return QStringLiteral("linux");
}

std::optional<TBookTarget> ParseBookTarget(const QString& word)
{
    for (const TBookTarget target : {TBookTarget::Linux, TBookTarget::Windows, TBookTarget::Both})
        if (word.compare(BookTargetWord(target), Qt::CaseInsensitive) == 0) return target;
    return std::nullopt;
}

QString BookTargetCaption(TBookTarget target)
{
    switch (target) {
    case TBookTarget::Windows:
        return QStringLiteral("&Windows");
    case TBookTarget::Both:
        return QStringLiteral("Linux &and Windows");
    case TBookTarget::Linux:
        break;
    }
    return QStringLiteral("&Linux");
}

bool TargetsLinux(TBookTarget target)
{
    return target != TBookTarget::Windows;
}

bool TargetsWindows(TBookTarget target)
{
    return target != TBookTarget::Linux;
}

TBookTarget RememberedBookTarget(const QString& projectPath, const QString& iniPath)
{
    if (projectPath.isEmpty()) return TBookTarget::Linux;
    const TFormStorage ini(kSection, iniPath.isEmpty() ? TFormStorage::IniPath() : iniPath);
    return ParseBookTarget(ini.ReadString(keyFor(projectPath))).value_or(TBookTarget::Linux);
}

void RememberBookTarget(const QString& projectPath, TBookTarget target, const QString& iniPath)
{
    if (projectPath.isEmpty()) return;
    TFormStorage ini(kSection, iniPath.isEmpty() ? TFormStorage::IniPath() : iniPath);
    ini.Write(keyFor(projectPath), BookTargetWord(target));
    ini.Save();
}
