/*
 * Builds and wires every window of the program and runs the recovery of unsaved work. The
 * constructor makes the forms in the order their dependencies need and hands their pointers to the
 * main and chapter forms. Outside an unattended compile it also starts an autosave into a recovery
 * store and adds a Tools menu that sets its interval. The main window's BeforeCommandLine hook
 * runs OfferRecovery, which restores left work through Recover; at the end, CommitData,
 * SessionEnding and Finish decide whether the recovery files are removed or kept.
 */
#include "app/ProgramWindows.h"

#include "app/AboutForm.h"
#include "baggage/BaggageForm.h"
#include "baggage/StringDlg.h"
#include "compiler/CompilerSupport.h"
#include "compiler/PrintForm.h"
#include "compiler/ProgressForm.h"
#include "editor/Autosave.h"
#include "organiser/ChapterForm.h"
#include "organiser/SectionForm.h"
#include "organiser/SelectorForm.h"
#include "organiser/WhichSecForm.h"
#include "platform/Commands.h"
#include "platform/FormStorage.h"
#include "platform/GuiDialogs.h"
#include "project/BookProject.h"
#include "project/PrefsForm.h"
#include "project/Recovery.h"
#include "project/UnpackForm.h"
#include "richtext/RichEdit.h"

#include <QActionGroup>
#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QSessionManager>
#include <QStatusBar>
#include <QTreeWidget>

namespace {

const QString kAutosaveKey = QStringLiteral("AutosaveMinutes");
const QString kRecoverCaption = QStringLiteral("Recover Unsaved Work");

// What a folder of left work holds, in the author's words.
QString describe(const TRecoveredWork& work)
{
    QStringList items;
    if (work.Editor) {
        const QString name =
            work.Editor->FileName.isEmpty() || work.Editor->FileName == QLatin1String("Untitled")
                ? QStringLiteral("a new chapter that was never saved")
                : QStringLiteral("\"%1\"").arg(QFileInfo(work.Editor->FileName).fileName());
        items << QStringLiteral("- The chapter being edited: %1 (%2 of rich text)")
                     .arg(name, SizeText(work.Editor->Rtf.size()));
    }
    if (work.Project) {
        const TProjectSnapshot& p = *work.Project;
        const QString name = p.FileName.isEmpty()
                                 ? QStringLiteral("a new project that was never saved")
                                 : QStringLiteral("\"%1\"").arg(QFileInfo(p.FileName).fileName());
        QStringList what;
        if (p.SectionModified) {
            const QString list =
                p.Sections.isEmpty() || p.CurrentSection < 0 || p.CurrentSection >= p.Sections.size()
                    ? QStringLiteral("the chapter list")
                    : QStringLiteral("the chapter list of section \"%1\"")
                          .arg(p.Sections[p.CurrentSection].Name);
            what << QStringLiteral("%1 (%2 rows)").arg(list).arg(p.Chapters.size());
        }
        if (p.Modified) what << QStringLiteral("its sections, preferences or baggage");
        items << QStringLiteral("- The project %1: changes to %2")
                     .arg(name, what.join(QStringLiteral(" and ")));
        // A project whose file is gone is still described, because Recover then starts a new
        // project instead of loading it.
        if (!p.FileName.isEmpty() && !QFileInfo(p.FileName).isFile())
            items << QStringLiteral(
                "  (the project file is no longer there: it comes back untitled, with the current "
                "list only)");
    }
    for (const QString& problem : work.Problems)
        items << QStringLiteral("- Cannot be read: %1").arg(problem);
    const QString when =
        work.Written.isValid() ? QLocale().toString(work.Written, QLocale::ShortFormat) : QString();
    return QStringLiteral(
               "Tarnwick Pro did not end normally. This work had not been saved (kept %1):\n\n%2\n\n"
               "Recover puts it back as unsaved work. Discard deletes it. Later keeps it for the next "
               "start.")
        .arg(when, items.join(u'\n'));
}

} // namespace

