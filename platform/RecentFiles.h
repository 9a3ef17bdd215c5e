#pragma once

#include "platform/Registry.h"

#include <QStringList>

// A list of at most nine recently used paths, newest first, kept in the registry store
// under a key's "FileHistory" subkey as the values "File1" (newest) to "File9".
// Only files that exist are added; adding a listed path moves it to the top.
class TRecentFiles
{
public:
    static constexpr int kMaximum = 9;

    explicit TRecentFiles(const QString& key) : m_key(key) {}

    const QStringList& Files() const { return m_files; }
    // Adds an existing file at the top; false (and nothing changed) when it does not exist.
    bool Add(const QString& path);
    void Remove(const QString& path);
    void Clear() { m_files.clear(); }

    // "&1 " followed by the path, and so on.
    static QString Caption(int position, const QString& path);

    void Load(const TRegistry& registry);
    // Deletes the history key and writes the current list.
    void Save(TRegistry& registry) const;

    QString HistoryKey() const { return m_key + QStringLiteral("\\FileHistory"); }

private:
    QString m_key;
    QStringList m_files;
};
