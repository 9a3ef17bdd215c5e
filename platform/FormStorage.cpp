/*
 * Keeps one window's settings in a shared INI file through QSettings, each key put under the
 * window's section, so key "Left" in section "Main" is stored as "Main/Left". Writes stay pending
 * in QSettings until Save syncs them to the file.
 */
#include "platform/FormStorage.h"
#include "platform/SafeWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

TFormStorage::TFormStorage(const QString& section, const QString& path)
    : m_section(section), m_settings(std::make_unique<QSettings>(path, QSettings::IniFormat))
{
    // Called with the INI path before any value is read.
    SweepWriteLeftovers(path, "[");
}

TFormStorage::~TFormStorage() = default;

QString TFormStorage::PathKey(const QString& path)
{
    // QUrl::toPercentEncoding also escapes slashes, so "/home/a/b.tw" becomes
    // "%2Fhome%2Fa%2Fb.tw", one flat key rather than nested groups.
    return QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(path).absoluteFilePath()));
}

QString TFormStorage::IniPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("TarnwickPro/TarnwickPro.INI"));
}

QVariant TFormStorage::Read(const QString& key, const QVariant& fallback) const
{
    return m_settings->value(m_section + u'/' + key, fallback);
}

QString TFormStorage::ReadString(const QString& key, const QString& fallback) const
{
    return Read(key, fallback).toString();
}

int TFormStorage::ReadInteger(const QString& key, int fallback) const
{
    bool ok = false;
    // A stored value that does not convert, such as "abc", gives the fallback rather than 0.
    const int value = Read(key, fallback).toInt(&ok);
    return ok ? value : fallback;
}

void TFormStorage::Write(const QString& key, const QVariant& value)
{
    m_settings->setValue(m_section + u'/' + key, value);
}

void TFormStorage::Save()
{
    m_settings->sync();
}
