/*
 * Shows a note in a Qt::Popup frame, with a bold title label over a word-wrapped plain-text label,
 * placed against the note's mark on screen. ShowNote first closes the popups already open as
 * direct children of the owner, then creates the new one, which deletes itself on closing. It then
 * fixes the text's wrapping width, moves the popup beside the mark inside the screen's available
 * area, shows it and gives it focus. Title and Text read back what the labels hold.
 */
#include "richtext/NotePopup.h"

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

TNotePopup::TNotePopup(QWidget* owner, const QString& title, const QString& text, bool selectable)
    : QFrame(owner, Qt::Popup)
{
    setObjectName(QStringLiteral("NotePopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::Box);
    setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    NoteTitleLbl = new QLabel(title, this);
    NoteTitleLbl->setObjectName(QStringLiteral("NoteTitleLbl"));
    QFont bold = NoteTitleLbl->font();
    bold.setBold(true);
    NoteTitleLbl->setFont(bold);
    NoteTextLbl = new QLabel(this);
    NoteTextLbl->setObjectName(QStringLiteral("NoteTextLbl"));
    NoteTextLbl->setTextFormat(Qt::PlainText);
    // Plain text keeps a note's characters from being read as rich-text markup. An empty note
    // shows a placeholder so that the popup is not blank.
    NoteTextLbl->setText(text.isEmpty() ? QStringLiteral("(This note has no text.)") : text);
    NoteTextLbl->setWordWrap(true);
    NoteTextLbl->setAccessibleName(text);
    NoteTextLbl->setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                                    : Qt::NoTextInteraction);
    NoteTextLbl->setFocusPolicy(selectable ? Qt::StrongFocus : Qt::NoFocus);
    layout->addWidget(NoteTitleLbl);
    layout->addWidget(NoteTextLbl);
}

TNotePopup* TNotePopup::ShowNote(QWidget* owner, const QRect& mark, const QString& title, const QString& text,
                                 bool selectable)
{
    // Each popup closed here deletes itself through WA_DeleteOnClose, so at most one stays open
    // under an owner.
    for (TNotePopup* open : owner->findChildren<TNotePopup*>(QString(), Qt::FindDirectChildrenOnly))
        open->close();
    auto* popup = new TNotePopup(owner, title, text, selectable);
    // About a third of the screen wide at most, so that long notes wrap into a block.
    const QScreen* screen = owner->screen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // A 1920-pixel-wide screen gives 640, which is held to 480; a 600-pixel-wide one gives 200,
    // which is raised to 240.
    const int width = std::clamp(room.width() / 3, 240, 480);
    QLabel* label = popup->NoteTextLbl;
    const QRect wrapped =
        label->fontMetrics().boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, label->text());
    // The width is that of the wrapped text or of the title, whichever is wider, kept between 120
    // and the cap, so a short note gets a narrow popup.
    label->setFixedWidth(
        std::clamp(std::max(wrapped.width(), popup->NoteTitleLbl->sizeHint().width()), 120, width));
    popup->adjustSize();
    QPoint at(mark.left(), mark.bottom() + 4);
    // A popup that would run off the right edge is aligned to the screen's right. One that would
    // run off the bottom moves above the mark with the same 4-pixel gap. Neither move goes left of
    // or above the available area.
    if (at.x() + popup->width() > room.right()) at.setX(std::max(room.left(), room.right() - popup->width()));
    if (at.y() + popup->height() > room.bottom())
        at.setY(std::max(room.top(), mark.top() - popup->height() - 4));
    popup->move(at);
    popup->show();
    popup->setFocus();
    return popup;
}

QString TNotePopup::Title() const
{
    return NoteTitleLbl->text();
}

QString TNotePopup::Text() const
{
    return NoteTextLbl->text();
}
