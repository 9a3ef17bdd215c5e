/*
 * Splits, counts and joins the CR LF line lists of the project formats, and builds the messages
 * that name a value which cannot be stored. Split, Count and SplitDecoded share one rule for where
 * a line ends. Join checks each line with TextProblem before encoding it, and TextProblem,
 * SequenceProblem and Join describe the offending value or character through QuotedValue and
 * DescribeCharacter.
 */
#include "platform/TextLines.h"

#include "platform/Errors.h"
#include "platform/Win1252.h"

namespace TextLines {

QList<QByteArray> Split(QByteArrayView text)
{
    // Everything from the first NUL byte on is ignored by shortening the scan length n.
    qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] == '\0') {
            n = i;
            break;
        }
    }
    QList<QByteArray> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.append(text.sliced(start, i - start).toByteArray());
        // A CR directly followed by LF is one break, so "a\r\nb" gives two lines, while "a\n\rb"
        // gives three, the middle one empty.
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        start = ++i;
    }
    // Text after the last break becomes the final line. A trailing break adds nothing, so empty
    // text gives no lines.
    if (start < n) lines.append(text.sliced(start, n - start).toByteArray());
    return lines;
}

qsizetype Count(QByteArrayView text)
{
    qsizetype lines = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool open = false; // a line has begun and not yet ended
    for (; i < n && text[i] != '\0'; ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            open = true;
            continue;
        }
        ++lines;
        open = false;
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    }
    // Breaks are counted, plus one for an unfinished last line: "a\r\nb" gives 1 + 1 = 2, the same
    // as Split.
    return lines + (open ? 1 : 0);
}

QStringList SplitDecoded(QByteArrayView text)
{
    QStringList out;
    const QList<QByteArray> lines = Split(text);
    out.reserve(lines.size());
    for (const QByteArray& line : lines)
        out.append(Win1252::decode(line));
    return out;
}

QByteArray Join(const QStringList& lines, const QString& what)
{
    QByteArray out;
    for (const QString& line : lines) {
        // With a `what` of "The section name %1", each line is quoted into its own message.
        const QString subject = what.contains(QLatin1String("%1")) ? what.arg(QuotedValue(line)) : what;
        const QString problem = TextProblem(subject, line, LineBreakAndNulCharacters,
                                            QStringLiteral("would end its line of the list"));
        if (!problem.isEmpty()) throw TEncodingError(problem);
        out += Win1252::encode(line);
        out += "\r\n";
    }
    return out;
}

} // namespace TextLines

QString DescribeCharacter(char32_t c)
{
    if (c == u'\r') return QStringLiteral("a line break (carriage return, U+000D)");
    if (c == u'\n') return QStringLiteral("a line break (line feed, U+000A)");
    if (c == 0) return QStringLiteral("a NUL character (U+0000)");
    return QStringLiteral("the character ") + Win1252::describe(c);
}

QString QuotedValue(QStringView text)
{
    constexpr qsizetype kLimit = 80;
    // Only the first 80 characters are kept before the breaks and NUL are escaped, so the quoted
    // text can be longer than 80.
    QString shown =
        text.size() > kLimit ? text.first(kLimit).toString() + QStringLiteral("...") : text.toString();
    shown.replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(QChar(0), QStringLiteral("\\0"));
    return u'"' + shown + u'"';
}

QString TextProblem(const QString& what, QStringView text, QStringView forbidden, const QString& why)
{
    // Characters outside the code page are reported before forbidden ones, so the forbidden check
    // only ever meets encodable characters.
    if (const auto bad = Win1252::firstUnencodable(text))
        return QStringLiteral("%1 contains %2, which cannot be stored: only characters of the Windows-1252 "
                              "code page can be used.")
            .arg(what, DescribeCharacter(*bad));
    for (QChar c : text)
        if (forbidden.contains(c))
            return QStringLiteral("%1 contains %2, which %3.").arg(what, DescribeCharacter(c.unicode()), why);
    return {};
}

QString SequenceProblem(const QString& what, QStringView text, QStringView sequence, const QString& why)
{
    if (!text.contains(sequence)) return {};
    return QStringLiteral("%1 contains the characters %2, which %3.").arg(what, QuotedValue(sequence), why);
}
