/*
 * Implements the modal chapter selector, with a copy of the overview tree on the left and the
 * chosen link keys on the right. The tree comes either from CopyTree, which clones another tree's
 * nodes, or from BuildTree, which builds nodes from the project and keeps it for later lookups.
 * Clicking or activating a chapter or section node makes a key from a section name, the join
 * character and a chapter title, and adds it unless already listed. Preview splits a key apart and
 * finds the chapter's file through SectionRows. Callers fill the list with SetKeys before Execute
 * and read it back with Keys.
 */
#include "organiser/SelectorForm.h"

#include "organiser/TXTPreviewForm.h"
#include "platform/Commands.h"
#include "platform/Dialogs.h"
#include "project/BookProject.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Joins a section name and a chapter title in a key; a key without a section part starts with this
// character.
const QChar kKeyJoin = QChar(0x00AC);
// The baggage node's caption, which nodeImage also uses to recognise that node in trees without
// image numbers.
const QString kBaggageNode = QStringLiteral("Baggage");

QTreeWidgetItem* node(QTreeWidgetItem* parent, const QString& text, int image, const QIcon& icon)
{
    auto* item = new QTreeWidgetItem(parent, {text});
    // The image number is stored on each node so nodeImage can read its kind directly.
    item->setData(0, TSelectorForm::ImageRole, image);
    item->setIcon(0, icon);
    return item;
}

} // namespace

