/*
 * Runs the baggage editor, a dialog that edits the project's baggage list in place and, on cancel,
 * restores a copy taken by Open. The list widget's rows mirror project Baggage index for index.
 * m_current is the entry whose options the right-hand controls show. Every change of selection
 * goes through FileListChange, which writes the controls back into that entry before loading the
 * newly selected one. m_updating is raised around changes made in code, so the selection and text
 * handlers do not save or validate half-set state. The shown entry's extract list and action value
 * live in m_extractFiles and m_actionValue between loads.
 */
#include "baggage/BaggageForm.h"

#include "baggage/ActionForm.h"
#include "baggage/DualListDialog.h"
#include "baggage/ExtractForm.h"
#include "organiser/SelectorForm.h"
#include "platform/Commands.h"
#include "platform/FormStorage.h"
#include "platform/WidgetHints.h"
#include "project/BookProject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace {

const QStringList kStorageTypes = {QStringLiteral("Store within book"), QStringLiteral("Store within dll"),
                                   QStringLiteral("Hide within book"),  QStringLiteral("Hide within dll"),
                                   QStringLiteral("Do not store"),      QStringLiteral("Command String")};
const QStringList kActions = {QStringLiteral("Run file only"), QStringLiteral("Run file with arguments"),
                              QStringLiteral("Pass as argument to baggage program"),
                              QStringLiteral("Pass as argument to external program")};
const QString kInitialDirKey = QStringLiteral("OpenDialog.InitialDir");
const QString kLinkWhy = QStringLiteral("Tick \"Link to a chapter\" first");
const QString kPackedWhy = QStringLiteral("Only a file stored within the book or dll can be saved to disk");
const QString kNoActionWhy = QStringLiteral("A command button runs the command line of its Action Values");

using Hints::named;

// A row of the list; its tool tip shows a name too long for the list.
void addRow(QListWidget* list, const QString& name)
{
    auto* item = new QListWidgetItem(name, list);
    item->setToolTip(name);
}

void setRowText(QListWidgetItem* item, const QString& name)
{
    item->setText(name);
    item->setToolTip(name);
}

bool hidden(int type)
{
    return type == stHideInBook || type == stHideInDll;
}

} // namespace

// Releasing any button other than the left one inside the button emits otherButtonReleased instead
// of a click, so a right click asks for a path or command text while a left click opens the file
// dialog. A release outside the button passes through.
void TAddButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit otherButtonReleased();
        return;
    }
    QPushButton::mouseReleaseEvent(event);
}

// The menu key gives keyboard users the same second action.
void TAddButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Menu) {
        emit otherButtonReleased();
        return;
    }
    QPushButton::keyPressEvent(event);
}

// Builds the widgets before the dialogs and connections that use them, then shows the empty state:
// with no project yet, GetOptions disables every option control.
TBaggageForm::TBaggageForm(TSelectorForm* selector, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint),
      SelectorForm(selector), m_storage(std::make_unique<TFormStorage>(QStringLiteral("TBaggageForm")))
{
    setObjectName(QStringLiteral("BaggageForm"));
    setWindowTitle(QStringLiteral("Baggage Editor"));
    Hints::setHelp(this, 155);
    buildFileList();
    QGroupBox* options = buildOptionsBox();
    layOut(options);
    makeDialogs();
    connectControls();

    setListButtons();
    GetOptions();
}

// The list of baggage files and the buttons that move, edit, delete and add them.
void TBaggageForm::buildFileList()
{
    FileList = named(new QListWidget(this), "FileList", QString(), 107);
    FileList->setSelectionMode(QAbstractItemView::SingleSelection);
    FileList->setMinimumWidth(330);
    UpBtn = named(new QPushButton(QStringLiteral("    &Up"), this), "UpBtn",
                  QStringLiteral("move the selected\r\nfile up in the list. "));
    DownBtn = named(new QPushButton(QStringLiteral("&Down"), this), "DownBtn",
                    QStringLiteral("move the selected\r\nfile down the list"));
    EditBtn = named(new QPushButton(QStringLiteral("   &Edit"), this), "EditBtn",
                    QStringLiteral("edit the selected file"));
    DeleteBtn = named(new QPushButton(QStringLiteral("Dele&te"), this), "DeleteBtn",
                      QStringLiteral("delete the selected entry from the list"));
    AddBtn = named(
        new TAddButton(QStringLiteral("   &Add"), this), "AddBtn",
        QStringLiteral(
            "add a file to the list.\rRight click to set path\rfor a none stored file\ror Command line"));
    UpBtn->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    DownBtn->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
}

