/*
 * Builds and runs the modal preferences dialog over one TBookProject's TProjectPrefs record, its
 * author text and its icon. The constructor builds both group boxes, lays them out, wires the
 * signals and then loads a default record, so the controls are consistent before any project is
 * given. Execute points m_project at the project, copies its Prefs into the controls through
 * controlsFromPrefs and runs exec. showEvent takes a snapshot that reject restores, while
 * OKBtnClick writes the controls back through prefsFromControls. User edits to most check boxes,
 * the help choice, the title and the size set the project's Modified flag as they happen; the
 * title and compiled-book path refuse text that their problem functions report.
 */
#include "project/PrefsForm.h"

#include "platform/Commands.h"
#include "platform/WidgetHints.h"
#include "project/AuthorForm.h"
#include "project/BookProject.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Hints::named;

} // namespace

TPrefsForm::TPrefsForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint)
{
    setObjectName(QStringLiteral("PrefsForm"));
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(true);
    buildBookFrame();
    buildProjectFrame();
    layOutFrames();
    // The author form must exist before controlsFromPrefs runs below, because that call hands it
    // the record's author text through SetText.
    AuthorForm = new TAuthorForm(this);
    setUpFileDialogs();
    connectControls();

    // The signals are already connected here, but m_project is still null, so any markModified
    // they reach changes nothing while the defaults are loaded.
    TProjectPrefs defaults;
    controlsFromPrefs(defaults);
    // Empty bytes make ShowIcon fall back to the application's window icon, or to the style's file
    // icon when the application has none.
    ShowIcon(QByteArray());
}

// The book's preferences: its title, what its reader allows, its help chapter, its about box.
void TPrefsForm::buildBookFrame()
{
    BookFrame = named(new QGroupBox(QStringLiteral("  Book Preferences  "), this), "BookFrame");
    Title = named(
        new QLineEdit(BookFrame), "Title",
        QStringLiteral(
            "This is shown in the\r\ntitle bar of your book|This is shown in the title bar of your book"),
        76);
    auto* titleLbl = new QLabel(QStringLiteral("Boo&k Title :"), BookFrame);
    titleLbl->setBuddy(Title);
    TextGroup =
        named(new QGroupBox(QStringLiteral("  Text Interaction  "), BookFrame), "TextGroup",
              QStringLiteral(
                  "Buttons available to the\r\nuser of your compiled book|Buttons available to the user of "
                  "your compiled book"));
    PrintCb = named(new QCheckBox(QStringLiteral("Allow &Print"), TextGroup), "PrintCb", QString(), 77);
    CopyCb = named(new QCheckBox(QStringLiteral("Allo&w Copy"), TextGroup), "CopyCb", QString(), 78);
    SaveCb = named(new QCheckBox(QStringLiteral("Allow Sa&ve"), TextGroup), "SaveCb", QString(), 80);
    FindCb = named(new QCheckBox(QStringLiteral("Allow &Find"), TextGroup), "FindCb", QString(), 79);
    auto* textLayout = new QGridLayout(TextGroup);
    textLayout->addWidget(PrintCb, 0, 0);
    textLayout->addWidget(CopyCb, 0, 1);
    textLayout->addWidget(SaveCb, 1, 0);
    textLayout->addWidget(FindCb, 1, 1);
    HelpGp = named(
        new QGroupBox(QStringLiteral("  Help Chapter  "), BookFrame), "HelpGp",
        QStringLiteral(
            "Include a help file in\r\nyour compiled book|Include help file, It will be shown on startup "
            "if its first chapter"),
        106);
    HelpNoneRb = named(new QRadioButton(QStringLiteral("&None"), HelpGp), "HelpNoneRb");
    HelpFirstRb = named(new QRadioButton(QStringLiteral("First C&hapter"), HelpGp), "HelpFirstRb");
    HelpLastRb = named(new QRadioButton(QStringLiteral("&Last Chapter"), HelpGp), "HelpLastRb");
    // The button ids are the record's help-chapter values, so checkedId can be stored as
    // HelpChapter and a stored value can be looked up with button(id) without any mapping table.
    HelpButtons = new QButtonGroup(this);
    HelpButtons->addButton(HelpNoneRb, TProjectPrefs::HelpNone);
    HelpButtons->addButton(HelpFirstRb, TProjectPrefs::HelpFirstChapter);
    HelpButtons->addButton(HelpLastRb, TProjectPrefs::HelpLastChapter);
    auto* helpLayout = new QVBoxLayout(HelpGp);
    // Each radio button takes whatever tooltip the group box carries, so the same hint shows over
    // the box and over its buttons.
    for (QRadioButton* rb : {HelpNoneRb, HelpFirstRb, HelpLastRb}) {
        rb->setToolTip(HelpGp->toolTip());
        helpLayout->addWidget(rb);
    }
    MiscGroup = named(new QGroupBox(QStringLiteral("  Miscelaneous  "), BookFrame), "MiscGroup");
    URLCb = named(new QCheckBox(QStringLiteral("&Recognise URL's"), MiscGroup), "URLCb",
                  QStringLiteral("Recognise URL's in compiled book\r\nand launch browser if selected"), 84);
    ShowAbout = named(
        new QCheckBox(QStringLiteral("Show A&bout"), MiscGroup), "ShowAbout",
        QStringLiteral("Make available author\rinformation|Make available author information which can be "
                       "anything you like|"),
        121);
    AboutBtn = named(new QPushButton(QStringLiteral("S&et"), MiscGroup), "AboutBtn",
                     QStringLiteral("Set the text for the about dialog"), 122);
    auto* miscLayout = new QGridLayout(MiscGroup);
    miscLayout->addWidget(URLCb, 0, 0, 1, 2);
    miscLayout->addWidget(ShowAbout, 1, 0);
    miscLayout->addWidget(AboutBtn, 1, 1);
    auto* bookLayout = new QGridLayout(BookFrame);
    bookLayout->addWidget(titleLbl, 0, 0);
    bookLayout->addWidget(Title, 0, 1, 1, 2);
    bookLayout->addWidget(TextGroup, 1, 0, 1, 2);
    // The help group spans rows 1 and 2 of the third column, standing beside both the text group
    // and the miscellaneous group.
    bookLayout->addWidget(HelpGp, 1, 2, 2, 1);
    bookLayout->addWidget(MiscGroup, 2, 0, 1, 2);
}

