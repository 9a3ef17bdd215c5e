/*
 * Opens a compiled book by finding its ZIP archive, either appended to the book's own file or in a
 * .dat file of the same base name beside it. It then reads the settings record, the icon, the
 * contents and the baggage lists into TBook's members, and leaves chapter texts and baggage files
 * to be unzipped on demand. Open has to run first: it resets the lists and sets the archive's
 * name, password and buffer limit, and ChapterData, LinkedBaggage, StoredEntryName and
 * ExtractBaggage all rely on what it filled in. readSettings comes before readContents and
 * readBaggage because both branch on m_form and the help chapter's place. List lengths are counted
 * and checked against limits before any list is turned into strings.
 */
#include "reader/Book.h"

#include "archive/ZipFormat.h"
#include "compiler/BookSettings.h"
#include "platform/Errors.h"
#include "platform/Win1252.h"
#include "project/BookProject.h"
#include "project/ProjectPrefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <limits>

namespace {

// The settings fields end with kFieldSeparator. kKeyJoin joins a section to a title in an entry
// name and starts the extra key of a chapter without a section. kAuthorMark opens and closes the
// author block.
constexpr QChar kFieldSeparator(0x00A4);
constexpr QChar kKeyJoin(0x00AC);
constexpr QChar kAuthorMark(0x00E5);

// The fixed part of a ZIP end record and the longest comment it may carry.
constexpr qint64 kEndRecordSize = ZipFormat::kEndRecordSize;
constexpr qint64 kMaxCommentSize = ZipFormat::kMaxCommentSize;

// Paths in messages are shown with the platform's own separators.
QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The lines BookListLines gives, counted without making them.
qsizetype lineCount(QByteArrayView bytes)
{
    qsizetype lines = 0;
    bool open = false;
    // Only the end of a non-empty line counts. For "a\r\n\r\nb", the CR ends "a", the three
    // following breaks add nothing, and the open "b" adds one at the end, giving 2, the same count
    // BookListLines returns.
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') {
            lines += open ? 1 : 0;
            open = false;
        } else {
            open = true;
        }
    }
    return lines + (open ? 1 : 0);
}

// A list of the book that holds more lines than `limit` allows.
void checkLines(QByteArrayView bytes, qsizetype limit, const QString& list, const QString& what)
{
    // Counting first makes an oversized list fail before any QStringList is built from it.
    if (lineCount(bytes) > limit)
        throw TFormatError(QStringLiteral("%1 holds more than %2 lines, and a book may have at most %2 %3.")
                               .arg(list, QString::number(limit), what));
}

} // namespace

// --- the settings record -------------------------------------------------------------------

