/*
 * Implements TRegistry over JSON files. Each root key is one file holding a Node tree under a
 * "format" marker and a "root" object. Every public call loads the whole file and walks the key's
 * parts without regard to case. A call that changes something writes the whole tree back through
 * QSaveFile; nothing is cached between calls. A missing file reads as an empty tree, while one
 * that cannot be opened or parsed throws before anything is written.
 */
#include "platform/Registry.h"
#include "platform/SafeWrite.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// A key in memory: values and subkeys, each in the order they were created.
struct Node
{
    // Lists of pairs, rather than maps, keep the creation order and the stored letter case;
    // lookups scan the list and compare without case.
    QList<std::pair<QString, QString>> values;
    QList<std::pair<QString, Node>> subkeys;

    Node* child(const QString& name)
    {
        for (auto& [n, node] : subkeys)
            if (n.compare(name, Qt::CaseInsensitive) == 0) return &node;
        return nullptr;
    }
    const Node* child(const QString& name) const { return const_cast<Node*>(this)->child(name); }

    QJsonObject toJson() const
    {
        QJsonObject o;
        QJsonArray v;
        for (const auto& [n, value] : values)
            v.append(QJsonArray{n, value});
        QJsonArray k;
        for (const auto& [n, node] : subkeys)
            k.append(QJsonArray{n, node.toJson()});
        o.insert(QStringLiteral("values"), v);
        o.insert(QStringLiteral("keys"), k);
        return o;
    }

    static bool fromJson(const QJsonObject& o, Node& out, int depth)
    {
        // A tree nested deeper than 64 levels counts as damaged, which bounds the recursion.
        if (depth > 64) return false;
        // A missing "values" or "keys" member reads as an empty array. Any entry that is not a
        // name with a string, or a name with an object, fails the whole load.
        for (const QJsonValue& item : o.value(QStringLiteral("values")).toArray()) {
            const QJsonArray pair = item.toArray();
            if (pair.size() != 2 || !pair[0].isString() || !pair[1].isString()) return false;
            out.values.append({pair[0].toString(), pair[1].toString()});
        }
        for (const QJsonValue& item : o.value(QStringLiteral("keys")).toArray()) {
            const QJsonArray pair = item.toArray();
            if (pair.size() != 2 || !pair[0].isString() || !pair[1].isObject()) return false;
            Node node;
            if (!fromJson(pair[1].toObject(), node, depth + 1)) return false;
            out.subkeys.append({pair[0].toString(), std::move(node)});
        }
        return true;
    }
};

QStringList parts(const QString& key)
{
    // Empty parts are dropped: "\A\\B\" gives A and B, and "" or "\" gives no parts at all, which
    // names the root.
    return key.split(u'\\', Qt::SkipEmptyParts);
}

Node load(const QString& path)
{
    // Partial copies left by an interrupted save are removed before reading; every saved store
    // begins with "{".
    SweepWriteLeftovers(path, "{");
    Node root;
    QFile f(path);
    if (!f.exists()) return root;
    if (!f.open(QIODevice::ReadOnly))
        throw TFileError(QStringLiteral("The settings store %1 cannot be read: %2.")
                             .arg(QDir::toNativeSeparators(path), WriteErrorText(f)));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    // A parse error, a document that is not an object, another format marker or a bad tree all
    // throw the same error and leave the file as it is.
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        doc.object().value(QStringLiteral("format")).toString() != QLatin1String("TarnwickPro registry 1") ||
        !Node::fromJson(doc.object().value(QStringLiteral("root")).toObject(), root, 0))
        throw TFormatError(QStringLiteral("The settings store %1 is damaged; it was left as it is. Move it "
                                          "away to start with empty settings.")
                               .arg(QDir::toNativeSeparators(path)));
    return root;
}

void save(const QString& path, const Node& root)
{
    // The folder may not exist before the first write.
    QDir().mkpath(QFileInfo(path).path());
    QJsonObject o;
    o.insert(QStringLiteral("format"), QStringLiteral("TarnwickPro registry 1"));
    o.insert(QStringLiteral("root"), root.toJson());
    const QByteArray json = QJsonDocument(o).toJson();
    QSaveFile f(path);
    // If the open fails, a write comes up short or the commit fails, this throws, and QSaveFile
    // leaves the previous file in place.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || f.write(json) != json.size() || !f.commit())
        throw TFileError(QStringLiteral("The settings store %1 cannot be written: %2.")
                             .arg(QDir::toNativeSeparators(path), WriteErrorText(f)));
}

