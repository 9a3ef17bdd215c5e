#pragma once

#include "archive/ZipArchive.h"
#include "baggage/Baggage.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>
#include <QStringList>

class QIODevice;

// A compiled book as its reader sees it: where its archive lies, its settings record, its
// contents (sections, chapters, the help chapter), its baggage and the baggage buttons
// each chapter shows. Nothing here knows of a window; the reader's window, its --dump and
// the tests all read a book through TBook.

// The two kinds of book: the full book ("[@@]Settings", chapters named by section and
// title) and the single-section book ("1", chapters named by their title alone).
enum class TBookForm
{
    Full,
    Section
};

// The settings record of a book, read back.
struct TBookSettingsRecord
{
    bool AllowCopy = false;
    bool AllowPrint = false;
    bool AllowFind = false;
    bool AllowSave = false;
    bool RecogniseURLs = false;
    QString FixedField;  // field 6
    int HelpChapter = 0; // 0 none, 1 first, 2 last
    QString Title;
    // The full form's random number, the section form's fixed field 9.
    QString Identifier;
    // The page colour: an RGB value (red in the low byte) or a system colour (high byte
    // 0x80, index in the low byte). The section form carries none: the window colour.
    qint32 PaperColour = DefaultPaperColour;
    bool HasAbout = false; // the full form carries an author block
    QString AuthorText;    // lines separated by CR LF

    static constexpr qint32 DefaultPaperColour = qint32(-2147483643); // system colour 5
    static constexpr int HelpNone = 0;
    static constexpr int HelpFirst = 1;
    static constexpr int HelpLast = 2;
};

// Reads a settings record as the book stores it (without its last character). A record
// that lacks fields, whose numbers are not numbers or that does not end with "###"
// throws TFormatError naming `source`.
TBookSettingsRecord ParseBookSettings(QByteArrayView stored, TBookForm form, const QString& source);

// The lines of a list entry: CR LF, CR or LF end a line; empty lines are left out.
QStringList BookListLines(QByteArrayView bytes);

// One chapter of the book, in reading order.
struct TBookChapter
{
    QString Title;     // as the contents show it
    QString Section;   // empty for a chapter outside sections and for the help chapter
    QString EntryName; // the archive entry that holds its text
    // The chapter keys under which file links name the chapter (compared without regard
    // to letter case).
    QStringList Keys;
    bool IsHelp = false;
};

// One line of the contents: a chapter (Chapter >= 0), or a section with its chapters.
struct TContentsNode
{
    QString Text;
    int Chapter = -1;
    QList<int> Children; // chapter indices of a section
    bool IsSection() const { return Chapter < 0; }
};

// One baggage entry of the book.
struct TBookBaggage
{
    QString Name;
    QString Options;
    TBaggageOptions Parsed;
    QString Problem; // why the option string cannot be read, or empty

    int StorageType() const { return Parsed.StorageType; }
    // Stored in the book's archive (types 0-3).
    bool Stored() const { return StorageType() >= stStoreInBook && StorageType() <= stHideInDll; }
    // Kept out of sight (types 2 and 3), or unreadable.
    bool Hidden() const;
    // The text of the entry's button: the file name of a file, the caption of a command.
    QString Caption() const;
};

// The most any entry of a book archive may hold when it is read into memory.
constexpr qint64 BookEntryLimit = qint64(256) << 20;
// The most chapters a book may have (every section's together), and the most lines its
// file links may hold. Far above any real book, they keep a hostile book, whose sections
// may all name one long list, from taking the reader's memory and time.
constexpr qsizetype MaxBookChapters = 100000;
constexpr qsizetype MaxFileLinkLines = 100000;

// One open book. Open reads the settings, the contents, the baggage lists and the file
// links at once; chapter texts and baggage files are read when asked for.
class TBook
{
public:
    TBook();
    ~TBook();
    TBook(const TBook&) = delete;
    TBook& operator=(const TBook&) = delete;

    // Opens the book at `bookPath` (a compiled book's executable, or the .dat file itself)
    // with the book archive password: the archive appended to the file, else the .dat file
    // of the same base name beside it. Throws TFileError when there is no archive,
    // TFormatError or TZipError when it cannot be read.
    void Open(const QString& bookPath, const QByteArray& password);

    // The archive of a book: `bookPath` itself when a ZIP archive ends it (the end record
    // closes the file exactly), else the .dat file beside it. Throws TFileError saying
    // where it looked.
    static QString LocateArchive(const QString& bookPath, bool* appended = nullptr);
    // A ZIP archive ends the file: its end record is the file's last record.
    static bool EndsWithArchive(const QString& path);
    // `path` with its extension (the last "." of the file name on) replaced by `extension`.
    static QString WithExtension(const QString& path, const QString& extension);

    const QString& BookPath() const { return m_bookPath; }
    const QString& ArchivePath() const { return m_archivePath; }
    // The archive is in the book's own file (appended to the reader), not beside it.
    bool Appended() const { return m_appended; }
    // The folder of the book, where files that are not stored are found.
    QString BookFolder() const;

    TBookForm Form() const { return m_form; }
    const TBookSettingsRecord& Settings() const { return m_settings; }
    // The book's icon file, or empty when it has none.
    const QByteArray& IconBytes() const { return m_iconBytes; }

    const QList<TBookChapter>& Chapters() const { return m_chapters; }
    const QList<TContentsNode>& Contents() const { return m_contents; }
    // Problems with the contents (a section's list missing), for the reader to see.
    const QStringList& ContentsProblems() const { return m_contentsProblems; }
    // The chapter's text as stored: RTF or plain text. Throws TFormatError when the entry
    // is missing, TZipError when it cannot be read.
    QByteArray ChapterData(int chapter);
    static bool IsRtf(QByteArrayView data);

    const QList<TBookBaggage>& Baggage() const { return m_baggage; }
    // Why the baggage lists cannot be read, or empty.
    const QString& BaggageProblem() const { return m_baggageProblem; }
    // The entries the file links name for a chapter, in order, each once; hidden entries
    // and indices outside the list are left out.
    QList<int> LinkedBaggage(int chapter) const;
    // The chapters an entry links to (its ChapterLinks found among the chapters).
    QList<int> LinkedChapters(int baggage) const;
    // The entry whose Name equals `name` (letter case counts, then not), or -1.
    int FindBaggage(const QString& name) const;
    // The archive entry holding a stored file (found by its name in the baggage list),
    // or an empty string.
    QString StoredEntryName(int baggage);
    // Writes a stored file's bytes to `device` (open for writing). Throws TFormatError when
    // the file is missing from the archive.
    void ExtractBaggage(int baggage, QIODevice& device);

    // The file links as read: chapter key and entry indices.
    const QList<QPair<QString, QList<int>>>& FileLinks() const { return m_fileLinks; }

private:
    void readSettings();
    void readContents();
    void readBaggage();
    QByteArray entry(const QString& name, bool* found = nullptr);
    int addChapter(const TBookChapter& chapter);

    TZipArchive m_zip;
    QString m_bookPath;
    QString m_archivePath;
    bool m_appended = false;
    TBookForm m_form = TBookForm::Full;
    TBookSettingsRecord m_settings;
    QByteArray m_iconBytes;
    QList<TBookChapter> m_chapters;
    QList<TContentsNode> m_contents;
    QStringList m_contentsProblems;
    QList<TBookBaggage> m_baggage;
    QString m_baggageProblem;
    QList<QPair<QString, QList<int>>> m_fileLinks;
};
