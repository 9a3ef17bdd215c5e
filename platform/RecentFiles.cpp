/*
 * Keeps the recent list in memory and moves it to and from the registry under HistoryKey, with one
 * value per position.
 */
#include "platform/RecentFiles.h"

#include <QFileInfo>

bool TRecentFiles::Add(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
    // removeAll followed by prepend moves an already listed path to the top instead of listing it
    // twice. The comparison is case-sensitive.
    m_files.removeAll(path);
    m_files.prepend(path);
    while (m_files.size() > kMaximum)
        m_files.removeLast();
    return true;
}

void TRecentFiles::Remove(const QString& path)
{
    m_files.removeAll(path);
}

QString TRecentFiles::Caption(int position, const QString& path)
{
    return QStringLiteral("&%1 %2").arg(position).arg(path);
}

void TRecentFiles::Load(const TRegistry& registry)
{
    m_files.clear();
    for (int i = 1; i <= kMaximum; ++i) {
        const auto path =
            registry.ReadString(TRootKey::HKEY_CURRENT_USER, HistoryKey(), QStringLiteral("File%1").arg(i));
        // Missing, empty and repeated values are skipped, so the list keeps the stored order
        // without duplicates.
        if (path && !path->isEmpty() && !m_files.contains(*path)) m_files << *path;
    }
}

void TRecentFiles::Save(TRegistry& registry) const
{
    // The values are deleted one by one first, so old entries go even when DeleteKey refuses a key
    // that has subkeys. CreateKey then keeps the key present for an empty list.
    for (const QString& name : registry.ValueNames(TRootKey::HKEY_CURRENT_USER, HistoryKey()))
        registry.DeleteValue(TRootKey::HKEY_CURRENT_USER, HistoryKey(), name);
    registry.DeleteKey(TRootKey::HKEY_CURRENT_USER, HistoryKey());
    registry.CreateKey(TRootKey::HKEY_CURRENT_USER, HistoryKey());
    for (int i = 0; i < m_files.size(); ++i)
        registry.WriteString(TRootKey::HKEY_CURRENT_USER, HistoryKey(), QStringLiteral("File%1").arg(i + 1),
                             m_files[i]);
}
