#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A small key store with the semantics of the Windows registry, kept as one file per
// root key in the user's configuration folder: keys hold named string values (the
// default value has the empty name) and subkeys. Key and value names keep their
// letter case but are found without regard to it. Key paths separate their parts with
// "\" (a leading "\" is ignored).
//
// Every change is written at once through a temporary file, so the store on disk is
// always whole. A store file that cannot be read, or is not ours, raises TFileError or
// TFormatError naming it; nothing is overwritten then.
enum class TRootKey
{
    HKEY_CLASSES_ROOT,
    HKEY_CURRENT_USER
};

class TRegistry
{
public:
    // The store in `folder`; by default "TarnwickPro/Registry" in the user's
    // configuration folder.
    explicit TRegistry(const QString& folder = defaultFolder());
    static QString defaultFolder();

    bool KeyExists(TRootKey root, const QString& key) const;
    // Creates the key and its parents; true when it exists afterwards.
    bool CreateKey(TRootKey root, const QString& key);
    // The value, or nothing when the key or the value does not exist.
    std::optional<QString> ReadString(TRootKey root, const QString& key,
                                      const QString& name = QString()) const;
    // Creates the key when needed.
    void WriteString(TRootKey root, const QString& key, const QString& name, const QString& value);
    bool DeleteValue(TRootKey root, const QString& key, const QString& name);
    // Deletes a key that has no subkeys; false when it has some or does not exist.
    bool DeleteKey(TRootKey root, const QString& key);
    // Subkey names in the store's order (sorted without regard to letter case).
    QStringList Subkeys(TRootKey root, const QString& key) const;
    QStringList ValueNames(TRootKey root, const QString& key) const;

    QString FilePath(TRootKey root) const;

private:
    QString m_folder;
};

QString RootKeyName(TRootKey root);
