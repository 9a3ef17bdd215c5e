#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

// The field separator: follows every field of a record and separates the cells of a
// chapter list (U+00A4, the byte 0xA4).
inline constexpr QChar FieldSeparator = QChar(0x00A4);

// The label the organiser gives the first row of a new list and each new row.
inline const QString NewRowLabel = QStringLiteral(" Menu");

// The column titles of a list at start-up.
inline const QStringList DefaultColumnTitles = {QString(), QStringLiteral("Chapter File"),
                                                QStringLiteral("Chapter Name")};

// The three columns every list has; lists read with more cells raise the column count.
inline constexpr int MinColumnCount = 3;

// Bounds far above any real list that keep a damaged or hostile list from filling memory
// (every row is padded to the widest): the rows of one list, title row included, and the
// cells of one row.
inline constexpr qsizetype MaxChapterListRows = 100000;
inline constexpr qsizetype MaxChapterListCells = 32;

// One section. Its name is also the full name of the archive entry holding its list.
struct TSectionEntry
{
    QString Name;

    bool operator==(const TSectionEntry&) const = default;
};

// One row of a chapter list.
struct TChapterEntry
{
    QString MenuLabel;      // cell 0: display label, " Menu" for new rows
    QString ChapterFile;    // cell 1: path of the RTF or TXT file
    QString ChapterName;    // cell 2: the title in the book; may be empty
    QStringList ExtraCells; // cells 3 and up, kept as they were read

    // The row's cells, padded with empty cells to `count` (never cut below its own).
    QStringList Cells(int count = MinColumnCount) const;
    static TChapterEntry FromCells(const QStringList& cells);

    bool operator==(const TChapterEntry&) const = default;
};

// Chapter list text: one line per row (the title row first), the cells of a line joined
// by the separator byte, every line ended by CR LF. Nothing is escaped, so a cell must not
// hold the separator, a line break or a NUL character.
namespace ChapterListText {

// The separator's byte. Throws TEncodingError when the character has none.
char SeparatorByte(QChar separator);

// The lines of `text` split into cells (see TextLines::Split for the line ends; n
// separators give n + 1 cells, an empty line one empty cell). A list beyond the bounds
// above throws TFormatError naming `source` (the file, or the entry and its archive) and
// the bound.
QList<QStringList> Read(QByteArrayView text, QChar separator, const QString& source = QString());

// Rows (the title row first) as text, every row padded with empty cells to `columns`.
// Throws TEncodingError naming the row and column of a cell that cannot be written.
QByteArray Write(const QList<QStringList>& rows, int columns, QChar separator);

} // namespace ChapterListText

// The problem with a cell of the chapter grid (the separator, a line break, a NUL or a
// character outside Windows-1252), or an empty string. `what` names the cell in the
// message, for example "The chapter name \"A\u00a4B\"".
QString ChapterCellProblem(const QString& cell, const QString& what = QString());

// The same for grid cell `column` of a chapter row (1 the file, 2 the name, 3 and up the
// further cells), the cell named in the message by its kind.
QString ChapterCellTextProblem(int column, const QString& text);
