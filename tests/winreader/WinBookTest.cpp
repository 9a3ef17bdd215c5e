// Whole books: compiled by tarnwick-compile (the example project in its forms) or written entry
// by entry and then damaged, each read by the Windows reader's book core and by the Linux
// reader, whose dumps and messages must be the same to the byte.
#include "winreader/book/WinBook.h"
#include "archive/ArchivePasswords.h"
#include "archive/ZipFormat.h"
#include "baggage/Baggage.h"
#include "platform/Errors.h"
#include "project/BookProject.h"
#include "reader/Book.h"
#include "reader/BookDump.h"
#include "tests/reader/ReaderTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <gmock/gmock.h>

#include <functional>

using test::kBin;
using test::kCompiler;
using test::kGuide;

namespace {

// What a reader makes of a book: the message it cannot be opened with, or its dump.
struct TReading
{
    // Set only when Open throws. The out and err fields then stay empty and ok stays false.
    std::string openError;
    std::string out, err;
    bool ok = false;
    // The defaulted comparison covers the open message, both outputs and ok, so a difference in
    // any of them fails the test.
    bool operator==(const TReading&) const = default;
};

// Googletest finds this overload and prints a TReading this way in failure messages.
void PrintTo(const TReading& r, std::ostream* os)
{
    *os << "open error [" << r.openError << "] ok " << r.ok << "\n--- out\n" << r.out << "--- err\n" << r.err;
}

// Opens with the Linux reader and turns a TError from Open into its text. Otherwise it dumps the
// book and records whether DumpBook succeeded.
TReading linuxReading(const QString& book, const QByteArray& password)
{
    TReading r;
    TBook reader;
    try {
        reader.Open(book, password);
    } catch (const TError& error) {
        r.openError = error.text().toStdString();
        return r;
    }
    QString out, err;
    QTextStream o(&out), e(&err);
    r.ok = DumpBook(reader, o, e);
    // Both QTextStreams are flushed before their strings are read.
    o.flush();
    e.flush();
    r.out = out.toStdString();
    r.err = err.toStdString();
    return r;
}

// Mirrors linuxReading for the Windows core. It catches winbook::TBookError and keeps what(), and
// passes the path and password as std::string.
TReading windowsReading(const QString& book, const QByteArray& password)
{
    TReading r;
    winbook::TBook reader;
    try {
        reader.Open(std::filesystem::path(book.toStdString()), password.toStdString());
    } catch (const winbook::TBookError& error) {
        r.openError = error.what();
        return r;
    }
    r.ok = winbook::DumpBook(reader, r.out, r.err);
    return r;
}

class WinBook : public ::testing::Test
{
protected:
    // A failed assertion here stops the test before it uses the compiler or the example project.
    void SetUp() override
    {
        for (const QString& file : {kCompiler, kGuide})
            ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString() << ": the build makes it";
    }

    // Every file a test makes lies under m_tmp and goes away with the fixture.
    QString path(const QString& name) const { return m_tmp.filePath(name); }

    // Runs the compiler through test::compileBook, reporting its standard error if the exit code
    // is not zero. The ASSERT returns only from this helper, so the calling test goes on.
    void compile(const QString& project, const QString& book, const QStringList& more = {})
    {
        const auto result = test::compileBook(project, book, more);
        ASSERT_EQ(result.exitCode, 0) << result.err.constData();
    }

    // Loads the example project with the project password from passwords.ini next to the binaries,
    // and lets `change` edit it. It then saves it under the temporary folder and returns the saved
    // path. A failed load is only an EXPECT, so `change` still runs.
    QString variant(const QString& name, const std::function<void(TBookProject&)>& change)
    {
        TBookProject project(TArchivePasswords::load(kBin + QStringLiteral("/passwords.ini")).Project);
        EXPECT_TRUE(project.LoadProject(QFileInfo(kGuide).absoluteFilePath()));
        change(project);
        const QString out = path(name);
        project.SaveProjectAs(out);
        return out;
    }

    // Both readers read `book` alike; returns what they read.
    TReading expectSameReading(const QString& book, const QByteArray& password = test::bookPassword())
    {
        // The Linux reading is the reference, and the book's path is printed on a mismatch.
        const TReading linux = linuxReading(book, password);
        EXPECT_EQ(windowsReading(book, password), linux) << book.toStdString();
        return linux;
    }

private:
    QTemporaryDir m_tmp;
};

} // namespace