const Node* find(const Node& root, const QString& key)
{
    const Node* node = &root;
    for (const QString& part : parts(key)) {
        // The first absent part gives null; a key with no parts gives the root.
        node = node->child(part);
        if (!node) return nullptr;
    }
    return node;
}

Node* findOrCreate(Node& root, const QString& key)
{
    Node* node = &root;
    for (const QString& part : parts(key)) {
        Node* next = node->child(part);
        if (!next) {
            // A missing part is appended with the letter case it was given.
            node->subkeys.append({part, Node{}});
            next = &node->subkeys.last().second;
        }
        node = next;
    }
    return node;
}

} // namespace

QString RootKeyName(TRootKey root)
{
    return root == TRootKey::HKEY_CLASSES_ROOT ? QStringLiteral("HKEY_CLASSES_ROOT")
                                               : QStringLiteral("HKEY_CURRENT_USER");
}

TRegistry::TRegistry(const QString& folder) : m_folder(folder) {}

QString TRegistry::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("TarnwickPro/Registry"));
}

QString TRegistry::FilePath(TRootKey root) const
{
    return QDir(m_folder).filePath(RootKeyName(root) + QStringLiteral(".json"));
}

bool TRegistry::KeyExists(TRootKey root, const QString& key) const
{
    const Node tree = load(FilePath(root));
    return find(tree, key) != nullptr;
}

bool TRegistry::CreateKey(TRootKey root, const QString& key)
{
    Node tree = load(FilePath(root));
    // An existing key returns without rewriting the file.
    if (find(tree, key)) return true;
    findOrCreate(tree, key);
    save(FilePath(root), tree);
    return true;
}

std::optional<QString> TRegistry::ReadString(TRootKey root, const QString& key, const QString& name) const
{
    const Node tree = load(FilePath(root));
    const Node* node = find(tree, key);
    if (!node) return std::nullopt;
    for (const auto& [n, value] : node->values)
        if (n.compare(name, Qt::CaseInsensitive) == 0) return value;
    return std::nullopt;
}

void TRegistry::WriteString(TRootKey root, const QString& key, const QString& name, const QString& value)
{
    Node tree = load(FilePath(root));
    Node* node = findOrCreate(tree, key);
    bool done = false;
    // Every value whose name matches without case gets the new text and keeps its stored name.
    // Only when none matches is a new pair appended.
    for (auto& [n, v] : node->values)
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            v = value;
            done = true;
        }
    if (!done) node->values.append({name, value});
    save(FilePath(root), tree);
}

bool TRegistry::DeleteValue(TRootKey root, const QString& key, const QString& name)
{
    Node tree = load(FilePath(root));
    Node* node = const_cast<Node*>(find(tree, key));
    if (!node) return false;
    const auto removed = node->values.removeIf([&](const std::pair<QString, QString>& v) {
        return v.first.compare(name, Qt::CaseInsensitive) == 0;
    });
    // When nothing matched, the file is not rewritten.
    if (removed == 0) return false;
    save(FilePath(root), tree);
    return true;
}

bool TRegistry::DeleteKey(TRootKey root, const QString& key)
{
    QStringList path = parts(key);
    // No parts would name the root, which is never deleted.
    if (path.isEmpty()) return false;
    Node tree = load(FilePath(root));
    const QString last = path.takeLast();
    // The parent is found through the remaining parts. A childless key goes together with its
    // values.
    Node* parent = const_cast<Node*>(find(tree, path.join(u'\\')));
    if (!parent) return false;
    const Node* node = parent->child(last);
    if (!node || !node->subkeys.isEmpty()) return false;
    parent->subkeys.removeIf(
        [&](const std::pair<QString, Node>& k) { return k.first.compare(last, Qt::CaseInsensitive) == 0; });
    save(FilePath(root), tree);
    return true;
}

QStringList TRegistry::Subkeys(TRootKey root, const QString& key) const
{
    const Node tree = load(FilePath(root));
    QStringList names;
    if (const Node* node = find(tree, key))
        for (const auto& [n, child] : node->subkeys)
            names << n;
    // Sorted without regard to case; ValueNames keeps the stored order.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

QStringList TRegistry::ValueNames(TRootKey root, const QString& key) const
{
    const Node tree = load(FilePath(root));
    QStringList names;
    if (const Node* node = find(tree, key))
        for (const auto& [n, value] : node->values)
            names << n;
    return names;
}