// The project's preferences: where the book goes, its data file, icon, paper colour and size.
void TPrefsForm::buildProjectFrame()
{
    ProjectFrame = named(new QGroupBox(QStringLiteral("  Project Preferences  "), this), "ProjectFrame");
    CompiledBook =
        named(new QLineEdit(ProjectFrame), "CompiledBook",
              QStringLiteral("The path and file name\r\nof your compiled book|The path and file name of your "
                             "compiled book(leave blank to use filerequestor)"),
              123);
    CompiledBookBtn = named(new QToolButton(ProjectFrame), "CompiledBookBtn",
                            QStringLiteral("Browse for file\r\nname and path"), 123);
    CompiledBookBtn->setText(QStringLiteral("..."));
    auto* bookLbl = new QLabel(QStringLiteral("Co&mpiled Book :"), ProjectFrame);
    bookLbl->setBuddy(CompiledBook);
    DataFileCB = named(
        new QCheckBox(QStringLiteral("&Use &Seperate Data File"), ProjectFrame), "DataFileCB",
        QStringLiteral("Use seperate data file instead of\r\ncompiling within the book.\r\n(especially very "
                       "large compilations)"),
        125);
    PromptOverwriteCB = named(new QCheckBox(QStringLiteral("Prompt If Book Alread&y Exists"), ProjectFrame),
                              "PromptOverwriteCB", QStringLiteral("Promp if overwriting existing book"), 126);
    CompileTXTCB = named(
        new QCheckBox(QStringLiteral("Compile As T&XT Format "), ProjectFrame), "CompileTXTCB",
        QStringLiteral("Compile as text (strips pictures\r\nand objects etc. for a smaller file)"), 127);
    CustomIcon = named(
        new QCheckBox(QStringLiteral("Use Custom &Icon"), ProjectFrame), "CustomIcon",
        QStringLiteral("Use a custom 32x32\r16 colour icon for\ryour compiled book|Use a custom 32x32 16 "
                       "colour icon for your compiled book"),
        128);
    IconBtn = named(
        new QPushButton(QStringLiteral("Fe&tch Icon"), ProjectFrame), "IconBtn",
        QStringLiteral("Load the icon for\rthe compiled book|Load the icon for the compiled book"), 129);
    ClearBtn = named(
        new QPushButton(QStringLiteral("Cle&ar Icon"), ProjectFrame), "ClearBtn",
        QStringLiteral("Clear the stored icon\rfrom the project|Clear the stored icon from the project"),
        130);
    Icon = named(new QLabel(ProjectFrame), "Icon");
    // The label is fixed at 32 by 32, the same size ShowIcon scales every picture to, so the
    // layout does not shift when the icon changes.
    Icon->setFixedSize(32, 32);
    BookSize = named(
        new QSpinBox(ProjectFrame), "BookSize",
        QStringLiteral("Maximum size of compiled\rdata that can be added to\rbook, otherwise use\rexternal "
                       "data|Maximum size of compiled data that can be added to book, otherwise use external "
                       "data"),
        166);
    // Values outside these limits are clamped by QSpinBox, so a stored MaxBookSize outside the
    // range shows as the nearest limit and is saved that way on OK.
    BookSize->setRange(TProjectPrefs::MinBookSize, TProjectPrefs::MaxBookSizeLimit);
    auto* sizeLbl = new QLabel(QStringLiteral("Maximum Book Si&ze (Mb) :"), ProjectFrame);
    sizeLbl->setBuddy(BookSize);
    PageColourBtn =
        named(new QPushButton(QStringLiteral("Paper Colour   (&#)"), ProjectFrame), "PageColourBtn",
              QStringLiteral("Set the colour for the books pages|Set the colour for the books pages"), 201);
    Panel4 = named(new QFrame(ProjectFrame), "Panel4");
    Panel4->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Without auto-fill the frame would not paint its Window palette colour, and setPaperColour's
    // change would not show.
    Panel4->setAutoFillBackground(true);
    Panel4->setFixedSize(48, 24);
    auto* projectLayout = new QGridLayout(ProjectFrame);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(CompiledBook);
    pathRow->addWidget(CompiledBookBtn);
    projectLayout->addWidget(bookLbl, 0, 0);
    projectLayout->addLayout(pathRow, 0, 1, 1, 3);
    projectLayout->addWidget(DataFileCB, 1, 0, 1, 2);
    projectLayout->addWidget(CustomIcon, 1, 2);
    projectLayout->addWidget(Icon, 1, 3, 2, 1, Qt::AlignCenter);
    projectLayout->addWidget(PromptOverwriteCB, 2, 0, 1, 2);
    auto* iconRow = new QHBoxLayout;
    iconRow->addWidget(IconBtn);
    iconRow->addWidget(ClearBtn);
    projectLayout->addLayout(iconRow, 2, 2);
    projectLayout->addWidget(CompileTXTCB, 3, 0, 1, 2);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(PageColourBtn);
    colourRow->addWidget(Panel4);
    projectLayout->addLayout(colourRow, 3, 2, 1, 2);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(sizeLbl);
    sizeRow->addWidget(BookSize);
    sizeRow->addStretch();
    projectLayout->addLayout(sizeRow, 4, 0, 1, 4);
}

