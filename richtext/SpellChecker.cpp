/*
 * Checks the spelling of text against Hunspell dictionaries found in one folder, together with a
 * personal word list kept as a UTF-8 file and a set of words ignored for the life of the checker.
 * The constructor lists the languages that have both an .aff and a .dic file and reads the
 * personal list; until SetLanguage succeeds there is no dictionary and every word counts as
 * correct. SplitWords cuts text into candidate words, and Misspellings passes each one to
 * IsCorrect, which caches its answers in m_known. m_generation rises whenever a new language, an
 * ignored word or an added word can change an answer.
 */
#include "richtext/SpellChecker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <hunspell.hxx>

#include <stdexcept>

namespace {

// U+2019 counts as an apostrophe; it is turned into an ASCII one before a lookup and back again in
// suggestions.
const QChar kRightQuote(0x2019);

bool isApostrophe(QChar c)
{
    return c == u'\'' || c == kRightQuote;
}

// Letters, their marks, digits and the underscore make up a run; a run with a digit or an
// underscore is a number, a code or a name, not a word.
bool isRunChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == u'_';
}

// Web and mail addresses: a scheme, "www.", or a name with "@" and a domain.
const QRegularExpression& addressPattern()
{
    // An address runs until whitespace, one of the listed delimiters or U+FFFC, the character that
    // stands for an inline object in a Qt document.
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:\b(?:https?|ftps?|news|nntp|file)://|\bmailto:|\bwww\.)[^\s<>"{}|\\^`\x{FFFC}]+)"
                       R"(|[\w.%+-]+@[\w-]+(?:\.[\w-]+)+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Hunspell names its encodings its own way ("ISO8859-1", "microsoft-cp1251").
QByteArray codecName(const std::string& hunspellName)
{
    // Examples: "ISO8859-1" gains a dash at index 3 and becomes "ISO-8859-1"; "microsoft-cp1251"
    // drops its 12-character prefix and becomes "windows-1251"; an empty name means ISO-8859-1.
    QByteArray name = QByteArray::fromStdString(hunspellName).trimmed();
    if (name.isEmpty()) return "ISO-8859-1";
    if (name.toUpper().startsWith("ISO8859-")) name.insert(3, '-');
    if (name.toLower().startsWith("microsoft-cp")) name = "windows-" + name.mid(12);
    return name;
}

} // namespace

// One loaded dictionary and the converters of its encoding.
struct TSpellChecker::TDictionary
{
    TDictionary(const QString& aff, const QString& dic)
        : hunspell(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData())
    {
        const QByteArray name = codecName(hunspell.get_dict_encoding());
        encoder = QStringEncoder(name.constData());
        decoder = QStringDecoder(name.constData());
        // A name that Qt does not know falls back to Latin-1, so the converters are always usable.
        if (!encoder.isValid() || !decoder.isValid()) {
            encoder = QStringEncoder(QStringConverter::Latin1);
            decoder = QStringDecoder(QStringConverter::Latin1);
        }
    }

    // The word in the dictionary's encoding; false when that cannot hold it.
    bool encode(const QString& word, std::string& out)
    {
        // The state is reset so that an error or partial sequence from the previous word does not
        // carry over into this one.
        encoder.resetState();
        const QByteArray bytes = encoder.encode(word);
        if (encoder.hasError()) return false;
        out = bytes.toStdString();
        return true;
    }

    QString decode(const std::string& bytes)
    {
        decoder.resetState();
        return decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    }

    Hunspell hunspell;
    QStringEncoder encoder;
    QStringDecoder decoder;
};

TSpellChecker::TSpellChecker(const QString& dictionaryFolder, const QString& personalPath)
    : m_folder(dictionaryFolder), m_personalPath(personalPath)
{
    const QDir folder(m_folder);
    // QDir::Name sorts the entries, so m_languages is alphabetical; "en_US.aff" gives the code
    // "en_US".
    for (const QFileInfo& aff : folder.entryInfoList({QStringLiteral("*.aff")}, QDir::Files, QDir::Name)) {
        const QString code = aff.completeBaseName();
        if (folder.exists(code + QStringLiteral(".dic"))) m_languages << code;
    }
    loadPersonal();
}

TSpellChecker::~TSpellChecker() = default;