TOrganiserLinks OrganiserLinksFor(TMainForm& mainForm, std::function<TBaggageForm*()> baggageForm)
{
    std::function<void(TBookProject&, const QTreeWidget*, QWidget*)> editBaggage;
    // Each call of baggageForm looks the form up again, so a getter can hand back a form made
    // after these links. With no getter EditBaggage stays empty, and a getter that returns null
    // makes the edit do nothing.
    if (baggageForm)
        editBaggage = [baggageForm](TBookProject& project, const QTreeWidget* tree, QWidget* opener) {
            TBaggageForm* form = baggageForm();
            if (!form) return;
            form->SetOrganiserTree(tree);
            form->Open(project, opener);
        };
    // Every lambda holds mainForm by reference, so these links must not outlive it; Compiler and
    // EpubExporter are dereferenced here and must already be set.
    return TOrganiserLinks{
        .Compiler = *mainForm.Compiler,
        .EpubExporter = *mainForm.EpubExporter,
        .ChapterOpenDialog = mainForm.OpenDialog,
        .CheckEditorSave = [&mainForm] { return mainForm.CheckFileSave(); },
        .LoadIntoEditor = [&mainForm](const QString& path) { mainForm.LoadFile(path); },
        .ShowEditor = [&mainForm] { mainForm.show(); },
        .BringEditorForward =
            [&mainForm] {
                mainForm.show();
                mainForm.raise();
                mainForm.activateWindow();
            },
        .EditBaggage = std::move(editBaggage),
    };
}

TProgramWindows::TProgramWindows(const TMainFormContext& context, TGuiDialogs* guiDialogs)
{
    // The main window ends the program when it closes, and nothing else does: while it is
    // hidden behind the organiser, the close of a message box, of the open dialog or of a
    // progress window must not count as the last window going.
    QApplication::setQuitOnLastWindowClosed(false);
    m_project = context.Project;

    // The main window comes first because the later forms take it as their parent or as the source
    // of their links.
    MainForm = std::make_unique<TMainForm>(context);
    TMainForm& mainForm = *MainForm;
    AboutForm = std::make_unique<TAboutForm>(&mainForm);
    ChapterForm =
        std::make_unique<TChapterForm>(OrganiserLinksFor(mainForm, [this] { return BaggageForm.get(); }),
                                       *context.Project, *context.Registry, context.IniPath);
    StringDlg = std::make_unique<TStringDlg>(&mainForm);
    if (guiDialogs) {
        TStringDlg* stringDlg = StringDlg.get();
        guiDialogs->InputHandler = [stringDlg](const QString& caption, const QString& prompt,
                                               const QString& value) {
            return stringDlg->Query(caption, prompt, value);
        };
    }
    ProgressForm = std::make_unique<TProgressForm>(&mainForm);
    // SectionForm and WhichSecForm take the chapter form and BaggageForm takes the selector, so
    // each is made after the form it takes.
    SectionForm = std::make_unique<TSectionForm>(*context.Project, ChapterForm.get());
    UnpackForm = std::make_unique<TUnpackForm>(&mainForm);
    WhichSecForm = std::make_unique<TWhichSecForm>(ChapterForm.get());
    PrintForm = std::make_unique<TPrintForm>(&mainForm);
    PrefsForm = std::make_unique<TPrefsForm>(&mainForm);
    SelectorForm = std::make_unique<TSelectorForm>(&mainForm);
    BaggageForm = std::make_unique<TBaggageForm>(SelectorForm.get(), &mainForm);

    mainForm.Windows.AboutForm = AboutForm.get();
    mainForm.Windows.ProgressForm = ProgressForm.get();
    mainForm.Windows.UnpackForm = UnpackForm.get();
    mainForm.Windows.PrintForm = PrintForm.get();
    mainForm.Windows.ChapterForm = ChapterForm.get();
    mainForm.Windows.PrefsForm = PrefsForm.get();
    mainForm.Windows.BaggageForm = BaggageForm.get();
    ChapterForm->WhichSecForm = WhichSecForm.get();
    ChapterForm->SectionForm = SectionForm.get();
    ChapterForm->PrefsForm = PrefsForm.get();

    // The tree follows the dialogs: the book node takes an accepted title, the "Baggage"
    // node the accepted baggage list.
    TChapterForm* chapterForm = ChapterForm.get();
    Commands::connect(PrefsForm.get(), &TPrefsForm::TitleAccepted, chapterForm,
                      [chapterForm](const QString& title) {
                          // topLevelItem(0) is null while the tree is empty, and then the accepted
                          // title is not shown.
                          if (QTreeWidgetItem* book = chapterForm->TreeView1->topLevelItem(0))
                              book->setText(0, title);
                      });
    Commands::connect(BaggageForm.get(), &TBaggageForm::BaggageAccepted, chapterForm,
                      [chapterForm] { chapterForm->ResetBaggage(); });
    // The main window is the connection's context, so the connection ends when that window is
    // destroyed.
    Commands::connect(qApp, &QGuiApplication::commitDataRequest, &mainForm,
                      [this](QSessionManager& manager) { CommitData(manager); });

    // Unsaved work goes into recovery files every few minutes; an unattended compile has
    // none to keep.
    if (!context.Unattended) {
        RecoveryRoot = TRecoveryStore::DefaultRoot(context.DataFolder);
        Recovery = std::make_unique<TRecoveryStore>(RecoveryRoot);
        TAutosave::TSources sources;
        sources.Document = mainForm.Editor->document();
        sources.FileName = [&mainForm] { return mainForm.FileName(); };
        sources.EditorModified = [&mainForm] { return mainForm.Editor->Modified(); };
        sources.Project = context.Project;
        Autosave = std::make_unique<TAutosave>(sources, *Recovery);
        Commands::connect(Autosave.get(), &TAutosave::Failed, &mainForm, [&mainForm](const QString& message) {
            mainForm.statusBar()->showMessage(QStringLiteral("Unsaved work cannot be kept for recovery: ") +
                                              message);
        });
        // The stored minutes, or TAutosave::DefaultMinutes when none are stored, set the interval
        // before the menu is built, so the menu can check the matching choice.
        Autosave->SetInterval(mainForm.Stored().ReadInteger(kAutosaveKey, TAutosave::DefaultMinutes));
        buildAutosaveMenu();
        // The hook is set only in this branch, so an unattended compile never offers recovery.
        mainForm.BeforeCommandLine = [this] { OfferRecovery(); };
    }
}

