#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Baggage: the extra files and command buttons that a compiled book carries or refers
// to. One entry is a name and an option string, a compact record that the book's
// reader program interprets: every separator, marker and field order is fixed.
// Nothing here knows of a window.

// One baggage entry. Its position in the list (from 0) is its identity in the file links.
struct TBaggageEntry
{
    // Storage types 0-3: the full path of the source file; 4: the path relative to the
    // compiled book's folder; 5: the text on the button.
    QString Name;
    // The option string (FormatBaggageOptions / ParseBaggageOptions).
    QString Options;

    bool operator==(const TBaggageEntry&) const = default;
};

// Storage types.
enum TStorageType : int
{
    stStoreInBook = 0,
    stStoreInDll = 1,
    stHideInBook = 2,
    stHideInDll = 3,
    stDoNotStore = 4,
    stCommandString = 5,
};

// Actions of the entry's button.
enum TBaggageAction : int
{
    baNone = -1,
    baRunFile = 0,
    baRunWithArguments = 1,
    baPassToBaggageProgram = 2,
    baPassToExternalProgram = 3,
};

// The decoded option string, fields in the order in which they stand in the text.
struct TBaggageOptions
{
    int StorageType = stStoreInBook; // one digit, 0-5
    bool SaveToDisk = false;
    bool LinkChapter = false;
    // The linked chapters as chapter keys (section name, U+00AC, chapter title), each
    // followed by ";". Written only when LinkChapter is set.
    QString ChapterLinks;
    bool DisplayWithText = false; // written only when LinkChapter is set
    int Action = baRunFile;       // 0-3, or -1 for none
    QStringList Description;      // lines
    QStringList ExtractFiles;     // names of other baggage entries
    QString ActionValue;

    // The keys of ChapterLinks: every piece that a ";" ends, empty pieces left out.
    QStringList ChapterKeys() const;

    bool operator==(const TBaggageOptions&) const = default;
};

// The option string of an entry added through the file dialog (stored within the book,
// not savable, not linked, run file only) and of one added by typing a path or a button
// text (not stored). The trailing "\u00a4####" stands where the optional blocks go; every
// reader ignores it and the writer never produces it.
inline const QString DefaultFileOptions = QStringLiteral("0\u00a40\u00a40\u00a40\u00a4\u00a4####");
inline const QString DefaultPathOptions = QStringLiteral("4\u00a40\u00a40\u00a40\u00a4\u00a4####");

// Separators and markers of the option string.
inline constexpr QChar OptionSeparator = QChar(0x00A4);   // after every fixed field
inline constexpr QChar ChapterKeyJoin = QChar(0x00AC);    // section name, this, chapter title
inline constexpr QChar DescriptionMarker = QChar(0x00A2); // opens the description block
inline constexpr QChar DescriptionLineJoin = QChar(0x00F0);
inline constexpr QChar ExtractMarker = QChar(0x00A7);     // opens and closes the extract list
inline constexpr QChar ActionValueMarker = QChar(0x0152); // the byte 0x8C
inline constexpr QChar BlockEndMark = QChar(0x00BF);      // follows the closing marker

// The text form of `options`. Throws TEncodingError when a value cannot be written so that
// it reads back (a separator or marker inside it, a line break, a character outside
// Windows-1252) or the storage type is not one of 0-5.
QString FormatBaggageOptions(const TBaggageOptions& options);

// Reads an option string step by step:
//  1. storage type, save to disk, link: each the first character of what remains, as a
//     digit; reading goes on after the next separator;
//  2. when linked: the links up to the next separator (a ";" is added to a text that does
//     not end with one), then "display with text" from the first character of what
//     remains, and on after the next separator;
//  3. the action up to the next separator, as a signed decimal number;
//  4. the description between the first U+00A2 and the first U+00A2 U+00BF "###" of the
//     rest, split into lines at U+00F0;
//  5. the extract list between the first U+00A7 and the first U+00A7 "##" of the whole
//     string: each piece that a ";" ends is one name, a last piece without ";" is dropped;
//  6. the action value between the first 0x8C and the first 0x8C U+00BF "###" of the rest.
// A fixed field that is not a number throws TFormatError naming the entry `entryName`.
TBaggageOptions ParseBaggageOptions(const QString& options, const QString& entryName = QString());

// The file links of a compiled book: "chapter key=i;j;" for each chapter under which the
// book shows baggage buttons, in order of first appearance. Keys compare without regard
// to letter case (the line keeps the first spelling); an entry linked twice to one key
// adds its index twice. Only entries that are linked and shown with the text count.
// Throws TFormatError naming the entry whose option string cannot be read.
QStringList BuildFileLinks(const QList<TBaggageEntry>& baggage);

// The two parallel line lists of a baggage list ("[@@]Baggage" and "[@@]Options").
// Each throws TEncodingError when a name or option string cannot stand on one line.
QByteArray BaggageNamesText(const QList<TBaggageEntry>& baggage);
QByteArray BaggageOptionsText(const QList<TBaggageEntry>& baggage);
// The most entries a baggage list may hold: far above any real book, it keeps a damaged or
// hostile list from filling memory.
inline constexpr qsizetype MaxBaggageEntries = 10000;

// Gives every reference that an entry makes to another entry by name (its files to
// extract, and the program of "pass to a baggage program" or "pass to an external
// program") the new name of a renamed entry: `renamed` maps old names to new ones. A name
// matches as the reader finds an entry: exactly, else without regard to letter case. An
// option string that names none of them, or that cannot be read or written back, stays as
// it was.
void RenameBaggageReferences(QList<TBaggageEntry>& baggage, const QHash<QString, QString>& renamed);

// Pairs the two lists line by line. Throws TFormatError naming `source` when they do not
// hold the same number of lines, or more than MaxBaggageEntries.
QList<TBaggageEntry> BaggageFromText(QByteArrayView names, QByteArrayView options, const QString& source);

// Entry names of the baggage lists and of the file links.
inline const QString BaggageEntryName = QStringLiteral("[@@]Baggage");
inline const QString OptionsEntryName = QStringLiteral("[@@]Options");
inline const QString FileLinksEntryName = QStringLiteral("[@@]FileLinks");

// Checks for the values the baggage editor takes in. Each returns a message naming the
// value and the character that cannot be stored, or an empty string when it can be.
QString BaggageNameProblem(const QString& name);
// One chapter key (section name, U+00AC, chapter title) as it is added to the links.
QString ChapterKeyProblem(const QString& key);
// The whole links text (keys each followed by ";").
QString ChapterLinksProblem(const QString& links);
QString DescriptionProblem(const QStringList& lines);
QString ExtractFilesProblem(const QStringList& names);
QString ActionValueProblem(const QString& value);
// All of the above for a whole set of options, and the storage type's range.
QString BaggageOptionsProblem(const TBaggageOptions& options);

// A name that is a full path on the author's machine (a stored file as the file dialog
// chose it): one with a drive (":") or one that starts at the root ("/" or "\"). Other
// names are paths relative to the book, program names or button texts.
bool IsFullPathName(const QString& name);
