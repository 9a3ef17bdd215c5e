/*
 * Converts chapter rows to and from cell lists, and reads and writes chapter list text as
 * Windows-1252 bytes: one separator byte between cells, CR LF after each row. Reading checks the
 * row and cell bounds before splitting, so an oversized list fails early. Writing checks every
 * cell for characters that would break the row structure and throws before encoding it. The cell
 * problem checks serve the chapter grid, so a bad cell can be reported when it is entered.
 */
#include "project/ChapterList.h"

#include "platform/Errors.h"
#include "platform/TextLines.h"
#include "platform/Win1252.h"

QStringList TChapterEntry::Cells(int count) const
{
    // Fixed fields come first in cell order, then the extras: a row with two extra cells asked for
    // 3 gives 5 cells.
    QStringList cells{MenuLabel, ChapterFile, ChapterName};
    cells += ExtraCells;
    while (cells.size() < count)
        cells.append(QString());
    return cells;
}

TChapterEntry TChapterEntry::FromCells(const QStringList& cells)
{
    TChapterEntry row;
    // value() returns an empty string past the end, so a one-cell row gets an empty file and name.
    row.MenuLabel = cells.value(0);
    row.ChapterFile = cells.value(1);
    row.ChapterName = cells.value(2);
    // Only cells beyond the third become extras; a three-cell row has none.
    if (cells.size() > MinColumnCount) row.ExtraCells = cells.mid(MinColumnCount);
    return row;
}

namespace ChapterListText {

char SeparatorByte(QChar separator)
{
    const auto byte = Win1252::byteOf(separator.unicode());
    // A character with no Windows-1252 byte is refused, as are CR and LF, which already end lines,
    // and NUL.
    if (!byte || *byte == '\r' || *byte == '\n' || *byte == 0)
        throw TEncodingError(QStringLiteral("%1 cannot separate the cells of a chapter list.")
                                 .arg(DescribeCharacter(separator.unicode())));
    return char(*byte);
}

QList<QStringList> Read(QByteArrayView text, QChar separator, const QString& source)
{
    const char sep = SeparatorByte(separator);
    auto beyond = [&](const QString& why) {
        const QString list = source.isEmpty() ? QStringLiteral("The chapter list")
                                              : QStringLiteral("The chapter list ") + source;
        return TFormatError(QStringLiteral("%1 cannot be read: %2.").arg(list, why));
    };
    // The row count is taken from the raw text, so a list with too many rows is refused before any
    // row is built.
    if (TextLines::Count(text) > MaxChapterListRows)
        throw beyond(QStringLiteral("it has more than %1 rows, the most a chapter list may hold")
                         .arg(MaxChapterListRows));
    QList<QStringList> rows;
    const QList<QByteArray> lines = TextLines::Split(text);
    rows.reserve(lines.size());
    for (const QByteArray& line : lines) {
        // n separators make n + 1 cells, so 32 separators (33 cells) is the first count refused.
        if (line.count(sep) >= MaxChapterListCells)
            throw beyond(QStringLiteral("row %1 has %2 cells, and a row may hold at most %3")
                             .arg(rows.size())
                             .arg(line.count(sep) + 1)
                             .arg(MaxChapterListCells));
        QStringList cells;
        qsizetype start = 0;
        // Letting i reach line.size() closes the last cell: "a¤¤b" gives "a", "", "b", and an
        // empty line gives one empty cell.
        for (qsizetype i = 0; i <= line.size(); ++i) {
            if (i == line.size() || line[i] == sep) {
                cells.append(Win1252::decode(QByteArrayView(line).sliced(start, i - start)));
                start = i + 1;
            }
        }
        rows.append(std::move(cells));
    }
    return rows;
}

QByteArray Write(const QList<QStringList>& rows, int columns, QChar separator)
{
    const char sep = SeparatorByte(separator);
    QByteArray out;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QStringList& cells = rows[r];
        // Longer rows keep all their cells; a two-cell row with columns 3 writes "x¤y¤" followed
        // by CR LF.
        const qsizetype count = std::max<qsizetype>(columns, cells.size());
        for (qsizetype c = 0; c < count; ++c) {
            if (c > 0) out += sep;
            // A padding cell adds only its separator.
            if (c >= cells.size()) continue;
            const QString& cell = cells[c];
            // Row 0 is the title row, so its cells are named as column titles; data rows are named
            // by their index r, counting from 1.
            const QString what =
                r == 0 ? QStringLiteral("The title of column %1, %2")
                             .arg(QString::number(c + 1), QuotedValue(cell))
                       : QStringLiteral("The cell %1 in row %2, column %3")
                             .arg(QuotedValue(cell), QString::number(r), QString::number(c + 1));
            QString problem = TextProblem(what, cell, LineBreakAndNulCharacters,
                                          QStringLiteral("would end its row of the chapter list"));
            // The separator is checked only when no other problem was found, so each cell yields
            // one message.
            if (problem.isEmpty() && cell.contains(separator))
                problem = QStringLiteral("%1 contains %2, which separates the cells of a chapter list.")
                              .arg(what, DescribeCharacter(separator.unicode()));
            if (!problem.isEmpty()) throw TEncodingError(problem);
            out += Win1252::encode(cell);
        }
        out += "\r\n";
    }
    return out;
}

} // namespace ChapterListText

QString ChapterCellProblem(const QString& cell, const QString& what)
{
    const QString subject = what.isEmpty() ? QStringLiteral("The text %1").arg(QuotedValue(cell)) : what;
    QString problem = TextProblem(subject, cell, LineBreakAndNulCharacters,
                                  QStringLiteral("would end its row of the chapter list"));
    // Always tests FieldSeparator, unlike Write, which tests the separator it is given.
    if (problem.isEmpty() && cell.contains(FieldSeparator))
        problem = QStringLiteral("%1 contains %2, which separates the cells of a chapter list.")
                      .arg(subject, DescribeCharacter(FieldSeparator.unicode()));
    return problem;
}

QString ChapterCellTextProblem(int column, const QString& text)
{
    // Column 0, the menu label, and columns 3 and up are all named as "The cell".
    const QString what = column == 1   ? QStringLiteral("The chapter file %1").arg(QuotedValue(text))
                         : column == 2 ? QStringLiteral("The chapter name %1").arg(QuotedValue(text))
                                       : QStringLiteral("The cell %1").arg(QuotedValue(text));
    return ChapterCellProblem(text, what);
}
