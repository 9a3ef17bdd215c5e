// Tests of the Windows reader's pieces that hold its rules: the command line, how the
// book's programs are started and where its files may lie, the icon chosen, the search and
// what the reader remembers.
#include "tests/TestMain.h"

#include "win/Baggage.h"
#include "win/BookSearch.h"
#include "win/CommandLine.h"
#include "win/IconFile.h"
#include "win/RtfPrepare.h"
#include "win/Settings.h"
#include "win/Text.h"

#include "WinBook.h"

#include <windows.h>

#include <shellapi.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace winreader;

namespace {

// A fresh empty folder under the temporary folder, removed at the end of the test.
struct TTempFolder
{
    fs::path Path;
    TTempFolder()
    {
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        // The process id and the millisecond tick count keep this folder's name apart from the
        // folders of other runs; create_directories also makes any missing parents.
        Path = fs::path(temp) / (L"tw-winreader-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(GetTickCount64()));
        fs::create_directories(Path);
    }
    ~TTempFolder()
    {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of a destructor, which
        // would end the program if it happened during unwinding.
        fs::remove_all(Path, error);
    }
    fs::path File(const std::wstring& name, const std::string& bytes = "x") const
    {
        // The stream is a temporary, so the file is flushed and closed before the path is
        // returned, and binary mode keeps bytes such as "\r\n" exactly as given.
        std::ofstream(Path / name, std::ios::binary) << bytes;
        return Path / name;
    }
};

std::vector<std::wstring> parsedBack(const std::wstring& commandLine)
{
    int count = 0;
    // Parses with the system's own rules, so the tests compare against how a started program will
    // read its command line; the array is copied and then freed with LocalFree.
    LPWSTR* list = CommandLineToArgvW(commandLine.c_str(), &count);
    std::vector<std::wstring> arguments(list, list + count);
    LocalFree(list);
    return arguments;
}

// Returns the message of the TBookError that BesideBook throws, or an empty string when the name
// was accepted, so refusals can be compared by text.
std::string refusal(const fs::path& folder, const std::wstring& name)
{
    try {
        BesideBook(folder, name);
    } catch (const winbook::TBookError& error) {
        return error.what();
    }
    return {};
}

// An icon file whose directory lists `sizes` (width, bits), each image 40 bytes of zeros.
std::string iconFile(const std::vector<std::pair<int, int>>& sizes)
{
    // Icon header: two reserved zero bytes, type 1 for icons, then the image count in the low byte
    // of a little-endian 16-bit value.
    std::string ico{0, 0, 1, 0, char(sizes.size()), 0};
    // The first image starts after the 6-byte header and one 16-byte entry per image; with two
    // images it lies at 22 + 16 = 38, and the second at 78.
    size_t offset = 6 + 16 * sizes.size();
    for (const auto& [size, bits] : sizes) {
        // A width or height byte of 0 stands for 256 in an icon directory; the entry also gives
        // one plane, the bit count, a 40-byte size and the image offset, of which only the low two
        // bytes are set.
        const char entry[16] = {
            char(size % 256),    char(size % 256),  0, 0, 1, 0, char(bits), 0, 40, 0, 0, 0,
            char(offset & 0xFF), char(offset >> 8), 0, 0};
        ico.append(entry, 16);
        offset += 40;
    }
    // The image bytes are all zeros, 40 per entry, filling exactly the ranges that the directory
    // names.
    ico.append(40 * sizes.size(), '\0');
    return ico;
}

} // namespace

// Options may come before or after the book. Help wins over extra arguments. "--" ends the
// options, so a name starting with '-' is a book, and a lone "-" is a book too.
TW_TEST(CommandLineReadsOptionsBookAndWrongUsage)
{
    struct TCase
    {
        std::vector<std::wstring> Arguments;
        bool Dump, Help;
        std::wstring Book, Error;
    } cases[] = {
        {{}, false, false, L"", L""},
        {{L"--dump", L"Z:\\books\\guide.exe"}, true, false, L"Z:\\books\\guide.exe", L""},
        {{L"guide.dat", L"--dump"}, true, false, L"guide.dat", L""},
        {{L"-?"}, false, true, L"", L""},
        {{L"--help", L"a", L"b"}, false, true, L"", L""},
        {{L"a", L"b"}, false, false, L"", L"name at most one book."},
        {{L"--foo"}, false, false, L"", L"Unknown option 'foo'."},
        {{L"-x"}, false, false, L"", L"Unknown option 'x'."},
        {{L"--dump=yes"}, false, false, L"", L"Unexpected value after '--dump'."},
        {{L"--", L"-book-.exe"}, false, false, L"-book-.exe", L""},
        {{L"-"}, false, false, L"-", L""},
    };
    for (const TCase& c : cases) {
        const TCommandLine line = ParseCommandLine(c.Arguments);
        CHECK_EQ(line.Error, c.Error);
        // When an error is expected, the other fields are not compared.
        if (!c.Error.empty()) continue;
        CHECK_EQ(line.Dump, c.Dump);
        CHECK_EQ(line.Help, c.Help);
        CHECK_EQ(line.Book, c.Book);
        // BookGiven must hold exactly when a non-empty book name was read.
        CHECK_EQ(line.BookGiven, !c.Book.empty());
    }
    // rfind at position 0 checks that the usage text starts with this line, naming the program as
    // given.
    CHECK(UsageText(L"guide.exe").rfind(L"Usage: guide.exe [options] [book]\n", 0) == 0);
}

TW_TEST(FillReplacesEveryPlaceAtOnce)
{
    CHECK_EQ(Fill(L"%1 of %2", {L"3", L"7"}), std::wstring(L"3 of 7"));
    // An argument that holds a place is not filled again; a place without one stays.
    CHECK_EQ(Fill(L"\"%1\" needs %2 (%3)", {L"%2", L"x"}), std::wstring(L"\"%2\" needs x (%3)"));
    // A '%' at the end, with no digit after it, stays as written.
    CHECK_EQ(Fill(L"100%", {L"a"}), std::wstring(L"100%"));
}

TW_TEST(TextRoundTripsAndLineEnds)
{
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x80\xA2 \xF0\x9F\x93\x96";
    // The text mixes two-, three- and four-byte UTF-8 sequences, so the round trip covers every
    // sequence length.
    CHECK_EQ(Utf8(Wide(utf8)), utf8);
    CHECK_EQ(Wide(utf8).size(), size_t(10)); // the book is a surrogate pair
    // A lone CR and a lone LF both become CRLF, and an existing CRLF is not doubled.
    CHECK_EQ(WithCrLf(L"a\r\nb\rc\nd"), std::wstring(L"a\r\nb\r\nc\r\nd"));
    // Both ends are trimmed, and each run of blanks, tabs and newlines becomes one space.
    CHECK_EQ(Simplified(L"  a \t\n b  "), std::wstring(L"a b"));
}

TW_TEST(ArgumentsSplitAsOptionStringsWriteThem)
{
    struct TCase
    {
        std::wstring Text;
        std::vector<std::wstring> Arguments;
    } cases[] = {
        {L"a \"b c\"  d", {L"a", L"b c", L"d"}},
        {L"\"\"", {L""}},
        {L"x\"y z\"w", {L"xy zw"}},
        {L"\"unclosed  run", {L"unclosed  run"}},
        {L"C:\\dir\\ \"C:\\Program Files\\x\\\"", {L"C:\\dir\\", L"C:\\Program Files\\x\\"}},
        {L" \t ", {}},
    };
    // Quoted and unquoted parts next to each other join into one argument, "" is an empty
    // argument, an unclosed quote runs to the end, a backslash before a closing quote stays a
    // backslash, and blank text gives no arguments.
    for (const TCase& c : cases)
        CHECK(SplitArguments(c.Text) == c.Arguments);
    // The book's path goes in after splitting: a path with blanks stays one argument.
    const auto arguments = SubstituteBookPath(SplitArguments(L"open ><  --book=><"), L"C:\\My Books\\g.exe");
    CHECK(arguments ==
          (std::vector<std::wstring>{L"open", L"C:\\My Books\\g.exe", L"--book=C:\\My Books\\g.exe"}));
}

TW_TEST(CommandLineOfSplitsBackToTheSameArguments)
{
    const std::wstring program = L"C:\\Program Files\\Book Tools\\viewer.exe";
    const std::vector<std::wstring> arguments{
        L"plain",           L"",          L"two words",        L"ends\\", L"C:\\with space\\", L"say \"hi\"",
        L"back\\\\\"slash", L"tab\there", L"\\\\server\\share"};
    // CommandLineOf has to quote and escape so that CommandLineToArgvW gets each argument back
    // exactly. The cases cover empty text, blanks, a trailing backslash that must be doubled
    // before a closing quote, embedded quotes, backslashes before a quote, a tab and a UNC path.
    const std::vector<std::wstring> back = parsedBack(CommandLineOf(program, arguments));
    CHECK_EQ(back.size(), arguments.size() + 1);
    // Stops after reporting, because the index loop below would read past the end if the counts
    // differed.
    if (back.size() != arguments.size() + 1) return;
    // The program path, blanks and all, comes back as the first element.
    CHECK_EQ(back[0], program);
    for (size_t i = 0; i < arguments.size(); ++i)
        CHECK_EQ(back[i + 1], arguments[i]);
}

TW_TEST(ExtractedNamesStayInTheirFolder)
{
    struct TCase
    {
        std::wstring Caption, Name;
    } cases[] = {
        {L"map.txt", L"map.txt"},
        {L"../../evil.exe", L".._.._evil.exe"},
        {L"a/b\\c:d*e?f", L"a_b_c_d_e_f"},
        {L"..", L"file"},
        {L"", L"file"},
        {L"notes. . ", L"notes"},
        {L"CON", L"_CON"},
        {L"con.txt", L"_con.txt"},
        {L"Com1.log", L"_Com1.log"},
        {L"lpt9", L"_lpt9"},
        {L"COM10.txt", L"COM10.txt"},
        {L"console.txt", L"console.txt"},
        {L"tab\there", L"tab_here"},
        {L"C:evil", L"C_evil"},
    };
    // Separators, colons, wildcards and tabs become '_'. Names that are empty or ".." become
    // "file", and trailing dots and blanks are dropped. Reserved device names get a leading '_' in
    // any case and with any extension, while COM10 and console are not reserved.
    for (const TCase& c : cases)
        CHECK_EQ(SafeFileName(c.Caption), c.Name);
}

// Relative names, with forward or back slashes and "." parts, resolve under the book's folder.
// Absolute, UNC, rooted and drive-relative names keep only their file name.
TW_TEST(FilesNotStoredLieInTheBooksFolder)
{
    const fs::path folder = L"C:\\Books\\Guide";
    struct TCase
    {
        std::wstring Name, Path;
    } inside[] = {
        {L"map.txt", L"C:\\Books\\Guide\\map.txt"},
        {L"maps/old/map.txt", L"C:\\Books\\Guide\\maps\\old\\map.txt"},
        {L".\\map.txt", L"C:\\Books\\Guide\\map.txt"},
        // A full path from the author's computer is looked for by its name beside the book.
        {L"D:\\Users\\author\\map.txt", L"C:\\Books\\Guide\\map.txt"},
        {L"\\\\server\\share\\map.txt", L"C:\\Books\\Guide\\map.txt"},
        {L"\\rooted\\map.txt", L"C:\\Books\\Guide\\map.txt"},
        {L"E:map.txt", L"C:\\Books\\Guide\\map.txt"},
    };
    for (const TCase& c : inside)
        CHECK_EQ(BesideBook(folder, c.Name).wstring(), c.Path);
    // Names that climb out, odd dot names such as "..." and ".. ", an empty name, "." and a name
    // that resolves to the folder itself are all refused with the same message, which names the
    // file.
    for (const std::wstring name : {L"..\\secret.txt", L"maps\\..\\..\\secret.txt", L"../Guide2/x", L"...\\x",
                                    L".. \\x", L"", L".", L"maps\\.."})
        CHECK_EQ(refusal(folder, name),
                 Utf8(Fill(
                     L"The file \"%1\" would lie outside the book's folder C:\\Books\\Guide; the book cannot "
                     L"use it.",
                     {name})));
}

// xdg-open with exactly one argument, matched in any case, is taken as the desktop's open. URLs
// pass through unchanged and relative file names resolve under the book's folder; any other
// program or argument count gives no target.
TW_TEST(TheLinuxDesktopsOpenIsTheShellsOpen)
{
    const fs::path folder = L"C:\\Books\\Guide";
    struct TCase
    {
        std::vector<std::wstring> Arguments;
        std::wstring Target; // empty: not the desktop's open
    } cases[] = {
        {{L"xdg-open", L"https://example.org/tides"}, L"https://example.org/tides"},
        {{L"XDG-OPEN", L"mailto:club@example.org"}, L"mailto:club@example.org"},
        {{L"xdg-open", L"maps/map.txt"}, L"C:\\Books\\Guide\\maps\\map.txt"},
        {{L"xdg-open"}, L""},
        {{L"xdg-open", L"a", L"b"}, L""},
        {{L"notepad.exe", L"map.txt"}, L""},
    };
    for (const TCase& c : cases) {
        const auto target = DesktopOpenTarget(c.Arguments, folder);
        CHECK_EQ(target ? target->wstring() : std::wstring(), c.Target);
    }
    // A file named by the open command stays inside the book's folder.
    bool refused = false;
    // A relative name that leaves the folder throws TBookError rather than returning no target.
    try {
        DesktopOpenTarget({L"xdg-open", L"..\\secret.txt"}, folder);
    } catch (const winbook::TBookError&) {
        refused = true;
    }
    CHECK(refused);
}

TW_TEST(ProgramsAndRunningDocumentsAreKnown)
{
    TTempFolder temp;
    // The content decides, not the extension: a .bin file starting with the "MZ" executable header
    // is a program, a .exe holding text is not, and a missing file is not.
    CHECK(LooksLikeProgram(temp.File(L"tool.bin", "MZ\x90\0")));
    CHECK(!LooksLikeProgram(temp.File(L"notes.exe", "text")));
    CHECK(!LooksLikeProgram(temp.Path / L"missing.exe"));
    // Opening these starts a program: the reader asks first, as for a program.
    for (const wchar_t* name :
         {L"setup.BAT", L"run.cmd", L"x.vbs", L"x.js", L"x.ps1", L"x.lnk", L"x.msi", L"x.hta"})
        CHECK(RunsWhenOpened(name));
    // README has no extension at all.
    for (const wchar_t* name : {L"map.txt", L"photo.jpg", L"guide.pdf", L"README"})
        CHECK(!RunsWhenOpened(name));
    // A document launch whose file runs when opened counts as starting a program, so it goes
    // through the same question as a program.
    TBaggageLaunch document;
    document.Kind = TBaggageLaunch::lkDocument;
    document.Program = L"C:\\t\\setup.bat";
    CHECK(document.StartsProgram());
    document.Program = L"C:\\t\\map.txt";
    CHECK(!document.StartsProgram());
}

TW_TEST(FilesAreWrittenWholeOrNotAtAll)
{
    TTempFolder temp;
    const fs::path target = temp.File(L"saved.txt", "earlier");
    // The target already holds "earlier", so this checks that the file's content is replaced.
    WriteFileSafely(target, [](std::ostream& out) { out << "new text"; });
    std::ifstream in(target, std::ios::binary);
    CHECK_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("new text"));
    in.close();
    // A writer that fails leaves the earlier file and no half-written one beside it.
    bool thrown = false;
    try {
        WriteFileSafely(target, [](std::ostream& out) {
            out << "half";
            // The writer's own TBookError comes out of WriteFileSafely and can be caught as such.
            throw winbook::TBookError(winbook::TBookError::Kind::Zip, "damaged");
        });
    } catch (const winbook::TBookError&) {
        thrown = true;
    }
    CHECK(thrown);
    std::ifstream again(target, std::ios::binary);
    CHECK_EQ(std::string(std::istreambuf_iterator<char>(again), {}), std::string("new text"));
    // One entry left in the folder shows that the failed write left no temporary file beside the
    // target.
    CHECK_EQ(std::distance(fs::directory_iterator(temp.Path), fs::directory_iterator()), 1);
    // A folder that is not there: the message names the file.
    try {
        // The third argument is a message pattern: %1 takes the file and %2 the reason.
        WriteFileSafely(
            temp.Path / L"no-such-folder" / L"x.txt", [](std::ostream&) {},
            L"The file \"%1\" cannot be written: %2.");
        // Reached only when no exception was thrown.
        CHECK(false);
    } catch (const winbook::TBookError& error) {
        CHECK(std::string(error.what()).find("x.txt\" cannot be written: ") != std::string::npos);
    }
}

