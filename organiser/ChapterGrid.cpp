/*
 * Shows the project's current chapter list as an editable table and turns the view's events into
 * grid coordinates for the window. The model keeps no copy of the list: every call reads
 * `m_project.Chapters`, and edits go straight into the project. The chapter label is not a model
 * column but the vertical header, so model column c is grid column c + 1, and model row r is grid
 * row r + 1 (grid row 0 is the header row). The grid tracks the open cell editor through its
 * delegate, so a command can commit it first. A dragged row label is turned into a real move of
 * the list.
 */
#include "organiser/ChapterGrid.h"

#include "organiser/OrganiserImages.h"
#include "platform/Commands.h"
#include "platform/Dialogs.h"
#include "platform/TextLines.h"
#include "project/BookProject.h"

#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

// --- the model ---------------------------------------------------------------------------

TChapterGridModel::TChapterGridModel(TBookProject& project, QObject* parent)
    : QAbstractTableModel(parent), m_project(project)
{
}

int TChapterGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_project.Chapters.size());
}

int TChapterGridModel::columnCount(const QModelIndex& parent) const
{
    // One fewer than the project's columns, because the label column is shown as the row header
    // and not as a model column.
    return parent.isValid() ? 0 : m_project.ColumnCount() - 1;
}

QString TChapterGridModel::Cell(int row, int column) const
{
    // `value` gives an empty string for a column past the row's cells, so a short row reads as
    // blank cells.
    if (row < 0 || row >= m_project.Chapters.size() || column < 0) return {};
    return m_project.Chapters[row].Cells(m_project.ColumnCount()).value(column);
}

QVariant TChapterGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    // Shifted by one to skip the label column: model column 0 reads grid column 1, the file cell.
    if (role == Qt::DisplayRole || role == Qt::EditRole) return Cell(index.row(), index.column() + 1);
    // Italics, colour and hint apply only to the file column (model column 0).
    if (index.column() != 0 || index.row() >= m_project.Chapters.size()) return {};
    // The file cell of a chapter found beside the moved project, or of one that several
    // files beside it could be, says so.
    const QString& file = m_project.Chapters[index.row()].ChapterFile;
    const QString stored = m_project.StoredPathOf(file);
    const auto ambiguous = m_project.AmbiguousFiles().constFind(file);
    const bool isAmbiguous = ambiguous != m_project.AmbiguousFiles().constEnd();
    // A file that is neither found elsewhere nor ambiguous keeps the grid's normal look.
    if (stored.isEmpty() && !isAmbiguous) return {};
    switch (role) {
    case Qt::ToolTipRole:
        // An ambiguous file takes precedence: its hint lists the candidate files, one per line.
        if (isAmbiguous) return FileCellAmbiguousHint.arg(ambiguous->join(QStringLiteral("\n")));
        return FileCellFoundHint.arg(stored);
    case Qt::FontRole: {
        QFont font; // only the italics: the rest comes from the grid
        font.setItalic(true);
        return font;
    }
    case Qt::ForegroundRole:
        // Only ambiguous cells get the link colour; a file found beside the project is only
        // italic.
        if (isAmbiguous) return QGuiApplication::palette().brush(QPalette::Link);
        return {};
    default:
        return {};
    }
}

QVariant TChapterGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    // Column titles start at the label column's title, so they are shifted like the cells; a row's
    // header text is its label cell.
    if (orientation == Qt::Horizontal) return m_project.ColumnTitles.value(section + 1);
    return Cell(section, 0);
}

Qt::ItemFlags TChapterGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool TChapterGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || index.row() >= m_project.Chapters.size()) return false;
    const QString text = value.toString();
    const int column = index.column() + 1;
    // Unchanged text returns success without calling the project, so merely leaving a cell records
    // no change in the list.
    if (Cell(index.row(), column) == text) return true;
    // Nothing goes into the list that would not read back.
    const QString problem = ChapterCellTextProblem(column, text);
    if (!problem.isEmpty()) {
        // Returning false leaves the list's old text in place after the message.
        ShowError(problem);
        return false;
    }
    // Typed text is a change of the list like any other.
    m_project.SetChapterCell(index.row(), column, text);
    emit dataChanged(index, index);
    return true;
}

void TChapterGridModel::Refresh()
{
    // An empty reset is enough, because the model holds no data: views drop their state and reread
    // the project.
    beginResetModel();
    endResetModel();
}

void TChapterGridModel::MoveRow(int from, int to)
{
    const int count = int(m_project.Chapters.size());
    // A move onto itself or any index out of range is ignored, so an empty list never moves.
    if (from == to || from < 0 || to < 0 || from >= count || to >= count) return;
    // Qt's destination is the row the moved row lands before, counted before the move. Moving down
    // therefore needs to + 1: moving row 1 to 3 passes 4. Moving row 3 to 1 passes 1.
    beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    m_project.MoveChapter(from, to);
    endMoveRows();
}