// The two frames above the OK and Cancel buttons.
void TPrefsForm::layOutFrames()
{
    OKBtn = named(new QPushButton(QStringLiteral("&OK"), this), "OKBtn",
                  QStringLiteral("Accept changes\r\nto preferences|Accept changes to preferences"), 87);
    CancelBtn = named(
        new QPushButton(QStringLiteral("&Cancel"), this), "CancelBtn",
        QStringLiteral("Cancel any changes\r\nto the preferences|Cancel any changes to the preferences"), 88);
    OKBtn->setDefault(true);
    auto* bar = new QHBoxLayout;
    bar->addWidget(OKBtn);
    bar->addStretch();
    bar->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BookFrame);
    layout->addWidget(ProjectFrame);
    layout->addLayout(bar);
    // The dialog's size is fixed to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TPrefsForm::setUpFileDialogs()
{
    IconDlg.Title = QStringLiteral("Choose An Icon For Your Project");
    IconDlg.Filter = QStringLiteral("Icon Files    (*.ico)|*.ico");
    IconDlg.DefaultExt = QStringLiteral("ico");
    // An icon must already exist to be loaded; the compiled book only needs an existing folder,
    // because it may be a new file.
    IconDlg.Options = ofPathMustExist | ofFileMustExist;
    CompiledBookDlg.Title = QStringLiteral("Path And Name Of Compiled Book");
    CompiledBookDlg.Filter = QStringLiteral("Programs  (*.exe)|*.exe|All Files  (*.*)|*.*");
    CompiledBookDlg.DefaultExt = QStringLiteral("exe");
    CompiledBookDlg.Options = ofPathMustExist;
}