TEST_F(WinBook, CompiledBooksReadAsOnLinux)
{
    compile(kGuide, path("books/Guide.exe"));
    // With a separate data file, the compile below gives sep/Guide.exe and also sep/Guide.dat, and
    // both are read in the loop.
    const QString separate = variant(QStringLiteral("Separate.twk"), [](TBookProject& p) {
        p.Prefs.SeparateDataFile = true;
        p.Prefs.HelpChapter = TProjectPrefs::HelpFirstChapter;
        p.Prefs.ShowAbout = false;
    });
    compile(separate, path("sep/Guide.exe"));
    compile(kGuide, path("Setting Out.exe"), {QStringLiteral("--section")});
    // A folder and a name beyond ASCII, and a copy of the book elsewhere.
    const QString moved = path(QStringLiteral("W\u00e4lder und H\u00f6hen/Gu\u00efde \u00e9t\u00e9.exe"));
    // QFile::copy does not create folders, so the non-ASCII folder is made first.
    QDir().mkpath(QFileInfo(moved).absolutePath());
    ASSERT_TRUE(QFile::copy(path("books/Guide.exe"), moved));

    // Each form of the compiled book, and the copy at the non-ASCII path, must read alike on both
    // readers, succeed, and reach the end marker of the dump.
    for (const QString& book : {path("books/Guide.exe"), path("sep/Guide.exe"), path("sep/Guide.dat"),
                                path("Setting Out.exe"), moved}) {
        SCOPED_TRACE(book.toStdString());
        const TReading r = expectSameReading(book);
        EXPECT_TRUE(r.ok);
        EXPECT_THAT(r.out, testing::HasSubstr("=== End of the book"));
    }
}

namespace {

// Where the records of an archive lie, to damage them.
struct TLayout
{
    // Stays -1 when no end record signature is found, and then the vectors stay empty.
    qsizetype end = -1;             // the end record
    std::vector<qsizetype> central; // each entry's directory record
    std::vector<qsizetype> local;   // each entry's local header
    std::vector<qsizetype> data;    // each entry's data

