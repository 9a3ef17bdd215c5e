#include "richtext/ListMarkDisplay.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>

TListMarkDisplay::TListMarkDisplay(QTextEdit& edit) : QObject(&edit), m_edit(edit)
{
    follow();
}

void TListMarkDisplay::follow()
{
    QTextDocument* document = m_edit.document();
    if (document == m_document && m_marks) return;
    if (m_document) disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    m_marks = std::make_unique<TListMarks>(*document);
    connect(document, &QTextDocument::contentsChanged, this, &TListMarkDisplay::refresh);
    refresh();
}

void TListMarkDisplay::refresh()
{
    m_marks->Refresh();
    if ((m_marks->Empty() && !m_covered) || m_coverPending) return;
    // The covers are cursors: the document is still finishing its edit while it reports the
    // change, and a cursor made or dropped then is one it may still be walking over. They
    // change once the edit is over, before the edit repaints (updates come after posted calls).
    m_coverPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_coverPending = false;
            if (m_marks->Empty() && !m_covered) return;
            m_edit.setExtraSelections(WithCovers(m_edit.extraSelections()));
        },
        Qt::QueuedConnection);
}

QList<QTextEdit::ExtraSelection>
TListMarkDisplay::WithCovers(const QList<QTextEdit::ExtraSelection>& selections)
{
    if (!m_marks) return selections;
    QList<QTextEdit::ExtraSelection> out;
    for (const QTextEdit::ExtraSelection& selection : selections)
        if (!selection.format.hasProperty(TListMarks::kCoverProperty)) out << selection;
    for (const auto& cover : m_marks->Covers())
        out << QTextEdit::ExtraSelection{cover.cursor, cover.format};
    m_covered = !m_marks->Empty();
    return out;
}

const TListMarks& TListMarkDisplay::Marks()
{
    follow();
    return *m_marks;
}

void TListMarkDisplay::Paint(const QPaintEvent& event)
{
    follow();
    if (m_marks->Empty()) return;
    QPainter painter(m_edit.viewport());
    const QPoint offset(m_edit.horizontalScrollBar()->value(), m_edit.verticalScrollBar()->value());
    painter.translate(-offset);
    QPalette palette = m_edit.palette();
    palette.setCurrentColorGroup(m_edit.hasFocus() ? QPalette::Active : QPalette::Inactive);
    const QTextCursor cursor = m_edit.textCursor();
    m_marks->Draw(painter, QRectF(event.rect().translated(offset)), palette, &cursor);
}