// The options of the selected file: storage, chapter link, description and action.
QGroupBox* TBaggageForm::buildOptionsBox()
{
    auto* options = new QGroupBox(this);
    StorageType = named(new QComboBox(options), "StorageType",
                        QStringLiteral("Type of storage for selected file"), 112);
    StorageType->addItems(kStorageTypes);
    StorageLbl = new QLabel(QStringLiteral("Storage ty&pe :"), options);
    StorageLbl->setBuddy(StorageType);
    SaveToDisk = named(new QCheckBox(QStringLiteral("&Save to disk"), options), "SaveToDisk",
                       QStringLiteral("Allows the user to save the file to disk"), 113);
    LinkChapter =
        named(new QCheckBox(QStringLiteral("&Link to a chapter"), options), "LinkChapter",
              QStringLiteral("Allows the user to view the\r\nchapter that refers to this file"), 114);
    FetchChapterBtn =
        named(new QPushButton(QStringLiteral("&Fetch Chapter"), options), "FetchChapterBtn",
              QStringLiteral(
                  "Get the specific section and chapter\r\nthat shopuld be called when the link\r\nbutton "
                  "is selected"),
              116);
    SectChapt =
        named(new QLineEdit(options), "SectChapt",
              QStringLiteral("Displays any chapters the\r\nselected baggage file is\r\nlinked to"), 117);
    DisplayWithText = named(
        new QCheckBox(QStringLiteral("Display &with text"), options), "DisplayWithText",
        QStringLiteral("Display the buttons for this baggage\r\nitem beneath the chapter when displayed"),
        115);
    FileMemo = named(new QPlainTextEdit(options), "FileMemo",
                     QStringLiteral("A short description\r\nof the baggage file"), 120);
    FileMemo->setTabChangesFocus(true);
    FileMemo->setFixedHeight(72);
    FileMemoLbl = new QLabel(QStringLiteral("A short description of the &file :"), options);
    FileMemoLbl->setBuddy(FileMemo);
    Action = named(new QComboBox(options), "Action",
                   QStringLiteral("The type of action that is to occur\r\nwhen the file button is clicked "
                                  "in\r\nyour compiled book"),
                   119);
    Action->addItems(kActions);
    ActionLbl = new QLabel(QStringLiteral("On file button clic&k :"), options);
    ActionLbl->setBuddy(Action);
    ActionValueBtn = named(
        new QPushButton(QStringLiteral("Action &Values"), options), "ActionValueBtn",
        QStringLiteral("Set the values required when\r\nthe file button is clicked.\r\n(Options are relative "
                       "to\r\nstorage type etc.)"),
        118);
    auto* grid = new QGridLayout(options);
    grid->addWidget(StorageLbl, 0, 0);
    grid->addWidget(StorageType, 0, 1, 1, 2);
    grid->addWidget(SaveToDisk, 1, 0);
    grid->addWidget(LinkChapter, 2, 0);
    grid->addWidget(FetchChapterBtn, 2, 1);
    grid->addWidget(DisplayWithText, 2, 2);
    grid->addWidget(SectChapt, 3, 0, 1, 3);
    grid->addWidget(FileMemoLbl, 4, 0, 1, 3);
    grid->addWidget(FileMemo, 5, 0, 1, 3);
    grid->addWidget(ActionLbl, 6, 0);
    grid->addWidget(Action, 6, 1, 1, 2);
    grid->addWidget(ActionValueBtn, 7, 2);
    return options;
}

// The list and its buttons beside the options, OK, Help and Cancel beneath.
void TBaggageForm::layOut(QGroupBox* options)
{
    OKBtn = named(new QPushButton(QStringLiteral("&OK"), this), "OKBtn", QStringLiteral("Accept any changes"),
                  87);
    HelpBtn = named(new QPushButton(QStringLiteral("&Help"), this), "HelpBtn",
                    QStringLiteral("Fetch help for this dialog"), 155);
    CancelBtn = named(new QPushButton(QStringLiteral("&Cancel"), this), "CancelBtn",
                      QStringLiteral("Cancel the changes\r\nand close the window"), 88);
    // Neither OK nor the list buttons are auto defaults, so Enter in a field does not press one of
    // them.
    OKBtn->setAutoDefault(false);

    auto* listButtons = new QVBoxLayout;
    for (QPushButton* b : {UpBtn, DownBtn, EditBtn, DeleteBtn, static_cast<QPushButton*>(AddBtn)}) {
        b->setAutoDefault(false);
        listButtons->addWidget(b);
    }
    listButtons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(FileList, 1);
    top->addLayout(listButtons);
    top->addWidget(options, 1);
    auto* bar = new QHBoxLayout;
    bar->addWidget(OKBtn);
    bar->addStretch();
    bar->addWidget(HelpBtn);
    bar->addStretch();
    bar->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bar);
    // The window takes the size of its contents and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The dialogs the editor opens: the action values, the files to extract, the files to add.