    // Uses the standard ZIP offsets. The last end record gives the directory start (+16) and entry
    // count (+10), and each directory record gives its local header offset (+42). Each directory
    // record is 46 bytes plus its name, extra and comment lengths (+28, +30, +32). For example,
    // with a 10-byte name, 4 extra bytes and no comment, the next record starts 60 bytes on. The
    // data starts 30 bytes after the local header plus its name and extra lengths (+26, +28).
    explicit TLayout(const QByteArray& bytes)
    {
        end = bytes.lastIndexOf(QByteArray("PK\x05\x06", 4));
        if (end < 0) return;
        const char* e = bytes.constData() + end;
        qsizetype at = Le::read32(e + 16);
        for (int i = 0; i < Le::read16(e + 10); ++i) {
            const char* c = bytes.constData() + at;
            central.push_back(at);
            const qsizetype header = Le::read32(c + 42);
            local.push_back(header);
            const char* l = bytes.constData() + header;
            data.push_back(header + 30 + Le::read16(l + 26) + Le::read16(l + 28));
            at += 46 + Le::read16(c + 28) + Le::read16(c + 30) + Le::read16(c + 32);
        }
    }
};

using TDamage = std::function<void(QByteArray&, const TLayout&)>;

// Writes a little-endian 16-bit value in place. The offset must already lie inside the array,
// because nothing grows it.
void put16(QByteArray& b, qsizetype at, quint16 v)
{
    Le::store16(b.data() + at, v);
}

// The 32-bit counterpart of put16, with the same in-place rule.
void put32(QByteArray& b, qsizetype at, quint32 v)
{
    Le::store32(b.data() + at, v);
}

// A field of an entry changed alike in its directory record and its local header.
TDamage bothHeaders(int entry, int centralOffset, int localOffset, quint32 value, int bytes = 4)
{
    // Writes the same value at both offsets. When `bytes` is not 4 it writes 16 bits and keeps
    // only the low half of `value`.
    return [=](QByteArray& b, const TLayout& l) {
        for (const qsizetype at :
             {l.central[size_t(entry)] + centralOffset, l.local[size_t(entry)] + localOffset})
            bytes == 4 ? put32(b, at, value) : put16(b, at, quint16(value));
    };
}

// A small book of every kind of entry: settings, sections, chapters, baggage and links.
QList<test::TBookEntry> smallBook()
{
    // The settings carry a non-ASCII title, a help chapter placed last, the about text shown, and
    // an author text with a CRLF inside.
    TProjectPrefs prefs;
    prefs.BookTitle = QStringLiteral("Small \u00e9");
    prefs.HelpChapter = TProjectPrefs::HelpLastChapter;
    prefs.ShowAbout = true;
    prefs.AuthorText = QStringLiteral("By me\r\nand you");
    QList<test::TBookEntry> entries = {
        {QStringLiteral("[@@]Settings"), test::settingsEntry(prefs)},
        {QStringLiteral("[@@]Sections"), test::listEntry({QStringLiteral("One"), QStringLiteral("Two")})},
        {QStringLiteral("One"), test::listEntry({QStringLiteral("First"), QStringLiteral("Second")})},
        {QStringLiteral("Two"), test::listEntry({QStringLiteral("Third")})},
        {test::key(QStringLiteral("One"), QStringLiteral("First")), test::rtf(QStringLiteral("First text"))},
        {test::key(QStringLiteral("One"), QStringLiteral("Second")),
         QByteArray("Plain text with a long line ") + QByteArray(3000, 'x')},
        {test::key(QStringLiteral("Two"), QStringLiteral("Third")), test::rtf(QStringLiteral("Third"))},
        {QStringLiteral("Help For This Book"), test::rtf(QStringLiteral("Help"))},
        {QStringLiteral("/home/me/map.txt"), QByteArray("map")},
    };
    // The stored map links to a chapter key written in a different letter case from the section
    // and chapter it names. Its description holds a control character.
    TBaggageEntry linked = test::baggage(QStringLiteral("/home/me/map.txt"), stStoreInBook, baNone);
    TBaggageOptions o = ParseBaggageOptions(linked.Options);
    o.LinkChapter = true;
    o.DisplayWithText = true;
    o.ChapterLinks = test::key(QStringLiteral("ONE"), QStringLiteral("first")) + u';';
    o.Description = {QStringLiteral("A map"), QStringLiteral("of the \x01 town")};
    linked.Options = FormatBaggageOptions(o);
    // Three baggage kinds: stored in the book, a command string to run, and a program stored in
    // the DLL that is passed MAP.TXT.
    const QList<TBaggageEntry> baggage = {
        linked,
        test::baggage(QStringLiteral("Tides"), stCommandString, baRunFile, QStringLiteral("tide --now")),
        test::baggage(QStringLiteral("C:\\gone\\viewer.exe"), stStoreInDll, baPassToBaggageProgram,
                      QStringLiteral("MAP.TXT"))};
    entries << test::baggageEntries(baggage);
    // The file links built from the baggage, plus one line without an equals sign.
    entries << test::TBookEntry{QStringLiteral("[@@]FileLinks"),
                                test::listEntry(BuildFileLinks(baggage) << QStringLiteral("no equals"))};
    return entries;
}

} // namespace

