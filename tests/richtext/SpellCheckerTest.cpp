/*
 * Checks TSpellChecker in four areas. The first is how the static SplitWords cuts text into words
 * to check. The second is which words the system en_US Hunspell dictionary marks and what it
 * suggests. The third is that ignored words last only for one checker object, while added words go
 * to a personal list that a later checker reads. The last is how the checker behaves with no
 * dictionaries, or with a dictionary in an 8-bit encoding. Tests that need en_US skip when its
 * files are absent; the others write their own dictionaries into temporary folders.
 */
#include "richtext/SpellChecker.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

bool haveEnglish()
{
    return QFile::exists(QStringLiteral("/usr/share/hunspell/en_US.aff")) &&
           QFile::exists(QStringLiteral("/usr/share/hunspell/en_US.dic"));
}

// GTEST_SKIP returns from the function it appears in, so this must be used in the test body
// itself; the do-while makes it a single statement.
#define TW_REQUIRE_EN_US()                                                                                   \
    do {                                                                                                     \
        if (!haveEnglish())                                                                                  \
            GTEST_SKIP() << "No en_US dictionary in /usr/share/hunspell (the hunspell-en-us package)";       \
    } while (0)

// SplitWords yields spans (Start, Length in UTF-16 units); cutting them out of the text lets the
// table compare words instead of offsets.
QStringList wordsOf(const QString& text)
{
    QStringList words;
    for (const TSpellWord& word : TSpellChecker::SplitWords(text))
        words << text.mid(word.Start, word.Length);
    return words;
}

} // namespace