TBookSettingsRecord ParseBookSettings(QByteArrayView stored, TBookForm form, const QString& source)
{
    // Windows-1252 maps each stored byte to one character, so the field positions below are
    // character positions.
    const QString text = Win1252::decode(stored);
    const bool full = form == TBookForm::Full;
    auto damaged = [&](const QString& why) {
        return TFormatError(QStringLiteral("The settings record of %1 is damaged: %2.").arg(source, why));
    };
    qsizetype pos = 0;
    int number = 0;
    // Each call takes the text from pos up to the next separator and moves pos past it. `number`
    // counts the fields so that messages can name the one that failed, and a missing separator
    // throws.
    auto field = [&] {
        ++number;
        const qsizetype end = text.indexOf(kFieldSeparator, pos);
        if (end < 0) throw damaged(QStringLiteral("it ends before field %1").arg(number));
        const QString value = text.mid(pos, end - pos);
        pos = end + 1;
        return value;
    };
    // Any field that begins with '1' is true ("1", "10"); an empty field or "0" is false.
    auto flag = [&] { return field().startsWith(u'1'); };
    auto integer = [&](const QString& what) {
        const QString value = field();
        bool ok = false;
        // Surrounding spaces are allowed; anything else that is not a whole number throws, quoting
        // the raw field.
        const qlonglong n = value.trimmed().toLongLong(&ok);
        if (!ok)
            throw damaged(
                QStringLiteral("the %1 (field %2) is \"%3\", not a number").arg(what).arg(number).arg(value));
        return n;
    };

    TBookSettingsRecord r;
    r.AllowCopy = flag();
    r.AllowPrint = flag();
    r.AllowFind = flag();
    r.AllowSave = flag();
    r.RecogniseURLs = flag();
    r.FixedField = field();
    const qlonglong help = integer(QStringLiteral("help chapter"));
    // A help value other than 1 or 2 does not throw; for example, 7 is read as HelpNone.
    r.HelpChapter = help == TBookSettingsRecord::HelpFirst || help == TBookSettingsRecord::HelpLast
                        ? int(help)
                        : TBookSettingsRecord::HelpNone;
    r.Title = field();
    r.Identifier = field();
    // Only the full form carries a colour field, so a section-form record keeps
    // DefaultPaperColour.
    if (full) {
        const qlonglong colour = integer(QStringLiteral("page colour"));
        // Both the signed and the unsigned spelling of a 32-bit value are accepted and give the
        // same bits: "-1" and "4294967295" both store -1.
        if (colour < std::numeric_limits<qint32>::min() ||
            colour > qlonglong(std::numeric_limits<quint32>::max()))
            throw damaged(QStringLiteral("the page colour %1 is not a colour value").arg(colour));
        r.PaperColour = colour < 0 ? qint32(colour) : qint32(quint32(colour));
    }
    // After the last field, the rest of the record must start with "###".
    const QString rest = text.mid(pos);
    if (!rest.startsWith(QLatin1String("###")))
        throw damaged(QStringLiteral("it does not end with its end marker"));
    // The author block is "####", then the mark at index 4, then the text, closed by the mark,
    // U+00BF and "###". The search starts at 5 so the opening mark is not taken as the close. A
    // "####" with no mark after it simply means there is no author block.
    if (full && rest.startsWith(QLatin1String("####")) && rest.size() > 4 && rest[4] == kAuthorMark) {
        const qsizetype end = rest.indexOf(QString(kAuthorMark) + QChar(0x00BF) + QStringLiteral("###"), 5);
        if (end < 0) throw damaged(QStringLiteral("the author text has no end"));
        r.HasAbout = true;
        r.AuthorText = rest.mid(5, end - 5);
    }
    return r;
}

// --- lists -------------------------------------------------------------------------------------

QStringList BookListLines(QByteArrayView bytes)
{
    const QString text = Win1252::decode(bytes);
    QStringList lines;
    qsizetype start = 0;
    // The loop runs one step past the end so that a last line with no line break is still emitted.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\r' && text[i] != u'\n') continue;
        // When a break directly follows another, i equals start, so empty lines are dropped.
        if (i > start) lines << text.mid(start, i - start);
        // A CR LF pair is consumed as one break: "a\r\nb" gives ["a", "b"].
        if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    return lines;
}

// --- baggage -----------------------------------------------------------------------------------

bool TBookBaggage::Hidden() const
{
    // Only these two storage types count as hidden.
    return StorageType() == stHideInBook || StorageType() == stHideInDll;
}

QString TBookBaggage::Caption() const
{
    // A command string's button shows its whole Name; a file shows its file-name part, or the
    // whole Name when that part comes out empty.
    if (StorageType() == stCommandString) return Name;
    const QString part = EntryFileNamePart(Name);
    return part.isEmpty() ? Name : part;
}

// --- the book ----------------------------------------------------------------------------------

TBook::TBook() = default;
TBook::~TBook() = default;

QString TBook::WithExtension(const QString& path, const QString& extension)
{
    // Either separator ends the folder part. The dot must lie past the file name's first
    // character, so a dot in a folder name or a leading dot is ignored: "dir/book.exe" gives
    // "dir/book.dat", "C:\\a.b\\book" gives "C:\\a.b\\book.dat", and "dir/.x" gives "dir/.x.dat".
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const qsizetype dot = path.lastIndexOf(u'.');
    return (dot > slash + 1 ? path.left(dot) : path) + extension;
}

