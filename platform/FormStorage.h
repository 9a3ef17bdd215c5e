#pragma once

#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

// Window placements, chosen folders, view settings and tool-bar layouts: an INI file
// named after the program ("TarnwickPro.INI") in the user's configuration folder, one
// section per window. Read and written only when the window asks.
class TFormStorage
{
public:
    explicit TFormStorage(const QString& section, const QString& path = IniPath());
    ~TFormStorage();
    TFormStorage(const TFormStorage&) = delete;
    TFormStorage& operator=(const TFormStorage&) = delete;

    static QString IniPath();
    // The key for settings kept per file (a project's book target, its EPUB details, a
    // chapter's spelling language): the file's absolute path, escaped so that the settings
    // file does not take its slashes for groups.
    static QString PathKey(const QString& path);

    QVariant Read(const QString& key, const QVariant& fallback = QVariant()) const;
    QString ReadString(const QString& key, const QString& fallback = QString()) const;
    int ReadInteger(const QString& key, int fallback = 0) const;
    void Write(const QString& key, const QVariant& value);
    // Writes what is pending to the file.
    void Save();

private:
    QString m_section;
    std::unique_ptr<QSettings> m_settings;
};
