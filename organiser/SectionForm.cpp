/*
 * Implements the modal Section Editor. It edits the list widget's copy of the section names and
 * records renames and deletions in the project's pending renames as they happen. A single edit row
 * below the list serves both adding and renaming: openRow enables it and locks the list and
 * buttons, Commit validates it and writes it back, and closeRow disables it. Each of these steps
 * ends in SectionListChange, which refreshes the buttons. Execute takes a snapshot of the pending
 * renames, and done restores it unless OK accepted, so every other way of closing undoes the
 * renames recorded meanwhile.
 */
#include "organiser/SectionForm.h"

#include "platform/Commands.h"
#include "platform/Dialogs.h"
#include "platform/WidgetHints.h"
#include "project/BookProject.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The buttons' glyphs: arrows, a pencil, a cross and a plus.
QIcon glyph(char kind)
{
    // Any kind not listed, such as 'n', falls to the default green plus.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x2b, 0x3a, 0x4a);
    switch (kind) {
    case 'u':
    case 'd': {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2f, 0x6f, 0xb8));
        QPolygonF arrow;
        // Up and down are the same seven-point outline mirrored top to bottom: the head spans y 2
        // to 9 going up and y 14 to 7 going down.
        if (kind == 'u')
            arrow << QPointF(8, 2) << QPointF(14, 9) << QPointF(10, 9) << QPointF(10, 14) << QPointF(6, 14)
                  << QPointF(6, 9) << QPointF(2, 9);
        else
            arrow << QPointF(8, 14) << QPointF(14, 7) << QPointF(10, 7) << QPointF(10, 2) << QPointF(6, 2)
                  << QPointF(6, 7) << QPointF(2, 7);
        p.drawPolygon(arrow);
        break;
    }
    case 'e':
        p.setPen(QPen(QColor(0xd9, 0x8a, 0x1e), 3));
        p.drawLine(QPointF(4, 12), QPointF(12, 4));
        p.setPen(QPen(ink, 1));
        p.drawLine(QPointF(2, 14), QPointF(4, 12));
        break;
    case 'x':
        p.setPen(QPen(QColor(0xc8, 0x20, 0x20), 2.5));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    default:
        p.setPen(QPen(QColor(0x2e, 0x8b, 0x57), 3));
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    }
    return QIcon(pixmap);
}

} // namespace

