/*
 * Turns list overrides (\ls with a level) and legacy paragraph numbering (\pn) into entries of the
 * model's list table, returning the index of the list a paragraph belongs to, or -1. Each path
 * keeps a map from level to list index. Reaching a level drops the remembered lists of deeper
 * levels, so a deeper list started after it begins anew. Each new list gets a family id, its level
 * and any start other than 1 as RichText properties, with table lists and legacy lists given ids
 * in separate ranges.
 */
#include "richtext/RtfCollectors.h"

#include <algorithm>

namespace Rtf::detail {
namespace {

// The text before or after a list number, as the document can carry it: no control characters
// but tabs, at most 100 characters.
QString affix(const QString& text)
{
    QString out;
    // Characters below 0x20 other than tab are dropped, and at most 100 characters are kept.
    for (QChar c : text)
        if ((c.unicode() >= 0x20 || c == u'\t') && out.size() < 100) out += c;
    return out;
}

// The style of a bullet level by its mark: Word's Symbol bullet, Courier's "o", Wingdings'
// square.
QTextListFormat::Style bulletStyle(const QString& text)
{
    // The first non-control character decides: "o" gives a circle, and an empty or all-control
    // text gives a disc.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20) continue;
        if (u == u'o' || u == 0x25CB || u == 0x25E6 || u == 0xF06F) return QTextListFormat::ListCircle;
        if (u == 0xF0A7 || u == 0x25AA || u == 0x25A0 || u == 0xF06E || u == 0x00A7 || u == 0xF0FC)
            return QTextListFormat::ListSquare;
        return QTextListFormat::ListDisc;
    }
    return QTextListFormat::ListDisc;
}

QTextListFormat::Style numberStyle(int nfc)
{
    // nfc values 1 to 4 choose roman or alphabetic styles; every other value is decimal.
    switch (nfc) {
    case 1:
        return QTextListFormat::ListUpperRoman;
    case 2:
        return QTextListFormat::ListLowerRoman;
    case 3:
        return QTextListFormat::ListUpperAlpha;
    case 4:
        return QTextListFormat::ListLowerAlpha;
    default:
        return QTextListFormat::ListDecimal;
    }
}

} // namespace

int TListCollector::newList(QTextListFormat format, int id, int level, int start)
{
    // The depth is carried in the ListLevel property instead of the indent.
    format.setIndent(0);
    format.setProperty(RichText::ListId, id);
    format.setProperty(RichText::ListLevel, level);
    // Start 1 is the default, so only other starts are stored.
    if (start != 1) format.setProperty(RichText::ListStart, start);
    m_model.lists.push_back(TList{format});
    return int(m_model.lists.size()) - 1;
}

int TListCollector::tableList(int ls, int level)
{
    const TListOverride* entry = nullptr;
    // entry stays null when the override table has no such \ls number.
    if (auto ov = m_overrides.constFind(ls); ov != m_overrides.constEnd()) entry = &*ov;
    // The numbering: the list definition's, or the entry's own when it restarts levels (or
    // names no list the table holds).
    const bool own = !entry || !entry->starts.empty();
    // An override with restarts gets a numbering of its own, keyed by its \ls number with bit 40
    // set so it cannot equal a 32-bit list id. Overrides without restarts share their list's
    // numbering: \ls2 and \ls5, both of list 7, continue one count.
    const qint64 sharer = own ? (qint64(1) << 40 | quint32(ls)) : qint64(quint32(entry->listId));
    auto numbering = m_numberings.constFind(sharer);
    if (numbering == m_numberings.constEnd())
        numbering = m_numberings.insert(sharer, 0x20000 + int(m_numberings.size()));
    const int family = *numbering;
    // Family and level share one key, with the level in the low 8 bits.
    const qint64 key = qint64(family) << 8 | level;
    for (int deeper = level + 1; deeper < 9; ++deeper)
        m_lsLists.remove(qint64(family) << 8 | deeper);
    // The same family at the same level reuses its list, so the numbering continues.
    if (auto it = m_lsLists.constFind(key); it != m_lsLists.constEnd()) return *it;
    const TLevel* def = nullptr;
    if (entry)
        if (auto d = m_definitions.find(entry->listId);
            d != m_definitions.end() && size_t(level) < d->second.levels.size())
            def = &d->second.levels[size_t(level)];
    QTextListFormat format;
    int start = 1;
    if (def) {
        if (def->nfc == 255) return -1; // a level without number or bullet
        start = def->start;
        // A restart in the override replaces the definition's start for this level only.
        if (auto restart = entry->starts.find(level); restart != entry->starts.end()) start = restart->second;
        if (def->nfc == 23) {
            format.setStyle(bulletStyle(def->text));
        } else {
            format.setStyle(numberStyle(def->nfc));
            // The level text: its length, then text with the level numbers as \'00..\'08.
            const int length = def->text.isEmpty() ? 0 : def->text.front().unicode();
            const QString text = def->text.mid(1, length);
            // Placeholders are characters below 9. With length 3 and text "(", level 0, ")", the
            // prefix is "(" and the suffix is ")". Text between the first and last placeholder is
            // not kept.
            qsizetype first = -1, last = -1;
            for (qsizetype i = 0; i < text.size(); ++i)
                if (text.at(i).unicode() < 9) {
                    if (first < 0) first = i;
                    last = i;
                }
            if (first >= 0) {
                format.setNumberPrefix(affix(text.left(first)));
                format.setNumberSuffix(affix(text.mid(last + 1)));
            } else {
                // A level text without placeholders gets a "." suffix.
                format.setNumberSuffix(QStringLiteral("."));
            }
        }
    } else {
        // Without a definition the paragraph is still listed, as a disc bullet.
        format.setStyle(QTextListFormat::ListDisc);
    }
    const int index = newList(format, family, level, start);
    m_lsLists.insert(key, index);
    return index;
}

int TListCollector::legacyList(const TPn& pn)
{
    const int level = std::clamp(pn.level, 0, 8);
    for (int deeper = level + 1; deeper < 9; ++deeper)
        m_pnLists.remove(deeper);
    bool other = false;
    // The list at this level continues only if its style matches and, for numbers, its affixes
    // match too; bullets ignore affixes.
    if (auto it = m_pnLists.constFind(level); it != m_pnLists.constEnd()) {
        const QTextListFormat& f = m_model.lists[size_t(*it)].format;
        if (f.style() == pn.style &&
            (pn.bullet || (f.numberPrefix() == pn.before && f.numberSuffix() == pn.after)))
            return *it;
        other = true; // a different list at the same level: a list of its own
    }
    QTextListFormat format;
    format.setStyle(pn.style);
    if (!pn.bullet) {
        format.setNumberPrefix(affix(pn.before));
        format.setNumberSuffix(affix(pn.after));
    }
    // A new family starts when no legacy list is open or when a different list takes the level,
    // and every remembered level is dropped.
    if (m_pnLists.isEmpty() || other) {
        m_pnLists.clear();
        ++m_pnFamily;
    }
    const int index = newList(format, 0x10000 + m_pnFamily, level, pn.start);
    m_pnLists.insert(level, index);
    return index;
}

} // namespace Rtf::detail