TW_TEST(TheIconImageSuitsTheSize)
{
    // The last entry has width byte 0, which is read as 256.
    const std::string ico = iconFile({{16, 32}, {32, 8}, {32, 32}, {48, 32}, {0, 32}});
    const std::vector<TIconImage> images = IconImages(ico);
    CHECK_EQ(images.size(), size_t(5));
    CHECK_EQ(images[4].Width, 256);
    struct TCase
    {
        int Size, Index;
    } cases[] = {{16, 0}, {32, 2}, {24, 2}, {40, 3}, {100, 4}, {256, 4}, {12, 0}};
    for (const TCase& c : cases)
        CHECK_EQ(BestIconImage(images, c.Size), c.Index);
    // Only larger ones smaller than wanted: the largest.
    CHECK_EQ(BestIconImage(IconImages(iconFile({{16, 32}, {48, 32}, {32, 32}})), 64), 1);
}

TW_TEST(DamagedIconFilesGiveNoImage)
{
    std::string ico = iconFile({{16, 32}, {32, 32}});
    // 20 bytes is fewer than the 6-byte header plus two 16-byte entries.
    CHECK(IconImages(ico.substr(0, 20)).empty());                   // the directory cut short
    CHECK(IconImages(std::string("\x89PNG\r\n\x1a\n", 8)).empty()); // not an icon file
    CHECK(IconImages({}).empty());
    // -1 stands for no image to choose.
    CHECK_EQ(BestIconImage({}, 32), -1);
    // An image said to lie beyond the end is left out, the others stay.
    ico[6 + 16 + 13] = char(0x7F);
    const std::vector<TIconImage> images = IconImages(ico);
    CHECK_EQ(images.size(), size_t(1));
    CHECK_EQ(images.empty() ? 0 : images[0].Width, 16);
    ico.resize(ico.size() - 1); // the last image one byte short
    // With the offset restored, the shortened file still leaves the second image's 40 bytes one
    // byte past the end.
    ico[6 + 16 + 13] = 0;
    CHECK_EQ(IconImages(ico).size(), size_t(1));
}