// --- the header ------------------------------------------------------------------------

void TGridHeader::mouseReleaseEvent(QMouseEvent* event)
{
    QHeaderView::mouseReleaseEvent(event);
    emit released(event->button(), event->position().toPoint(), event->globalPosition().toPoint());
}

void TGridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // Saving and restoring keeps the base painting's pen and clip from affecting the glyph.
    painter->save();
    QHeaderView::paintSection(painter, rect, logicalIndex);
    painter->restore();
    // The vertical (label) sections get no glyph; only the file and name columns do.
    if (orientation() != Qt::Horizontal) return;
    // The file column carries the note pad, the name column the page with a heading.
    if (logicalIndex == 0)
        painter->drawPixmap(rect.right() - 18, rect.top() + 2, HeaderGlyph(2));
    else if (logicalIndex == 1)
        painter->drawPixmap(rect.right() - 20, rect.top() + 2, HeaderGlyph(4));
}

// --- the grid ----------------------------------------------------------------------------

// Keeps track of the open cell editor, so that a command can commit it first.
class TGridDelegate : public QStyledItemDelegate
{
public:
    explicit TGridDelegate(TChapterGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The editor is recorded in the grid's QPointer, which becomes null on its own if the
        // editor is deleted.
        m_grid->m_editor = editor;
        return editor;
    }

private:
    TChapterGrid* m_grid;
};

TChapterGrid::TChapterGrid(TChapterGridModel* model, QWidget* parent) : QTableView(parent), m_model(model)
{
    m_rowHeader = new TGridHeader(Qt::Vertical, this);
    m_rowHeader->setObjectName(QStringLiteral("RowHeader"));
    m_columnHeader = new TGridHeader(Qt::Horizontal, this);
    m_columnHeader->setObjectName(QStringLiteral("ColumnHeader"));
    setVerticalHeader(m_rowHeader);
    setHorizontalHeader(m_columnHeader);
    setModel(model);
    setItemDelegate(new TGridDelegate(this));

    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(12);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, Qt::black);
    setPalette(colours);

    // Movable row sections are what let a row be dragged by its label; the sectionMoved handler
    // below turns the drag into a list move.
    m_rowHeader->setSectionsMovable(true);
    m_rowHeader->setSectionResizeMode(QHeaderView::Fixed);
    m_rowHeader->setDefaultSectionSize(21);
    m_rowHeader->setMinimumSectionSize(21);
    // The 40-pixel label column and 21-pixel rows and header match the 40×21 corner pixmap.
    m_rowHeader->setFixedWidth(40);
    m_rowHeader->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_rowHeader->setHighlightSections(false);
    m_columnHeader->setSectionResizeMode(QHeaderView::Interactive);
    m_columnHeader->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_columnHeader->setHighlightSections(false);
    m_columnHeader->setStretchLastSection(false);
    m_columnHeader->setFixedHeight(21);

    setShowGrid(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setTabKeyNavigation(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The corner button is off; the glyph label below covers that corner.
    setCornerButtonEnabled(false);
    setWordWrap(false);

    // The label column's header cell: the up-and-down arrow and the list with a pointer.
    m_corner = new QLabel(this);
    m_corner->setObjectName(QStringLiteral("CornerGlyphs"));
    // The label only shows glyphs; mouse events pass through to what lies under it.
    m_corner->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPixmap glyphs(40, 21);
    glyphs.fill(Qt::transparent);
    {
        QPainter p(&glyphs);
        p.drawPixmap(4, 2, HeaderGlyph(3));
        p.drawPixmap(20, 2, HeaderGlyph(1));
    }
    m_corner->setPixmap(glyphs);
    // Model column 1 is grid column 2.
    setColumnWidth(1, 200);

    // A moved header section becomes a moved row: the header goes back to its order and
    // the list changes instead, so the labels move with their rows.
    Commands::connect(m_rowHeader, &QHeaderView::sectionMoved, this,
                      [this](int, int oldVisual, int newVisual) {
                          // The section is put back with signals blocked, so this handler does not
                          // run again. The header then stays in list order, and visual indexes
                          // equal list rows. Example: dragging the label of row 0 to 2 moves list
                          // row 0 to 2, makes (2, current column) current and emits rowMoved(1,
                          // 3).
                          m_rowHeader->blockSignals(true);
                          m_rowHeader->moveSection(newVisual, oldVisual);
                          m_rowHeader->blockSignals(false);
                          const int column = currentIndex().isValid() ? currentIndex().column() : 0;
                          m_model->MoveRow(oldVisual, newVisual);
                          setCurrentIndex(m_model->index(newVisual, column));
                          emit rowMoved(oldVisual + 1, newVisual + 1);
                      });
    auto headerRelease = [this](TGridHeader* header) {
        Commands::connect(header, &TGridHeader::released, this,
                          [this, header](Qt::MouseButton button, const QPoint& pos, const QPoint& globalPos) {
                              // A header position becomes a grid cell before it is reported, as a
                              // viewport release is.
                              const QPoint cell = CellAt(header, pos);
                              emit mouseReleased(button, cell.x(), cell.y(), globalPos);
                          });
    };
    headerRelease(m_rowHeader);
    headerRelease(m_columnHeader);
}

int TChapterGrid::CurrentRow() const
{
    const QModelIndex index = currentIndex();
    // Grid numbering: the first data row is 1, and 0 means no current cell.
    return index.isValid() ? index.row() + 1 : 0;
}

int TChapterGrid::CurrentColumn() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.column() + 1 : 0;
}

