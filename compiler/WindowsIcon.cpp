/*
 * Rebuilds a Windows program so that it carries the icon from an .ico file. The program's resource
 * tree is read, its icon images and icon groups are replaced by the file's images and one group,
 * and the whole tree is laid out as a new section appended after the last one. Most fields are
 * read through u16/u32, which refuse with a TFormatError instead of reading out of range. The
 * section header, image size, resource directory entry and checksum are then updated to describe
 * the new section.
 */
#include "compiler/WindowsIcon.h"

#include "archive/ZipFormat.h"
#include "platform/Errors.h"

#include <QList>

#include <algorithm>
#include <map>
#include <tuple>

namespace {

constexpr quint32 kIconType = 3;       // one image of an icon
constexpr quint32 kIconGroupType = 14; // the list of an icon's images
constexpr int kResourceDirectory = 2;  // the data directory of the resources
constexpr int kSectionHeaderSize = 40;

[[noreturn]] void refuse(const QString& why)
{
    throw TFormatError(QStringLiteral("The book's icon cannot be given to the Windows book: %1.").arg(why));
}

quint16 u16(const QByteArray& b, qint64 at)
{
    if (at < 0 || at + 2 > b.size()) refuse(QStringLiteral("the reader program is damaged"));
    return Le::read16(b.constData() + at);
}

quint32 u32(const QByteArray& b, qint64 at)
{
    if (at < 0 || at + 4 > b.size()) refuse(QStringLiteral("the reader program is damaged"));
    return Le::read32(b.constData() + at);
}

void set16(QByteArray& b, qint64 at, quint16 v)
{
    Le::store16(b.data() + at, v);
}

void set32(QByteArray& b, qint64 at, quint32 v)
{
    Le::store32(b.data() + at, v);
}

// Rounds up to a multiple: alignUp(0x1234, 0x200) is 0x1400; an alignment of 0 leaves the value
// unchanged.
quint32 alignUp(quint32 value, quint32 alignment)
{
    return alignment ? (value + alignment - 1) / alignment * alignment : value;
}

// A resource's type or name: a number, or a name (UTF-16 units).
struct TKey
{
    bool named = false;
    quint32 id = 0;
    QByteArray name; // UTF-16LE bytes, without the length

    // Names come before numbers; names in order of their text, numbers by value.
    bool operator<(const TKey& other) const
    {
        // A named key sorts first. The std::map trees in buildSection use this order, so in each
        // directory the named entries come before the numbered ones, matching the two counts
        // written in its header.
        if (named != other.named) return named;
        return named ? name < other.name : id < other.id;
    }
};

// One resource leaf: its type and name keys, its language id, the code page from its data entry,
// and its bytes.
struct TResource
{
    TKey type, name;
    quint32 language = 0;
    quint32 codePage = 0;
    QByteArray data;
};

// The program's layout, as far as the rebuild needs it.
struct TProgram
{
    qint64 header = 0;   // the "PE" signature
    qint64 optional = 0; // the optional header
    qint64 sections = 0; // the section table
    int sectionCount = 0;
    bool plus = false; // the 64-bit form of the optional header
    quint32 sectionAlignment = 0, fileAlignment = 0, sizeOfHeaders = 0;
    qint64 directories = 0; // the data directories
    quint32 directoryCount = 0;