TW_TEST(SearchFindsMatchesOneAfterAnother)
{
    // Matches do not overlap, so "aaaa" holds two "aa", not three. The third argument true makes
    // the match case-sensitive.
    CHECK(FindAll(L"aaaa", L"aa", true) == (std::vector<size_t>{0, 2}));
    CHECK(FindAll(L"Alpha alpha ALPHA", L"alpha", false) == (std::vector<size_t>{0, 6, 12}));
    CHECK(FindAll(L"Alpha alpha ALPHA", L"alpha", true) == (std::vector<size_t>{6}));
    CHECK(FindAll(L"Stra\u00DFe \u00C4pfel \u00E4pfel", L"\u00E4PFEL", false) ==
          (std::vector<size_t>{7, 13}));
    // An empty search text gives no matches rather than one at every position.
    CHECK(FindAll(L"abc", L"", false).empty());
    // The fourth argument caps the number of matches returned.
    CHECK(FindAll(L"a a a a", L"a", false, 2).size() == 2);
    const std::wstring paragraph =
        L"The lighthouse stands on the point, and its keeper walks the long path to the "
        L"harbour every morning before the ferry comes in.";
    const size_t at = paragraph.find(L"keeper");
    // The last argument is the context kept on each side: ten characters before and after "keeper"
    // here, with an ellipsis where the paragraph is cut.
    CHECK_EQ(MatchLine(paragraph, at, 6, 10), std::wstring(L"\u2026, and its keeper walks the\u2026"));
    // A line short enough keeps both ends without ellipses, and its tabs and double blanks become
    // single spaces.
    CHECK_EQ(MatchLine(L"short  line\there", 7, 4), std::wstring(L"short line here"));
}

