#pragma once

#include "richtext/ListMarks.h"

#include <QObject>
#include <QPointer>
#include <QTextEdit>

#include <memory>

class QPaintEvent;

// Shows a text edit's list marks as the document means them (see TListMarks): keeps the
// covers of Qt's own marks among the edit's extra selections while the document changes,
// and paints the marks after the edit has painted. The edit calls Paint at the end of its
// paintEvent and passes the extra selections it sets through WithCovers.
class TListMarkDisplay final : public QObject
{
public:
    explicit TListMarkDisplay(QTextEdit& edit);

    // `selections` without any covers they carry, and with the current covers after them.
    QList<QTextEdit::ExtraSelection> WithCovers(const QList<QTextEdit::ExtraSelection>& selections);
    // Paints the marks in the part of the viewport that `event` repaints.
    void Paint(const QPaintEvent& event);
    // The marks (for tests).
    const TListMarks& Marks();

private:
    // Follows the edit's document when it has another.
    void follow();
    void refresh();

    QTextEdit& m_edit;
    QPointer<QTextDocument> m_document;
    std::unique_ptr<TListMarks> m_marks;
    bool m_covered = false;      // the edit's extra selections hold covers
    bool m_coverPending = false; // the covers are to be set once the document's edit is over
};