void TBaggageForm::makeDialogs()
{
    ExtractForm = new TExtractForm(this);
    ActionForm = new TActionForm(ExtractForm, this);
    ExtractDlg = new TDualListDialog(this);
    ExtractDlg->SetCaptions(QStringLiteral("Files to extract at time of running"),
                            QStringLiteral("&Stored Files"), QStringLiteral("&Files To Extract"));
    // The action value dialog's extract button runs the same extract dialog as the editor, working
    // on the editor's lists.
    ActionForm->OnExtract = [this] { RunExtractDlg(); };

    OpenDialog.Title = QStringLiteral("Select Files To Add To Baggage");
    OpenDialog.Filter = QStringLiteral("All Files  (*.*)|*.*");
    OpenDialog.Options = ofAllowMultiSelect | ofFileMustExist | ofPathMustExist;
    // The folder last used for adding files is restored here and written back by the destructor.
    OpenDialog.InitialDir = m_storage->ReadString(kInitialDirKey);
}

void TBaggageForm::connectControls()
{
    // The selection, not the current row: a click makes the row current before it selects it.
    Commands::connect(FileList, &QListWidget::itemSelectionChanged, this, [this] {
        // Ignored while the form itself changes the list, so refilling or selecting rows in code
        // does not save options into the wrong entry.
        if (!m_updating) FileListChange();
    });
    Commands::connect(UpBtn, &QPushButton::clicked, this, [this] { UpBtnClick(); });
    Commands::connect(DownBtn, &QPushButton::clicked, this, [this] { DownBtnClick(); });
    Commands::connect(EditBtn, &QPushButton::clicked, this, [this] { EditBtnClick(); });
    Commands::connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    Commands::connect(AddBtn, &QPushButton::clicked, this, [this] { AddFiles(); });
    Commands::connect(AddBtn, &TAddButton::otherButtonReleased, this, [this] { AddPath(); });
    Commands::connect(StorageType, &QComboBox::activated, this, [this] { StorageTypeChange(); });
    Commands::connect(LinkChapter, &QCheckBox::clicked, this, [this] { LinkChapterClick(); });
    Commands::connect(FetchChapterBtn, &QPushButton::clicked, this, [this] { FetchChapterBtnClick(); });
    Commands::connect(SectChapt, &QLineEdit::textEdited, this, [this] {
        // Only user edits are checked, since textEdited does not fire for setText. A refused edit
        // is undone, so the field keeps its last storable text.
        const QString problem = ChapterLinksProblem(SectChapt->text());
        if (problem.isEmpty()) return;
        SectChapt->undo();
        ShowError(problem);
    });
    // The filter reports focus leaving the links field, for the separator warning in
    // SectChaptExit.
    SectChapt->installEventFilter(this);
    Commands::connect(FileMemo, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged also fires on setPlainText, so loads and reverts made in code are not
        // checked again.
        if (!m_updating) refuseDescription();
    });
    Commands::connect(ActionValueBtn, &QPushButton::clicked, this, [this] { ActionValueBtnClick(); });
    Commands::connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    Commands::connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    Commands::connect(HelpBtn, &QPushButton::clicked, this, [] { THelp::ShowContext(154); });
}

TBaggageForm::~TBaggageForm()
{
    m_storage->Write(kInitialDirKey, OpenDialog.InitialDir);
    m_storage->Save();
}

void TBaggageForm::Open(TBookProject& project, QWidget* opener)
{
    m_project = &project;
    m_opener = opener;
    // This copy is what CancelBtnClick restores; edits go straight into project.Baggage in the
    // meantime.
    m_backup = project.Baggage;
    // The row shown when the editor was last open is selected again if it still exists. The list
    // is refilled under m_updating, so the stale controls are not saved into any entry.
    const int keep = m_current;
    m_updating = true;
    FileList->clear();
    for (const TBaggageEntry& entry : project.Baggage)
        addRow(FileList, entry.Name);
    FileList->setCurrentRow(keep >= 0 && keep < FileList->count() ? keep : -1);
    m_updating = false;
    setListButtons();
    GetOptions();
    show();
    raise();
    activateWindow();
    // The opener stays hidden while the editor shows, and done shows it again.
    if (opener) opener->hide();
}

