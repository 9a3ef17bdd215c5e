#pragma once

#include <QTreeWidget>

// The organiser's overview tree: nodes are dragged onto other nodes inside this tree
// only. The tree moves nothing itself; it reports the drop and the organiser applies its
// rules to the project's lists and rebuilds the nodes.
class TOverviewTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit TOverviewTree(QWidget* parent = nullptr);

signals:
    // A node was dropped on `target` (null when the drop was not on a node).
    void nodeDropped(QTreeWidgetItem* dragged, QTreeWidgetItem* target);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
