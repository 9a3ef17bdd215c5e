/*
 * Parses the option string of a baggage entry and pairs a book's baggage name list with its option
 * list. An anonymous-namespace reader decodes the option string to UTF-32 and walks it as a cursor
 * that fields consume in a fixed order. First come three single-digit fields, then the links and
 * display field only for a linked entry, then the action. After that, the description,
 * extract-file and action-value blocks are found by their markers. Parse failures throw TBookError
 * of kind Format, worded after the entry name.
 */
#include "Baggage.h"

#include "Text.h"

#include <limits>

namespace winbook {
namespace {

constexpr char32_t kSeparator = 0x00A4;
constexpr char32_t kDescriptionMarker = 0x00A2;
constexpr char32_t kDescriptionLineJoin = 0x00F0;
constexpr char32_t kExtractMarker = 0x00A7;
constexpr char32_t kActionValueMarker = 0x0152;
constexpr char32_t kBlockEndMark = 0x00BF;
const char* const kNamesEntry = "[@@]Baggage";
const char* const kOptionsEntry = "[@@]Options";

// Splits at every `at`, so it returns one more piece than there are separators and never an empty
// vector: "a;b;" gives "a", "b" and "", and "" gives one empty piece. Callers rely on this to
// pop_back without a check.
std::vector<std::u32string> split(std::u32string_view text, char32_t at)
{
    std::vector<std::u32string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != at) continue;
        pieces.emplace_back(text.substr(start, i - start));
        start = i + 1;
    }
    return pieces;
}

std::vector<std::string> utf8(const std::vector<std::u32string>& pieces)
{
    std::vector<std::string> out;
    for (const std::u32string& piece : pieces)
        out.push_back(EncodeUtf8(piece));
    return out;
}

// Reads the option string field by field; see ParseBaggageOptions.
class TOptionReader
{
public:
    TOptionReader(const std::string& options, const std::string& entryName)
        : m_all(DecodeUtf8(options)), m_rest(m_all), m_entryName(entryName)
    {
    }

    // Every parse step fails through here. It names the entry when one is given and otherwise
    // quotes the whole option string. Being [[noreturn]] lets action() end with a call to it and
    // no return.
    [[noreturn]] void fail(const std::string& cause) const
    {
        const std::string owner = m_entryName.empty() ? "The option string " + QuotedValue(m_all)
                                                      : "The option string of the baggage entry " +
                                                            QuotedValue(DecodeUtf8(m_entryName));
        throw TBookError(TBookError::Kind::Format, owner + " cannot be read: " + cause + ".");
    }

    // With no separator left, the cursor becomes empty, so later reads see an empty field and fail
    // there with a message that names the missing field.
    void skip()
    {
        const std::size_t at = m_rest.find(kSeparator);
        m_rest = at == std::u32string_view::npos ? std::u32string_view() : m_rest.substr(at + 1);
    }

    // Peeks without consuming, so only the first character of the current field counts and skip()
    // drops the rest. For a field "17" it returns 1. An empty remainder or a non-digit first
    // character fails.
    int digit(const char* field)
    {
        if (m_rest.empty()) fail(std::string("it ends before its ") + field);
        const char32_t c = m_rest.front();
        if (c < '0' || c > '9')
            fail(std::string("its ") + field + " " + QuotedValue(std::u32string(1, c)) + " is not a digit");
        return int(c - '0');
    }

    std::u32string_view upToSeparator()
    {
        const std::size_t at = m_rest.find(kSeparator);
        const std::u32string_view field = at == std::u32string_view::npos ? m_rest : m_rest.substr(0, at);
        m_rest = at == std::u32string_view::npos ? std::u32string_view() : m_rest.substr(at + 1);
        return field;
    }

    // Consumes the action field and returns it when it parses and fits in int. Otherwise the
    // message tells an oversized number from text. "99999999999" has only decimal digits after an
    // optional sign and is reported as outside the int range, while "", "+" or "1a" are reported
    // as not a number.
    int action()
    {
        const std::u32string_view text = upToSeparator();
        const std::optional<long long> value = ParseInteger(text);
        if (value && *value >= std::numeric_limits<int>::min() && *value <= std::numeric_limits<int>::max())
            return int(*value);
        const std::u32string_view digits =
            !text.empty() && (text.front() == '-' || text.front() == '+') ? text.substr(1) : text;
        bool number = !digits.empty();
        for (const char32_t c : digits)
            number = number && IsDecimalDigit(c);
        if (number)
            fail("its action " + QuotedValue(text) + " is a number outside " +
                 std::to_string(std::numeric_limits<int>::min()) + " to " +
                 std::to_string(std::numeric_limits<int>::max()));
        fail("its action " + QuotedValue(text) + " is not a number");
    }

    // The text between the first `open` and the first `close` of `in`, when both are there
    // and in that order (`minGap` characters apart at least).
    static std::optional<std::u32string_view> block(std::u32string_view in, char32_t open,
                                                    std::u32string_view close, std::size_t minGap)
    {
        // Both searches start at the front of `in`. The description and action-value ends begin
        // with the open marker itself, so minGap sets how many characters the block must hold.
        // With minGap 2, an open marker at 0 and its end at 2 returns the one character between,
        // while an end at 1 is rejected, leaving an empty description unset.
        const std::size_t start = in.find(open);
        const std::size_t end = in.find(close);
        if (start == std::u32string_view::npos || end == std::u32string_view::npos || end < start + minGap)
            return std::nullopt;
        return in.substr(start + 1, end - start - 1);
    }

