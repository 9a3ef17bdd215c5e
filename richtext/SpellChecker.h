#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A word of a line of text: where it starts and how long it is.
struct TSpellWord
{
    int Start = 0;
    int Length = 0;
    bool operator==(const TSpellWord&) const = default;
};

// The spelling of words against Hunspell dictionaries (the *.aff and *.dic pairs of one
// folder), the author's personal word list and the words ignored for this session.
//
// A word is a run of letters, with apostrophes (' and ’) inside it; a hyphen ends a word.
// Runs with digits, words in capitals only and web or mail addresses are not checked.
class TSpellChecker
{
public:
    // `dictionaryFolder` holds the dictionaries; `personalPath` is the personal word list
    // (a UTF-8 file, one word a line; empty keeps none).
    explicit TSpellChecker(const QString& dictionaryFolder = DefaultDictionaryFolder(),
                           const QString& personalPath = QString());
    ~TSpellChecker();
    TSpellChecker(const TSpellChecker&) = delete;
    TSpellChecker& operator=(const TSpellChecker&) = delete;

    // Where the system's dictionaries are installed (/usr/share/hunspell unless set).
    static QString DefaultDictionaryFolder();
    static void SetDefaultDictionaryFolder(const QString& folder);
    // The personal word list in the user's data folder.
    static QString PersonalListPath(const QString& dataFolder);

    // --- dictionaries ----------------------------------------------------------------------
    // The installed languages ("en_US", "en_GB"), sorted.
    QStringList Languages() const;
    bool HasDictionaries() const { return !m_languages.isEmpty(); }
    // "English (United States)", in the language's own words where the system knows them.
    static QString LanguageName(const QString& code);
    // The system's language when installed, else American English, else the first one;
    // empty when none is installed.
    QString DefaultLanguage() const;
    QString Language() const { return m_language; }
    // Loads the language's dictionary; false (and no change) when it is not installed or
    // does not load.
    bool SetLanguage(const QString& code);

    // --- words ----------------------------------------------------------------------------
    // True for a word of the dictionary, the personal list or the ignored words, and for
    // every word while no dictionary is loaded.
    bool IsCorrect(const QString& word);
    // The dictionary's suggestions for a misspelt word, at most `max`.
    QStringList Suggestions(const QString& word, int max = 8);
    // The word is correct everywhere for the rest of the session.
    void IgnoreAll(const QString& word);
    // The word joins the personal word list, which is written at once.
    void AddToDictionary(const QString& word);
    // The words of the personal list.
    QStringList PersonalWords() const;
    // Changes whenever what counts as correct changes (language, ignored or added words).
    int Generation() const { return m_generation; }

    // The words of a line of text that are checked.
    static std::vector<TSpellWord> SplitWords(const QString& text);
    // The misspelt words of a line of text.
    std::vector<TSpellWord> Misspellings(const QString& text);

private:
    struct TDictionary;
    void loadPersonal();
    QString m_folder;
    QString m_personalPath;
    QStringList m_languages;
    QString m_language;
    std::unique_ptr<TDictionary> m_dictionary;
    QSet<QString> m_ignored;
    QSet<QString> m_personal;
    QStringList m_personalOrder;  // as the file lists them
    QHash<QString, bool> m_known; // the dictionary's answers so far
    int m_generation = 0;
};
