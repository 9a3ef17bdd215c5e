/*
 * Exercises Win1252: decode turns each byte into one character and encode turns it back. Encoding
 * text with a character outside the set throws TEncodingError, which names that character as a U+
 * code point after an optional subject. encodeLossy writes one '?' per such character.
 */
#include "platform/Win1252.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

// All 256 bytes, including those the table maps to control characters, must survive decode then
// encode.
TEST(Win1252, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = Win1252::decode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(Win1252::encode(text), all);
}

TEST(Win1252, SeparatorsAndMarkersMapToTheirCharacters)
{
    // Each pair must hold in both directions.
    const struct
    {
        unsigned char byte;
        char16_t ch;
    } cases[] = {
        {0x80, u'\u20AC'}, {0x8C, u'\u0152'}, {0x81, u'\u0081'}, {0x9F, u'\u0178'},
        {0xA2, u'\u00A2'}, {0xA3, u'\u00A3'}, {0xA4, u'\u00A4'}, {0xA7, u'\u00A7'},
        {0xAC, u'\u00AC'}, {0xBF, u'\u00BF'}, {0xE5, u'\u00E5'}, {0xF0, u'\u00F0'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Win1252::decode(QByteArray(1, char(c.byte))), QString(QChar(c.ch))) << int(c.byte);
        EXPECT_EQ(Win1252::encode(QString(QChar(c.ch))), QByteArray(1, char(c.byte))) << int(c.byte);
    }
}

TEST(Win1252, UnencodableTextIsRefusedWithTheCharacterNamed)
{
    try {
        Win1252::encode(u"Caf\u00e9 \u03a9mega", QStringLiteral("The chapter title \"X\""));
        FAIL() << "no error";
    } catch (const TEncodingError& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("The chapter title \"X\""))) << e.what();
        EXPECT_TRUE(e.text().contains(QStringLiteral("U+03A9"))) << e.what();
    }
    // Without a subject the text itself is named.
    try {
        // A character outside the Basic Multilingual Plane takes two UTF-16 units, yet it is named
        // by its single code point.
        Win1252::encode(u"a\U0001F600");
        FAIL() << "no error";
    } catch (const TEncodingError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("U+1F600"))) << e.what();
    }
    EXPECT_EQ(Win1252::firstUnencodable(u"plain \u20ac text"), std::nullopt);
    EXPECT_EQ(Win1252::firstUnencodable(u"x\U0001F600"), char32_t(0x1F600));
}

TEST(Win1252, LossyEncodingReplacesEachCharacterWithOneQuestionMark)
{
    // The trace is "a", then one byte for the U+20AC character (0x80 per the table above), '?' for
    // omega, a single '?' for the two-unit character, then "b".
    EXPECT_EQ(Win1252::encodeLossy(u"a\u20ac\u03a9\U0001F600b"), QByteArray("a\x80??b"));
}