TSectionForm::TSectionForm(TBookProject& project, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_project(project)
{
    setObjectName(QStringLiteral("SectionForm"));
    setWindowTitle(QStringLiteral("Section Editor"));
    setModal(true);
    setFixedSize(285, 261);

    SectionList = new QListWidget(this);
    SectionList->setObjectName(QStringLiteral("SectionList"));
    SectionList->setSelectionMode(QAbstractItemView::SingleSelection);
    SectionList->setFixedSize(207, 197);
    SectionEdit = new QLineEdit(this);
    SectionEdit->setObjectName(QStringLiteral("SectionEdit"));
    SectionEdit->setFixedWidth(207);
    // Without this filter, Enter and Escape in the row would reach the dialog, and Escape would
    // reject it; the filter turns them into commit and abandon.
    SectionEdit->installEventFilter(this);

    auto button = [this](const QString& name, const QString& caption, char kind, const QString& hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setText(caption);
        b->setIcon(glyph(kind));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setFixedWidth(66);
        Hints::set(b, hint);
        // The tooltip as it stands after Hints::set is kept in a property. SectionListChange
        // rebuilds each tooltip from it, so the edit-row note is added once rather than piling up.
        b->setProperty("hint", b->toolTip());
        return b;
    };
    UpBtn = button(QStringLiteral("UpBtn"), QStringLiteral("    &Up"), 'u',
                   QStringLiteral("Move section up|Move the selected section up in the list"));
    DownBtn = button(QStringLiteral("DownBtn"), QStringLiteral("&Down"), 'd',
                     QStringLiteral("Move section down|Move the selected section down the list"));
    EditBtn = button(QStringLiteral("EditBtn"), QStringLiteral("   &Edit"), 'e',
                     QStringLiteral("Edit selected entry|Edit the selected section entry"));
    DeleteBtn = button(QStringLiteral("DeleteBtn"), QStringLiteral("Dele&te"), 'x',
                       QStringLiteral("Delete selected entry|Delete the selected entry from the list"));
    NewSectionBtn = button(QStringLiteral("NewSectionBtn"), QStringLiteral("  &New"), 'n',
                           QStringLiteral("Add new section|Add a new section to the list"));
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    // Neither push button is auto-default, so Enter elsewhere in the dialog presses no button.
    OKBtn->setAutoDefault(false);
    CancelBtn = new QPushButton(QStringLiteral("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setAutoDefault(false);

    auto* right = new QVBoxLayout;
    right->addWidget(UpBtn);
    right->addWidget(DownBtn);
    right->addStretch();
    right->addWidget(EditBtn);
    right->addWidget(DeleteBtn);
    right->addWidget(NewSectionBtn);
    auto* left = new QVBoxLayout;
    left->addWidget(SectionList);
    left->addWidget(SectionEdit);
    auto* top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(OKBtn);
    bottom->addStretch();
    bottom->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addLayout(bottom);

    Commands::connect(UpBtn, &QToolButton::clicked, this, [this] { UpBtnClick(); });
    Commands::connect(DownBtn, &QToolButton::clicked, this, [this] { DownBtnClick(); });
    Commands::connect(EditBtn, &QToolButton::clicked, this, [this] { EditBtnClick(); });
    Commands::connect(DeleteBtn, &QToolButton::clicked, this, [this] { DeleteBtnClick(); });
    Commands::connect(NewSectionBtn, &QToolButton::clicked, this, [this] { NewSectionBtnClick(); });
    Commands::connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    Commands::connect(SectionList, &QListWidget::currentRowChanged, this, [this] { SectionListChange(); });
    // Starts with the edit row closed, which also sets the first button states.
    closeRow();
}

bool TSectionForm::Execute(QStringList& sections)
{
    // This snapshot is what done puts back if the dialog closes without OK.
    m_renamesAtOpening = m_project.PendingRenames;
    m_accepted = false;
    SectionList->clear();
    SectionList->addItems(sections);
    // Selecting the first row enables Edit and Delete at once; an empty list leaves them disabled.
    if (SectionList->count() > 0) SectionList->setCurrentRow(0);
    // Refreshes the row and buttons for the list just loaded into this reused dialog.
    closeRow();
    exec();
    if (!m_accepted) return false;
    // Only on OK is the caller's list replaced, with the names in their edited order.
    sections = Names();
    return true;
}

QStringList TSectionForm::Names() const
{
    QStringList names;
    for (int i = 0; i < SectionList->count(); ++i)
        names << SectionList->item(i)->text();
    return names;
}

bool TSectionForm::EditRowOpen() const
{
    return SectionEdit->isEnabled();
}

void TSectionForm::SectionListChange()
{
    const bool editing = EditRowOpen();
    const int count = SectionList->count();
    const int at = SectionList->currentRow();
    // False on an empty list or when no row is current, in which case currentRow is -1.
    const bool selected = count > 0 && at >= 0;
    // While the edit row is open the list waits for it, so that its commit renames the
    // item it was opened for.
    SectionList->setEnabled(!editing);
    NewSectionBtn->setEnabled(!editing);
    EditBtn->setEnabled(!editing && selected);
    DeleteBtn->setEnabled(!editing && selected);
    // Up needs a row above the current one and Down a row below it. With count 3 and at 2, only Up
    // is enabled; with one section, both stay disabled.
    UpBtn->setEnabled(!editing && count >= 2 && at > 0);
    DownBtn->setEnabled(!editing && count >= 2 && at >= 0 && at < count - 1);
    for (QToolButton* b : {UpBtn, DownBtn, EditBtn, DeleteBtn, NewSectionBtn})
        b->setToolTip(
            b->property("hint").toString() +
            (editing ? QStringLiteral(" (finish the name first: Enter keeps it, Esc drops it)") : QString()));
}

void TSectionForm::openRow(const QString& text)
{
    SectionEdit->setText(text);
    SectionEdit->setEnabled(true);
    // Clearing the style sheet removes the greyed background that closeRow sets.
    SectionEdit->setStyleSheet(QString());
    SectionEdit->setFocus();
    SectionListChange();
}

void TSectionForm::closeRow()
{
    SectionEdit->clear();
    SectionEdit->setEnabled(false);
    SectionEdit->setStyleSheet(QStringLiteral("QLineEdit { background: palette(button); }"));
    m_editIndex = -1;
    SectionListChange();
}

void TSectionForm::NewSectionBtnClick()
{
    // An index of -1 tells Commit to append a new item rather than rename one.
    m_editIndex = -1;
    openRow(QString());
}

void TSectionForm::EditBtnClick()
{
    const int at = SectionList->currentRow();
    if (at < 0) return;
    openRow(SectionList->item(at)->text());
    // The index and old name tell Commit which item to rename and which rename to record.
    m_editIndex = at;
    m_oldName = SectionList->item(at)->text();
}

QString TSectionForm::NameProblem(const QString& name, int editing) const
{
    // Checks against the names in the dialog, not the project's, so names added or renamed in this
    // session count. The index lets a renamed section keep its own name.
    return EditedSectionNameProblem(name, Names(), editing);
}

bool TSectionForm::Commit()
{
    // With no row open there is nothing to write, so OK can go straight on.
    if (!EditRowOpen()) return true;
    const QString text = SectionEdit->text();
    if (text.isEmpty()) {
        // An empty row adds or renames nothing.
        closeRow();
        return true;
    }
    // Validation comes before any change, so a refused name leaves the list and the pending
    // renames untouched.
    const QString problem = NameProblem(text, m_editIndex);
    if (!problem.isEmpty()) {
        ShowError(problem);
        SectionEdit->setFocus();
        return false;
    }
    if (m_editIndex < 0) {
        SectionList->addItem(text);
        SectionList->setCurrentRow(SectionList->count() - 1);
    } else if (m_editIndex < SectionList->count()) {
        SectionList->item(m_editIndex)->setText(text);
        // Only a real change is recorded; renaming A to A adds no pending rename.
        if (text != m_oldName) m_project.RecordSectionRename(m_oldName, text);
    }
    closeRow();
    return true;
}

void TSectionForm::Abandon()
{
    closeRow();
    SectionList->setFocus();
}

void TSectionForm::DeleteBtnClick()
{
    const int at = SectionList->currentRow();
    if (at < 0) return;
    const QString name = SectionList->item(at)->text();
    if (Dialogs().MessageDlg(QStringLiteral("Are you sure you want to delete this section:\n") + name,
                             TMsgDlgType::mtConfirmation, mbYes | mbNo) == mbYes) {
        // A deletion goes into the pending renames as a rename to DeletedSectionMarker. It is
        // recorded before the item is removed, while its name is still at hand.
        m_project.RecordSectionRename(name, DeletedSectionMarker);
        delete SectionList->takeItem(at);
        // After a deletion the selection returns to the first row, not to a neighbour.
        if (SectionList->count() > 0) SectionList->setCurrentRow(0);
    }
    SectionListChange();
}

void TSectionForm::UpBtnClick()
{
    const int at = SectionList->currentRow();
    if (at > 0) {
        // Taking the item out and reinserting it one place earlier swaps it with the row above,
        // and the selection follows it.
        SectionList->insertItem(at - 1, SectionList->takeItem(at));
        SectionList->setCurrentRow(at - 1);
    }
    SectionList->setFocus();
    SectionListChange();
}

void TSectionForm::DownBtnClick()
{
    const int at = SectionList->currentRow();
    if (at >= 0 && at < SectionList->count() - 1) {
        SectionList->insertItem(at + 1, SectionList->takeItem(at));
        SectionList->setCurrentRow(at + 1);
    }
    SectionList->setFocus();
    SectionListChange();
}

void TSectionForm::OKBtnClick()
{
    // If the open row holds a refused name, the dialog stays open and nothing is accepted.
    if (!Commit()) return;
    m_accepted = true;
    // Marks the project modified on every OK, even when nothing changed.
    m_project.Modified = true;
    accept();
}

// Every close passes through done, including Cancel, Escape and the window's close button, so this
// one restore covers them all. OKBtnClick sets m_accepted before accept so that OK skips the
// restore.
void TSectionForm::done(int result)
{
    // Any way of closing but OK puts the pending renames back.
    if (!m_accepted) m_project.PendingRenames = m_renamesAtOpening;
    // Leaves the row closed for the next Execute.
    closeRow();
    QDialog::done(result);
}

bool TSectionForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == SectionEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter is consumed whether or not the commit succeeds, so a refused name keeps the
            // row open instead of closing the dialog.
            Guarded([this] { Commit(); });
            return true;
        }
        if (key == Qt::Key_Escape) {
            // Escape here drops only the row; the dialog stays open.
            Abandon();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
