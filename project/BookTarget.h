#pragma once

#include <QString>

#include <optional>

// Where a compiled book is for: the Linux reader, the Windows reader, or both (two books
// over one archive). The choice is the author's, per project; it is kept in the program's
// own settings, not in the project file, whose bytes other readers rely on.
enum class TBookTarget
{
    Linux,
    Windows,
    Both
};

// "linux", "windows", "both": the words of the command line and of the settings file.
QString BookTargetWord(TBookTarget target);
std::optional<TBookTarget> ParseBookTarget(const QString& word);
// The menu caption: "&Linux", "&Windows", "Linux &and Windows".
QString BookTargetCaption(TBookTarget target);

bool TargetsWindows(TBookTarget target);

// The choice remembered for the project archive at `projectPath` (Linux when none is), and
// its keeping. `iniPath` empty means the program's settings file.
TBookTarget RememberedBookTarget(const QString& projectPath, const QString& iniPath = QString());
void RememberBookTarget(const QString& projectPath, TBookTarget target, const QString& iniPath = QString());
