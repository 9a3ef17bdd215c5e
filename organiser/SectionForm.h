#pragma once

#include "project/BookProject.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TBookProject;

// The "Section Editor": adds, renames, deletes and orders the sections of the open
// project. It edits a copy of the section names; renames and deletions go into the
// project's pending renames as they happen, so that the next save can carry the stored
// lists along. Only OK hands the list back; any other way of closing puts the pending
// renames back as they were. Created once and reused.
class TSectionForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSectionForm(TBookProject& project, QWidget* parent = nullptr);

    QListWidget* SectionList;
    QLineEdit* SectionEdit;
    QToolButton *UpBtn, *DownBtn, *EditBtn, *DeleteBtn, *NewSectionBtn;
    QPushButton *OKBtn, *CancelBtn;

    // Shows the dialog modally on `sections`; true when it was closed with OK, and then
    // `sections` holds the edited list.
    bool Execute(QStringList& sections);

    // The list as it stands in the dialog.
    QStringList Names() const;

    // --- commands --------------------------------------------------------------------
    void NewSectionBtnClick();
    void EditBtnClick();
    void DeleteBtnClick();
    void UpBtnClick();
    void DownBtnClick();
    // Writes the edit row into the list. False, with the row still open, when its name is
    // refused.
    bool Commit();
    // Closes the edit row without a change.
    void Abandon();
    void OKBtnClick();
    void SectionListChange();

    // Why a section name cannot be used, or an empty string. `editing` is the index of the
    // section being renamed (-1 for a new one), which may keep its own name.
    QString NameProblem(const QString& name, int editing) const;

    bool EditRowOpen() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void openRow(const QString& text);
    void closeRow();

    TBookProject& m_project;
    int m_editIndex = -1;
    QString m_oldName;
    QList<TPendingRename> m_renamesAtOpening;
    bool m_accepted = false;
};