void TChapterGrid::SetCurrentCell(int row, int column)
{
    // Column 0 (the labels) is raised to the first data column. A row of 0 or past the list gives
    // an invalid index and is ignored.
    const QModelIndex index = m_model->index(row - 1, std::max(column, 1) - 1);
    if (index.isValid()) setCurrentIndex(index);
}

void TChapterGrid::CommitEdit()
{
    if (!m_editor) return;
    // The member is cleared before committing, so the closeEditor override leaves it alone. If
    // setData refuses the text, the editor still closes and the typed text is lost.
    QWidget* editor = m_editor;
    m_editor = nullptr;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TChapterGrid::SetGridColumnWidth(int column, int width)
{
    // The label column's width is the row header's fixed width; the other grid columns are model
    // columns shifted by one.
    if (column == 0)
        m_rowHeader->setFixedWidth(width);
    else
        setColumnWidth(column - 1, width);
}

int TChapterGrid::GridColumnWidth(int column) const
{
    return column == 0 ? m_rowHeader->width() : columnWidth(column - 1);
}

QPoint TChapterGrid::CellAt(const QWidget* where, const QPoint& pos) const
{
    // A hit on the row header reports column 0, and one on the column header reports row 0. A
    // position between sections reports -1.
    if (where == m_rowHeader) {
        const int row = m_rowHeader->logicalIndexAt(pos);
        return {row < 0 ? -1 : row + 1, 0};
    }
    if (where == m_columnHeader) {
        const int column = m_columnHeader->logicalIndexAt(pos);
        return {0, column < 0 ? -1 : column + 1};
    }
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) return {-1, -1};
    return {index.row() + 1, index.column() + 1};
}

void TChapterGrid::Reload()
{
    const int row = CurrentRow();
    const int column = CurrentColumn();
    // The reset closes every editor, so the tracked one is forgotten first.
    m_editor = nullptr;
    // A reset forgets the column widths: the author's widths stay.
    QList<int> widths;
    for (int c = 0; c < m_model->columnCount(); ++c)
        widths << columnWidth(c);
    m_model->Refresh();
    for (int c = 0; c < m_model->columnCount(); ++c)
        setColumnWidth(c, c < widths.size() ? widths[c] : 100);
    // The row is clamped to the new list. If the list became empty, the row is 0, the index is
    // invalid and nothing becomes current.
    if (row > 0) SetCurrentCell(std::min(row, m_model->rowCount()), column);
}

void TChapterGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Only the tracked editor is forgotten; closing any other editor leaves it set.
    if (editor == m_editor) m_editor = nullptr;
    QTableView::closeEditor(editor, hint);
}

void TChapterGrid::reset()
{
    // A reset closes every editor.
    m_editor = nullptr;
    QTableView::reset();
}

void TChapterGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // The base runs first, so the current cell has already changed when the window reacts to the
    // release.
    QTableView::mouseReleaseEvent(event);
    const QPoint cell = CellAt(viewport(), event->position().toPoint());
    emit mouseReleased(event->button(), cell.x(), cell.y(), event->globalPosition().toPoint());
}

void TChapterGrid::keyReleaseEvent(QKeyEvent* event)
{
    QTableView::keyReleaseEvent(event);
    // Reported after the base handling, so `CurrentColumn` already includes any move the key made,
    // such as Tab.
    emit keyReleased(event->key(), CurrentColumn());
}

void TChapterGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    placeCorner();
}

void TChapterGrid::updateGeometries()
{
    QTableView::updateGeometries();
    // Header sizes can change without the widget resizing, so the corner is placed again after
    // every geometry update.
    placeCorner();
}

void TChapterGrid::placeCorner()
{
    if (!m_corner) return;
    const QRect frame = contentsRect();
    // The label covers exactly where the row header's width meets the column header's height.
    m_corner->setGeometry(frame.left(), frame.top(), m_rowHeader->width(), m_columnHeader->height());
    m_corner->raise();
}