bool TBook::EndsWithArchive(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened or read is reported as not ending with an archive; nothing
    // throws here.
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = file.size();
    if (size < kEndRecordSize) return false;
    // The tail covers every position at which an end record with a comment of the largest size
    // could start.
    const qint64 tailSize = std::min(size, kEndRecordSize + kMaxCommentSize);
    if (!file.seek(size - tailSize)) return false;
    const QByteArray tail = file.read(tailSize);
    if (tail.size() != tailSize) return false;
    // The end record whose comment runs exactly to the end of the file, pointing at a
    // central directory that lies before it.
    for (qint64 pos = tailSize - kEndRecordSize; pos >= 0; --pos) {
        const char* p = tail.constData() + pos;
        // The comment length at offset 20 must carry the record exactly to the end of the file; a
        // record at the last possible position must have a zero-length comment.
        if (!ZipFormat::isSignature(p, ZipFormat::kEndRecord) ||
            pos + kEndRecordSize + Le::read16(p + 20) != tailSize)
            continue;
        const qint64 recordAt = size - tailSize + pos;
        const qint64 cdSize = Le::read32(p + 12), cdOffset = Le::read32(p + 16);
        // Offset 10 holds the total entry count, 12 the central directory's size and 16 its
        // offset. An empty archive, or a directory that would overlap the end record, is skipped.
        if (Le::read16(p + 10) == 0 || cdOffset + cdSize > recordAt) continue;
        char head[4];
        // cdOffset is a position from the start of this file, so an appended archive is found only
        // when its offsets count from the file's beginning.
        if (file.seek(cdOffset) && file.read(head, 4) == 4 &&
            ZipFormat::isSignature(head, ZipFormat::kCentralHeader))
            return true;
    }
    return false;
}

QString TBook::LocateArchive(const QString& bookPath, bool* appended)
{
    const QFileInfo info(bookPath);
    // A missing path, or a path that is a folder, throws before anything is opened.
    if (!info.isFile()) throw TFileError(QStringLiteral("The book %1 does not exist.").arg(shown(bookPath)));
    if (EndsWithArchive(bookPath)) {
        if (appended) *appended = true;
        return info.absoluteFilePath();
    }
    // The appended flag is set to false here, before a missing or damaged .dat file makes the call
    // throw.
    const QString data = WithExtension(info.absoluteFilePath(), QStringLiteral(".dat"));
    if (appended) *appended = false;
    // An existing .dat file without an archive gets a different message from a .dat file that is
    // missing.
    if (QFileInfo(data).isFile()) {
        if (EndsWithArchive(data)) return data;
        throw TFileError(
            QStringLiteral("The book's data file %1 is damaged: it holds no book archive.").arg(shown(data)));
    }
    throw TFileError(
        QStringLiteral("The book's data cannot be found: %1 carries no book archive, and there is no "
                       "data file %2 beside it.")
            .arg(shown(info.absoluteFilePath()), QFileInfo(data).fileName()));
}

QString TBook::BookFolder() const
{
    return QFileInfo(m_bookPath).absolutePath();
}

void TBook::Open(const QString& bookPath, const QByteArray& password)
{
    // The absolute path is stored first so that BookFolder and the messages name the book however
    // it was given.
    m_bookPath = QFileInfo(bookPath).absoluteFilePath();
    m_archivePath = LocateArchive(m_bookPath, &m_appended);
    // The lists are cleared so that reopening a TBook never mixes two books. m_form and m_settings
    // are not cleared; readSettings overwrites them.
    m_chapters.clear();
    m_contents.clear();
    m_contentsProblems.clear();
    m_baggage.clear();
    m_baggageProblem.clear();
    m_fileLinks.clear();
    m_iconBytes.clear();
    m_zip.SetZipName(m_archivePath);
    m_zip.SetPassword(password);
    // Far above any real chapter or list: a damaged or hostile book cannot fill memory.
    m_zip.MaxBufferSize = BookEntryLimit;
    // ReadZip must come first because the readers below look entries up in its directory.
    // readSettings then sets the form and help place that readContents and readBaggage depend on.
    // A missing icon entry leaves m_iconBytes empty.
    try {
        m_zip.ReadZip();
        readSettings();
        m_iconBytes = entry(BookIconEntryName);
        readContents();
        readBaggage();
    } catch (const TError& error) {
        throw TFileError(QStringLiteral("The book %1 cannot be read; it may be damaged.\n%2")
                             .arg(shown(m_archivePath), error.text()));
    }
}