TSelectorForm::TSelectorForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("SelectorForm"));
    setWindowTitle(QStringLiteral("Select Required Chapter"));
    setModal(true);
    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setIndentation(19);
    TreeView1->setIconSize(QSize(16, 16));
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Mouse releases arrive at the tree's viewport, not the tree, so the filter is installed
    // there.
    TreeView1->viewport()->installEventFilter(this);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* splitter = new QSplitter(this);
    splitter->setObjectName(QStringLiteral("RxSplitter1"));
    splitter->setHandleWidth(3);
    splitter->addWidget(TreeView1);
    splitter->addWidget(ListBox1);
    splitter->setSizes({249, 289});
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    PreviewBtn = new QPushButton(QStringLiteral("&Preview"), this);
    PreviewBtn->setObjectName(QStringLiteral("PreviewBtn"));
    PreviewBtn->setEnabled(false);
    RemoveBtn = new QPushButton(QStringLiteral("&Remove"), this);
    RemoveBtn->setObjectName(QStringLiteral("RemoveBtn"));
    RemoveBtn->setEnabled(false);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    for (QPushButton* b : {PreviewBtn, RemoveBtn})
        b->setToolTip(QStringLiteral("Click a chapter in the list on the right first"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(OKBtn);
    bar->addStretch();
    bar->addWidget(PreviewBtn);
    bar->addWidget(RemoveBtn);
    bar->addStretch();
    bar->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(bar);
    resize(538, 278);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    Commands::connect(RemoveBtn, &QPushButton::clicked, this, [this] { RemoveBtnClick(); });
    Commands::connect(PreviewBtn, &QPushButton::clicked, this, [this] { PreviewBtnClick(); });
    Commands::connect(ListBox1, &QListWidget::itemClicked, this, [this] { SetButtons(); });
    // The keyboard reaches the tree's nodes too: Enter or Space on a node adds it.
    Commands::connect(TreeView1, &QTreeWidget::itemActivated, this,
                      [this](QTreeWidgetItem* item) { TreeView1Click(item); });
}

void TSelectorForm::CopyTree(const QTreeWidget& source)
{
    TreeView1->clear();
    for (int i = 0; i < source.topLevelItemCount(); ++i)
        TreeView1->addTopLevelItem(source.topLevelItem(i)->clone());
    TreeView1->expandAll();
}

QList<QStringList> TSelectorForm::SectionRows(TBookProject& project, int section)
{
    QList<QStringList> rows;
    // The current section's chapters are read from project.Chapters, which may hold unsaved
    // changes, rather than from the archive.
    if (section == project.CurrentSection) {
        for (const TChapterEntry& row : project.Chapters)
            rows.append(row.Cells(project.ColumnCount()));
        return rows;
    }
    // An unsaved project, or a section index out of range such as -1 when that is not the current
    // section, yields no rows.
    if (project.FileName.isEmpty() || section < 0 || section >= project.Sections.size()) return rows;
    const QString entry = project.StoredEntryFor(project.Sections[section].Name);
    QByteArray bytes;
    // Any unzip result other than 1 counts as failure and gives an empty list.
    if (entry.isEmpty() || project.Archive.UnZipToBuffer(entry, bytes) != 1) return rows;
    rows = ChapterListText::Read(bytes, FieldSeparator);
    if (!rows.isEmpty()) rows.removeFirst(); // the title row
    // A chapter found beside a moved project is previewed from where it was found.
    for (QStringList& row : rows)
        if (row.size() > 1) row[1] = project.ChapterPath(row[1]);
    return rows;
}

void TSelectorForm::BuildTree(TBookProject& project)
{
    m_project = &project;
    TreeView1->clear();
    const QIcon bookIcon = style()->standardIcon(QStyle::SP_DirHomeIcon);
    const QIcon sectionIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon chapterIcon = style()->standardIcon(QStyle::SP_FileIcon);
    const QIcon baggageIcon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    const QIcon entryIcon = style()->standardIcon(QStyle::SP_FileLinkIcon);
    auto* book =
        new QTreeWidgetItem(TreeView1, {project.Prefs.BookTitle.isEmpty() ? QStringLiteral("Untitled")
                                                                          : project.Prefs.BookTitle});
    book->setData(0, ImageRole, BookImage);
    book->setIcon(0, bookIcon);
    auto addChapters = [&](QTreeWidgetItem* parent, int section) {
        for (const QStringList& row : SectionRows(project, section))
            if (row.size() > 2 && row[1].size() > 4) node(parent, row[2], ChapterImage, chapterIcon);
    };
    // A project without sections lists its chapters directly under the book node, read as section
    // -1.
    if (project.Sections.isEmpty()) addChapters(book, -1);
    for (int i = 0; i < project.Sections.size(); ++i)
        addChapters(node(book, project.Sections[i].Name, SectionImage, sectionIcon), i);
    // The Baggage node is added last, and only when there is baggage; that last place is where
    // nodeImage looks for it.
    if (!project.Baggage.isEmpty()) {
        QTreeWidgetItem* baggage = node(book, kBaggageNode, BaggageImage, baggageIcon);
        for (const TBaggageEntry& entry : project.Baggage)
            node(baggage, EntryFileNamePart(entry.Name), BaggageEntryImage, entryIcon);
    }
    TreeView1->expandAll();
}

void TSelectorForm::SetKeys(const QStringList& keys)
{
    ListBox1->clear();
    ListBox1->addItems(keys);
}

QStringList TSelectorForm::Keys() const
{
    QStringList keys;
    for (int i = 0; i < ListBox1->count(); ++i)
        keys.append(ListBox1->item(i)->text());
    return keys;
}

bool TSelectorForm::Execute()
{
    return exec() == QDialog::Accepted;
}

void TSelectorForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Button states follow the keys set before showing.
    SetButtons();
}

void TSelectorForm::SetButtons()
{
    // Preview and Remove need only a non-empty list; their handlers check that an entry is
    // selected.
    const bool any = ListBox1->count() > 0;
    PreviewBtn->setEnabled(any);
    RemoveBtn->setEnabled(any);
}

