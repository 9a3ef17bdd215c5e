/*
 * Keeps the reader's settings as flat "name=value" lines in one file. TSettingsFile reads the
 * whole file into a sorted map when it is made, and Save writes the whole map to a ".new" file
 * that is then moved over the old one. TReaderSettings reads from one loaded TSettingsFile. Each
 * setter goes through change, which reloads the file, edits it and saves it at once, so later
 * reads also see what other readers wrote. A book's values sit under "Books/<key>/", and the
 * recent books under "Recent/Book1" to "Recent/Book9".
 */
#include "win/Settings.h"

#include "win/Text.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace winreader {

namespace {

// placeName(key, "Zoom") gives "Books/<key>/Zoom".
std::string placeName(const std::string& key, const char* what)
{
    return "Books/" + key + "/" + what;
}

std::string recentName(int i)
{
    // Numbered from 1, so entry 0 is "Recent/Book1".
    return "Recent/Book" + std::to_string(i + 1);
}

// The full form of a path, for comparing two names of one file.
fs::path fullPath(const fs::path& path)
{
    std::error_code error;
    // weakly_canonical resolves whatever part of the path exists. When it fails, the absolute path
    // is used, and when that fails too, the path as given.
    fs::path full = fs::weakly_canonical(path, error);
    if (error) full = fs::absolute(path, error);
    return error ? path : full;
}

bool sameFile(const fs::path& a, const fs::path& b)
{
    // Compared in one letter case, so two spellings of one file match.
    return Folded(fullPath(a).wstring()) == Folded(fullPath(b).wstring());
}

fs::path userFolder()
{
    wchar_t buffer[MAX_PATH * 2];
    const DWORD size = GetEnvironmentVariableW(L"APPDATA", buffer, DWORD(std::size(buffer)));
    // A size at least as large as the buffer means it was too small. Either failure gives an empty
    // folder, and so settings that keep nothing.
    if (size == 0 || size >= std::size(buffer)) return {};
    return fs::path(buffer) / L"TarnwickPro";
}

} // namespace

TSettingsFile::TSettingsFile(fs::path path) : m_path(std::move(path))
{
    if (m_path.empty()) return;
    std::ifstream in(m_path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t equals = line.find('=');
        // Lines with no "=" or no name are skipped. The value is everything after the first "=". A
        // later line with the same name wins.
        if (equals == std::string::npos || equals == 0) continue;
        m_values[line.substr(0, equals)] = line.substr(equals + 1);
    }
}

std::string TSettingsFile::Value(const std::string& name, const std::string& fallback) const
{
    const auto it = m_values.find(name);
    return it == m_values.end() ? fallback : it->second;
}

int TSettingsFile::Number(const std::string& name, int fallback) const
{
    const std::string text = Value(name);
    try {
        size_t used = 0;
        const int value = std::stoi(text, &used);
        // Trailing text gives the fallback, so "12x" reads as the fallback. Empty or out-of-range
        // text makes stoi throw, which also gives the fallback.
        return used == text.size() ? value : fallback;
    } catch (const std::exception&) {
        return fallback;
    }
}

void TSettingsFile::Set(const std::string& name, const std::string& value)
{
    std::string clean = value;
    // Line breaks become spaces so that a value cannot start a line of its own and so set another
    // name.
    std::replace(clean.begin(), clean.end(), '\n', ' ');
    std::replace(clean.begin(), clean.end(), '\r', ' ');
    m_values[name] = clean;
}

void TSettingsFile::Remove(const std::string& name)
{
    m_values.erase(name);
}