// An archive damaged in each of its parts: both readers refuse it, or read what they can, in
// the same words.
TEST_F(WinBook, DamagedArchivesSayWhatTheLinuxReaderSays)
{
    const QString good = path("good.dat");
    test::writeBookArchive(good, smallBook());
    const QByteArray bytes = test::readFile(good);
    const TLayout layout(bytes);
    // The damage cases use entry indices up to 6 and rely on this many directory records.
    ASSERT_EQ(layout.central.size(), 12u);
    // The end record fields touched below are: disk number +4, entries on this disk +8, total
    // entries +10, directory size +12, directory offset +16 and comment length +20.
    const struct
    {
        const char* name;
        TDamage damage;
    } cases[] = {
        {"intact", [](QByteArray&, const TLayout&) {}},
        {"cut short", [](QByteArray& b, const TLayout&) { b.chop(10); }},
        {"empty", [](QByteArray& b, const TLayout&) { b.clear(); }},
        {"entry count",
         [](QByteArray& b, const TLayout& l) { put16(b, l.end + 8, 12), put16(b, l.end + 10, 12); }},
        {"entry count of the disk", [](QByteArray& b, const TLayout& l) { put16(b, l.end + 8, 11); }},
        {"disk number", [](QByteArray& b, const TLayout& l) { put16(b, l.end + 4, 1); }},
        {"comment length", [](QByteArray& b, const TLayout& l) { put16(b, l.end + 20, 3), b.append("abc"); }},
        {"directory size",
         [](QByteArray& b, const TLayout& l) {
             // Moving the start forward by one fixed-size record keeps the directory's end in
             // place. For example, offset 1000 with size 700 becomes offset 1046 with size 654,
             // still ending at 1700.
             put32(b, l.end + 12, Le::read32(b.constData() + l.end + 12) - 46);
             put32(b, l.end + 16, Le::read32(b.constData() + l.end + 16) + 46);
         }},
        {"local header offset",
         [](QByteArray& b, const TLayout& l) { put32(b, l.central[2] + 42, quint32(l.local[2] + 1)); }},
        {"local signature", [](QByteArray& b, const TLayout& l) { b[l.local[3]] = 'X'; }},
        {"local name", [](QByteArray& b, const TLayout& l) { b[l.local[4] + 30] = '#'; }},
        {"local method", [](QByteArray& b, const TLayout& l) { put16(b, l.local[4] + 8, 0); }},
        {"central CRC", [](QByteArray& b, const TLayout& l) { b[l.central[5] + 16] ^= 1; }},
        {"CRC of a chapter", bothHeaders(4, 16, 14, 0x12345678)},
        {"CRC of the settings", bothHeaders(0, 16, 14, 0x12345678)},
        {"size of a chapter", bothHeaders(5, 24, 22, 5000)},
        {"size beyond the limit", bothHeaders(6, 24, 22, 0x20000000)},
        {"compressed size beyond the directory", bothHeaders(6, 20, 18, 0x00100000)},
        {"strong cipher",
         [](QByteArray& b, const TLayout& l) {
             // Sets the general purpose flags to 0x41, which is bit 0 (encrypted) together with
             // bit 6 (strong encryption). The flags lie at +8 in the directory record and +6 in
             // the local header.
             put16(b, l.central[4] + 8, 0x41), put16(b, l.local[4] + 6, 0x41);
         }},
        {"not enciphered",
         [](QByteArray& b, const TLayout& l) { put16(b, l.central[4] + 8, 0), put16(b, l.local[4] + 6, 0); }},
        {"cipher header", [](QByteArray& b, const TLayout& l) { b[l.data[4]] ^= 0x55; }},
        {"chapter data", [](QByteArray& b, const TLayout& l) { b[l.data[5] + 40] ^= 0x55; }},
        {"data of every entry",
         [](QByteArray& b, const TLayout& l) {
             // Flips byte 13 of each entry's data.
             for (size_t i = 0; i < l.data.size(); ++i)
                 b[l.data[i] + 13] ^= 0x21;
         }},
        {"same name twice",
         [](QByteArray& b, const TLayout& l) {
             // Overwrites the first three bytes of entry 3's name in both of its records, so the
             // two records still agree with each other.
             for (const qsizetype at : {l.central[3] + 46, l.local[3] + 30})
                 b.replace(at, 3, "One");
         }},
        {"extra field longer than its record",
         [](QByteArray& b, const TLayout& l) { put16(b, l.central[1] + 30, 9); }},
        {"bytes before the archive", [](QByteArray& b, const TLayout&) { b.prepend("stub"); }},
        {"archive twice", [](QByteArray& b, const TLayout&) { b.append(QByteArray(b)); }},
    };
    // Each case damages a fresh copy of the intact bytes, using offsets worked out once from the
    // intact archive. Prepended or appended bytes are not reflected in the layout.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray damaged = bytes;
        c.damage(damaged, layout);
        const QString book = path(QStringLiteral("damaged/%1.dat").arg(QLatin1String(c.name)));
        test::writeFile(book, damaged);
        expectSameReading(book);
    }
    // The right archive with the wrong password.
    expectSameReading(good, "not the password");
}

namespace {

// The small book with one entry replaced (or, with empty data and `drop`, left out).
QList<test::TBookEntry> changed(const QString& name, const QByteArray& data, bool drop = false)
{
    // Only the first entry with that name is replaced or removed. A missing name is appended
    // unless `drop` is set, as with "[@@]Anonymous" below, which the small book lacks.
    QList<test::TBookEntry> entries = smallBook();
    bool found = false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].name != name) continue;
        found = true;
        if (drop)
            entries.removeAt(i);
        else
            entries[i].data = data;
        break;
    }
    if (!found && !drop) entries.append({name, data});
    return entries;
}