bool TSelectorForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TreeView1->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton) {
            QTreeWidgetItem* item = TreeView1->itemAt(mouse->position().toPoint());
            // Only a release over the node that is already current counts as a click, so a press
            // that selects a node still adds it, but dragging off a node before releasing adds
            // nothing. Right-button releases are ignored.
            if (item && item == TreeView1->currentItem()) Guarded([&] { TreeView1Click(item); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

int TSelectorForm::nodeImage(const QTreeWidgetItem* item) const
{
    const QVariant image = item->data(0, ImageRole);
    if (image.isValid()) return image.toInt();
    // A tree copied without image numbers: the node's place tells its kind.
    QTreeWidgetItem* parent = item->parent();
    if (!parent) return BookImage;
    // A book child named Baggage counts as the baggage node only when it is the book's last child.
    // Any other book child is a section if it has children, or a chapter otherwise.
    if (!parent->parent())
        return item->text(0) == kBaggageNode &&
                       parent->indexOfChild(const_cast<QTreeWidgetItem*>(item)) == parent->childCount() - 1
                   ? BaggageImage
                   : (item->childCount() > 0 ? SectionImage : ChapterImage);
    // Grandchildren are baggage entries under the baggage node and chapters anywhere else.
    return nodeImage(parent) == BaggageImage ? BaggageEntryImage : ChapterImage;
}

void TSelectorForm::TreeView1Click(QTreeWidgetItem* item)
{
    if (!item) return;
    const int image = nodeImage(item);
    if (image == BookImage || image == BaggageImage || image == BaggageEntryImage) return;
    QString key;
    QTreeWidgetItem* parent = item->parent();
    // A child of the book is either a section or a chapter of a book without sections.
    if (parent && !parent->parent()) {
        bool isSection = image == SectionImage;
        // When a project is known, its section names decide instead of the image number: the node
        // is a section only if its name matches one, ignoring case.
        if (m_project) {
            isSection = false;
            for (const TSectionEntry& section : m_project->Sections)
                if (section.Name.compare(item->text(0), Qt::CaseInsensitive) == 0) isSection = true;
        }
        if (isSection) {
            if (item->childCount() == 0) {
                ShowError(QStringLiteral("You cannot link to an empty section"));
                return;
            }
            // Linking a section links its first chapter. For example, section Part One with first
            // chapter Opening gives Part One, the join character, then Opening.
            key = item->text(0) + kKeyJoin + item->child(0)->text(0);
        } else {
            // A chapter of a book without sections gets a key with an empty section part.
            key = kKeyJoin + item->text(0);
        }
    } else if (parent) {
        key = parent->text(0) + kKeyJoin + item->text(0);
    } else {
        return;
    }
    // A title holding ";", "=" or the separator cannot stand in a link.
    const QString problem = ChapterKeyProblem(key);
    if (!problem.isEmpty()) {
        ShowError(problem);
        return;
    }
    // Keys are compared ignoring case, so a key already listed in any case is not added again.
    for (int i = 0; i < ListBox1->count(); ++i)
        if (ListBox1->item(i)->text().compare(key, Qt::CaseInsensitive) == 0) return;
    ListBox1->addItem(key);
}

void TSelectorForm::RemoveBtnClick()
{
    const int row = ListBox1->currentRow();
    // Needs a current item that is also selected; a current but unselected row removes nothing.
    if (row < 0 || !ListBox1->currentItem() || !ListBox1->currentItem()->isSelected()) return;
    delete ListBox1->takeItem(row);
    // The selection moves to the row that took the removed one's place, or to the new last row.
    // Removing row 2 of 3 selects row 1.
    if (ListBox1->count() > 0) ListBox1->setCurrentRow(qMin(row, ListBox1->count() - 1));
    SetButtons();
}

void TSelectorForm::PreviewBtnClick()
{
    QListWidgetItem* current = ListBox1->currentItem();
    if (!current || !current->isSelected()) {
        ShowError(QStringLiteral("You haven't selected an entry in the list (right panel) to preview"));
        return;
    }
    if (!m_project) return;
    const QString key = current->text();
    const qsizetype join = key.indexOf(kKeyJoin);
    // Without the join character the whole key is taken as the title.
    const QString sectionPart = join < 0 ? QString() : key.left(join);
    const QString title = join < 0 ? key : key.mid(join + 1);
    // A key without a section part can be previewed only in a project without sections.
    if (sectionPart.isEmpty() && !m_project->Sections.isEmpty()) return;
    int section = -1;
    if (!sectionPart.isEmpty()) {
        for (int i = 0; i < m_project->Sections.size() && section < 0; ++i)
            if (m_project->Sections[i].Name.compare(sectionPart, Qt::CaseInsensitive) == 0) section = i;
        // A section name not found in the project previews nothing.
        if (section < 0) return;
    }
    // The wanted section's list is read where it is stored; the current section, and
    // any unsaved change to its list, stay as they are.
    for (const QStringList& row : SectionRows(*m_project, section))
        if (row.size() > 2 && row[2] == title) {
            PreviewChapterFile(row[1], this);
            return;
        }
}