// Needs Autosave to exist, because each choice reads its interval. The action group makes the five
// checkable choices exclusive, and a stored value outside 0, 1, 2, 5 and 10, such as 3, leaves
// none of them checked.
void TProgramWindows::buildAutosaveMenu()
{
    AutosaveMi = new QMenu(QStringLiteral("A&utosave for Recovery"), MainForm.get());
    AutosaveMi->setObjectName(QStringLiteral("AutosaveMi"));
    AutosaveMi->setToolTipsVisible(true);
    m_autosaveChoices = new QActionGroup(AutosaveMi);
    const std::pair<int, QString> choices[] = {
        {0, QStringLiteral("&Off")},
        {1, QStringLiteral("Every &Minute")},
        {2, QStringLiteral("Every &2 Minutes")},
        {5, QStringLiteral("Every &5 Minutes")},
        {10, QStringLiteral("Every &10 Minutes")},
    };
    for (const auto& [minutes, caption] : choices) {
        QAction* choice = AutosaveMi->addAction(caption);
        choice->setObjectName(QStringLiteral("Autosave%1Mi").arg(minutes));
        choice->setCheckable(true);
        // The minutes kept in the action's data let SetAutosaveMinutes match the choice again
        // later.
        choice->setData(minutes);
        choice->setChecked(minutes == Autosave->Interval());
        m_autosaveChoices->addAction(choice);
        Commands::connect(choice, &QAction::triggered, MainForm.get(),
                          [this, minutes] { SetAutosaveMinutes(minutes); });
    }
    AutosaveMi->menuAction()->setStatusTip(
        QStringLiteral("How often unsaved work is kept for recovery after a crash"));
    MainForm->ToolsMi->addSeparator();
    MainForm->ToolsMi->addMenu(AutosaveMi);
}

void TProgramWindows::SetAutosaveMinutes(int minutes)
{
    // Without an autosave the method returns at once, and this also covers m_autosaveChoices,
    // which is null in an unattended compile.
    if (!Autosave) return;
    Autosave->SetInterval(minutes);
    // The check follows the interval the autosave reports after SetInterval, not the minutes asked
    // for; that same value is written to the INI and saved at once.
    for (QAction* choice : m_autosaveChoices->actions())
        choice->setChecked(choice->data().toInt() == Autosave->Interval());
    MainForm->Stored().Write(kAutosaveKey, Autosave->Interval());
    MainForm->Stored().Save();
}

void TProgramWindows::OfferRecovery()
{
    // Without a recovery root, as in an unattended compile, there is no left work to look for.
    if (RecoveryRoot.isEmpty()) return;
    for (const TRecoveredWork& work : TRecoveryStore::FindLeftWork(RecoveryRoot)) {
        const std::optional<int> answer = Dialogs().AskChoice(
            kRecoverCaption, describe(work),
            {QStringLiteral("&Recover"), QStringLiteral("&Discard"), QStringLiteral("&Later")});
        // Answer 0 recovers and 1 discards after a confirmation; Later (2) or no answer at all
        // keeps the files for the next start.
        if (answer == 0) {
            Guarded([&] { Recover(work); });
        } else if (answer == 1) {
            if (Dialogs().MessageDlg(QStringLiteral("The unsaved work will be deleted for good. Delete it?"),
                                     TMsgDlgType::mtWarning, mbOKCancel) == mbOK)
                TRecoveryStore::Discard(work);
        }
    }
}