// The small book in the single-section form: every entry but the settings is a chapter.
QList<test::TBookEntry> sectionForm()
{
    // The first entry, the settings record, gives way to one named "1" whose record is written
    // with the second argument of settingsEntry set to true.
    QList<test::TBookEntry> entries = smallBook();
    TProjectPrefs prefs;
    prefs.BookTitle = QStringLiteral("Section");
    prefs.HelpChapter = TProjectPrefs::HelpFirstChapter;
    entries.front() = {QStringLiteral("1"), test::settingsEntry(prefs, true)};
    return entries;
}

// Builds `count` lines of "x", each ending in CRLF. The cases below ask for one line past 10000
// and one past 100000.
QByteArray manyLines(int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "x\r\n";
    return out;
}

} // namespace

// Books whose records and lists are damaged: the settings record, the contents, the baggage
// lists and option strings, the file links, a chapter missing.
TEST_F(WinBook, DamagedBookContentsReadAsOnLinux)
{
    const QString settings = QStringLiteral("[@@]Settings"), options = QStringLiteral("[@@]Options");
    // The settings cases edit these intact bytes with QByteArray::replace. Where the searched
    // bytes are absent, the record is left as it was.
    const QByteArray record = smallBook().front().data;
    auto option = [](const char* text) {
        return QByteArray(text) + "\r\n0\xa4"
                                  "0\xa4"
                                  "0\xa4"
                                  "0\xa4\r\n4\xa4\r\n";
    };
    const struct
    {
        const char* name;
        QList<test::TBookEntry> entries;
    } cases[] = {
        {"settings cut short", changed(settings, record.left(12))},
        {"help chapter not a number", changed(settings, QByteArray(record).replace("\xa4"
                                                                                   "2\xa4",
                                                                                   "\xa4x2\xa4"))},
        {"page colour not a colour",
         changed(settings, QByteArray(record).replace("-2147483643", "99999999999"))},
        {"page colour a number with blanks",
         changed(settings, QByteArray(record).replace("-2147483643", "\xa0 255 "))},
        {"no end marker", changed(settings, QByteArray(record).replace("###", "##"))},
        {"author text without end", changed(settings, QByteArray(record).replace("\xe5\xbf###", "\xe5!"))},
        {"no settings", changed(settings, {}, true)},
        {"section form", sectionForm()},
        {"chapter list missing", changed(QStringLiteral("Two"), {}, true)},
        {"chapter missing", changed(test::key(QStringLiteral("Two"), QStringLiteral("Third")), {}, true)},
        {"sections without a list", changed(QStringLiteral("[@@]Sections"), {}, true)},
        {"anonymous chapters", changed(QStringLiteral("[@@]Anonymous"),
                                       test::listEntry({QStringLiteral("Lone"), QStringLiteral("One")}))},
        {"too many sections", changed(QStringLiteral("[@@]Sections"), manyLines(10001))},
        {"too many file links", changed(QStringLiteral("[@@]FileLinks"), manyLines(100001))},
        {"file links of every kind", changed(QStringLiteral("[@@]FileLinks"), "\xacLone=0;\r\nOne\xac"
                                                                              "FIRST=1; 2 ;x;-1;99;0;\xa0"
                                                                              "2;\r\n=0\r\n\r\n")},
        {"names without options", changed(options, {}, true)},
        {"lists of different lengths", changed(options, "0\xa4"
                                                        "0\xa4"
                                                        "0\xa4"
                                                        "0\xa4\r\n")},
        {"option strings damaged", changed(options, option("x\xa4") + "")},
        {"option strings of every kind", changed(options, "\r\n7\xa4"
                                                          "1\xa4"
                                                          "1\xa4;;a\xac"
                                                          "b\xa4"
                                                          "1\xa4"
                                                          "99999999999\xa4\r\n"
                                                          "2\xa4"
                                                          "0\xa4"
                                                          "0\xa4+3\xa4\xa2one\xf0two\xa2\xbf####\xa7"
                                                          "a;b;c\xa7####\x8cvalue\x8c\xbf####\r\n")},
    };
    // Every case is written as a new archive under contents/ and must read the same on both
    // readers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString book = path(QStringLiteral("contents/%1.dat").arg(QLatin1String(c.name)));
        test::writeBookArchive(book, c.entries);
        expectSameReading(book);
    }
}
