#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>

// Windows and Macintosh code pages as rich-text documents name them (\ansicpgN, \cpgN,
// \fcharsetN), decoded through Qt's converters. Windows-1252 goes through the project's own
// codec so that its every byte value round-trips.
namespace CodePages {

// Pseudo code pages of the symbol fonts, which map bytes to pictures rather than letters.
constexpr int kSymbol = -1;      // the Symbol font: Greek letters and mathematical signs
constexpr int kWingdings = -2;   // the Wingdings fonts: list marks, arrows, ticks
constexpr int kOtherSymbol = -3; // any other symbol font: bytes become U+F0xx, as Windows maps them
inline bool isSymbol(int codePage)
{
    return codePage < 0;
}

// The code page of a font character set (\fcharsetN); 0 for the default character set, which
// follows the document's code page, and kSymbol for the symbol character set.
int fromCharset(int charset);
// The pseudo code page of a symbol font by its name.
int symbolCodePage(const QString& fontName);
// The character of one byte of a symbol font (U+F000 + byte where the font has no standard one).
char32_t symbolChar(int codePage, unsigned char byte);

// Bytes of a code page to text; a code page that no converter knows reads as Windows-1252.
// Decoding is stateless: a multi-byte character cut off at the end decodes as U+FFFD.
class TDecoder
{
public:
    explicit TDecoder(int codePage);
    ~TDecoder();
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;

    int codePage() const { return m_codePage; }
    QString decode(QByteArrayView bytes);

private:
    struct Converter;
    int m_codePage;
    std::unique_ptr<Converter> m_converter; // null for Windows-1252
};

// The converter name Qt knows a code page by, or empty when there is none.
QByteArray converterName(int codePage);

} // namespace CodePages