void TBaggageForm::ClearSelection()
{
    m_updating = true;
    FileList->clear();
    if (m_project)
        for (const TBaggageEntry& entry : m_project->Baggage)
            addRow(FileList, entry.Name);
    FileList->setCurrentRow(-1);
    m_updating = false;
    // With m_current cleared, a later FileListChange has no entry to save the shown controls into.
    m_current = -1;
    setListButtons();
    GetOptions();
}

QStringList TBaggageForm::names() const
{
    QStringList out;
    if (m_project)
        for (const TBaggageEntry& entry : m_project->Baggage)
            out.append(entry.Name);
    return out;
}

int TBaggageForm::storageType() const
{
    // An empty combo (-1) counts as store within book.
    return qMax(0, StorageType->currentIndex());
}

void TBaggageForm::setAction(int action)
{
    // The combo's indexes equal the action values 0 to 3. Any other value, notably baNone (-1),
    // clears the selection, and SaveOptions reads that -1 back as baNone.
    Action->setCurrentIndex(action >= baRunFile && action <= baPassToExternalProgram ? action : -1);
}

void TBaggageForm::selectRow(int row)
{
    m_updating = true;
    FileList->setCurrentRow(row);
    if (row < 0) FileList->clearSelection();
    m_updating = false;
}

int TBaggageForm::selectedRow() const
{
    // A row that is current but not selected counts as none, matching the selection-driven
    // handler.
    return FileList->currentItem() && FileList->currentItem()->isSelected() ? FileList->currentRow() : -1;
}

void TBaggageForm::setListButtons()
{
    const int count = FileList->count();
    const int row = selectedRow();
    const bool selected = count > 0 && row >= 0;
    const QString why = QStringLiteral("Select an entry in the list first");
    Hints::enable(EditBtn, selected, why);
    Hints::enable(DeleteBtn, selected, why);
    // Up needs a row above and Down a row below; the hint tells why a disabled button is off.
    Hints::enable(UpBtn, selected && count >= 2 && row > 0,
                  selected ? QStringLiteral("The entry is first") : why);
    Hints::enable(DownBtn, selected && count >= 2 && row < count - 1,
                  selected ? QStringLiteral("The entry is last") : why);
}

void TBaggageForm::FileListChange()
{
    // The order matters: SaveOptions writes the controls into the old m_current before GetOptions
    // moves m_current to the new selection and reloads the controls.
    setListButtons();
    SaveOptions();
    GetOptions();
}

void TBaggageForm::SaveOptions()
{
    // There is nothing to save with no project or no shown entry, for example after a delete or a
    // cancel has set m_current to -1.
    if (!m_project || m_current < 0 || m_current >= m_project->Baggage.size()) return;
    TBaggageOptions options;
    options.StorageType = storageType();
    options.SaveToDisk = SaveToDisk->isChecked();
    options.LinkChapter = LinkChapter->isChecked();
    // The links and display flag are kept only when linked, so unticking the box drops them on the
    // next save.
    if (options.LinkChapter) {
        options.ChapterLinks = SectChapt->text();
        options.DisplayWithText = DisplayWithText->isChecked();
    }
    options.Action = Action->currentIndex();
    const QString description = FileMemo->toPlainText();
    // An empty memo gives no lines rather than one empty line; otherwise each newline starts a new
    // description line.
    if (!description.isEmpty()) options.Description = description.split(u'\n');
    options.ExtractFiles = m_extractFiles;
    options.ActionValue = m_actionValue;
    // FormatBaggageOptions throws TEncodingError if any value cannot be stored; the field handlers
    // refuse such text as it is typed.
    m_project->Baggage[m_current].Options = FormatBaggageOptions(options);
}

