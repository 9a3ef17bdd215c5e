#pragma once

#include "editor/MainForm.h"

#include <functional>
#include <memory>

class QActionGroup;
class QMenu;
class TBookProject;
class QSessionManager;
class TAutosave;
class TRecoveryStore;
struct TRecoveredWork;
class TAboutForm;
class TBaggageForm;
class TChapterForm;
class TGuiDialogs;
class TPrefsForm;
class TPrintForm;
class TProgressForm;
class TSectionForm;
class TSelectorForm;
class TStringDlg;
class TUnpackForm;
class TWhichSecForm;
struct TOrganiserLinks;

// The organiser's links to the main window (its compiler, EPUB export, open dialog and
// document) and to the baggage editor that `baggageForm` gives (none while it gives null
// or is empty).
TOrganiserLinks OrganiserLinksFor(TMainForm& mainForm, std::function<TBaggageForm*()> baggageForm = {});

// Every window of the program, made once in their order with the main window first and
// wired together; they live until the program ends and are only shown and hidden.
//
// The program ends only through its main window (Exit, the close box, the end of the
// desktop session): closing the last window on screen ends nothing, because the main
// window is hidden while the organiser or the baggage editor stands in for it, and a
// message box or a dialog may be the only window left for a moment.
class TProgramWindows
{
public:
    // `guiDialogs` (when given) takes the one-line input of the program's own dialog.
    TProgramWindows(const TMainFormContext& context, TGuiDialogs* guiDialogs = nullptr);
    ~TProgramWindows();
    TProgramWindows(const TProgramWindows&) = delete;
    TProgramWindows& operator=(const TProgramWindows&) = delete;

    // The end of the desktop session: the questions of the main window's close (the
    // editor's, then the project's); a Cancel asks the session to stay. True when the
    // program may end.
    bool SessionEnding();
    void CommitData(QSessionManager& manager);

    // --- recovery ----------------------------------------------------------------------
    // Work left by programs that did not end normally, offered one by one: "Recover" puts
    // it back (the document into the editor, the project into the organiser, both as
    // unsaved work), "Discard" deletes it after a second question, "Later" keeps it for
    // the next start.
    void OfferRecovery();
    void Recover(const TRecoveredWork& work);
    // Everything unsaved into the recovery files now (the session's end, a signal to end).
    void WriteRecoveryNow();
    // The main window closed after its questions: the recovery files go.
    void EndNormally();
    // After the event loop: a normal end removes the recovery files.
    void Finish();
    // The autosave's minutes (0: off), as the Tools menu sets and the INI file keeps.
    void SetAutosaveMinutes(int minutes);

    std::unique_ptr<TMainForm> MainForm;
    std::unique_ptr<TAboutForm> AboutForm;
    std::unique_ptr<TChapterForm> ChapterForm;
    std::unique_ptr<TStringDlg> StringDlg;
    std::unique_ptr<TProgressForm> ProgressForm;
    std::unique_ptr<TSectionForm> SectionForm;
    std::unique_ptr<TUnpackForm> UnpackForm;
    std::unique_ptr<TWhichSecForm> WhichSecForm;
    std::unique_ptr<TPrintForm> PrintForm;
    std::unique_ptr<TPrefsForm> PrefsForm;
    std::unique_ptr<TSelectorForm> SelectorForm;
    std::unique_ptr<TBaggageForm> BaggageForm;

    // The recovery files and their autosave (none in an unattended compile).
    QString RecoveryRoot;
    std::unique_ptr<TRecoveryStore> Recovery;
    std::unique_ptr<TAutosave> Autosave;
    QMenu* AutosaveMi = nullptr;

private:
    void buildAutosaveMenu();
    QActionGroup* m_autosaveChoices = nullptr;
    TBookProject* m_project = nullptr;
    bool m_sessionAnswered = false;
};