    qint64 section(int i) const { return sections + qint64(i) * kSectionHeaderSize; }
};

// Reads only the fields the rebuild uses; the 32-bit value at 0x3C gives the offset where the
// header starts.
TProgram readLayout(const QByteArray& exe)
{
    if (exe.size() < 64 || exe[0] != 'M' || exe[1] != 'Z')
        refuse(QStringLiteral("the reader is not a Windows program"));
    TProgram p;
    p.header = u32(exe, 0x3C);
    if (u32(exe, p.header) != 0x00004550) refuse(QStringLiteral("the reader is not a Windows program"));
    p.sectionCount = u16(exe, p.header + 6);
    const quint16 optionalSize = u16(exe, p.header + 20);
    p.optional = p.header + 24;
    p.sections = p.optional + optionalSize;
    const quint16 magic = u16(exe, p.optional);
    if (magic != 0x10B && magic != 0x20B) refuse(QStringLiteral("the reader program's header is not known"));
    // The optional header's magic picks the layout: 0x20B is the 64-bit form, whose directory
    // count and data directories sit 16 bytes later.
    p.plus = magic == 0x20B;
    p.sectionAlignment = u32(exe, p.optional + 32);
    p.fileAlignment = u32(exe, p.optional + 36);
    p.sizeOfHeaders = u32(exe, p.optional + 60);
    p.directoryCount = u32(exe, p.optional + (p.plus ? 108 : 92));
    p.directories = p.optional + (p.plus ? 112 : 96);
    // The directory table must reach the resource entry, the section table must fit within the
    // file, and the cap of 96 keeps the section count bounded.
    if (p.directoryCount <= kResourceDirectory || p.sectionCount <= 0 || p.sectionCount > 96 ||
        p.section(p.sectionCount) > exe.size())
        refuse(QStringLiteral("the reader program is damaged"));
    return p;
}

// The file offset of a relative virtual address, or -1.
qint64 offsetOf(const QByteArray& exe, const TProgram& p, quint32 rva)
{
    // A section covers the larger of its virtual and raw sizes; an address inside it maps to the
    // section's raw offset plus its distance from the section's start.
    for (int i = 0; i < p.sectionCount; ++i) {
        const quint32 va = u32(exe, p.section(i) + 12);
        const quint32 size = std::max(u32(exe, p.section(i) + 8), u32(exe, p.section(i) + 16));
        if (rva >= va && rva - va < size) return qint64(u32(exe, p.section(i) + 20)) + (rva - va);
    }
    return -1;
}

// Reads the resource tree: type, name, language, then the data.
class TResourceReader
{
public:
    TResourceReader(const QByteArray& exe, const TProgram& p) : m_exe(exe), m_program(p)
    {
        // A resource directory address of 0 means the program has no resources: the list stays
        // empty, and the icon resources become the whole tree.
        const quint32 rva = u32(exe, p.directories + 8 * kResourceDirectory);
        if (rva == 0) return;
        m_base = offsetOf(exe, p, rva);
        if (m_base < 0) refuse(QStringLiteral("the reader program's resources cannot be found"));
        walk(0, 0, {});
    }
    QList<TResource> resources;

private:
    void walk(quint32 directory, int level, QList<TKey> path)
    {
        // At most three levels are followed (type, name, language), and the limit of 4096
        // directories stops a tree whose entries point back at each other.
        if (level > 2 || ++m_directories > 4096)
            refuse(QStringLiteral("the reader program's resources are damaged"));
        const qint64 at = m_base + directory;
        // A directory header is 16 bytes, with the named and numbered entry counts at offsets 12
        // and 14; its entries follow, 8 bytes each.
        const int count = u16(m_exe, at + 12) + u16(m_exe, at + 14);
        for (int i = 0; i < count; ++i) {
            const qint64 entry = at + 16 + qint64(i) * 8;
            const quint32 nameField = u32(m_exe, entry), target = u32(m_exe, entry + 4);
            TKey key;
            // A set top bit marks a name: an offset from the section's start to a 16-bit length,
            // followed by that many UTF-16 units.
            if (nameField & 0x80000000u) {
                const qint64 string = m_base + (nameField & 0x7FFFFFFFu);
                key.named = true;
                key.name = m_exe.mid(string + 2, qint64(u16(m_exe, string)) * 2);
            } else {
                key.id = nameField & 0xFFFF;
            }
            QList<TKey> next = path;
            next << key;
            // A set top bit on the target marks a subdirectory; otherwise the target is a data
            // entry, which is kept only at the language level.
            if (target & 0x80000000u)
                walk(target & 0x7FFFFFFFu, level + 1, next);
            else if (level == 2)
                leaf(next, target);
        }
    }