QByteArray TBook::entry(const QString& name, bool* found)
{
    QByteArray data;
    // Only a result of 1 counts as found. Otherwise the data is returned as the call left it,
    // which lets list readers treat a missing entry as an empty list.
    const bool present = m_zip.UnZipToBuffer(name, data) == 1;
    if (found) *found = present;
    return data;
}

void TBook::readSettings()
{
    QString name;
    // When an archive holds both settings entries, the full form's entry wins.
    if (m_zip.IndexOf(SettingsEntryName) >= 0) {
        m_form = TBookForm::Full;
        name = SettingsEntryName;
    } else if (m_zip.IndexOf(SectionSettingsEntryName) >= 0) {
        m_form = TBookForm::Section;
        name = SectionSettingsEntryName;
    } else {
        throw TFormatError(QStringLiteral("%1 holds no book settings; it is not a compiled book.")
                               .arg(shown(m_archivePath)));
    }
    m_settings = ParseBookSettings(entry(name), m_form, shown(m_archivePath));
}

int TBook::addChapter(const TBookChapter& chapter)
{
    // The returned index is the chapter's position in reading order; contents nodes, file links
    // and the dump all refer to chapters by this index.
    m_chapters << chapter;
    return int(m_chapters.size()) - 1;
}

void TBook::readContents()
{
    // The help chapter is added only when its entry exists. It gets its own top-level node, has no
    // section and is marked IsHelp.
    auto addHelp = [&] {
        if (m_zip.IndexOf(HelpEntryName) < 0) return;
        TBookChapter help;
        help.Title = HelpEntryName;
        help.EntryName = HelpEntryName;
        help.IsHelp = true;
        TContentsNode node;
        node.Text = help.Title;
        node.Chapter = addChapter(help);
        m_contents << node;
    };
    if (m_settings.HelpChapter == TBookSettingsRecord::HelpFirst) addHelp();

    if (m_form == TBookForm::Section) {
        // Every entry but the settings and the help chapter is a chapter, in archive order.
        if (m_zip.Count() > MaxBookChapters + 2)
            throw TFormatError(QStringLiteral("The book has more than %1 chapters, the most a book may have.")
                                   .arg(QString::number(MaxBookChapters)));
        for (int i = 0; i < m_zip.Count(); ++i) {
            const QString name = m_zip.FullName(i);
            if (name == SectionSettingsEntryName || name == HelpEntryName) continue;
            TBookChapter chapter;
            chapter.Title = name;
            chapter.EntryName = name;
            chapter.Keys = {name};
            TContentsNode node;
            node.Text = name;
            node.Chapter = addChapter(chapter);
            m_contents << node;
        }
    } else {
        bool found = false;
        const QByteArray sections = entry(SectionsEntryName, &found);
        if (found) {
            checkLines(sections, MaxSections, QStringLiteral("The list of sections"),
                       QStringLiteral("sections"));
            for (const QString& section : BookListLines(sections)) {
                TContentsNode node;
                node.Text = section;
                bool listFound = false;
                const QByteArray list = entry(section, &listFound);
                // The chapter count is checked before each section's list is expanded. With 99,990
                // chapters so far and a list of 20 lines, the total reaches 100,010 and the book
                // is refused.
                if (m_chapters.size() + lineCount(list) > MaxBookChapters)
                    throw TFormatError(
                        QStringLiteral("The book has more than %1 chapters (counted to the chapter list "
                                       "of section \"%2\"), the most a book may have.")
                            .arg(QString::number(MaxBookChapters), section));
                // A missing chapter list is recorded as a problem rather than thrown. Its empty
                // bytes give no lines, so the section still appears, with no chapters.
                if (!listFound)
                    m_contentsProblems
                        << QStringLiteral("The chapter list of section \"%1\" is missing from the book.")
                               .arg(section);
                for (const QString& title : BookListLines(list)) {
                    TBookChapter chapter;
                    chapter.Title = title;
                    chapter.Section = section;
                    // Section "Intro" with title "Start" is stored under "Intro", kKeyJoin,
                    // "Start".
                    chapter.EntryName = section + kKeyJoin + title;
                    chapter.Keys = {chapter.EntryName};
                    node.Children << addChapter(chapter);
                }
                m_contents << node;
            }
        } else {
            // Without a sections list the book's chapters have no sections; a missing titles entry
            // gives empty bytes and so a book with no chapters.
            const QByteArray titles = entry(AnonymousEntryName, &found);
            checkLines(titles, MaxBookChapters, QStringLiteral("The list of chapters"),
                       QStringLiteral("chapters"));
            for (const QString& title : BookListLines(titles)) {
                TBookChapter chapter;
                chapter.Title = title;
                chapter.EntryName = AnonymousChapterPrefix + title;
                // A chapter of a book without sections is linked as "¬title".
                chapter.Keys = {kKeyJoin + title, chapter.EntryName};
                TContentsNode node;
                node.Text = title;
                node.Chapter = addChapter(chapter);
                m_contents << node;
            }
        }
    }

    if (m_settings.HelpChapter == TBookSettingsRecord::HelpLast) addHelp();
}

