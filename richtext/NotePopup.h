#pragma once

#include <QFrame>

class QLabel;

// A footnote or endnote shown beside its mark, in the chapter editor and the reader: a small
// window with the note's title and whole text that closes on Escape or a click elsewhere.
// One at a time for each owner.
class TNotePopup : public QFrame
{
    Q_OBJECT
public:
    // Shows the note below the mark, which covers `mark` (global coordinates). The text can be
    // selected and copied when `selectable`.
    static TNotePopup* ShowNote(QWidget* owner, const QRect& mark, const QString& title, const QString& text,
                                bool selectable);

    QString Title() const;
    QString Text() const;

private:
    TNotePopup(QWidget* owner, const QString& title, const QString& text, bool selectable);

    QLabel* NoteTitleLbl;
    QLabel* NoteTextLbl;
};
