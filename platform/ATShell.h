#pragma once

#include "platform/Registry.h"

#include <QString>
#include <QStringList>

// Registry routines over the key store (root key given by the caller).
QString ReadDefaultValue(const TRegistry& registry, TRootKey root, const QString& key,
                         const QString& fallback);
bool EnumSubkeys(const TRegistry& registry, TRootKey root, const QString& key, QStringList& list);
bool DeleteKey(TRegistry& registry, TRootKey root, const QString& key);
bool DeleteKeyTree(TRegistry& registry, TRootKey root, const QString& key);
bool KeyExists(const TRegistry& registry, TRootKey root, const QString& key);
// The program path of a shell command: up to ".exe" when a command goes on behind it,
// else the quoted first part (our programs have no extension), else the whole text;
// never with a leading double quote.
QString ProgramPathFromCommand(const QString& text);
// The pieces of a text in which each piece is followed by ","; a last piece without ","
// is taken whole.
QStringList SplitCommaList(const QString& text);

// Registers a file type with the shell: the keys of the registry store, and, as the
// Linux desktop's side, a MIME type for the extension and a desktop entry that opens
// such files with the program, in the user's data folder.
class TATShell
{
public:
    enum TParamPos
    {
        ppBefore,
        ppAfter
    };

    // `dataFolder` is the user's data folder (XDG_DATA_HOME) and `configFolder` the
    // user's configuration folder (XDG_CONFIG_HOME), where the desktop's side is kept.
    TATShell(TRegistry& registry, const QString& dataFolder = defaultDataFolder(),
             const QString& configFolder = defaultConfigFolder());
    static QString defaultDataFolder();
    static QString defaultConfigFolder();

    const QString& Extension() const { return m_extension; }
    // Stored in lower case with a leading "."; reads the association at once.
    void SetExtension(const QString& extension);

    QString KeyName;
    QString TypeName;
    QString IconPath;
    QString PathToApp;
    bool ShowInNew = false;
    bool QuickView = false;
    QString ShellCommands; // "verb|parameters," for each further verb
    TParamPos ParamPos = ppBefore;
    int Tag = 0; // 1 once the program has associated its projects

    bool ReadAssociation();
    bool CanAssociate() const;
    void WriteAssociation();
    void RemoveAssociation(bool full, bool notify);

    // Brings the desktop's MIME type and desktop entry in line with the registry's
    // association of the extension, and waits until the desktop databases are updated.
    void NotifyAssociationChanged();

private:
    QString command(const QString& parameters, TParamPos pos) const;

    TRegistry& m_registry;
    QString m_dataFolder;
    QString m_configFolder;
    QString m_extension;
};

// What "Associate &Projects" does: ".twk" files open with `programPath`, whose icon is
// the program's own; an earlier association of ".twk" is removed first.
void AssociateProjectFiles(TATShell& shell, const QString& programPath);
