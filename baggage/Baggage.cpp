/*
 * Validates, writes and reads the option string of a baggage entry, and turns whole baggage lists
 * into and out of their stored line form. FormatBaggageOptions first runs BaggageOptionsProblem,
 * so any value the per-field checks refuse throws instead of being written. ParseBaggageOptions
 * reads the fixed fields in order from a shrinking view, then finds the three optional blocks by
 * searching for their markers. The checks forbid in each value exactly the characters those
 * searches could otherwise find inside it. BuildFileLinks and RenameBaggageReferences parse every
 * entry, and BaggageFromText pairs the two stored lists line by line.
 */
#include "baggage/Baggage.h"

#include "platform/Errors.h"
#include "platform/TextLines.h"

#include <QHash>

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace {

// These are the closing sequences the parser searches for. The writer emits the same marker pairs
// followed by four "#", which contain the shorter runs used here, so the search still finds them.
const QString kDescriptionEnd = QString(DescriptionMarker) + BlockEndMark + QStringLiteral("###");
const QString kExtractEnd = QString(ExtractMarker) + QStringLiteral("##");
const QString kActionValueEnd = QString(ActionValueMarker) + BlockEndMark + QStringLiteral("###");

// A character that a value must not contain, and what it does in the format.
struct TRule
{
    QChar c;
    const char* why;
};

const TRule kSeparatorRule{OptionSeparator, "separates the fields of an option string"};
const TRule kDescriptionRule{DescriptionMarker, "marks the description block of an option string"};
const TRule kDescriptionLineRule{DescriptionLineJoin, "joins the lines of a description"};
const TRule kExtractRule{ExtractMarker, "marks the list of files to extract in an option string"};
const TRule kActionValueRule{ActionValueMarker, "marks the action value of an option string"};
// Both rules are ';', but each carries its own reason, so the message names the list the value
// would break.
const TRule kSemicolonKeyRule{u';', "ends each chapter key in the list of links"};
const TRule kSemicolonNameRule{u';', "ends each name in the list of files to extract"};
const TRule kEqualsRule{u'=', "separates a chapter key from its entries in the file links of a book"};
const TRule kCrRule{u'\r', "would end its line of the baggage lists"};
const TRule kLfRule{u'\n', "would end its line of the baggage lists"};
const TRule kNulRule{QChar(0), "would end the baggage lists"};

// Runs the general text check first and returns its message if there is one. Otherwise it scans
// the text character by character, so the reported character is the earliest forbidden one in the
// text, not the first rule in the list. Empty text passes the scan.
QString check(const QString& what, QStringView text, std::initializer_list<TRule> rules)
{
    QString problem = TextProblem(what, text, {}, {});
    if (!problem.isEmpty()) return problem;
    for (QChar c : text)
        for (const TRule& rule : rules)
            if (rule.c == c)
                return QStringLiteral("%1 contains %2, which %3.")
                    .arg(what, DescribeCharacter(c.unicode()), QLatin1String(rule.why));
    return {};
}

// Builds the opening of a message: "The", the kind, then the quoted value.
QString subject(const char* kind, const QString& value)
{
    return QStringLiteral("The %1 %2").arg(QLatin1String(kind), QuotedValue(value));
}

QString bit(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// True when at least one line is non-empty; an empty list gives false.
bool hasText(const QStringList& lines)
{
    for (const QString& line : lines)
        if (!line.isEmpty()) return true;
    return false;
}

} // namespace

// Example: "K1;;K2" splits into "K1", "" and "K2". The last piece is dropped as unterminated and
// the empty one removed, giving only "K1". An empty string yields no keys.
QStringList TBaggageOptions::ChapterKeys() const
{
    QStringList pieces = ChapterLinks.split(u';');
    pieces.removeLast(); // the text after the last ";" is not a key
    pieces.removeAll(QString());
    return pieces;
}

QString BaggageNameProblem(const QString& name)
{
    // A name only has to stay on one line of the stored list, so only line breaks and NUL are
    // refused.
    return check(subject("baggage name", name), name, {kCrRule, kLfRule, kNulRule});
}

QString ChapterKeyProblem(const QString& key)
{
    // A single key may not hold ';', which ends each key in the links text, nor '=', which the
    // file links put between key and indexes, nor the separator, which ends the links field. The
    // extract marker is refused because the extract list is searched in the whole string.
    return check(subject("chapter key", key), key,
                 {kSemicolonKeyRule, kEqualsRule, kSeparatorRule, kExtractRule, kCrRule, kLfRule, kNulRule});
}

// Checks each ';'-delimited piece as a key but allows the ';' itself. The piece after the last ';'
// is checked too, though ChapterKeys would not count it.
QString ChapterLinksProblem(const QString& links)
{
    const QStringList keys = links.split(u';');
    for (const QString& key : keys) {
        const QString problem =
            check(subject("chapter key", key), key,
                  {kEqualsRule, kSeparatorRule, kExtractRule, kCrRule, kLfRule, kNulRule});
        if (!problem.isEmpty()) return problem;
    }
    return {};
}

QString DescriptionProblem(const QStringList& lines)
{
    for (const QString& line : lines) {
        // Besides its own joiner and marker, a description line may not hold the extract or action
        // value marker. Those blocks are found by searching text that includes the description.
        const QString problem = check(subject("description line", line), line,
                                      {kDescriptionLineRule, kDescriptionRule, kExtractRule, kActionValueRule,
                                       kSeparatorRule, kCrRule, kLfRule, kNulRule});
        if (!problem.isEmpty()) return problem;
    }
    return {};
}

QString ExtractFilesProblem(const QStringList& names)
{
    for (const QString& name : names) {
        // A name may not hold the description or action value marker either, because those blocks
        // are searched in the rest, which contains the extract list.
        const QString problem = check(subject("file to extract", name), name,
                                      {kSemicolonNameRule, kExtractRule, kDescriptionRule, kActionValueRule,
                                       kSeparatorRule, kCrRule, kLfRule, kNulRule});
        if (!problem.isEmpty()) return problem;
    }
    return {};
}

QString ActionValueProblem(const QString& value)
{
    const QString what = subject("action value", value);
    QString problem =
        check(what, value, {kExtractRule, kActionValueRule, kSeparatorRule, kCrRule, kLfRule, kNulRule});
    // The action value may hold the description marker alone, but not the description's full
    // closing sequence. The description is searched in the same rest that holds the action value,
    // and such a sequence there could be read as a description block.
    if (problem.isEmpty())
        problem =
            SequenceProblem(what, value, kDescriptionEnd, QStringLiteral("close the description block"));
    return problem;
}

QString BaggageOptionsProblem(const TBaggageOptions& options)
{
    // The parser reads the storage type as a single digit, and only 0 to 5 are known types.
    if (options.StorageType < stStoreInBook || options.StorageType > stCommandString)
        return QStringLiteral("The storage type %1 is not one of 0 to 5.").arg(options.StorageType);
    QString problem;
    // Links are checked only when linked, matching the writer, which leaves them out otherwise.
    if (options.LinkChapter) problem = ChapterLinksProblem(options.ChapterLinks);
    if (problem.isEmpty()) problem = DescriptionProblem(options.Description);
    if (problem.isEmpty()) problem = ExtractFilesProblem(options.ExtractFiles);
    if (problem.isEmpty()) problem = ActionValueProblem(options.ActionValue);
    return problem;
}

QString FormatBaggageOptions(const TBaggageOptions& options)
{
    const QString problem = BaggageOptionsProblem(options);
    if (!problem.isEmpty()) throw TEncodingError(problem);
    const QChar sep = OptionSeparator;
    // Example: storage 0, not saved, not linked, action 0 and no blocks gives the four values 0,
    // 0, 0, 0, each followed by the separator.
    QString text = QString::number(options.StorageType) + sep + bit(options.SaveToDisk) + sep;
    if (options.LinkChapter) {
        QString links = options.ChapterLinks;
        // A missing final ';' is added so that ChapterKeys, which drops the unterminated last
        // piece, still counts the last key.
        if (!links.isEmpty() && !links.endsWith(u';')) links += u';';
        text += QStringLiteral("1") + sep + links + sep + bit(options.DisplayWithText) + sep;
    } else {
        // An unlinked entry writes only the link digit. The links and display fields are absent,
        // and the parser mirrors this by reading them only when the link digit is 1.
        text += QStringLiteral("0") + sep;
    }
    text += QString::number(options.Action) + sep;
    // A description of nothing but empty lines has no text and is left out.
    if (hasText(options.Description))
        text += DescriptionMarker + options.Description.join(DescriptionLineJoin) + DescriptionMarker +
                BlockEndMark + QStringLiteral("####");
    if (!options.ExtractFiles.isEmpty()) {
        text += ExtractMarker;
        // Every name, the last included, is followed by ';', because the parser drops a last piece
        // without one.
        for (const QString& name : options.ExtractFiles)
            text += name + u';';
        text += ExtractMarker + QStringLiteral("####");
    }
    // An empty action value writes no block, so it reads back as empty.
    if (!options.ActionValue.isEmpty())
        text += ActionValueMarker + options.ActionValue + ActionValueMarker + BlockEndMark +
                QStringLiteral("####");
    return text;
}

TBaggageOptions ParseBaggageOptions(const QString& options, const QString& entryName)
{
    // Only the fixed-field steps throw. The optional blocks are left empty when their markers are
    // missing or out of order.
    TBaggageOptions out;
    QStringView rest = options;
    auto fail = [&](const QString& cause) {
        const QString owner =
            entryName.isEmpty()
                ? QStringLiteral("The option string %1").arg(QuotedValue(options))
                : QStringLiteral("The option string of the baggage entry %1").arg(QuotedValue(entryName));
        return TFormatError(QStringLiteral("%1 cannot be read: %2.").arg(owner, cause));
    };
    // Moves past the next separator. Without one the rest becomes empty, so a later digit read
    // fails with "it ends before".
    auto skip = [&] {
        const qsizetype at = rest.indexOf(OptionSeparator);
        rest = at < 0 ? QStringView() : rest.sliced(at + 1);
    };
    // Only the first character counts: "12" as a storage type reads as 1, and the rest up to the
    // separator is skipped. The value is not range-checked here.
    auto digit = [&](const char* field) {
        if (rest.isEmpty()) throw fail(QStringLiteral("it ends before its %1").arg(QLatin1String(field)));
        const QChar c = rest.front();
        if (c < u'0' || c > u'9')
            throw fail(QStringLiteral("its %1 %2 is not a digit")
                           .arg(QLatin1String(field), QuotedValue(QString(c))));
        return int(c.unicode() - u'0');
    };
    // Takes the text up to the next separator and moves past it. Without a separator the whole
    // rest is the field and nothing remains.
    auto upToSeparator = [&] {
        const qsizetype at = rest.indexOf(OptionSeparator);
        const QStringView field = at < 0 ? rest : rest.first(at);
        rest = at < 0 ? QStringView() : rest.sliced(at + 1);
        return field;
    };

    // 1. The three leading fields: the first character of each counts.
    out.StorageType = digit("storage type");
    skip();
    out.SaveToDisk = digit("save-to-disk field") == 1;
    skip();
    out.LinkChapter = digit("link field") == 1;
    skip();

    // 2. The links and the display field, present only for a linked entry.
    if (out.LinkChapter) {
        out.ChapterLinks = upToSeparator().toString();
        if (!out.ChapterLinks.isEmpty() && !out.ChapterLinks.endsWith(u';')) out.ChapterLinks += u';';
        // Only a leading '1' sets the flag. An empty remainder or any other character leaves it
        // false rather than failing.
        out.DisplayWithText = !rest.isEmpty() && rest.front() == u'1';
        skip();
    }

    // 3. The action, a signed decimal number.
    const QStringView action = upToSeparator();
    bool ok = false;
    out.Action = action.toInt(&ok);
    if (!ok) {
        // Tells an overflow from a non-number: "99999999999" has only digits after an optional
        // sign and is reported as outside the int range, while "", "-" or "x1" are reported as not
        // a number.
        const QStringView digits =
            action.startsWith(u'-') || action.startsWith(u'+') ? action.sliced(1) : action;
        const bool number = !digits.isEmpty() &&
                            std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
        throw fail(number ? QStringLiteral("its action %1 is a number outside %2 to %3")
                                .arg(QuotedValue(action))
                                .arg(std::numeric_limits<int>::min())
                                .arg(std::numeric_limits<int>::max())
                          : QStringLiteral("its action %1 is not a number").arg(QuotedValue(action)));
    }

    // 4. The description, searched in what follows the action.
    const qsizetype descStart = rest.indexOf(DescriptionMarker);
    // The closing sequence starts with the same marker, so an empty block has its end right after
    // its start, descEnd > descStart + 1 fails, and no description is read. A block with text
    // yields its lines split at the joiner.
    const qsizetype descEnd = rest.indexOf(kDescriptionEnd);
    if (descStart >= 0 && descEnd > descStart + 1)
        out.Description =
            rest.sliced(descStart + 1, descEnd - descStart - 1).toString().split(DescriptionLineJoin);

    // 5. The files to extract, searched in the whole string.
    const qsizetype extractStart = options.indexOf(ExtractMarker);
    // Searched in the whole option string, which is why the other checked values refuse this
    // marker. An empty list, marker right after marker, finds its end at the start position and
    // reads as none.
    const qsizetype extractEnd = options.indexOf(kExtractEnd);
    if (extractStart >= 0 && extractEnd > extractStart) {
        out.ExtractFiles = options.sliced(extractStart + 1, extractEnd - extractStart - 1).split(u';');
        out.ExtractFiles.removeLast(); // a last piece that no ";" ends is not a name
    }

    // 6. The action value, searched in what follows the action.
    const qsizetype valueStart = rest.indexOf(ActionValueMarker);
    // An empty block has its end at the start position and reads as no value.
    const qsizetype valueEnd = rest.indexOf(kActionValueEnd);
    if (valueStart >= 0 && valueEnd > valueStart)
        out.ActionValue = rest.sliced(valueStart + 1, valueEnd - valueStart - 1).toString();
    return out;
}

// Example: entries 0 and 2 linked and displayed under key K, with entry 2 also under k, give the
// one line "K=0;2;2;", since k folds to K. An option string that cannot be read throws out of the
// whole build.
QStringList BuildFileLinks(const QList<TBaggageEntry>& baggage)
{
    QStringList keys;
    QStringList values;
    QHash<QString, qsizetype> lineOf; // case-folded key -> line
    for (qsizetype i = 0; i < baggage.size(); ++i) {
        const TBaggageOptions options = ParseBaggageOptions(baggage[i].Options, baggage[i].Name);
        if (!options.LinkChapter || !options.DisplayWithText) continue;
        for (const QString& key : options.ChapterKeys()) {
            const QString folded = key.toCaseFolded();
            auto found = lineOf.constFind(folded);
            qsizetype line = 0;
            if (found == lineOf.constEnd()) {
                line = keys.size();
                lineOf.insert(folded, line);
                keys.append(key);
                values.append(QString());
            } else {
                line = *found;
            }
            values[line] += QString::number(i) + u';';
        }
    }
    QStringList lines;
    lines.reserve(keys.size());
    for (qsizetype k = 0; k < keys.size(); ++k)
        lines.append(keys[k] + u'=' + values[k]);
    return lines;
}

QByteArray BaggageNamesText(const QList<TBaggageEntry>& baggage)
{
    QStringList names;
    names.reserve(baggage.size());
    for (const TBaggageEntry& entry : baggage)
        names.append(entry.Name);
    // The second argument names each value in the message of a failure.
    return TextLines::Join(names, QStringLiteral("The baggage name %1"));
}

QByteArray BaggageOptionsText(const QList<TBaggageEntry>& baggage)
{
    QStringList options;
    options.reserve(baggage.size());
    for (const TBaggageEntry& entry : baggage)
        options.append(entry.Options);
    return TextLines::Join(options, QStringLiteral("The option string %1"));
}

void RenameBaggageReferences(QList<TBaggageEntry>& baggage, const QHash<QString, QString>& renamed)
{
    // Matching folds case on both sides. When two old names fold alike, the folded map keeps only
    // one of them.
    if (renamed.isEmpty()) return;
    QHash<QString, QString> folded;
    for (auto it = renamed.constBegin(); it != renamed.constEnd(); ++it)
        folded.insert(it.key().toCaseFolded(), it.value());
    // Returns an empty string for no match, which callers treat as unchanged; a mapping to an
    // empty name therefore has no effect.
    auto newName = [&](const QString& name) {
        const auto exact = renamed.constFind(name);
        if (exact != renamed.constEnd()) return *exact;
        return folded.value(name.toCaseFolded());
    };
    for (TBaggageEntry& entry : baggage) {
        TBaggageOptions options;
        try {
            options = ParseBaggageOptions(entry.Options, entry.Name);
        } catch (const TFormatError&) {
            continue; // the compile names it
        }
        if (options.StorageType == stCommandString) continue; // its value is a command line
        bool changed = false;
        for (QString& name : options.ExtractFiles) {
            const QString to = newName(name);
            if (to.isEmpty()) continue;
            name = to;
            changed = true;
        }
        // Only these two actions name another entry in the action value. It is looked up trimmed
        // and replaced whole by the new name.
        if (options.Action == baPassToBaggageProgram || options.Action == baPassToExternalProgram) {
            const QString to = newName(options.ActionValue.trimmed());
            if (!to.isEmpty()) {
                options.ActionValue = to;
                changed = true;
            }
        }
        // Untouched entries keep their exact stored text rather than being re-formatted.
        if (!changed) continue;
        try {
            entry.Options = FormatBaggageOptions(options);
        } catch (const TEncodingError&) {
            // a value of the entry that would not read back: its references stay as stored
        }
    }
}

QList<TBaggageEntry> BaggageFromText(QByteArrayView names, QByteArrayView options, const QString& source)
{
    // Counts lines before decoding either list, so an oversized list is refused before its strings
    // are built.
    for (const auto& [list, bytes] :
         {std::pair{BaggageEntryName, names}, std::pair{OptionsEntryName, options}})
        if (TextLines::Count(bytes) > MaxBaggageEntries)
            throw TFormatError(
                QStringLiteral("The baggage list \"%1\" of %2 holds more than %3 lines, the most "
                               "entries a baggage list may hold.")
                    .arg(list, source, QString::number(MaxBaggageEntries)));
    const QStringList nameLines = TextLines::SplitDecoded(names);
    const QStringList optionLines = TextLines::SplitDecoded(options);
    // Names and options are paired by line index, so lists with unequal counts cannot be matched
    // and are refused.
    if (nameLines.size() != optionLines.size())
        throw TFormatError(
            QStringLiteral("The baggage lists of %1 do not belong together: \"%2\" holds %3 names "
                           "but \"%4\" holds %5 option strings.")
                .arg(source, BaggageEntryName, QString::number(nameLines.size()), OptionsEntryName,
                     QString::number(optionLines.size())));
    QList<TBaggageEntry> out;
    out.reserve(nameLines.size());
    for (qsizetype i = 0; i < nameLines.size(); ++i)
        out.append(TBaggageEntry{nameLines[i], optionLines[i]});
    return out;
}

bool IsFullPathName(const QString& name)
{
    // Example: "C:\a.txt", "/a" and "\a" are full paths; "docs\a.txt" is not.
    return name.contains(u':') || name.startsWith(u'/') || name.startsWith(u'\\');
}