void TBook::readBaggage()
{
    // Only the full form carries baggage lists.
    if (m_form != TBookForm::Full) return;
    bool namesFound = false, optionsFound = false;
    const QByteArray names = entry(BaggageEntryName, &namesFound);
    const QByteArray options = entry(OptionsEntryName, &optionsFound);
    // A book with neither list simply has no baggage and no problem.
    if (!namesFound && !optionsFound) return;
    // Damaged baggage lists leave the chapters readable; the reader is told.
    if (namesFound != optionsFound) {
        m_baggageProblem = QStringLiteral("The baggage of the book is damaged: its list of %1 is missing.")
                               .arg(namesFound ? QStringLiteral("options") : QStringLiteral("names"));
        return;
    }
    QList<TBaggageEntry> entries;
    try {
        // When the lists cannot be combined, the book keeps no baggage at all and only the problem
        // text is set.
        entries = BaggageFromText(names, options, QStringLiteral("the book"));
    } catch (const TError& error) {
        m_baggageProblem = QStringLiteral("The baggage of the book is damaged: %1").arg(error.text());
        return;
    }
    for (const TBaggageEntry& e : entries) {
        TBookBaggage item;
        item.Name = e.Name;
        item.Options = e.Options;
        // An entry whose options cannot be parsed is still kept, with its Problem set, so the
        // baggage indices that file links use stay in step.
        try {
            item.Parsed = ParseBaggageOptions(e.Options, e.Name);
        } catch (const TError& error) {
            item.Problem = error.text();
            const QChar first = e.Options.isEmpty() ? QChar() : e.Options.front();
            // The storage type falls back to the first option character when it is '0' to '5',
            // else to stStoreInBook. For example, options beginning "3" still mark the entry
            // hidden. The action is cleared so the entry does nothing.
            item.Parsed.StorageType = first >= u'0' && first <= u'5' ? first.unicode() - '0' : stStoreInBook;
            item.Parsed.Action = baNone;
        }
        m_baggage << item;
    }

    bool linksFound = false;
    // A missing links entry gives empty bytes, so no chapter gets buttons.
    const QByteArray links = entry(FileLinksEntryName, &linksFound);
    try {
        checkLines(links, MaxFileLinkLines, QStringLiteral("The list of file links"),
                   QStringLiteral("file links"));
    } catch (const TError& error) {
        // Too many link lines keep the baggage entries but add no links at all.
        m_baggageProblem = QStringLiteral("The baggage of the book is damaged: %1").arg(error.text());
        return;
    }
    for (const QString& line : BookListLines(links)) {
        // The indices never hold "=", so a key that does is still found.
        const qsizetype eq = line.lastIndexOf(u'=');
        if (eq < 0) continue;
        QList<int> indices;
        // Indices are separated by ';'. Pieces that are not numbers are dropped: "Intro=0;x;2"
        // gives key "Intro" and indices 0 and 2.
        for (const QString& piece : line.mid(eq + 1).split(u';', Qt::SkipEmptyParts)) {
            bool ok = false;
            const int i = piece.trimmed().toInt(&ok);
            if (ok) indices << i;
        }
        m_fileLinks.append({line.left(eq), indices});
    }
}

