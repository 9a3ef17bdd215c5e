/*
 * Restricts the overview tree's drag and drop to moves inside itself, and turns each drop into a
 * nodeDropped signal instead of letting Qt move items. The enter and move handlers refuse drags
 * from any other source. The drop handler reports the current node and the node under the drop
 * point.
 */
#include "organiser/OverviewTree.h"

#include <QDropEvent>

TOverviewTree::TOverviewTree(QWidget* parent) : QTreeWidget(parent)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    // An item view receives drag events on its viewport, so the viewport must accept drops as well
    // as the tree.
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
}

void TOverviewTree::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags that started in this tree.
    if (event->source() == this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TOverviewTree::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    QTreeWidget::dragMoveEvent(event);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void TOverviewTree::dropEvent(QDropEvent* event)
{
    if (event->source() != this) {
        event->ignore();
        return;
    }
    // The dragged node is taken as the current item, not read from the drag's data.
    QTreeWidgetItem* dragged = currentItem();
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    // The rules move the lists; the nodes follow them, so Qt moves nothing here.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    emit nodeDropped(dragged, target);
}