TW_TEST(SettingsKeepPlacesAndRecentBooks)
{
    TTempFolder temp;
    // The key is built from the book's path and its title.
    const std::string key = TReaderSettings::BookKey(temp.Path / L"guide.exe", "Guide");
    {
        // The inner scope ends this object before a second one reads the same folder, so the
        // values below must come back from what was kept there.
        TReaderSettings settings(temp.Path);
        // -1 means no place has been kept.
        CHECK_EQ(settings.Place(key).Chapter, -1);
        // Chapter, scroll and zoom, in that order; a negative zoom is kept as it is.
        settings.SetPlace(key, {3, 420, -2});
        settings.SetProgramsAllowed(key, true);
        settings.SetFixedWidthPlainText(true);
    }
    TReaderSettings settings(temp.Path);
    CHECK_EQ(settings.Place(key).Chapter, 3);
    CHECK_EQ(settings.Place(key).Scroll, 420);
    CHECK_EQ(settings.Place(key).Zoom, -2);
    CHECK(settings.ProgramsAllowed(key));
    // Permission belongs to one key, so another title at the same path is another book.
    CHECK(!settings.ProgramsAllowed(TReaderSettings::BookKey(temp.Path / L"guide.exe", "Another")));
    CHECK(settings.FixedWidthPlainText());
    // One file under two spellings is one book; a title or a folder makes another.
    CHECK_EQ(TReaderSettings::BookKey(temp.Path / L"GUIDE.EXE", "Guide"), key);
    CHECK(TReaderSettings::BookKey(temp.Path / L"sub" / L"guide.exe", "Guide") != key);

    std::vector<fs::path> books;
    for (int i = 0; i < 11; ++i)
        books.push_back(temp.File(L"book" + std::to_wstring(i) + L".exe"));
    for (const fs::path& book : books)
        settings.AddRecentBook(book);
    // Adding a book already listed under another case moves it to the front instead of listing it
    // twice. The newest comes first, so book10 follows it.
    settings.AddRecentBook(temp.Path / L"BOOK5.EXE");
    std::vector<fs::path> recent = settings.RecentBooks();
    CHECK_EQ(recent.size(), size_t(TReaderSettings::MaxRecentBooks));
    // Folded is used because either spelling of the name may be the one kept.
    CHECK_EQ(Folded(recent.front().filename().wstring()), std::wstring(L"book5.exe"));
    CHECK_EQ(recent[1].filename().wstring(), std::wstring(L"book10.exe"));
    // A listed book whose file has gone is dropped when a fresh object reads the list, just like a
    // book removed by name.
    fs::remove(books[10]);
    settings.RemoveRecentBook(books[9]);
    recent = TReaderSettings(temp.Path).RecentBooks();
    CHECK_EQ(recent.size(), size_t(TReaderSettings::MaxRecentBooks - 2));
    for (const fs::path& book : recent)
        CHECK(book.filename() != L"book10.exe" && book.filename() != L"book9.exe");
}