TEST(SpellWords, WordsAreLettersWithInnerApostrophesAndTheRestIsLeftAlone)
{
    const struct
    {
        const char* text;
        QStringList words;
    } cases[] = {
        {"Don't stop", {"Don't", "stop"}},
        {"rock\u2019n\u2019roll won\u2019t", {"rock\u2019n\u2019roll", "won\u2019t"}},
        {"'quoted' dogs' \u2018single\u2019", {"quoted", "dogs", "single"}},
        {"well-known re-enter", {"well", "known", "re", "enter"}},
        {"abc123 3rd x_y 42 ok", {"ok"}},
        {"NASA and the USA, I said", {"and", "the", "I", "said"}},
        {"see https://example.com/teh-page or www.exmaple.org, now", {"see", "or", "now"}},
        {"mail bob.smiht@exmaple.com today", {"mail", "today"}},
        {"na\u00efve caf\u00e9 Stra\u00dfe", {"na\u00efve", "caf\u00e9", "Stra\u00dfe"}},
        {"end. Next\u2014line\u00a0here", {"end", "Next", "line", "here"}},
        {"pic\uFFFCture", {"pic", "ture"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wordsOf(QString::fromUtf8(c.text)), c.words) << c.text;
}

TEST(SpellChecker, FindsMisspeltWordsAndSuggestsInTheWordsOwnApostrophe)
{
    TW_REQUIRE_EN_US();
    TSpellChecker checker;
    ASSERT_TRUE(checker.SetLanguage(QStringLiteral("en_US")));
    const QString text = QStringLiteral("Teh cat sat on teh mat, and didn\u2019t recieve it.");
    const std::vector<TSpellWord> wrong = checker.Misspellings(text);
    // Offsets are UTF-16 positions with lengths. "Teh cat sat on " is 15 characters, so the second
    // "teh" starts at 15, and "recieve" starts at 35 with length 7. "didn’t", with its curly
    // apostrophe, is not flagged.
    const std::vector<TSpellWord> expected = {{0, 3}, {15, 3}, {35, 7}};
    EXPECT_EQ(wrong, expected);

    EXPECT_TRUE(checker.Suggestions(QStringLiteral("recieve")).contains(QStringLiteral("receive")));
    // The second argument caps how many suggestions come back.
    EXPECT_LE(checker.Suggestions(QStringLiteral("teh"), 3).size(), 3);
    // A curly apostrophe is the dictionary's straight one, and suggestions keep the author's.
    EXPECT_TRUE(checker.IsCorrect(QStringLiteral("won\u2019t")));
    const QStringList curly = checker.Suggestions(QStringLiteral("doesn\u2019tt"));
    EXPECT_TRUE(curly.contains(QStringLiteral("doesn\u2019t"))) << curly.join(u',').toStdString();
    // A language with no dictionary files fails and leaves the earlier language in use.
    EXPECT_FALSE(checker.SetLanguage(QStringLiteral("xx_YY")));
    EXPECT_EQ(checker.Language(), QStringLiteral("en_US"));
    EXPECT_TRUE(TSpellChecker::LanguageName(QStringLiteral("en_US")).contains(QStringLiteral("English")));
}

TEST(SpellChecker, IgnoredWordsLastTheSessionAndAddedWordsAreWrittenForTheNextOne)
{
    TW_REQUIRE_EN_US();
    QTemporaryDir tmp;
    const QString list = TSpellChecker::PersonalListPath(tmp.filePath(QStringLiteral("data")));
    {
        TSpellChecker checker(TSpellChecker::DefaultDictionaryFolder(), list);
        ASSERT_TRUE(checker.SetLanguage(QStringLiteral("en_US")));
        ASSERT_FALSE(checker.IsCorrect(QStringLiteral("Tarnwickian")));
        ASSERT_FALSE(checker.IsCorrect(QStringLiteral("zorbled")));
        const int before = checker.Generation();
        checker.IgnoreAll(QStringLiteral("zorbled"));
        checker.AddToDictionary(QStringLiteral("Tarnwickian"));
        checker.AddToDictionary(QStringLiteral("\u00e9clairish"));
        EXPECT_GT(checker.Generation(), before);
        EXPECT_TRUE(checker.IsCorrect(QStringLiteral("zorbled")));
        EXPECT_TRUE(checker.IsCorrect(QStringLiteral("Tarnwickian")));
    }
    // The first checker's block has ended before the list is read. Added words are stored one per
    // line in UTF-8, in the order added, and the ignored word is not stored at all.
    EXPECT_EQ(test::readFile(list), QString::fromUtf8("Tarnwickian\n\u00e9clairish\n").toUtf8());
    TSpellChecker next(TSpellChecker::DefaultDictionaryFolder(), list);
    ASSERT_TRUE(next.SetLanguage(QStringLiteral("en_US")));
    EXPECT_TRUE(next.IsCorrect(QStringLiteral("Tarnwickian")));
    EXPECT_TRUE(next.IsCorrect(QString::fromUtf8("\u00e9clairish")));
    // IgnoreAll lasted only for the first checker.
    EXPECT_FALSE(next.IsCorrect(QStringLiteral("zorbled")));
    // The added words feed the suggestions too.
    EXPECT_TRUE(next.Suggestions(QStringLiteral("Tarnwickain")).contains(QStringLiteral("Tarnwickian")));
}

TEST(SpellChecker, WithoutDictionariesNothingIsMisspeltAndNothingBreaks)
{
    QTemporaryDir empty;
    TSpellChecker checker(empty.path());
    EXPECT_FALSE(checker.HasDictionaries());
    EXPECT_TRUE(checker.Languages().isEmpty());
    EXPECT_TRUE(checker.DefaultLanguage().isEmpty());
    EXPECT_FALSE(checker.SetLanguage(QStringLiteral("en_US")));
    // With no dictionary every word counts as correct, so nothing is marked and nothing is
    // suggested.
    EXPECT_TRUE(checker.IsCorrect(QStringLiteral("Teh")));
    EXPECT_TRUE(checker.Misspellings(QStringLiteral("Teh cat")).empty());
    EXPECT_TRUE(checker.Suggestions(QStringLiteral("Teh")).isEmpty());
}

// A dictionary in an 8-bit encoding: words go to it and come back through that encoding.
TEST(SpellChecker, ADictionaryInLatin1IsReadInItsOwnEncoding)
{
    QTemporaryDir tmp;
    // The .aff declares ISO8859-1 and the .dic lists its two words in that encoding, so the
    // QStrings below must be converted to those bytes to be found.
    test::writeFile(tmp.filePath(QStringLiteral("fr_TEST.aff")), "SET ISO8859-1\nTRY esaic\xe9\n");
    test::writeFile(tmp.filePath(QStringLiteral("fr_TEST.dic")), "2\ncaf\xe9\nna\xefve\n");
    test::writeFile(tmp.filePath(QStringLiteral("lonely.aff")), "SET UTF-8\n"); // no .dic: not offered
    TSpellChecker checker(tmp.path());
    // lonely has an .aff but no .dic, so only fr_TEST is listed.
    EXPECT_EQ(checker.Languages(), QStringList{QStringLiteral("fr_TEST")});
    ASSERT_TRUE(checker.SetLanguage(QStringLiteral("fr_TEST")));
    EXPECT_TRUE(checker.IsCorrect(QString::fromUtf8("caf\u00e9")));
    EXPECT_TRUE(checker.IsCorrect(QString::fromUtf8("na\u00efve")));
    EXPECT_FALSE(checker.IsCorrect(QStringLiteral("cafe")));
    EXPECT_TRUE(checker.Suggestions(QStringLiteral("cafe")).contains(QString::fromUtf8("caf\u00e9")));
    // A word the encoding cannot hold is not the dictionary's to judge.
    EXPECT_TRUE(checker.IsCorrect(QString::fromUtf8("\u0436\u0443\u043a")));
}