void TProgramWindows::Recover(const TRecoveredWork& work)
{
    bool whole = true;
    // The project is loaded from its file when that file still exists, and is otherwise started as
    // a new project; only when that succeeds is the snapshot laid over it and the organiser
    // refreshed.
    if (work.Project) {
        const TProjectSnapshot& snapshot = *work.Project;
        TBookProject& project = *m_project;
        bool ready = false;
        if (!snapshot.FileName.isEmpty() && QFileInfo(snapshot.FileName).isFile())
            ready = project.LoadProject(snapshot.FileName);
        else
            ready = ChapterForm->NewCommand(project);
        if (ready) {
            snapshot.ApplyTo(project);
            ChapterForm->ShowProjectName(project.ProjectName());
            ChapterForm->SectionBoxChanged();
            ChapterForm->SetTree();
            // The tree read the stored lists; the list in memory is the recovered one.
            snapshot.ApplyTo(project);
            // A CurrentSection of -1 gives an empty section name.
            ChapterForm->ResetSection(
                project.CurrentSection >= 0 ? project.Sections[project.CurrentSection].Name : QString());
            ChapterForm->SetEditorColour(project.Prefs.PaperColour);
            if (!work.Editor) MainForm->ArrangeChaptersMiClick();
        }
        whole = whole && ready;
    }
    // RestoreDocument stands before the && so it runs even when the project part failed; the
    // document then comes back even though the files are kept.
    if (work.Editor) whole = MainForm->RestoreDocument(work.Editor->Rtf, work.Editor->FileName) && whole;
    if (!whole) return; // what was not taken back stays for the next start
    // The work is unsaved work of this program now: its files are written before the old
    // ones go.
    WriteRecoveryNow();
    // A crash between the write and the discard still leaves the work on disk.
    TRecoveryStore::Discard(work);
}

void TProgramWindows::WriteRecoveryNow()
{
    if (Autosave) Autosave->WriteNow();
}

void TProgramWindows::EndNormally()
{
    // The autosave is set to 0 (off) and flushed before the store is emptied, so no timed write
    // makes a new file after RemoveAll. Without an autosave there is no store and nothing to
    // remove.
    if (!Autosave) return;
    Autosave->SetInterval(0);
    Autosave->Flush();
    Recovery->RemoveAll();
}

TProgramWindows::~TProgramWindows()
{
    // The autosave goes first because its sources point into the main window's editor and file
    // name.
    Autosave.reset();
    // The windows go in the reverse of their making, the main window last.
    BaggageForm.reset();
    SelectorForm.reset();
    PrefsForm.reset();
    PrintForm.reset();
    WhichSecForm.reset();
    UnpackForm.reset();
    SectionForm.reset();
    ProgressForm.reset();
    StringDlg.reset();
    ChapterForm.reset();
    AboutForm.reset();
    MainForm.reset();
}

bool TProgramWindows::SessionEnding()
{
    // end stays false unless FormCloseQuery returns, so a close query that does not complete keeps
    // the program running.
    bool end = false;
    // The questions of the main window's close: the editor's, then the project's.
    Guarded([&] { end = MainForm->FormCloseQuery(); });
    // Finish reads this to tell an end of session the author agreed to from an end by signal.
    m_sessionAnswered = end;
    return end;
}

void TProgramWindows::Finish()
{
    // Only the first two cases remove the recovery files, and only the session case still runs the
    // main window's close.
    if (MainForm->ClosedByAuthor()) {
        EndNormally();
    } else if (m_sessionAnswered) {
        // The session ended the program after the author answered its questions.
        Guarded([this] { MainForm->FormClose(); });
        EndNormally();
    }
    // Otherwise the program was told to end without questions (a signal): the recovery
    // files stay for the next start.
}

void TProgramWindows::CommitData(QSessionManager& manager)
{
    // Whatever the answers, the work so far is in the recovery files before the session
    // goes on ending.
    WriteRecoveryNow();
    // Without interaction no question is asked and the session is not cancelled; m_sessionAnswered
    // stays false, so Finish keeps the recovery files.
    if (!manager.allowsInteraction()) return;
    const bool end = SessionEnding();
    // The interaction is given back to the session manager before any cancel is sent.
    manager.release();
    if (!end) manager.cancel();
}