namespace {
QString& defaultFolder()
{
    // A function-local static shared by all checkers, so it can be changed before any checker is
    // built.
    static QString folder = QStringLiteral("/usr/share/hunspell");
    return folder;
}
} // namespace

QString TSpellChecker::DefaultDictionaryFolder()
{
    return defaultFolder();
}

void TSpellChecker::SetDefaultDictionaryFolder(const QString& folder)
{
    defaultFolder() = folder;
}

QString TSpellChecker::PersonalListPath(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("TarnwickPro/words.txt"));
}

QStringList TSpellChecker::Languages() const
{
    return m_languages;
}

QString TSpellChecker::LanguageName(const QString& code)
{
    const QLocale locale(code);
    // A code that QLocale cannot resolve gives the C locale, and the code itself is returned as
    // the name.
    if (locale.language() == QLocale::C) return code;
    QString language = locale.nativeLanguageName();
    if (language.isEmpty()) language = QLocale::languageToString(locale.language());
    if (!language.isEmpty()) language[0] = language[0].toUpper();
    // A code without a country ("de") names the language alone.
    if (!code.contains(u'_') && !code.contains(u'-')) return language;
    QString territory = locale.nativeTerritoryName();
    if (territory.isEmpty()) territory = QLocale::territoryToString(locale.territory());
    return QStringLiteral("%1 (%2)").arg(language, territory);
}

QString TSpellChecker::DefaultLanguage() const
{
    if (m_languages.isEmpty()) return QString();
    // Fallback order: the exact system name (say "de_DE"), then its language part ("de"), then
    // en_US, then the first language alphabetically.
    const QString system = QLocale::system().name();
    if (m_languages.contains(system)) return system;
    const QString language = system.section(u'_', 0, 0);
    if (m_languages.contains(language)) return language;
    if (m_languages.contains(QStringLiteral("en_US"))) return QStringLiteral("en_US");
    return m_languages.first();
}

bool TSpellChecker::SetLanguage(const QString& code)
{
    if (code == m_language && m_dictionary) return true;
    if (!m_languages.contains(code)) return false;
    const QDir folder(m_folder);
    std::unique_ptr<TDictionary> dictionary;
    // If loading throws, false is returned and the previous dictionary and cache stay in use.
    try {
        dictionary = std::make_unique<TDictionary>(folder.filePath(code + QStringLiteral(".aff")),
                                                   folder.filePath(code + QStringLiteral(".dic")));
    } catch (const std::exception&) {
        return false;
    }
    // The personal words also feed the suggestions.
    for (const QString& word : std::as_const(m_personalOrder)) {
        std::string bytes;
        if (dictionary->encode(word, bytes)) dictionary->hunspell.add(bytes);
    }
    m_dictionary = std::move(dictionary);
    m_language = code;
    // The cached answers belonged to the old dictionary.
    m_known.clear();
    ++m_generation;
    return true;
}

bool TSpellChecker::IsCorrect(const QString& word)
{
    if (!m_dictionary || word.isEmpty()) return true;
    // Ignored and personal words are checked before the cache, so a word ignored after it was
    // cached as wrong is accepted at once.
    if (m_ignored.contains(word) || m_personal.contains(word)) return true;
    const auto known = m_known.constFind(word);
    if (known != m_known.constEnd()) return *known;
    QString plain = word;
    plain.replace(kRightQuote, u'\'');
    std::string bytes;
    // A word the dictionary's encoding cannot hold is one it cannot judge.
    const bool correct = !m_dictionary->encode(plain, bytes) || m_dictionary->hunspell.spell(bytes);
    // The answers are kept for the words met so far; a long book repeats most of them.
    if (m_known.size() > 200000) m_known.clear();
    // The cache is keyed by the word as given, curly apostrophe included.
    m_known.insert(word, correct);
    return correct;
}

QStringList TSpellChecker::Suggestions(const QString& word, int max)
{
    QStringList result;
    if (!m_dictionary) return result;
    QString plain = word;
    plain.replace(kRightQuote, u'\'');
    std::string bytes;
    if (!m_dictionary->encode(plain, bytes)) return result;
    // If the word had a curly apostrophe, every suggestion is given one too.
    const bool curly = word.contains(kRightQuote);
    for (const std::string& suggestion : m_dictionary->hunspell.suggest(bytes)) {
        QString text = m_dictionary->decode(suggestion);
        if (curly) text.replace(u'\'', kRightQuote);
        // Duplicates can appear after decoding and quote replacement. The size test comes after
        // the append, so even a max of zero or less yields one suggestion.
        if (!text.isEmpty() && !result.contains(text)) result << text;
        if (result.size() >= max) break;
    }
    return result;
}