void TBaggageForm::GetOptions()
{
    // An option string that cannot be read throws: the flag still comes back.
    const QScopedValueRollback<bool> updating(m_updating, true);
    const int row = selectedRow();
    const bool selected = m_project && row >= 0 && row < m_project->Baggage.size();
    // m_current follows the selection here, and only the entry loaded by this method is later
    // saved back.
    m_current = selected ? row : -1;
    if (!selected) {
        StorageType->setCurrentIndex(stStoreInBook);
        for (QWidget* w : std::initializer_list<QWidget*>{StorageType, StorageLbl, SaveToDisk, LinkChapter,
                                                          DisplayWithText, FetchChapterBtn, SectChapt,
                                                          FileMemo, Action, ActionLbl, ActionValueBtn})
            Hints::enable(w, false, QStringLiteral("Select an entry in the list first"));
        for (QCheckBox* box : {SaveToDisk, LinkChapter, DisplayWithText})
            box->setChecked(false);
        SectChapt->clear();
        FileMemo->clear();
        setAction(baRunFile);
        m_goodDescription.clear();
        return;
    }
    const TBaggageEntry& entry = m_project->Baggage[row];
    // Throws TFormatError for an unreadable option string; the scoped rollback above still
    // restores m_updating.
    const TBaggageOptions options = ParseBaggageOptions(entry.Options, entry.Name);
    for (QWidget* w :
         std::initializer_list<QWidget*>{StorageType, StorageLbl, SaveToDisk, LinkChapter, FileMemo})
        Hints::enable(w, true, QString());
    StorageType->setCurrentIndex(options.StorageType);
    SaveToDisk->setChecked(options.SaveToDisk);
    LinkChapter->setChecked(options.LinkChapter);
    SectChapt->setText(options.LinkChapter ? options.ChapterLinks : QString());
    DisplayWithText->setChecked(options.LinkChapter && options.DisplayWithText);
    for (QWidget* w : std::initializer_list<QWidget*>{FetchChapterBtn, SectChapt, DisplayWithText})
        Hints::enable(w, options.LinkChapter, kLinkWhy);
    for (QWidget* w : std::initializer_list<QWidget*>{Action, ActionLbl, ActionValueBtn})
        Hints::enable(w, true, QString());
    setAction(options.Action);
    // Only files packed into the book can be saved by its reader.
    Hints::enable(SaveToDisk,
                  options.Action != baNone &&
                      (options.StorageType == stStoreInBook || options.StorageType == stStoreInDll),
                  kPackedWhy);
    // An entry without an action (a command button) has nothing to choose, so the combo is
    // disabled with the reason.
    if (options.Action == baNone) Hints::enable(Action, false, kNoActionWhy);
    FileMemo->setPlainText(options.Description.join(u'\n'));
    // The text as loaded becomes the fallback that refuseDescription restores when an edit could
    // not be stored.
    m_goodDescription = FileMemo->toPlainText();
    m_actionValue = options.ActionValue;
    m_extractFiles = options.ExtractFiles;
    // Runs after m_current and m_extractFiles are set, because the candidate list leaves out both
    // the entry itself and its chosen files.
    SetupDualList();
    // Runs last, so the storage type's rules override the enabling done above.
    SetBtns();
}

void TBaggageForm::SetBtns()
{
    // The previous flag is restored rather than cleared, because GetOptions calls this with the
    // flag already raised and must keep it raised.
    const bool wasUpdating = m_updating;
    m_updating = true;
    const int type = storageType();
    const bool selected = m_current >= 0;
    const QString why = selected ? QStringLiteral("A hidden file has no link, description or action")
                                 : QStringLiteral("Select an entry in the list first");
    // A hidden file, or no selection, loses its link, description and action: the controls are
    // cleared and the action set to none, and the next SaveOptions stores that.
    if (!selected || hidden(type)) {
        StorageLbl->setEnabled(false);
        for (QCheckBox* box : {SaveToDisk, LinkChapter, DisplayWithText}) {
            box->setChecked(false);
            Hints::enable(box, false, why);
        }
        Hints::enable(FetchChapterBtn, false, why);
        Hints::enable(SectChapt, false, why);
        SectChapt->clear();
        FileMemo->clear();
        Hints::enable(FileMemo, false, why);
        m_goodDescription.clear();
        setAction(baNone);
        Hints::enable(Action, false, why);
        ActionLbl->setEnabled(false);
        // For a hidden entry the Action Values button stays on, since ActionValueBtnClick then
        // opens the extract dialog.
        Hints::enable(ActionValueBtn, selected, why);
    } else {
        // Every other type: the link, description and action controls are available.
        StorageLbl->setEnabled(true);
        Hints::enable(LinkChapter, true, QString());
        for (QWidget* w : std::initializer_list<QWidget*>{FetchChapterBtn, SectChapt, DisplayWithText})
            Hints::enable(w, LinkChapter->isChecked(), kLinkWhy);
        Hints::enable(FileMemo, true, QString());
        Hints::enable(ActionValueBtn, true, QString());
        if (type == stCommandString) {
            setAction(baNone);
            Hints::enable(Action, false, kNoActionWhy);
            ActionLbl->setEnabled(false);
        } else if (type == stDoNotStore || Action->currentIndex() >= 0) {
            Hints::enable(Action, true, QString());
            ActionLbl->setEnabled(true);
        }
    }
    m_updating = wasUpdating;
}

