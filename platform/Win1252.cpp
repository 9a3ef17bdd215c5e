/*
 * Converts between QString and the 8-bit Windows-1252 bytes of the project files. Bytes 0x80..0x9F
 * go through the kHigh table, and every other byte stands for the character of the same value.
 * byteOf is the reverse lookup that firstUnencodable, encode and encodeLossy share, and describe
 * names a code point in their messages.
 */
#include "platform/Win1252.h"

#include "platform/Errors.h"

#include <array>

namespace Win1252 {
namespace {

// Characters of the bytes 0x80..0x9F. The five bytes that the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep their own value so that every byte
// value round-trips exactly.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

std::optional<unsigned char> byteOf(char16_t c)
{
    // ASCII and 0xA0..0xFF encode to themselves. Anything else is found by a linear search of the
    // 32 table entries, where index i gives byte 0x80 + i.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<unsigned char>(c);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == c) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

QString decode(QByteArrayView bytes)
{
    // There is one character per byte, so the result is allocated at its final length.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        d[i] = QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
    }
    return out;
}

std::optional<char32_t> firstUnencodable(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) continue;
        if (byteOf(c)) continue;
        // A high surrogate followed by a low one is reported as the joined code point; a lone
        // surrogate is reported as itself.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(c, text[i + 1].unicode());
        return c;
    }
    return std::nullopt;
}

QString describe(char32_t codePoint)
{
    // Uppercase hex, padded to at least four digits, so 0xE9 gives "00E9".
    QString hex = QString::number(static_cast<uint>(codePoint), 16).toUpper().rightJustified(4, u'0');
    return QStringLiteral("'%1' (U+%2)").arg(QString::fromUcs4(&codePoint, 1), hex);
}

QByteArray encode(QStringView text, const QString& what)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char* d = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            d[i] = static_cast<char>(c);
            continue;
        }
        if (auto b = byteOf(c)) {
            d[i] = static_cast<char>(*b);
            continue;
        }
        char32_t cp = c;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            cp = QChar::surrogateToUcs4(c, text[i + 1].unicode());
        // Without a `what`, the whole text is quoted as the subject of the message.
        const QString subject = what.isEmpty() ? QStringLiteral("\"%1\"").arg(text.toString()) : what;
        throw TEncodingError(QStringLiteral("%1 contains the character %2, which cannot be stored: "
                                            "only characters of the Windows-1252 code page can be used.")
                                 .arg(subject, describe(cp)));
    }
    return out;
}

QByteArray encodeLossy(QStringView text, int* lost)
{
    if (lost) *lost = 0;
    // Never more bytes than characters: written in place, cut to length at the end.
    QByteArray out(text.size(), Qt::Uninitialized);
    char* d = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            *d++ = char(c);
            continue;
        }
        if (auto b = byteOf(c)) {
            *d++ = static_cast<char>(*b);
            continue;
        }
        // A surrogate pair is one character and becomes one "?".
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        *d++ = '?';
        if (lost) ++*lost;
    }
    // A surrogate pair consumes two input units but writes one "?", so the output can be shorter
    // than allocated: "a", a pair and "b" give the 3 bytes "a?b" and lost 1.
    out.truncate(d - out.constData());
    return out;
}

} // namespace Win1252
