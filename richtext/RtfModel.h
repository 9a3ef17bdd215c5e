#pragma once

// The RTF reader's picture of a document between reading and building the QTextDocument:
// paragraphs with their runs, and tables whose column grid is only known when all their rows
// have been read. Internal to the reader.

#include "richtext/RichText.h"

#include <QColor>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextListFormat>

#include <memory>
#include <vector>

class QTextDocument;

namespace Rtf::detail {

// A picture or an embedded object shown by its result picture.
struct TPictureRun
{
    RichText::TPicture picture;
    QByteArray objectGroup; // the whole {\object ...} group, or empty for a plain picture
};

struct TRun
{
    QString text;                         // empty for a picture
    int format = 0;                       // index into TModel::formats
    std::shared_ptr<TPictureRun> picture; // set for a picture
};

struct TParagraph
{
    QTextBlockFormat block;
    int markFormat = 0; // format of the paragraph mark
    int list = -1;      // index into TModel::lists
    std::vector<TRun> runs;

    bool empty() const { return runs.empty(); }
};

struct TTable;

// One paragraph or one table of a document body or a table cell.
struct TItem
{
    TParagraph paragraph;
    std::unique_ptr<TTable> table;
};

struct TCell
{
    std::vector<TItem> items;
    int right = 0;                                // right boundary in twips, from the row's left edge
    bool mergeFirst = false, mergeNext = false;   // horizontal merge
    bool vmergeFirst = false, vmergeNext = false; // vertical merge
    QColor background;
};

struct TRow
{
    std::vector<TCell> cells;
    int left = 0; // left edge in twips
    int gap = 108;
    bool borders = false;
};

struct TTable
{
    std::vector<TRow> rows;
};

struct TList
{
    QTextListFormat format;
};

struct TModel
{
    std::vector<TItem> body;
    std::vector<QTextCharFormat> formats;
    std::vector<TList> lists;
};

// Builds the document from the model, replacing the document's content.
void build(TModel& model, QTextDocument& document);

} // namespace Rtf::detail