QByteArray TBook::ChapterData(int chapter)
{
    // `chapter` must be a valid index into Chapters(); only a missing archive entry is reported as
    // an error.
    const TBookChapter& c = m_chapters.at(chapter);
    bool found = false;
    QByteArray data = entry(c.EntryName, &found);
    if (!found)
        throw TFormatError(
            QStringLiteral("The chapter \"%1\" is missing from the book %2.")
                .arg(c.Section.isEmpty() ? c.Title : c.Section + QStringLiteral(" - ") + c.Title,
                     shown(m_archivePath)));
    return data;
}

bool TBook::IsRtf(QByteArrayView data)
{
    qsizetype i = 0;
    // Leading spaces, tabs, CR and LF are skipped before the "{\rtf" test; empty or all-blank data
    // is plain text.
    while (i < data.size() && (data[i] == ' ' || data[i] == '\r' || data[i] == '\n' || data[i] == '\t'))
        ++i;
    return data.sliced(i).startsWith("{\\rtf");
}

QList<int> TBook::LinkedBaggage(int chapter) const
{
    QList<int> result;
    const QStringList& keys = m_chapters.at(chapter).Keys;
    for (const auto& [key, indices] : m_fileLinks) {
        // Chapter keys are matched without regard to case. A chapter without a section has two
        // keys, so links under either key give it buttons.
        if (!keys.contains(key, Qt::CaseInsensitive)) continue;
        for (int i : indices)
            if (i >= 0 && i < m_baggage.size() && !m_baggage[i].Hidden() && !result.contains(i)) result << i;
    }
    return result;
}

QList<int> TBook::LinkedChapters(int baggage) const
{
    QList<int> result;
    const TBookBaggage& item = m_baggage.at(baggage);
    // Only an entry whose options ask to link to chapters has any. Each key adds matching chapters
    // in reading order, and duplicates are dropped.
    if (!item.Parsed.LinkChapter) return result;
    for (const QString& key : item.Parsed.ChapterKeys())
        for (int c = 0; c < m_chapters.size(); ++c)
            if (m_chapters[c].Keys.contains(key, Qt::CaseInsensitive) && !result.contains(c)) result << c;
    return result;
}

int TBook::FindBaggage(const QString& name) const
{
    // The exact-case pass runs over the whole list first, so with "A.TXT" at 0 and "a.txt" at 1,
    // looking up "a.txt" returns 1.
    for (int i = 0; i < m_baggage.size(); ++i)
        if (m_baggage[i].Name == name) return i;
    for (int i = 0; i < m_baggage.size(); ++i)
        if (m_baggage[i].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString TBook::StoredEntryName(int baggage)
{
    // The compiler stores a file under its full path; the separators and the drive may
    // have been written either way.
    const QString name = m_baggage.at(baggage).Name;
    QString slashes = name;
    slashes.replace(u'\\', u'/');
    QString bare = slashes;
    // A drive prefix is dropped only when the first character is a letter followed by ':'.
    if (bare.size() >= 2 && bare[1] == u':' && bare[0].isLetter()) bare = bare.mid(2);
    while (bare.startsWith(u'/'))
        bare = bare.mid(1);
    QString backslashes = bare;
    backslashes.replace(u'/', u'\\');
    // Candidates are tried in this order and the first one present wins. "C:\\Books\\pic.bmp" is
    // tried as itself, then "C:/Books/pic.bmp", "Books/pic.bmp", "/Books/pic.bmp" and
    // "Books\\pic.bmp".
    for (const QString& candidate : {name, slashes, bare, QStringLiteral("/") + bare, backslashes})
        if (!candidate.isEmpty() && m_zip.IndexOf(candidate) >= 0) return candidate;
    return {};
}

void TBook::ExtractBaggage(int baggage, QIODevice& device)
{
    const QString name = StoredEntryName(baggage);
    // An entry that cannot be found is reported by its button caption, not by its stored path.
    if (name.isEmpty())
        throw TFormatError(QStringLiteral("The file \"%1\" is missing from the book %2.")
                               .arg(m_baggage.at(baggage).Caption(), shown(m_archivePath)));
    m_zip.UnZipToStream(name, device);
}
