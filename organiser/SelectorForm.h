#pragma once

#include <QDialog>
#include <QStringList>

class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TBookProject;

// "Select Required Chapter": collects chapter keys (section name, U+00AC, chapter title)
// from a copy of the book's overview tree. Created once and reused; the caller sets the
// tree and the list, runs it, and after OK reads the list.
class TSelectorForm : public QDialog
{
    Q_OBJECT
public:
    // The pictures of the overview tree, by image number.
    enum TNodeImage
    {
        BookImage = 0,
        SectionImage = 1,
        ChapterImage = 2,
        BaggageImage = 3,
        BaggageEntryImage = 4
    };
    // Where a node keeps its image number.
    static constexpr int ImageRole = Qt::UserRole + 1;

    explicit TSelectorForm(QWidget* parent = nullptr);

    QTreeWidget* TreeView1;
    QListWidget* ListBox1;
    QPushButton *OKBtn, *PreviewBtn, *RemoveBtn, *CancelBtn;

    // The project whose sections and chapters the keys name (for Preview).
    void SetProject(TBookProject* project) { m_project = project; }
    // A copy of an overview tree (the organiser's), fully expanded.
    void CopyTree(const QTreeWidget& source);
    // The overview tree built from the project itself: the book, its sections with their
    // chapters (other sections' stored lists read without changing the current section),
    // the baggage.
    void BuildTree(TBookProject& project);
    void SetKeys(const QStringList& keys);
    QStringList Keys() const;
    // Modal; true after OK.
    bool Execute();

    // A node clicked with a button other than the right one.
    void TreeView1Click(QTreeWidgetItem* node);
    void RemoveBtnClick();
    void PreviewBtnClick();
    void SetButtons();

    // The chapters of a section (-1: the project without sections) as the archive or the
    // current list holds them, without changing the current section; a stored chapter
    // path whose file was found beside the moved project gives the file found.
    static QList<QStringList> SectionRows(TBookProject& project, int section);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int nodeImage(const QTreeWidgetItem* node) const;

    TBookProject* m_project = nullptr;
};
