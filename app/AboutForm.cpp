/*
 * Draws the program's picture in code and builds the about dialog around it. ProgramPicture paints
 * onto a pixmap of whatever size it is asked for, placing every shape and font as a fraction of
 * that size, so the 460 by 200 splash and the 420 by 160 picture here come from one drawing.
 * TAboutForm stacks that picture, a word-wrapped text with the application version, and an OK
 * button that accepts the dialog.
 */
#include "app/AboutForm.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

QPixmap ProgramPicture(const QSize& size)
{
    QPixmap picture(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x1d, 0x3b, 0x5c));
    sky.setColorAt(1, QColor(0x5a, 0x8a, 0xa8));
    p.fillRect(picture.rect(), sky);
    // An open book.
    const qreal w = size.width(), h = size.height();
    // At 420 by 160 the book spans x 33.6 to 159.6 and y 35.2 to 124.8, and its spine is at x
    // 96.6.
    const QRectF book(w * 0.08, h * 0.22, w * 0.3, h * 0.56);
    QPainterPath left;
    left.moveTo(book.center().x(), book.top() + 8);
    left.cubicTo(book.left() + book.width() * 0.3, book.top() - 6, book.left(), book.top() + 6, book.left(),
                 book.top() + 10);
    left.lineTo(book.left(), book.bottom());
    left.cubicTo(book.left(), book.bottom() - 4, book.left() + book.width() * 0.3, book.bottom() - 16,
                 book.center().x(), book.bottom());
    left.closeSubpath();
    // Translating by twice the spine's x and then flipping maps each x to 2 * spine - x, so the
    // right page is the left page reflected across the spine.
    QTransform mirror;
    mirror.translate(book.center().x() * 2, 0);
    mirror.scale(-1, 1);
    const QPainterPath right = mirror.map(left);
    p.setPen(QPen(QColor(0x40, 0x30, 0x20), 2));
    p.setBrush(QColor(0xfa, 0xf4, 0xe6));
    p.drawPath(left);
    p.drawPath(right);
    p.setPen(QPen(QColor(0xb0, 0xa0, 0x80), 1));
    // Five ruled lines per page, one seventh of the book's height apart; at height 160 the first
    // lies at y 58.
    for (int i = 1; i < 6; ++i) {
        const qreal y = book.top() + 10 + i * book.height() / 7;
        p.drawLine(QPointF(book.left() + 8, y), QPointF(book.center().x() - 8, y));
        p.drawLine(QPointF(book.center().x() + 8, y), QPointF(book.right() - 8, y));
    }
    p.setPen(Qt::white);
    QFont title(QStringLiteral("DejaVu Serif"));
    // At height 160 the title is 32 pixels and the subtitle 12, because the int cast drops the
    // fraction of 12.8.
    title.setPixelSize(int(h * 0.2));
    title.setBold(true);
    p.setFont(title);
    const QRectF text(w * 0.42, h * 0.18, w * 0.56, h * 0.4);
    p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Tarnwick Pro"));
    QFont sub(QStringLiteral("DejaVu Sans"));
    sub.setPixelSize(int(h * 0.08));
    p.setFont(sub);
    p.drawText(QRectF(w * 0.42, h * 0.6, w * 0.56, h * 0.2), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Electronic book authoring"));
    return picture;
}

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About Tarnwick Pro"));
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(ProgramPicture(QSize(420, 160)));
    auto* text =
        new QLabel(QStringLiteral("<b>Tarnwick Pro</b> %1<br><br>"
                                  "Write chapters, arrange them into sections, attach baggage and compile "
                                  "them into a stand-alone electronic book.")
                       .arg(QApplication::applicationVersion()),
                   this);
    text->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(picture);
    layout->addWidget(text);
    layout->addWidget(buttons);
    // The size hint is taken after the widgets are in the layout, so the fixed size fits the
    // wrapped text.
    setFixedSize(sizeHint());
}