    const std::u32string& all() const { return m_all; }
    std::u32string_view rest() const { return m_rest; }

private:
    // Must be declared before m_rest, which is initialized as a view into it. A copied reader's
    // m_rest would still point into the source object's string.
    std::u32string m_all;
    std::u32string_view m_rest;
    std::string m_entryName;
};

} // namespace

TBaggageOptions ParseBaggageOptions(const std::string& options, const std::string& entryName)
{
    TBaggageOptions out;
    TOptionReader r(options, entryName);
    // The three leading fields: the first character of each counts.
    out.StorageType = r.digit("storage type");
    r.skip();
    out.SaveToDisk = r.digit("save-to-disk field") == 1;
    r.skip();
    out.LinkChapter = r.digit("link field") == 1;
    r.skip();
    // The links and the display field, present only for a linked entry.
    if (out.LinkChapter) {
        // The field is made to end with ";" so that ChapterKeys pops only the empty tail. For
        // example, "Intro;Ch 2" becomes "Intro;Ch 2;" and yields the keys Intro and Ch 2. An empty
        // field stays empty.
        std::u32string links(r.upToSeparator());
        if (!links.empty() && links.back() != ';') links += ';';
        out.ChapterLinks = EncodeUtf8(links);
        // As with the leading fields, only the first character counts. It is read without
        // consuming and then skip() drops the field.
        out.DisplayWithText = !r.rest().empty() && r.rest().front() == '1';
        r.skip();
    }
    // The action is the last separator-delimited field. Everything after it, separators included,
    // stays in rest() for the description and action-value searches.
    out.Action = r.action();

    const std::u32string descriptionEnd = {kDescriptionMarker, kBlockEndMark, '#', '#', '#'};
    if (const auto d = TOptionReader::block(r.rest(), kDescriptionMarker, descriptionEnd, 2))
        out.Description = utf8(split(*d, kDescriptionLineJoin));
    // The files to extract are searched in the whole string.
    const std::u32string extractEnd = {kExtractMarker, '#', '#'};
    if (const auto x = TOptionReader::block(r.all(), kExtractMarker, extractEnd, 1)) {
        std::vector<std::u32string> names = split(*x, ';');
        names.pop_back(); // a last piece that no ";" ends is not a name
        out.ExtractFiles = utf8(names);
    }
    const std::u32string valueEnd = {kActionValueMarker, kBlockEndMark, '#', '#', '#'};
    if (const auto v = TOptionReader::block(r.rest(), kActionValueMarker, valueEnd, 1))
        out.ActionValue = EncodeUtf8(*v);
    return out;
}

std::vector<std::string> TBaggageOptions::ChapterKeys() const
{
    // A non-empty ChapterLinks parsed by ParseBaggageOptions ends with ";", so the popped piece is
    // the empty tail. Empty pieces from doubled ";" are dropped too, and an empty ChapterLinks
    // gives no keys.
    std::vector<std::u32string> pieces = split(DecodeUtf8(ChapterLinks), ';');
    pieces.pop_back(); // the text after the last ";" is not a key
    std::vector<std::string> keys;
    for (const std::u32string& piece : pieces)
        if (!piece.empty()) keys.push_back(EncodeUtf8(piece));
    return keys;
}

std::vector<std::pair<std::string, std::string>>
BaggageFromText(std::string_view names, std::string_view options, const std::string& source)
{
    // Each list is counted before being split, so an oversized list is refused before its lines
    // are built.
    for (const auto& [list, bytes] : {std::pair{kNamesEntry, names}, std::pair{kOptionsEntry, options}})
        if (BaggageListLineCount(bytes) > MaxBaggageEntries)
            throw TBookError(TBookError::Kind::Format,
                             std::string("The baggage list \"") + list + "\" of " + source +
                                 " holds more than " + std::to_string(MaxBaggageEntries) +
                                 " lines, the most entries a baggage list may hold.");
    const std::vector<std::string> nameLines = BaggageListLines(names);
    const std::vector<std::string> optionLines = BaggageListLines(options);
    // Entries are paired only by position, so differing counts leave no reliable pairing and the
    // whole pairing is refused.
    if (nameLines.size() != optionLines.size())
        throw TBookError(TBookError::Kind::Format,
                         "The baggage lists of " + source + " do not belong together: \"" + kNamesEntry +
                             "\" holds " + std::to_string(nameLines.size()) + " names but \"" +
                             kOptionsEntry + "\" holds " + std::to_string(optionLines.size()) +
                             " option strings.");
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = 0; i < nameLines.size(); ++i)
        out.emplace_back(FromWin1252(nameLines[i]), FromWin1252(optionLines[i]));
    return out;
}

std::string EntryFileNamePart(const std::string& fullName)
{
    // "C:\Files\a.txt" and "C:a.txt" both give "a.txt". A name ending in a separator gives "", and
    // a name with none gives itself.
    const std::size_t cut = fullName.find_last_of("\\/:");
    return cut == std::string::npos ? fullName : fullName.substr(cut + 1);
}

bool TBookBaggage::Hidden() const
{
    // Storage types 2 and 3. LinkedBaggage in the book leaves these entries out.
    return StorageType() == kHideInBook || StorageType() == kHideInDll;
}

std::string TBookBaggage::Caption() const
{
    // A command string is shown whole, since its text is not a path. Other entries show their name
    // part, or the whole name when that part is empty, as for "C:\Files\".
    if (StorageType() == kCommandString) return Name;
    const std::string part = EntryFileNamePart(Name);
    return part.empty() ? Name : part;
}

} // namespace winbook