TW_TEST(DamagedSettingsFilesReadAsEmpty)
{
    TTempFolder temp;
    // The explicit length lets the string hold the NUL byte. Lines without '=', with an empty key,
    // or with a chapter that is not a number are ignored.
    temp.File(L"tarnwick-reader.ini",
              std::string("no equals sign\r\n=value\r\nBooks/k/Chapter=x7\r\n\0\xFF\r\n", 47));
    TReaderSettings settings(temp.Path);
    CHECK_EQ(settings.Place("k").Chapter, -1);
    CHECK(settings.RecentBooks().empty());
    // After a damaged file, a new place is still written and read back by another object.
    settings.SetPlace("k", {2, 0, 0});
    CHECK_EQ(TReaderSettings(temp.Path).Place("k").Chapter, 2);
    // No folder: nothing is kept, and nothing fails.
    TReaderSettings none{fs::path()};
    none.SetPlace("k", {5, 0, 0});
    // Without a folder the values live only in this object.
    CHECK_EQ(none.Place("k").Chapter, 5);
}

TW_TEST(FieldsBecomeTheirTextAndLinksAreKept)
{
    // The first field's instruction sits in its own group and its result in nested groups. The
    // second uses the \l switch for a place in the book, and PAGE gives no link.
    const std::string rtf = "{\\rtf1\\ansi See {\\field{\\*\\fldinst{HYPERLINK "
                            "\"https://example.org/tides\"}}{\\fldrslt{\\ul\\cf1 "
                            "example.org/tides}}}, then {\\field{\\*\\fldinst HYPERLINK \\\\l "
                            "\"harbour\"}{\\fldrslt the caf\\'e9}} "
                            "and page {\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}.\\par}";
    const TPreparedRtf prepared = PrepareRtf(rtf, nullptr);
    // Each field becomes a group holding only its result, and the formatting inside that result is
    // kept.
    CHECK_EQ(prepared.Rtf,
             std::string("{\\rtf1\\ansi See {{\\ul\\cf1 example.org/tides}}, then {the caf\\'e9} and "
                         "page {3}.\\par}"));
    CHECK_EQ(prepared.Links.size(), size_t(2));
    if (prepared.Links.size() != 2) return;
    CHECK_EQ(prepared.Links[0].Target, std::string("https://example.org/tides"));
    CHECK_EQ(prepared.Links[0].Text, std::wstring(L"example.org/tides"));
    // A link to a place in the book is no web page.
    CHECK_EQ(prepared.Links[1].Target, std::string("#harbour"));
    // Link text is decoded, so \'e9 becomes é.
    CHECK_EQ(prepared.Links[1].Text, std::wstring(L"the caf\u00E9"));
}

