#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Line lists and the checks that keep values inside the plain-text formats of a project.
// Every list is Windows-1252 text, one item a line, each line ended by CR LF.
namespace TextLines {

// Splits list text into lines. A line ends at CR LF, at a lone CR or at a lone LF; a NUL
// byte ends the text; the final line break does not make an empty last line.
QList<QByteArray> Split(QByteArrayView text);
// The same, each line decoded from Windows-1252.
QStringList SplitDecoded(QByteArrayView text);
// How many lines Split gives, counted without making them.
qsizetype Count(QByteArrayView text);

// Each line followed by CR LF. Throws TEncodingError naming `what` (for example
// "The section name \"Intro\"") when a line contains a line break, a NUL character or a
// character that Windows-1252 cannot hold. `what` may hold "%1" for the line.
QByteArray Join(const QStringList& lines, const QString& what);

} // namespace TextLines

// The problem with storing `text`, or an empty string when there is none: a character
// Windows-1252 cannot hold, or one of `forbidden`, whose role in the format `why`
// names (completing "... which <why>"). `what` names the value as the author knows it,
// for example "The chapter name \"Caf\u00e9\"".
QString TextProblem(const QString& what, QStringView text, QStringView forbidden, const QString& why);

// The same for a sequence of characters that must not occur in the value.
QString SequenceProblem(const QString& what, QStringView text, QStringView sequence, const QString& why);

// A value quoted for a message: "text", shortened when long.
QString QuotedValue(QStringView text);

// "'\u00a4' (U+00A4)", "a line break (U+000A)", "a NUL character (U+0000)".
QString DescribeCharacter(char32_t c);

// Line breaks and NUL: no one-line value of any format may contain them.
inline constexpr QStringView LineBreakAndNulCharacters = QStringView(u"\r\n\0", 3);