void TBaggageForm::StorageTypeChange()
{
    const int type = storageType();
    const bool packed = type == stStoreInBook || type == stStoreInDll;
    // Back from a hidden type or a command button: the file gets an action again.
    if ((packed || type == stDoNotStore) && Action->currentIndex() < 0) setAction(baRunFile);
    Hints::enable(SaveToDisk, packed, kPackedWhy);
    SetBtns();
    // Only warns, and the name stays as it is, when an unstored or command entry still has a full
    // path name such as the file dialog gives.
    if ((type == stDoNotStore || type == stCommandString) && m_project && m_current >= 0 &&
        IsFullPathName(m_project->Baggage[m_current].Name))
        ShowInformation(QStringLiteral(
            "The currently indicated file path is incorrect\r\nfor a none-stored file!\r\nPlease "
            "edit file path to show the correct path, either\r\nwithin the proposed compiled "
            "book's directory, or\r\nbelow it in a subdirectory."));
}

void TBaggageForm::LinkChapterClick()
{
    const bool on = LinkChapter->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{FetchChapterBtn, SectChapt, DisplayWithText})
        Hints::enable(w, on, kLinkWhy);
}

void TBaggageForm::SectChaptExit()
{
    const QString text = SectChapt->text();
    // Only warns when non-empty text lacks the key join, for example a section name alone; the
    // text is kept.
    if (!text.isEmpty() && !text.contains(ChapterKeyJoin))
        ShowError(QStringLiteral("Section name and Chapter name need to be seperated by '\u00ac'.\r\neg: "
                                 "'Introduction\u00acAbout the Company'"));
}

void TBaggageForm::refuseDescription()
{
    const QString text = FileMemo->toPlainText();
    // The memo's lines are checked as the description lines they will be saved as.
    const QString problem = DescriptionProblem(text.split(u'\n'));
    if (problem.isEmpty()) {
        m_goodDescription = text;
        return;
    }
    // Reverting under m_updating keeps the restore from re-entering this check; the cursor then
    // moves to the end of the restored text.
    m_updating = true;
    FileMemo->setPlainText(m_goodDescription);
    QTextCursor end = FileMemo->textCursor();
    end.movePosition(QTextCursor::End);
    FileMemo->setTextCursor(end);
    m_updating = false;
    ShowError(problem);
}

void TBaggageForm::FetchChapterBtnClick()
{
    if (!SelectorForm || !m_project) return;
    // The selector shows the organiser's tree when one is set, otherwise a tree built from the
    // project.
    if (m_organiserTree)
        SelectorForm->CopyTree(*m_organiserTree);
    else
        SelectorForm->BuildTree(*m_project);
    SelectorForm->SetProject(m_project);
    // Every piece that a ";" ends is one row; what follows the last ";" stays in front.
    const QString text = SectChapt->text();
    // Example: "K1;K2;x" hands the keys K1 and K2 to the selector and keeps "x", which is put back
    // before the chosen keys.
    QStringList pieces = text.split(u';');
    const QString rest = pieces.takeLast();
    SelectorForm->SetKeys(pieces);
    // A cancelled selector leaves the field as it was.
    if (!SelectorForm->Execute()) return;
    QString links = rest;
    for (const QString& key : SelectorForm->Keys())
        links += key + u';';
    SectChapt->setText(links);
}

void TBaggageForm::appendEntry(const QString& name, const QString& options)
{
    m_project->Baggage.append(TBaggageEntry{name, options});
    m_updating = true;
    addRow(FileList, name);
    m_updating = false;
}

