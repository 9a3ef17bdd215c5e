#include "platform/CodePages.h"

#include "platform/Win1252.h"

#include <QStringDecoder>

#include <array>

namespace CodePages {
namespace {

// The Symbol font's characters for the bytes 0x20..0xFF (0: no standard character).
constexpr std::array<char16_t, 224> kSymbolChars = {
    // 0x20
    0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C,
    0x2212, 0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C,
    0x003D, 0x003E, 0x003F,
    // 0x40
    0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B,
    0x039C, 0x039D, 0x039F,
    // 0x50
    0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396, 0x005B, 0x2234,
    0x005D, 0x22A5, 0x005F,
    // 0x60
    0x203E, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB,
    0x03BC, 0x03BD, 0x03BF,
    // 0x70
    0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C,
    0x007D, 0x223C, 0,
    // 0x80, 0x90: not used by the font
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0xA0
    0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190,
    0x2191, 0x2192, 0x2193,
    // 0xB0
    0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260, 0x2261, 0x2248, 0x2026,
    0x23D0, 0x23AF, 0x21B5,
    // 0xC0
    0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222A, 0x2283, 0x2287, 0x2284, 0x2282,
    0x2286, 0x2208, 0x2209,
    // 0xD0
    0x2220, 0x2207, 0x00AE, 0x00A9, 0x2122, 0x220F, 0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0,
    0x21D1, 0x21D2, 0x21D3,
    // 0xE0
    0x25CA, 0x2329, 0x00AE, 0x00A9, 0x2122, 0x2211, 0x239B, 0x239C, 0x239D, 0x23A1, 0x23A2, 0x23A3, 0x23A7,
    0x23A8, 0x23A9, 0x23AA,
    // 0xF0
    0, 0x232A, 0x222B, 0x2320, 0x23AE, 0x2321, 0x239E, 0x239F, 0x23A0, 0x23A4, 0x23A5, 0x23A6, 0x23AB, 0x23AC,
    0x23AD, 0};

// The Wingdings characters that documents use as list marks and ticks.
char16_t wingdings(unsigned char b)
{
    switch (b) {
    case 0x6C:
        return 0x25CF; // black circle
    case 0x6D:
        return 0x274D; // shadowed white circle
    case 0x6E:
        return 0x25A0; // black square
    case 0x6F:
        return 0x25A1; // white square
    case 0x71:
        return 0x2751; // shadowed white square
    case 0x75:
        return 0x25C6; // black diamond
    case 0x76:
        return 0x2756; // black diamond minus white X
    case 0x77:
        return 0x2B25; // black medium diamond
    case 0x9F:
        return 0x2022; // bullet
    case 0xA1:
        return 0x25CB; // white circle
    case 0xA7:
        return 0x25AA; // black small square
    case 0xA8:
        return 0x25FB; // white medium square
    case 0xD8:
        return 0x27A2; // arrowhead
    case 0xE0:
        return 0x2192;
    case 0xE8:
        return 0x2794; // heavy arrow
    case 0xF0:
        return 0x21E8;
    case 0xFB:
        return 0x2717; // ballot X
    case 0xFC:
        return 0x2713; // check mark
    case 0xFD:
        return 0x2612; // ballot box with X
    case 0xFE:
        return 0x2611; // ballot box with check
    default:
        return 0;
    }
}

} // namespace

int fromCharset(int charset)
{
    switch (charset) {
    case 0:
        return 1252; // ANSI
    case 1:
        return 0; // default: the document's code page
    case 2:
        return kSymbol; // symbol: refined by the font's name
    case 77:
        return 10000; // Macintosh
    case 78:
        return 10001; // Macintosh Japanese
    case 79:
        return 10003; // Macintosh Korean
    case 80:
        return 10008; // Macintosh Simplified Chinese
    case 81:
        return 10002; // Macintosh Traditional Chinese
    case 83:
        return 10005; // Macintosh Hebrew
    case 84:
        return 10004; // Macintosh Arabic
    case 85:
        return 10006; // Macintosh Greek
    case 86:
        return 10081; // Macintosh Turkish
    case 87:
        return 10021; // Macintosh Thai
    case 88:
        return 10029; // Macintosh Central European
    case 89:
        return 10007; // Macintosh Cyrillic
    case 128:
        return 932; // Shift JIS
    case 129:
        return 949; // Hangul
    case 130:
        return 1361; // Johab
    case 134:
        return 936; // GB2312
    case 136:
        return 950; // Big5
    case 161:
        return 1253; // Greek
    case 162:
        return 1254; // Turkish
    case 163:
        return 1258; // Vietnamese
    case 177:
        return 1255; // Hebrew
    case 178:
        return 1256; // Arabic
    case 186:
        return 1257; // Baltic
    case 204:
        return 1251; // Cyrillic
    case 222:
        return 874; // Thai
    case 238:
        return 1250; // Eastern European
    case 254:
        return 437; // PC 437
    case 255:
        return 850; // OEM
    default:
        return 0;
    }
}

int symbolCodePage(const QString& fontName)
{
    if (fontName.startsWith(QLatin1String("Wingdings"), Qt::CaseInsensitive)) return kWingdings;
    if (fontName.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0) return kSymbol;
    return kOtherSymbol;
}

char32_t symbolChar(int codePage, unsigned char byte)
{
    char16_t c = 0;
    if (codePage == kSymbol && byte >= 0x20)
        c = kSymbolChars[byte - 0x20];
    else if (codePage == kWingdings)
        c = wingdings(byte);
    return c ? char32_t(c) : char32_t(0xF000 + byte);
}

QByteArray converterName(int codePage)
{
    switch (codePage) {
    case 437:
        return "IBM437";
    case 708:
        return "ISO-8859-6";
    case 737:
        return "IBM737";
    case 775:
        return "IBM775";
    case 850:
        return "IBM850";
    case 852:
        return "IBM852";
    case 855:
        return "IBM855";
    case 857:
        return "IBM857";
    case 860:
        return "IBM860";
    case 861:
        return "IBM861";
    case 862:
        return "IBM862";
    case 863:
        return "IBM863";
    case 864:
        return "IBM864";
    case 865:
        return "IBM865";
    case 866:
        return "IBM866";
    case 869:
        return "IBM869";
    case 874:
        return "windows-874";
    case 932:
        return "windows-932";
    case 936:
        return "GBK";
    case 949:
        return "windows-949";
    case 950:
        return "Big5";
    case 10000:
        return "macintosh";
    case 10001:
        return "windows-932"; // Macintosh Japanese is Shift JIS in all but a few symbols
    case 10006:
        return "x-mac-greek";
    case 10007:
        return "x-mac-cyrillic";
    case 10029:
        return "x-mac-centraleurope";
    case 10081:
        return "x-mac-turkish";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 20932:
        return "EUC-JP";
    case 51932:
        return "EUC-JP";
    case 51949:
        return "EUC-KR";
    case 54936:
        return "gb18030";
    case 65001:
        return "UTF-8";
    default:
        break;
    }
    if (codePage >= 1250 && codePage <= 1258) return "windows-" + QByteArray::number(codePage);
    if (codePage >= 28591 && codePage <= 28606) return "ISO-8859-" + QByteArray::number(codePage - 28590);
    return {};
}

struct TDecoder::Converter
{
    QStringDecoder decoder;
};

TDecoder::TDecoder(int codePage) : m_codePage(codePage)
{
    if (codePage == 1252 || isSymbol(codePage)) return;
    const QByteArray name = converterName(codePage);
    if (name.isEmpty()) return;
    auto converter = std::make_unique<Converter>();
    converter->decoder = QStringDecoder(name.constData(), QStringConverter::Flag::Stateless);
    if (!converter->decoder.isValid()) return;
    m_converter = std::move(converter);
}

TDecoder::~TDecoder() = default;

QString TDecoder::decode(QByteArrayView bytes)
{
    if (isSymbol(m_codePage)) {
        QString out;
        out.reserve(bytes.size());
        for (char b : bytes) {
            const auto u = static_cast<unsigned char>(b);
            if (u < 0x20) {
                out.append(QChar(u));
                continue;
            }
            const char32_t c = symbolChar(m_codePage, u);
            out.append(QChar(char16_t(c)));
        }
        return out;
    }
    if (!m_converter) return Win1252::decode(bytes);
    QString text = m_converter->decoder.decode(bytes);
    // The converters mark bytes they cannot decode with the substitute control character.
    text.replace(QChar(0x1A), QChar::ReplacementCharacter);
    return text;
}

} // namespace CodePages
