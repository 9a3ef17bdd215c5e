/*
 * Maps control-word names to the reader's keyword codes and pulls the link target out of a field
 * instruction. keyword builds its lookup table once from the two keyword lists. hyperlinkTarget
 * first splits an instruction into quoted and bare arguments, then reads them as a HYPERLINK
 * field.
 */
#include "richtext/RtfSyntax.h"

#include <QStringList>

#include <unordered_map>

namespace Rtf::detail {

Kw keyword(std::string_view word)
{
    // Built on first use. The string_views point at the string literals the macros make, so they
    // stay valid. A name in both lists keeps the entry emplaced first, the acting keyword.
    static const std::unordered_map<std::string_view, Kw> table = [] {
        std::unordered_map<std::string_view, Kw> t;
#define TW_RTF_ENTRY(name) t.emplace(#name, Kw::k_##name);
        TW_RTF_KEYWORDS(TW_RTF_ENTRY)
#undef TW_RTF_ENTRY
#define TW_RTF_SKIP(name) t.emplace(#name, Kw::Skipped);
        TW_RTF_SKIPPED(TW_RTF_SKIP)
#undef TW_RTF_SKIP
        return t;
    }();
    const auto it = table.find(word);
    return it == table.end() ? Kw::Unknown : it->second;
}

QString hyperlinkTarget(const QString& instruction)
{
    QStringList args;
    QList<bool> quoted;
    const qsizetype n = instruction.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = instruction.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        QString arg;
        // Inside quotes, a backslash before a backslash or a quote is dropped and the next
        // character is taken as it is. An unclosed quote runs to the end.
        if (c == u'"') {
            ++i;
            while (i < n && instruction.at(i) != u'"') {
                if (instruction.at(i) == u'\\' && i + 1 < n &&
                    (instruction.at(i + 1) == u'\\' || instruction.at(i + 1) == u'"'))
                    ++i;
                arg += instruction.at(i++);
            }
            ++i;
            args.append(arg);
            quoted.append(true);
            continue;
        }
        while (i < n && !instruction.at(i).isSpace() && instruction.at(i) != u'"')
            arg += instruction.at(i++);
        args.append(arg);
        quoted.append(false);
    }
    if (args.isEmpty() || quoted.front() ||
        args.front().compare(QLatin1String("HYPERLINK"), Qt::CaseInsensitive) != 0)
        return {};
    QString url, anchor;
    for (qsizetype a = 1; a < args.size(); ++a) {
        const QString& arg = args.at(a);
        // Switches: \l takes the next argument as the anchor, while \o and \t skip their argument.
        // The first other argument is the URL, so HYPERLINK "a" \l "b" gives a#b.
        if (!quoted.at(a) && arg.startsWith(u'\\') && arg.size() >= 2) {
            const QChar sw = arg.at(1).toLower();
            if (sw == u'l' && a + 1 < args.size())
                anchor = args.at(++a);
            else if ((sw == u'o' || sw == u't') && a + 1 < args.size())
                ++a;
            continue;
        }
        if (url.isEmpty()) url = arg;
    }
    if (!anchor.isEmpty()) return url + u'#' + anchor;
    return url;
}

} // namespace Rtf::detail