void TBaggageForm::AddFiles()
{
    if (!m_project || !Dialogs().Execute(OpenDialog, TFileDialogKind::Open)) return;
    QStringList files = OpenDialog.Files;
    // A single choice may come back only in FileName, so it is taken from there when Files is
    // empty.
    if (files.isEmpty() && !OpenDialog.FileName.isEmpty()) files.append(OpenDialog.FileName);
    int added = 0;
    for (const QString& file : files) {
        const QString name = QDir::toNativeSeparators(file);
        const QString problem = BaggageNameProblem(name);
        // A refused name is reported and skipped; the other chosen files are still added.
        if (!problem.isEmpty()) {
            ShowError(problem);
            continue;
        }
        appendEntry(name, DefaultFileOptions);
        ++added;
    }
    // The folder of the last chosen file is remembered even when none of the files could be added.
    if (!files.isEmpty()) OpenDialog.InitialDir = QFileInfo(files.last()).absolutePath();
    if (added == 0) return;
    // The last added row is selected and loaded, after the entry shown before it is saved.
    selectRow(FileList->count() - 1);
    FileListChange();
}

void TBaggageForm::AddPath()
{
    if (!m_project) return;
    const std::optional<QString> answer = Dialogs().InputQuery(
        QStringLiteral("Path for file or Button Text for Command String"),
        QStringLiteral(
            "Set path for in situ file running (no leading backslash) Or set the text\r\nto be displayed on "
            "the "
            "button for a command (Defaults to a Storage\r\nType of 'Do not Store', Manually select 'Command "
            "String' if required)"),
        QString());
    // A cancelled or empty answer adds nothing.
    if (!answer || answer->isEmpty()) return;
    const QString problem = BaggageNameProblem(*answer);
    if (!problem.isEmpty()) {
        ShowError(problem);
        return;
    }
    // Typed entries start as not stored; the author picks the command string type by hand when it
    // is wanted.
    appendEntry(*answer, DefaultPathOptions);
    selectRow(FileList->count() - 1);
    FileListChange();
}

void TBaggageForm::EditBtnClick()
{
    // Works on m_current, the entry the controls show, which is the selected row after any
    // FileListChange.
    const int row = m_current;
    if (!m_project || row < 0) return;
    const bool command = storageType() == stCommandString;
    const std::optional<QString> answer =
        Dialogs().InputQuery(command ? QStringLiteral("Edit button text") : QStringLiteral("Edit file path"),
                             command ? QStringLiteral("Amend the text that is to appear on the button")
                                     : QStringLiteral("Amend the file path to reflect expected path"),
                             m_project->Baggage[row].Name);
    // An emptied name would leave an entry nobody can find; it keeps its name.
    if (answer && !answer->isEmpty()) {
        const QString problem = BaggageNameProblem(*answer);
        if (!problem.isEmpty()) {
            ShowError(problem);
        } else {
            m_project->Baggage[row].Name = *answer;
            setRowText(FileList->item(row), *answer);
        }
    }
    FileList->setFocus();
}

void TBaggageForm::DeleteBtnClick()
{
    const int row = m_current;
    if (m_project && row >= 0 &&
        Dialogs().MessageDlg(QStringLiteral("Are you sure you want to delete this entry ?"),
                             TMsgDlgType::mtConfirmation, mbYes | mbNo) == mbYes) {
        // The entry and its row are removed together so indexes stay in step. m_current is cleared
        // before FileListChange, so SaveOptions does not write the deleted entry's controls into
        // the entry that moved into its place.
        m_project->Baggage.removeAt(row);
        m_updating = true;
        delete FileList->takeItem(row);
        m_updating = false;
        m_current = -1;
        // The first remaining row becomes selected, or none if the list is empty.
        selectRow(FileList->count() > 0 ? 0 : -1);
        FileListChange();
    }
    FileList->setFocus();
}

void TBaggageForm::swapRows(int a, int b)
{
    // Swaps the entries and the row texts together, so row i and Baggage[i] stay the same entry.
    m_project->Baggage.swapItemsAt(a, b);
    const QString textA = FileList->item(a)->text();
    setRowText(FileList->item(a), FileList->item(b)->text());
    setRowText(FileList->item(b), textA);
}

void TBaggageForm::UpBtnClick()
{
    const int row = m_current;
    if (!m_project || row <= 0) return;
    swapRows(row, row - 1);
    // m_current follows the moved entry before FileListChange, so the controls are saved into it
    // at its new index and then reloaded from there.
    m_current = row - 1;
    selectRow(row - 1);
    FileList->setFocus();
    FileListChange();
}