TW_TEST(CompressedPicturesBecomeBitmaps)
{
    std::string seen;
    // The decoder records the bytes it was given, so the test can check how the hex was read.
    const TPictureDecoder decoder = [&](const std::string& bytes) -> std::optional<TDib> {
        seen = bytes;
        if (bytes == "bad") return std::nullopt;
        return TDib{std::string("\x01\xAB", 2), 2, 1};
    };
    const std::string picture =
        "{\\pict{\\*\\blipuid 0011}\\pngblip\\picw40\\pich30\\picscalex50\n89504e\n47}";
    const TPreparedRtf prepared = PrepareRtf("{\\rtf1 a" + picture + "b}", decoder);
    // The hex digits, split by a newline and after the skipped \*\blipuid group, give four bytes.
    CHECK_EQ(seen, std::string("\x89PNG", 4));
    // The picture becomes a DIB with the decoder's width and height, written as lowercase hex. The
    // old \picw40 and \pich30 become goal sizes 15 times larger, 600 and 450, and \picscalex50 is
    // kept.
    CHECK_EQ(
        prepared.Rtf,
        std::string(
            "{\\rtf1 a{\\pict\\dibitmap0\\picw2\\pich1\\picscalex50\\picwgoal600\\pichgoal450\n01ab}b}"));
    // A picture that cannot be read, one of another kind and one of raw bytes stay as they are.
    for (const std::string& same :
         {std::string("{\\pict\\jpegblip 626164}"), std::string("{\\pict\\wmetafile8 0102}"),
          std::string("{\\pict\\pngblip\\bin3 }}}}")})
        CHECK_EQ(PrepareRtf("{\\rtf1 " + same + "}", decoder).Rtf, "{\\rtf1 " + same + "}");
    // A group left open at the end: nothing is lost.
    CHECK_EQ(PrepareRtf("{\\rtf1 {\\pict\\pngblip 89", decoder).Rtf,
             std::string("{\\rtf1 {\\pict\\pngblip 89"));
}