bool TSettingsFile::Save() const
{
    if (m_path.empty()) return false;
    std::error_code error;
    // An error is not checked here; a folder that cannot be made makes the write fail below.
    fs::create_directories(m_path.parent_path(), error);
    fs::path temporary = m_path;
    temporary += L".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const auto& [name, value] : m_values)
            out << name << '=' << value << "\r\n";
        // False when the file could not be opened or written; the old file is then left as it was.
        if (!out.flush()) return false;
    }
    return MoveFileExW(temporary.c_str(), m_path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

TReaderSettings::TReaderSettings(const fs::path& folder)
    : m_path(folder.empty() ? fs::path() : folder / L"tarnwick-reader.ini"), m_file(m_path)
{
}

template <typename Change> void TReaderSettings::change(Change change)
{
    // The in-memory values are replaced by the file's. When Save fails, the edit stays in memory
    // only.
    m_file = TSettingsFile(m_path);
    change(m_file);
    m_file.Save();
}

TReaderSettings& TReaderSettings::User()
{
    // Made on the first call and shared for the whole process.
    static TReaderSettings settings(userFolder());
    return settings;
}

std::string TReaderSettings::BookKey(const fs::path& bookPath, const std::string& title)
{
    // FNV-1a over the full path (in one letter case, as Windows names files) and the title.
    std::uint64_t hash = 14695981039346656037ull;
    // The title follows a line break, so one file opened under another title gets another key. The
    // key is always 16 lowercase hex digits.
    const std::string text = Utf8(Folded(fullPath(bookPath).wstring())) + "\n" + title;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

TReaderSettings::TPlace TReaderSettings::Place(const std::string& bookKey) const
{
    TPlace place;
    // The fallbacks match TPlace's defaults, so a book never read gives chapter -1.
    place.Chapter = m_file.Number(placeName(bookKey, "Chapter"), -1);
    place.Scroll = m_file.Number(placeName(bookKey, "Scroll"), 0);
    place.Zoom = m_file.Number(placeName(bookKey, "Zoom"), 0);
    return place;
}

void TReaderSettings::SetPlace(const std::string& bookKey, const TPlace& place)
{
    change([&](TSettingsFile& file) {
        file.Set(placeName(bookKey, "Chapter"), std::to_string(place.Chapter));
        file.Set(placeName(bookKey, "Scroll"), std::to_string(place.Scroll));
        file.Set(placeName(bookKey, "Zoom"), std::to_string(place.Zoom));
    });
}

bool TReaderSettings::ProgramsAllowed(const std::string& bookKey) const
{
    // Only the exact text "true" allows programs.
    return m_file.Value(placeName(bookKey, "ProgramsAllowed")) == "true";
}

void TReaderSettings::SetProgramsAllowed(const std::string& bookKey, bool allowed)
{
    change([&](TSettingsFile& file) {
        file.Set(placeName(bookKey, "ProgramsAllowed"), allowed ? "true" : "false");
    });
}

std::vector<fs::path> TReaderSettings::RecentBooks() const
{
    std::vector<fs::path> books;
    // Empty entries, files no longer there or not regular files, and later names of a file already
    // listed are skipped. The file system is checked on every call.
    for (int i = 0; i < MaxRecentBooks; ++i) {
        const std::string value = m_file.Value(recentName(i));
        if (value.empty()) continue;
        const fs::path path(Wide(value));
        std::error_code error;
        if (!fs::is_regular_file(path, error)) continue;
        if (std::none_of(books.begin(), books.end(), [&](const fs::path& p) { return sameFile(p, path); }))
            books.push_back(path);
    }
    return books;
}

void TReaderSettings::setRecent(const std::vector<fs::path>& books)
{
    change([&](TSettingsFile& file) {
        // Slots past the list are removed, so a shorter list leaves no old entries behind.
        for (int i = 0; i < MaxRecentBooks; ++i) {
            if (size_t(i) < books.size())
                file.Set(recentName(i), Utf8(books[size_t(i)].wstring()));
            else
                file.Remove(recentName(i));
        }
    });
}

void TReaderSettings::AddRecentBook(const fs::path& path)
{
    // The new book goes first, as its full path. Every other name of it is dropped, and the list
    // is cut to nine.
    std::vector<fs::path> books{fullPath(path)};
    for (const fs::path& book : RecentBooks())
        if (!sameFile(book, path)) books.push_back(book);
    if (books.size() > size_t(MaxRecentBooks)) books.resize(size_t(MaxRecentBooks));
    setRecent(books);
}

void TReaderSettings::RemoveRecentBook(const fs::path& path)
{
    std::vector<fs::path> books;
    for (const fs::path& book : RecentBooks())
        if (!sameFile(book, path)) books.push_back(book);
    setRecent(books);
}

bool TReaderSettings::FixedWidthPlainText() const
{
    return m_file.Value("View/FixedWidthPlainText") == "true";
}

void TReaderSettings::SetFixedWidthPlainText(bool fixed)
{
    change([&](TSettingsFile& file) { file.Set("View/FixedWidthPlainText", fixed ? "true" : "false"); });
}

} // namespace winreader