void TSpellChecker::IgnoreAll(const QString& word)
{
    if (word.isEmpty() || m_ignored.contains(word)) return;
    // Ignored words are held only in memory and are never written to disk.
    m_ignored.insert(word);
    ++m_generation;
}

void TSpellChecker::AddToDictionary(const QString& word)
{
    if (word.isEmpty() || m_personal.contains(word)) return;
    m_personal.insert(word);
    m_personalOrder << word;
    if (m_dictionary) {
        std::string bytes;
        if (m_dictionary->encode(word, bytes)) m_dictionary->hunspell.add(bytes);
    }
    ++m_generation;
    // The whole list is rewritten on each addition. QSaveFile replaces the file only on commit,
    // and if it cannot be opened the word still stays in memory.
    if (m_personalPath.isEmpty()) return;
    QDir().mkpath(QFileInfo(m_personalPath).absolutePath());
    QSaveFile file(m_personalPath);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(m_personalOrder.join(u'\n').toUtf8() + '\n');
    file.commit();
}

QStringList TSpellChecker::PersonalWords() const
{
    return m_personalOrder;
}

void TSpellChecker::loadPersonal()
{
    if (m_personalPath.isEmpty()) return;
    QFile file(m_personalPath);
    if (!file.open(QIODevice::ReadOnly)) return;
    // Lines are trimmed, and blank lines and duplicates are skipped while the file's order is
    // kept. A later SetLanguage adds these words to the dictionary.
    const QString text = QString::fromUtf8(file.readAll());
    for (const QString& line : text.split(u'\n')) {
        const QString word = line.trimmed();
        if (word.isEmpty() || m_personal.contains(word)) continue;
        m_personal.insert(word);
        m_personalOrder << word;
    }
}

std::vector<TSpellWord> TSpellChecker::SplitWords(const QString& text)
{
    std::vector<TSpellWord> words;
    // The addresses first: their parts are not words.
    std::vector<TSpellWord> addresses;
    // The regular expression runs only when the text holds a character that any address needs.
    if (text.contains(u'@') || text.contains(u':') ||
        text.contains(QStringLiteral("www."), Qt::CaseInsensitive)) {
        QRegularExpressionMatchIterator it = addressPattern().globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            addresses.push_back({int(match.capturedStart()), int(match.capturedLength())});
        }
    }
    // A run that overlaps an address at all is left out.
    auto inAddress = [&](int start, int end) {
        for (const TSpellWord& a : addresses)
            if (start < a.Start + a.Length && end > a.Start) return true;
        return false;
    };

    const int size = int(text.size());
    int i = 0;
    while (i < size) {
        if (!isRunChar(text[i])) {
            ++i;
            continue;
        }
        const int start = i;
        bool skip = false;
        while (i < size) {
            const QChar c = text[i];
            if (isRunChar(c)) {
                // The run is still consumed to its end, so "mp3" is skipped whole instead of
                // leaving "mp" as a word.
                if (c.isDigit() || c == u'_' || c.isNumber()) skip = true;
                ++i;
            } else if (isApostrophe(c) && i + 1 < size && text[i + 1].isLetter() && text[i - 1].isLetter()) {
                ++i; // an apostrophe between letters belongs to the word
            } else {
                break;
            }
        }
        if (skip || inAddress(start, i)) continue;
        int letters = 0;
        bool lower = false;
        for (int k = start; k < i; ++k) {
            if (!text[k].isLetter()) continue;
            ++letters;
            if (!text[k].isUpper()) lower = true;
        }
        // A run of digits or marks alone has no letters to check.
        if (letters == 0) continue;
        // "NATO" is skipped, but a single capital such as "I" is still checked.
        if (letters > 1 && !lower) continue; // an abbreviation in capitals
        words.push_back({start, i - start});
    }
    return words;
}

std::vector<TSpellWord> TSpellChecker::Misspellings(const QString& text)
{
    std::vector<TSpellWord> wrong;
    if (!m_dictionary) return wrong;
    for (const TSpellWord& word : SplitWords(text))
        if (!IsCorrect(text.mid(word.Start, word.Length))) wrong.push_back(word);
    return wrong;
}