void TPrefsForm::connectControls()
{
    // toggled also fires on programmatic setChecked, so loading a record keeps the icon and about
    // buttons enabled to match their boxes.
    Commands::connect(CustomIcon, &QCheckBox::toggled, this, [this] { setButtons(); });
    Commands::connect(ShowAbout, &QCheckBox::toggled, this, [this] { setButtons(); });
    // clicked fires only on user action, not on setChecked, so loading a record through
    // controlsFromPrefs never marks the project modified.
    for (QCheckBox* box : {PrintCb, CopyCb, SaveCb, FindCb, URLCb})
        Commands::connect(box, &QCheckBox::clicked, this, [this] { markModified(); });
    Commands::connect(HelpButtons, &QButtonGroup::buttonClicked, this, [this] { markModified(); });
    // textEdited fires only on typing, not on setText, so the setText inside refuseText does not
    // re-enter this handler.
    Commands::connect(Title, &QLineEdit::textEdited, this, [this] {
        refuseText(Title, m_goodTitle, &BookTitleProblem);
        markModified();
    });
    // Unlike the title, edits to the path do not mark the project modified here.
    Commands::connect(CompiledBook, &QLineEdit::textEdited, this,
                      [this] { refuseText(CompiledBook, m_goodPath, &CompiledBookPathProblem); });
    // valueChanged also fires on setValue; the visibility test keeps loads made while the dialog
    // is hidden from marking the project, and the signal blocker in controlsFromPrefs covers loads
    // made while it is shown.
    Commands::connect(BookSize, &QSpinBox::valueChanged, this, [this] {
        if (isVisible()) markModified();
    });
    // The filter lets a mouse press on either control mark the project before any value changes.
    Title->installEventFilter(this);
    BookSize->installEventFilter(this);
    Commands::connect(IconBtn, &QPushButton::clicked, this, [this] { IconBtnClick(); });
    Commands::connect(ClearBtn, &QPushButton::clicked, this, [this] { ClearBtnClick(); });
    Commands::connect(PageColourBtn, &QPushButton::clicked, this, [this] { PageColourBtnClick(); });
    Commands::connect(AboutBtn, &QPushButton::clicked, this, [this] { AboutBtnClick(); });
    Commands::connect(CompiledBookBtn, &QToolButton::clicked, this, [this] { CompiledBookBtnClick(); });
    Commands::connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    Commands::connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

bool TPrefsForm::Execute(TBookProject& project)
{
    // The pointer stays set after exec returns, and the handlers keep using it, so the project
    // must outlive any later use of the dialog.
    m_project = &project;
    controlsFromPrefs(project.Prefs);
    ShowIcon(project.IconBytes);
    // exec's own result is ignored; m_accepted is set by OKBtnClick and cleared by reject and
    // showEvent.
    exec();
    return m_accepted;
}

void TPrefsForm::controlsFromPrefs(const TProjectPrefs& prefs)
{
    // The blocker silences BookSize until this method returns, so setValue below emits no
    // valueChanged.
    const QSignalBlocker block(BookSize);
    CopyCb->setChecked(prefs.AllowCopy);
    PrintCb->setChecked(prefs.AllowPrint);
    FindCb->setChecked(prefs.AllowFind);
    SaveCb->setChecked(prefs.AllowSave);
    URLCb->setChecked(prefs.RecogniseURLs);
    // button returns null for an id with no button, and then the previously checked button stays
    // checked.
    if (QAbstractButton* rb = HelpButtons->button(prefs.HelpChapter)) rb->setChecked(true);
    Title->setText(prefs.BookTitle);
    // The last good text is reset to the loaded value, so a refused edit reverts to what was
    // loaded rather than to an earlier record.
    m_goodTitle = prefs.BookTitle;
    CompiledBook->setText(prefs.CompiledBookPath);
    m_goodPath = prefs.CompiledBookPath;
    DataFileCB->setChecked(prefs.SeparateDataFile);
    PromptOverwriteCB->setChecked(prefs.PromptOverwrite);
    CompileTXTCB->setChecked(prefs.CompileAsText);
    CustomIcon->setChecked(prefs.UseCustomIcon);
    BookSize->setValue(prefs.MaxBookSize);
    setPaperColour(prefs.PaperColour);
    ShowAbout->setChecked(prefs.ShowAbout);
    AuthorForm->SetText(prefs.AuthorText);
    // Called directly because toggled does not fire when a box's state is unchanged, and the
    // enabled states must still be brought in line.
    setButtons();
}

void TPrefsForm::setButtons()
{
    const QString iconWhy = QStringLiteral("Tick \"Use Custom Icon\" first");
    Hints::enable(IconBtn, CustomIcon->isChecked(), iconWhy);
    Hints::enable(ClearBtn, CustomIcon->isChecked(), iconWhy);
    Hints::enable(AboutBtn, ShowAbout->isChecked(), QStringLiteral("Tick \"Show About\" first"));
}

void TPrefsForm::prefsFromControls(TProjectPrefs& prefs) const
{
    prefs.AllowCopy = CopyCb->isChecked();
    prefs.AllowPrint = PrintCb->isChecked();
    prefs.AllowFind = FindCb->isChecked();
    prefs.AllowSave = SaveCb->isChecked();
    prefs.RecogniseURLs = URLCb->isChecked();
    // checkedId gives -1 when no button is checked; qMax stores that case as 0.
    prefs.HelpChapter = qMax(0, HelpButtons->checkedId());
    prefs.BookTitle = Title->text();
    prefs.CompiledBookPath = CompiledBook->text();
    prefs.SeparateDataFile = DataFileCB->isChecked();
    prefs.PromptOverwrite = PromptOverwriteCB->isChecked();
    prefs.CompileAsText = CompileTXTCB->isChecked();
    prefs.UseCustomIcon = CustomIcon->isChecked();
    prefs.MaxBookSize = BookSize->value();
    // The colour lives in m_paperColour rather than in a control; Panel4 only displays it.
    prefs.PaperColour = m_paperColour;
    prefs.ShowAbout = ShowAbout->isChecked();
    prefs.AuthorText = AuthorForm->Text();
}

void TPrefsForm::setPaperColour(qint32 value)
{
    m_paperColour = value;
    QPalette palette = Panel4->palette();
    // The panel's Window role gets the colour that PageColour derives from the stored value and
    // the application palette.
    palette.setColor(QPalette::Window, PageColour(value, QApplication::palette()));
    Panel4->setPalette(palette);
}

void TPrefsForm::ShowIcon(const QByteArray& iconBytes)
{
    QPixmap picture;
    // Empty bytes skip decoding, and bytes that fail to decode as ICO leave the pixmap null; both
    // cases fall back to the default icon.
    if (!iconBytes.isEmpty()) picture.loadFromData(iconBytes, "ICO");
    if (picture.isNull()) {
        QIcon own = QApplication::windowIcon();
        if (own.isNull()) own = style()->standardIcon(QStyle::SP_FileIcon);
        picture = own.pixmap(32, 32);
    }
    // Scaling keeps the aspect ratio: for example, a 64 by 48 icon becomes 32 by 24 and is centred
    // by the layout.
    Icon->setPixmap(picture.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TPrefsForm::markModified()
{
    // m_project is null until the first Execute, so edits made before that go nowhere.
    if (m_project) m_project->Modified = true;
}

// A value the record cannot carry is refused as it is typed: the edit goes back to its
// last good text and a message names the character.
void TPrefsForm::refuseText(QLineEdit* edit, QString& lastGood, QString (*problem)(const QString&))
{
    // The problem function returns an empty string for acceptable text and a message otherwise.
    const QString message = problem(edit->text());
    if (message.isEmpty()) {
        lastGood = edit->text();
        return;
    }
    // The cursor moves back by the number of characters the edit added. For example, with "Book"
    // as the last good text, typing a bad character at position 2 gives "Bo#ok" with the cursor at
    // 3; 3 - (5 - 4) = 2 puts it back where typing began. The qMax and the qMin below keep the
    // position within 0 and the restored length.
    const int cursor = qMax(0, edit->cursorPosition() - int(edit->text().size() - lastGood.size()));
    edit->setText(lastGood);
    edit->setCursorPosition(qMin(cursor, int(lastGood.size())));
    // The message is shown only after the text is restored, so the edit never keeps the refused
    // value while the error is up.
    ShowError(message);
}

void TPrefsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Both flags are cleared on each showing, so a dialog dismissed without OK reports false.
    m_accepted = false;
    m_closedByButton = false;
    if (m_project) {
        // The snapshot takes the project's record, but uses the dialog's current paper colour and
        // author text, which are what controlsFromPrefs just loaded.
        m_snapshot = m_project->Prefs;
        m_snapshot.PaperColour = m_paperColour;
        m_snapshot.AuthorText = AuthorForm->Text();
    } else {
        // With no project, the snapshot is whatever the controls hold, which here are the
        // constructor's defaults.
        prefsFromControls(m_snapshot);
    }
    setButtons();
    Title->setFocus();
}

bool TPrefsForm::event(QEvent* event)
{
    // Help events handled by Hints are consumed here and never reach QDialog.
    if (Hints::handleHelpEvent(this, event)) return true;
    return QDialog::event(event);
}

bool TPrefsForm::eventFilter(QObject* watched, QEvent* event)
{
    // A click on the title or the size marks the project changed at once.
    if ((watched == Title || watched == BookSize) && event->type() == QEvent::MouseButtonPress)
        markModified();
    // The press is passed on rather than swallowed, so the control still gets focus and its
    // cursor.
    return QDialog::eventFilter(watched, event);
}

void TPrefsForm::IconBtnClick()
{
    // A cancelled file dialog, or no project, leaves everything unchanged; the folder is
    // remembered for the next fetch only once a file has been chosen.
    if (!Dialogs().Execute(IconDlg, TFileDialogKind::Open) || !m_project) return;
    IconDlg.InitialDir = QFileInfo(IconDlg.FileName).absolutePath();
    // When FetchIcon fails, the picture shown stays as it was.
    if (m_project->FetchIcon(IconDlg.FileName)) ShowIcon(m_project->IconBytes);
}

void TPrefsForm::ClearBtnClick()
{
    // Without a project, only the displayed picture clears; the snapshot holds no icon bytes, so
    // Cancel does not bring a cleared icon back.
    if (m_project) m_project->ClearIcon();
    ShowIcon(QByteArray());
}

void TPrefsForm::PageColourBtnClick()
{
    const std::optional<QColor> colour =
        Dialogs().PickColour(PageColour(m_paperColour, QApplication::palette()));
    if (colour) setPaperColour(ColourValue(*colour));
}

void TPrefsForm::AboutBtnClick()
{
    // The author form holds the edited text until OK reads it back through prefsFromControls;
    // reject restores it through controlsFromPrefs.
    AuthorForm->exec();
}

void TPrefsForm::CompiledBookBtnClick()
{
    // The file dialog is seeded with the path currently typed in the edit.
    CompiledBookDlg.FileName = CompiledBook->text();
    if (!Dialogs().Execute(CompiledBookDlg, TFileDialogKind::Save)) return;
    // A chosen path goes through the same check as typing; a refused one leaves both the edit and
    // m_goodPath unchanged.
    const QString problem = CompiledBookPathProblem(CompiledBookDlg.FileName);
    if (!problem.isEmpty()) {
        ShowError(problem);
        return;
    }
    CompiledBook->setText(CompiledBookDlg.FileName);
    // The last good path follows the choice, so a later refused edit reverts to this path.
    m_goodPath = CompiledBookDlg.FileName;
}

void TPrefsForm::OKBtnClick()
{
    // Starting from the project's own record means any field that prefsFromControls does not write
    // keeps the project's value.
    TProjectPrefs prefs = m_project ? m_project->Prefs : TProjectPrefs();
    prefsFromControls(prefs);
    if (m_project) {
        m_project->Prefs = prefs;
        // OK marks the project modified even when no value changed.
        m_project->Modified = true;
    }
    // An empty title emits no signal.
    if (!Title->text().isEmpty()) emit TitleAccepted(Title->text());
    m_closedByButton = true;
    m_accepted = true;
    accept();
}

void TPrefsForm::CancelBtnClick()
{
    m_closedByButton = true;
    reject();
}

// Cancel, Escape and the window's close button: every value goes back to the snapshot.
void TPrefsForm::reject()
{
    // Cancel, Escape and the close button all end here; the controls and the project's record go
    // back to the snapshot, but a Modified flag set by earlier edits stays set.
    controlsFromPrefs(m_snapshot);
    if (m_project) m_project->Prefs = m_snapshot;
    m_closedByButton = true;
    m_accepted = false;
    QDialog::reject();
}
