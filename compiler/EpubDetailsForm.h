#pragma once

#include "compiler/EpubExport.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Asked before an EPUB export's save dialog: the book's author, which is remembered for the
// project, and whether the book gets a new identifier (a reader then takes it for another
// book, not for a new edition of the one it has).
class TEpubDetailsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEpubDetailsForm(QWidget* parent = nullptr);

    QLineEdit* AuthorEdit;
    QLabel* IdentifierLabel; // the identifier the book has, or that it gets one
    QCheckBox* NewIdentifierBox;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

    // Fills the form for the project at `projectPath`: its remembered author and identifier.
    void ShowProject(const QString& projectPath);
};

// Shows the form for the project at `projectPath`; on OK the details hold the answer and
// the author is remembered for the project. False when cancelled.
bool AskEpubDetails(QWidget* parent, const QString& projectPath, TEpubExport::TDetails& details);
