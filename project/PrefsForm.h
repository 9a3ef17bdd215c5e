#pragma once

#include "platform/Dialogs.h"
#include "project/ProjectPrefs.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TAuthorForm;
class TBookProject;

// The "Preferences" dialog: the book's preferences record, its author text and its
// custom icon. Created once and hidden between showings. The controls show the project's
// record while the dialog is up; OK writes them back, Cancel (or closing the window)
// puts the record as it was when the dialog was shown. A fetched or cleared icon stays.
class TPrefsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPrefsForm(QWidget* parent = nullptr);

    // Shows the dialog modally over `project`; the value of PrefsAccepted().
    bool Execute(TBookProject& project);
    // The last showing ended with OK. Each caller then gives the chapter editor the
    // paper colour.
    bool PrefsAccepted() const { return m_accepted; }
    // The picture: the custom icon from these bytes, or the program's own icon.
    void ShowIcon(const QByteArray& iconBytes);

    // --- controls ------------------------------------------------------------------------
    QGroupBox* BookFrame;
    QLineEdit* Title;
    QGroupBox* TextGroup;
    QCheckBox *PrintCb, *CopyCb, *SaveCb, *FindCb;
    QGroupBox* HelpGp;
    QRadioButton *HelpNoneRb, *HelpFirstRb, *HelpLastRb;
    QButtonGroup* HelpButtons;
    QGroupBox* MiscGroup;
    QCheckBox *URLCb, *ShowAbout;
    QPushButton* AboutBtn;
    QGroupBox* ProjectFrame;
    QLineEdit* CompiledBook;
    QToolButton* CompiledBookBtn;
    QCheckBox *DataFileCB, *PromptOverwriteCB, *CompileTXTCB, *CustomIcon;
    QPushButton *IconBtn, *ClearBtn;
    QLabel* Icon;
    QSpinBox* BookSize;
    QPushButton* PageColourBtn;
    QFrame* Panel4;
    QPushButton *OKBtn, *CancelBtn;
    TAuthorForm* AuthorForm;

    TFileDialog IconDlg;
    TFileDialog CompiledBookDlg;

    // --- handlers --------------------------------------------------------------------------
    void IconBtnClick();
    void ClearBtnClick();
    void PageColourBtnClick();
    void AboutBtnClick();
    void CompiledBookBtnClick();
    void OKBtnClick();
    void CancelBtnClick();

signals:
    // OK with a title: the organiser's tree root takes it as its text.
    void TitleAccepted(const QString& title);

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildBookFrame();
    void buildProjectFrame();
    void layOutFrames();
    void setUpFileDialogs();
    void connectControls();
    void controlsFromPrefs(const TProjectPrefs& prefs);
    void prefsFromControls(TProjectPrefs& prefs) const;
    void setPaperColour(qint32 value);
    void markModified();
    void setButtons();
    void refuseText(QLineEdit* edit, QString& lastGood, QString (*problem)(const QString&));

    TBookProject* m_project = nullptr;
    TProjectPrefs m_snapshot;
    qint32 m_paperColour = TProjectPrefs::DefaultPaperColour;
    bool m_accepted = false;
    bool m_closedByButton = false;
    QString m_goodTitle;
    QString m_goodPath;
};