    // A data entry holds the data's address, its size and its code page; the data is copied out of
    // the program, and path[2] is the language key.
    void leaf(const QList<TKey>& path, quint32 dataEntry)
    {
        const qint64 at = m_base + dataEntry;
        const qint64 from = offsetOf(m_exe, m_program, u32(m_exe, at));
        const quint32 size = u32(m_exe, at + 4);
        if (from < 0 || from + size > m_exe.size())
            refuse(QStringLiteral("the reader program's resources are damaged"));
        resources << TResource{path[0], path[1], path[2].id, u32(m_exe, at + 8), m_exe.mid(from, size)};
    }

    const QByteArray& m_exe;
    const TProgram& m_program;
    qint64 m_base = 0;
    int m_directories = 0;
};

// The icon file's images as icon resources, and the group that lists them.
QList<TResource> iconResources(const QByteArray& icon, const TKey& groupName, quint32 language)
{
    auto bad = [] { refuse(QStringLiteral("the icon file is damaged")); };
    // An .ico file starts with 0, 1 and the image count, then 16 bytes per image, with the size at
    // 8 and the offset at 12. The images become icon resources numbered from 1 up. The group
    // repeats each entry's first 12 bytes with that number added, 14 bytes per entry; for two
    // images the group is 6 + 2 × 14 = 34 bytes.
    if (icon.size() < 6 || Le::read16(icon.constData()) != 0 || Le::read16(icon.constData() + 2) != 1) bad();
    const int count = Le::read16(icon.constData() + 4);
    if (count == 0 || 6 + qint64(count) * 16 > icon.size()) bad();
    QList<TResource> out;
    QByteArray group(6, '\0');
    set16(group, 2, 1);
    set16(group, 4, quint16(count));
    for (int i = 0; i < count; ++i) {
        const char* e = icon.constData() + 6 + i * 16;
        const quint32 size = Le::read32(e + 8), offset = Le::read32(e + 12);
        if (size == 0 || qint64(offset) + size > icon.size()) bad();
        out << TResource{TKey{false, kIconType, {}}, TKey{false, quint32(i + 1), {}}, language, 0,
                         icon.mid(offset, size)};
        QByteArray entry(e, 12); // width, height, colours, reserved, planes, bits, size
        entry.resize(14);
        // The group entry's last two bytes hold the image's resource number, i + 1.
        set16(entry, 12, quint16(i + 1));
        group += entry;
    }
    out << TResource{TKey{false, kIconGroupType, {}}, groupName, language, 0, group};
    return out;
}

// Lays the resources out as a resource section placed at `rva`: the directories, the
// names, the data entries, then the data.
QByteArray buildSection(const QList<TResource>& resources, quint32 rva)
{
    using Languages = std::map<quint32, int>;
    using Names = std::map<TKey, Languages>;
    // Maps type → name → language → index into resources; for a duplicate key, the later
    // resource's index is the one kept.
    std::map<TKey, Names> tree;
    for (int i = 0; i < resources.size(); ++i)
        tree[resources[i].type][resources[i].name][resources[i].language] = i;

    // Where each part goes.
    quint32 size = 16 + 8 * quint32(tree.size());
    // The directories are sized first: the root, one per type, and one per type and name, each 16
    // bytes plus 8 per entry. With only two icon images and a group, that is 32 + 32 + 2 × 24 + 24
    // + 24 = 160.
    for (const auto& [type, names] : tree) {
        size += 16 + 8 * quint32(names.size());
        for (const auto& [name, languages] : names)
            size += 16 + 8 * quint32(languages.size());
    }
    std::map<QByteArray, quint32> strings;
    // Each distinct name is written once after the directories, as its length followed by its
    // UTF-16 units; keys with the same text share one offset.
    auto addString = [&](const TKey& key) {
        if (key.named && !strings.count(key.name)) {
            strings[key.name] = size;
            size += 2 + quint32(key.name.size());
        }
    };
    for (const auto& [type, names] : tree) {
        addString(type);
        for (const auto& [name, languages] : names)
            addString(name);
    }
    size = alignUp(size, 4);
    // The data entries, 16 bytes each, follow on a 4-byte boundary (in the example above they take
    // bytes 160 to 208), and each resource's data then starts on an 8-byte boundary.
    const quint32 entriesAt = size;
    size += 16 * quint32(resources.size());
    QList<quint32> dataAt;
    for (const TResource& r : resources) {
        size = alignUp(size, 8);
        dataAt << size;
        size += quint32(r.data.size());
    }

    QByteArray out(qsizetype(alignUp(size, 8)), '\0');
    for (const auto& [text, at] : strings) {
        set16(out, at, quint16(text.size() / 2));
        std::copy(text.begin(), text.end(), out.begin() + at + 2);
    }
    for (int i = 0; i < resources.size(); ++i) {
        const quint32 entry = entriesAt + 16 * quint32(i);
        // Data entries hold addresses, so the section's rva is added to each data offset.
        set32(out, entry, rva + dataAt[i]);
        set32(out, entry + 4, quint32(resources[i].data.size()));
        set32(out, entry + 8, resources[i].codePage);
        std::copy(resources[i].data.begin(), resources[i].data.end(), out.begin() + dataAt[i]);
    }

    // The directories, each level after the one above it.
    quint32 next = 0;
    // Directories are laid out from offset 0 in the order they are made: the root, then each type
    // directory followed by its name directories. The sizes add up to the total counted in the
    // sizing pass.
    auto directory = [&](int named, int numbered) {
        const quint32 at = next;
        set16(out, at + 12, quint16(named));
        set16(out, at + 14, quint16(numbered));
        next += 16 + 8 * quint32(named + numbered);
        return at;
    };
    // A named key's field is its string's offset with the top bit set; a numbered key goes in as
    // it is.
    auto nameField = [&](const TKey& key) { return key.named ? (0x80000000u | strings[key.name]) : key.id; };
    auto namedCount = [](const auto& map) {
        return int(std::count_if(map.begin(), map.end(), [](const auto& kv) { return kv.first.named; }));
    };
    const quint32 root = directory(namedCount(tree), int(tree.size()) - namedCount(tree));
    int t = 0;
    for (const auto& [type, names] : tree) {
        const quint32 typeDir = directory(namedCount(names), int(names.size()) - namedCount(names));
        set32(out, root + 16 + 8 * t, nameField(type));
        // Directory targets carry the top bit; the language entries below point at data entries
        // without it.
        set32(out, root + 20 + 8 * t++, 0x80000000u | typeDir);
        int n = 0;
        for (const auto& [name, languages] : names) {
            const quint32 nameDir = directory(0, int(languages.size()));
            set32(out, typeDir + 16 + 8 * n, nameField(name));
            set32(out, typeDir + 20 + 8 * n++, 0x80000000u | nameDir);
            int l = 0;
            for (const auto& [language, index] : languages) {
                set32(out, nameDir + 16 + 8 * l, language);
                set32(out, nameDir + 20 + 8 * l++, entriesAt + 16 * quint32(index));
            }
        }
    }
    return out;
}

// The checksum Windows computes over a program: 16-bit words added with carry, the
// checksum field itself left out, plus the length.
quint32 programChecksum(const QByteArray& exe, qint64 checksumAt)
{
    // Adds 16-bit little-endian words, folding the carry back in after each one; the four bytes at
    // checksumAt are skipped, and a last odd byte counts on its own.
    quint64 sum = 0;
    const qint64 n = exe.size();
    for (qint64 i = 0; i < n; i += 2) {
        if (i == checksumAt || i == checksumAt + 2) continue;
        const quint32 word = quint8(exe[i]) | (i + 1 < n ? quint32(quint8(exe[i + 1])) << 8 : 0u);
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    // The checksum is the folded sum plus the file's length.
    return quint32(sum) + quint32(n);
}

} // namespace

QByteArray WithWindowsIcon(const QByteArray& program, const QByteArray& icon)
{
    const TProgram p = readLayout(program);
    QList<TResource> resources = TResourceReader(program, p).resources;

    // The icon keeps the name and language of the program's first icon group.
    TKey groupName{false, 1, {}};
    quint32 language = 0x0409;
    // The first icon group in tree order (type, then name, then language) supplies the name and
    // language; without one, the number 1 and language 0x0409 are used.
    for (const TResource& r : resources)
        if (!r.type.named && r.type.id == kIconGroupType) {
            groupName = r.name;
            language = r.language;
            break;
        }
    // Every icon image and group is removed, not only those of the first group, so the new images'
    // numbers from 1 up cannot collide with old ones.
    resources.removeIf([](const TResource& r) {
        return !r.type.named && (r.type.id == kIconType || r.type.id == kIconGroupType);
    });
    resources += iconResources(icon, groupName, language);

    // The new section goes after the last one, in the file and in memory; the section
    // table must have room for its header.
    quint32 fileEnd = 0, memoryEnd = 0, firstData = quint32(program.size());
    // fileEnd and memoryEnd are the furthest section ends in the file and in memory; firstData is
    // the earliest raw data, which the section table must not grow into.
    for (int i = 0; i < p.sectionCount; ++i) {
        const qint64 s = p.section(i);
        const quint32 rawSize = u32(program, s + 16), rawAt = u32(program, s + 20);
        if (rawSize) {
            fileEnd = std::max(fileEnd, rawAt + rawSize);
            firstData = std::min(firstData, rawAt);
        }
        memoryEnd = std::max(memoryEnd, u32(program, s + 12) + std::max(u32(program, s + 8), rawSize));
    }
    const qint64 header = p.section(p.sectionCount);
    // The new 40-byte header goes right after the last one, and it must end within the headers and
    // before any section's data.
    if (header + kSectionHeaderSize > std::min<qint64>(p.sizeOfHeaders, firstData))
        refuse(QStringLiteral("the reader program has no room for another section"));
    if (qint64(fileEnd) > program.size()) refuse(QStringLiteral("the reader program is damaged"));

    // The section is placed at the next aligned address after every existing section, and its data
    // at the next aligned file offset after fileEnd.
    const quint32 rva = alignUp(memoryEnd, p.sectionAlignment);
    const QByteArray section = buildSection(resources, rva);
    const quint32 rawAt = alignUp(fileEnd, p.fileAlignment);
    const quint32 rawSize = alignUp(quint32(section.size()), p.fileAlignment);

    // Anything after the sections (a symbol table) is dropped with its pointer.
    QByteArray out = program.left(fileEnd);
    // The gap up to rawAt and the padding after the section are filled with zeroes.
    out.resize(rawAt + rawSize, '\0');
    std::copy(section.begin(), section.end(), out.begin() + rawAt);
    // These two header fields are zeroed along with the data dropped after the sections.
    set32(out, p.header + 12, 0);
    set32(out, p.header + 16, 0);
    // The section name takes all 8 bytes, padded with zeros.
    std::copy_n(".rsrc2\0\0", 8, out.begin() + header);
    set32(out, header + 8, quint32(section.size()));
    set32(out, header + 12, rva);
    set32(out, header + 16, rawSize);
    set32(out, header + 20, rawAt);
    set32(out, header + 36, 0x40000040u); // initialised data, readable
    set16(out, p.header + 6, quint16(p.sectionCount + 1));
    set32(out, p.optional + 8, u32(out, p.optional + 8) + rawSize); // initialised data
    // The image size becomes the new section's end in memory, rounded up to the section alignment.
    set32(out, p.optional + 56, alignUp(rva + quint32(section.size()), p.sectionAlignment));
    // The resource directory now points at the new section; the old resource section stays in the
    // file but is no longer referenced.
    set32(out, p.directories + 8 * kResourceDirectory, rva);
    set32(out, p.directories + 8 * kResourceDirectory + 4, quint32(section.size()));
    // The checksum is computed last because it covers every other byte of the result.
    set32(out, p.optional + 64, programChecksum(out, p.optional + 64));
    return out;
}
