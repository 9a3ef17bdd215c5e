#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Every record, list, entry name and plain-text chapter is 8-bit Windows-1252.
// Text crosses between QString and bytes only through these functions.
namespace Win1252 {

// Bytes to text. Every one of the 256 byte values has a character, so this never fails;
// the five bytes the code page leaves undefined map to the C1 controls of the same value.
QString decode(QByteArrayView bytes);

// Text to bytes. Throws TEncodingError naming `what` (for example "the chapter title
// \"Caf\u00e9\"") and the first character the code page cannot hold.
QByteArray encode(QStringView text, const QString& what = QString());

// Text to bytes for a plain-text chapter: a character the code page cannot hold becomes "?".
// `lost`, when given, receives how many characters did.
QByteArray encodeLossy(QStringView text, int* lost = nullptr);

// The first character (a whole code point, surrogate pairs joined) that has no byte,
// or nothing when all of the text can be encoded.
std::optional<char32_t> firstUnencodable(QStringView text);
inline bool canEncode(QStringView text)
{
    return !firstUnencodable(text).has_value();
}

// The byte of one character, or nothing.
std::optional<unsigned char> byteOf(char16_t c);

// "U+20AC '€'"-style description of a code point for messages.
QString describe(char32_t codePoint);

} // namespace Win1252