void TBaggageForm::DownBtnClick()
{
    const int row = m_current;
    // The last row cannot move down.
    if (!m_project || row < 0 || row >= FileList->count() - 1) return;
    swapRows(row, row + 1);
    // As for Up: the shown entry is saved at its new index.
    m_current = row + 1;
    selectRow(row + 1);
    FileList->setFocus();
    FileListChange();
}

void TBaggageForm::SetupDualList()
{
    m_storedFiles.clear();
    if (!m_project) return;
    for (int i = 0; i < m_project->Baggage.size(); ++i) {
        const TBaggageEntry& entry = m_project->Baggage[i];
        // The candidates are the other entries whose option string does not start with 4 or 5 (its
        // storage type digit), less the names already chosen.
        if (i == m_current || entry.Options.startsWith(u'4') || entry.Options.startsWith(u'5') ||
            m_extractFiles.contains(entry.Name))
            continue;
        m_storedFiles.append(entry.Name);
    }
}

// Example: chosen files a and b give "a;b;"; none gives an empty string.
QString TBaggageForm::SaveExtractFiles() const
{
    QString text;
    for (const QString& name : m_extractFiles)
        text += name + u';';
    return text;
}

// The two lists of files to extract; their new content is kept after OK, unless a name
// cannot stand in the list (a ";" ends each name there).
void TBaggageForm::RunExtractDlg()
{
    ExtractDlg->SetItems1(m_storedFiles);
    ExtractDlg->SetItems2(m_extractFiles);
    if (!ExtractDlg->Execute()) return;
    // Both lists are taken only after the chosen names pass, so a refused result changes neither
    // list.
    const QString problem = ExtractFilesProblem(ExtractDlg->Items2());
    if (!problem.isEmpty()) {
        ShowError(problem);
        return;
    }
    m_storedFiles = ExtractDlg->Items1();
    m_extractFiles = ExtractDlg->Items2();
}

void TBaggageForm::ActionValueBtnClick()
{
    if (m_current < 0) return;
    // These copies are made before the dialog opens, because its extract button can change the
    // lists and a cancel must restore them.
    const QStringList stored = m_storedFiles;
    const QStringList extract = m_extractFiles;
    const int action = Action->currentIndex();
    // Run file needs no value and a hidden file has no action, so only the files to extract are
    // asked for.
    if (action == baRunFile || hidden(storageType())) {
        RunExtractDlg();
        return;
    }
    // A missing action is passed as baNone. The names and m_current let the dialog offer the other
    // entries.
    ActionForm->SetForm(action < 0 ? int(baNone) : action, m_actionValue, names(), m_current);
    if (ActionForm->exec() == QDialog::Accepted) {
        // The accepted text is kept in memory and reaches the option string at the next
        // SaveOptions.
        m_actionValue = ActionForm->Edit->text();
    } else {
        m_storedFiles = stored;
        m_extractFiles = extract;
    }
}

void TBaggageForm::OKBtnClick()
{
    // The shown entry's controls are saved first, since otherwise only a change of selection saves
    // them.
    SaveOptions();
    if (m_project) m_project->Modified = true;
    emit BaggageAccepted();
    done(QDialog::Accepted);
}

void TBaggageForm::CancelBtnClick()
{
    if (m_project) {
        // All edits since Open are undone at once. m_current is cleared before the refill, so
        // FileListChange saves nothing into the restored entries.
        m_project->Baggage = m_backup;
        m_current = -1;
        m_updating = true;
        FileList->clear();
        for (const TBaggageEntry& entry : m_project->Baggage)
            addRow(FileList, entry.Name);
        m_updating = false;
        selectRow(-1);
        FileListChange();
    }
    done(QDialog::Rejected);
}

// Escape and the window's close button act as Cancel: no edit stays in the lists without
// the project being marked changed.
void TBaggageForm::reject()
{
    CancelBtnClick();
}

void TBaggageForm::done(int result)
{
    // The opener comes back before this window goes, so the program always shows one.
    if (m_opener) {
        m_opener->show();
        m_opener = nullptr;
    }
    QDialog::done(result);
}

bool TBaggageForm::event(QEvent* event)
{
    // Help events are handled first; everything else falls back to the normal event handling.
    if (Hints::handleHelpEvent(this, event)) return true;
    return QDialog::event(event);
}

bool TBaggageForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == SectChapt && event->type() == QEvent::FocusOut && SectChapt->isEnabled() && isVisible()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus lost to another window or to a popup does not count as leaving the field.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) SectChaptExit();
    }
    return QDialog::eventFilter(watched, event);
}