TW_TEST(TheAutomaticColourCanBeSet)
{
    const unsigned white = 0xFFFFFF;
    // The given colour is added as a new last entry, index 2 here. \cf0 and a bare \cf move to it,
    // while \cf1 and \cf10, which lies beyond the table, are left alone.
    CHECK_EQ(
        PrepareRtf("{\\rtf1{\\colortbl ;\\red31\\green73\\blue125;}\\cf0 a\\cf1 b\\cf c\\cf0\\b d\\cf10 e}",
                   nullptr, white)
            .Rtf,
        std::string("{\\rtf1{\\colortbl ;\\red31\\green73\\blue125;\\red255\\green255\\blue255;}\\cf2 a\\cf1 "
                    "b\\cf2 c\\cf2\\b d\\cf10 e}"));
    // 0x102030 gives red 48, green 32 and blue 16: the lowest byte is red, as in a Windows
    // COLORREF. With only the empty entry present, the new index is 1.
    CHECK_EQ(PrepareRtf("{\\rtf1{\\colortbl;}\\cf0 x}", nullptr, 0x102030u).Rtf,
             std::string("{\\rtf1{\\colortbl;\\red48\\green32\\blue16;}\\cf1 x}"));
    // No colour given, or no colour table: as it was.
    for (const std::string& rtf :
         {std::string("{\\rtf1{\\colortbl ;}\\cf0 x}"), std::string("{\\rtf1\\cf0 x}")})
        CHECK_EQ(PrepareRtf(rtf, nullptr,
                            rtf.find("colortbl") == std::string::npos ? std::optional<unsigned>(white)
                                                                      : std::nullopt)
                     .Rtf,
                 rtf);
}

