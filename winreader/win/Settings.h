#pragma once

// What the reader remembers between runs, in its own settings file in the user's
// application data folder (never beside a book): for each book, where it was left, at what
// size it was read and whether it may start programs; the books opened recently; how
// plain-text chapters are shown.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace winreader {

// A settings file of "name=value" lines, UTF-8. Reading a missing or damaged file gives
// no values; writing replaces the file whole.
class TSettingsFile
{
public:
    explicit TSettingsFile(std::filesystem::path path);
    std::string Value(const std::string& name, const std::string& fallback = {}) const;
    int Number(const std::string& name, int fallback) const;
    void Set(const std::string& name, const std::string& value);
    void Remove(const std::string& name);
    // Writes the values; false when the file cannot be written.
    bool Save() const;

private:
    std::filesystem::path m_path;
    std::map<std::string, std::string> m_values;
};

class TReaderSettings
{
public:
    struct TPlace
    {
        int Chapter = -1;
        int Scroll = 0;
        int Zoom = 0;
    };
    static constexpr int MaxRecentBooks = 9;

    // The settings file in `folder` (normally the user's application data folder).
    explicit TReaderSettings(const std::filesystem::path& folder);
    // The user's own settings; none (nothing kept) when there is no application data folder.
    static TReaderSettings& User();

    // The book's identity: its title together with the file it was opened from.
    static std::string BookKey(const std::filesystem::path& bookPath, const std::string& title);

    TPlace Place(const std::string& bookKey) const;
    void SetPlace(const std::string& bookKey, const TPlace& place);
    bool ProgramsAllowed(const std::string& bookKey) const;
    void SetProgramsAllowed(const std::string& bookKey, bool allowed);

    // Newest first; only files that still exist.
    std::vector<std::filesystem::path> RecentBooks() const;
    void AddRecentBook(const std::filesystem::path& path);
    void RemoveRecentBook(const std::filesystem::path& path);

    bool FixedWidthPlainText() const;
    void SetFixedWidthPlainText(bool fixed);

private:
    // Another reader may have written the file since it was read: each change is made to
    // the file as it is now.
    template <typename Change> void change(Change change);
    void setRecent(const std::vector<std::filesystem::path>& books);
    std::filesystem::path m_path;
    TSettingsFile m_file;
};

} // namespace winreader
