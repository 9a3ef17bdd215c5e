#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>

class QLabel;
class TBookProject;

// The hints of the file cell of a chapter found beside the moved project (%1: the stored
// path) and of one that several files beside it could be (%1: those files, one a line).
inline const QString FileCellFoundHint = QStringLiteral("Found beside the project (stored as %1)");
inline const QString FileCellAmbiguousHint = QStringLiteral(
    "Not found: more than one file beside the project could be this chapter, so the stored path "
    "is kept:\n%1");

// The current chapter list of the project as a table: the label cells are the row
// headers, the file, title and any further cells the columns. Edits go straight into the
// project's list; a cell the list cannot store is refused with a message that names the
// character. The model reads the project at every call, so after the project replaced
// its list (a section switch, a load) the owner calls Refresh. The file cell of a chapter
// found beside a moved project is in italics with a hint naming the stored path; that of
// a chapter several files could be is in italics and the palette's link colour, with a
// hint naming the files.
class TChapterGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TChapterGridModel(TBookProject& project, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // The project's list was replaced.
    void Refresh();
    // Moves a whole row, its label included.
    void MoveRow(int from, int to);

    // Grid column `column` (0 the labels) of data row `row` (from 0), or an empty string.
    QString Cell(int row, int column) const;

private:
    TBookProject& m_project;
};

// The header of the grid: the row headers are the fixed label cells, dragged to move a
// row. Reports every mouse release after the header has handled it.
class TGridHeader : public QHeaderView
{
    Q_OBJECT
public:
    using QHeaderView::QHeaderView;

signals:
    void released(Qt::MouseButton button, const QPoint& pos, const QPoint& globalPos);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

// The chapter grid: cells edited in place with the editor shown on the current cell,
// Tab from cell to cell, rows moved by dragging their label cell, only a vertical
// scroll bar. Grid rows and columns count as on screen: row 0 is the header row and
// column 0 the label column.
class TChapterGrid : public QTableView
{
    Q_OBJECT
public:
    TChapterGrid(TChapterGridModel* model, QWidget* parent = nullptr);

    TChapterGridModel* Model() const { return m_model; }
    TGridHeader* RowHeader() const { return m_rowHeader; }
    TGridHeader* ColumnHeader() const { return m_columnHeader; }

    // The grid row and column of the current cell (row 0 when there is none).
    int CurrentRow() const;
    int CurrentColumn() const;
    // Makes a cell of a data row current (column 1 or more).
    void SetCurrentCell(int row, int column);
    // Writes an open cell editor's text into the list and closes it.
    void CommitEdit();
    // The open cell editor, or null.
    QWidget* Editor() const { return m_editor; }
    // The grid width of a column (0 the label column).
    void SetGridColumnWidth(int column, int width);
    int GridColumnWidth(int column) const;
    // The grid cell under a point of the viewport, the row header or the column header,
    // as (row, column); -1 where there is none.
    QPoint CellAt(const QWidget* where, const QPoint& pos) const;

    // The model's list was replaced: reread it, keeping the current cell where it can.
    void Reload();

signals:
    // A row was dragged by its label cell from grid row `from` to `to`.
    void rowMoved(int from, int to);
    // A mouse button was released over the grid (any part of it).
    void mouseReleased(Qt::MouseButton button, int row, int column, const QPoint& globalPos);
    // A key was released; `column` is the current grid column.
    void keyReleased(int key, int column);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void reset() override;

private:
    friend class TGridDelegate;
    void placeCorner();

    TChapterGridModel* m_model;
    TGridHeader* m_rowHeader;
    TGridHeader* m_columnHeader;
    QLabel* m_corner = nullptr;
    QPointer<QWidget> m_editor;
};