TW_TEST(NotesLeaveTheTextAndAreListedAfterIt)
{
    const std::string rtf =
        "{\\rtf1\\ansi A{\\super\\chftn}{\\footnote{\\super\\chftn} First.\\par Second.} "
        "lost{\\chftn}\\par own*{\\footnote\\ftnalt * Starred.} {\\v no{\\chftn}{\\footnote C.}}"
        "{\\footnote Before.}\\par}";
    // The fourth argument names the font used in the notes' RTF, and RtfText shows it as "Serif;"
    // from that font table.
    const TPreparedRtf prepared = PrepareRtf(rtf, nullptr, std::nullopt, L"Serif");
    // Each listed note's mark is followed by its placeholder; the groups and the lost and
    // hidden marks show nothing.
    CHECK_EQ(prepared.Rtf,
             std::string("{\\rtf1\\ansi A{\\super{\\uc1 1}{\\uc0\\u-8192 }} lost{}\\par own*"
                         "{\\uc0\\u-8191 } {\\v no{}}{\\super{\\uc1 3}}{\\uc0\\u-8190 }\\par}"));
    CHECK_EQ(prepared.Notes.size(), size_t(3));
    if (prepared.Notes.size() != 3) return;
    CHECK_EQ(prepared.Notes[0].Title, std::wstring(L"Note 1"));
    // A paragraph break inside a note becomes a newline, and the blank after the mark is trimmed.
    CHECK_EQ(prepared.Notes[0].Text, std::wstring(L"First.\nSecond."));
    CHECK_EQ(prepared.Notes[1].Title, std::wstring(L"Endnote *"));
    CHECK_EQ(prepared.Notes[2].Mark, std::wstring(L"3"));
    // Listed as the Linux reader lists them: footnotes, then endnotes.
    CHECK_EQ(RtfText(prepared.NotesRtf),
             std::wstring(L"Serif;Notes 1. First. Second. 3. Before. Endnotes * Starred."));
    // A chapter without notes gives empty notes RTF, not an empty list with headings.
    CHECK_EQ(PrepareRtf("{\\rtf1 No notes.}", nullptr).NotesRtf, std::string());
}

TW_TEST(RtfTextDecodesCharacters)
{
    CHECK_EQ(RtfText("caf\\'e9 \\u8364?5 {\\*\\bkmkstart x}a\\tab b\\{\\}\\\\ \\ldblquote q\\rdblquote"),
             std::wstring(L"caf\u00E9 \u20AC5 a\tb{}\\ \u201Cq\u201D"));
    CHECK_EQ(RtfText("\\uc2\\u-3913\\'3f\\'3fz"), std::wstring(L"\uF0B7z"));
}

TW_TEST(CutAndScrambledRtfIsPreparedWithoutFault)
{
    // A chapter's RTF comes from the book: however it is cut or damaged, preparing it ends,
    // and a picture or field left open is passed on as it is.
    const std::string rtf =
        "{\\rtf1\\ansi{\\colortbl ;\\red1\\green2\\blue3;}\\cf0 caf\\'e9 "
        "\\u8364?{\\field{\\*\\fldinst{HYPERLINK "
        "\"https://x.org\"}}{\\fldrslt{\\ul x.org}}} {\\pict\\pngblip\\picw2\\pich2{\\*\\blipuid 01}89504e47}"
        "\\bin4 {}}\\par}";
    const TPictureDecoder decoder = [](const std::string&) { return TDib{std::string(44, '\0'), 2, 2}; };
    std::string scrambled = rtf;
    // Every prefix is tried, from the empty one to the whole text.
    for (size_t length = 0; length <= rtf.size(); ++length) {
        const std::string cut = rtf.substr(0, length);
        // Cutting may change a little of the output, but the prepared text must keep at least half
        // as many bytes as the prefix.
        CHECK(PrepareRtf(cut, decoder, 0xFFFFFFu).Rtf.size() >= length / 2);
        RtfText(cut);
        // Every byte in turn made a brace, a backslash or a quote.
        scrambled = rtf;
        // length % 4 picks the character put in. The results are not compared; the calls only have
        // to return.
        scrambled[length % rtf.size()] = "{}\\'"[length % 4];
        PrepareRtf(scrambled, decoder, 0xFFFFFFu);
        RtfText(scrambled);
    }
}
