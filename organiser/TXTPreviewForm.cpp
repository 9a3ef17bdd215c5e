/*
 * Shows a plain-text chapter file read-only in a preview window. The constructor builds a
 * fixed-font memo and hands it to the base window as its view. loadView fills the memo from the
 * file, decoded by Win1252::decode. Preview makes the window on the stack and runs it modally, so
 * it is destroyed when closed.
 */
#include "organiser/TXTPreviewForm.h"

#include "platform/Dialogs.h"
#include "platform/Win1252.h"

#include <QFile>
#include <QPlainTextEdit>

TTXTPreviewForm::TTXTPreviewForm(const QString& path, QWidget* parent)
    : TChapterPreviewWindow(QStringLiteral("TTXTPreviewForm"), path, parent)
{
    setObjectName(QStringLiteral("TXTPreviewForm"));
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName(QStringLiteral("Memo"));
    // Nothing is ever stored from the preview, so nothing can be typed into it.
    Memo->setReadOnly(true);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(13);
    Memo->setFont(font);
    QPalette palette = Memo->palette();
    palette.setColor(QPalette::Text, Qt::black);
    Memo->setPalette(palette);
    setView(Memo);
}

bool TTXTPreviewForm::viewIsEmpty() const
{
    return Memo->document()->isEmpty();
}

void TTXTPreviewForm::loadView(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(path + QStringLiteral("\r\ndoes not exist!"));
        return;
    }
    QString text = Win1252::decode(file.readAll());
    // Both CRLF and lone CR become LF; CRLF is replaced first so "a\r\nb" keeps one line break,
    // not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    Memo->setPlainText(text);
}

void TTXTPreviewForm::Preview(const QString& path, QWidget* parent)
{
    TTXTPreviewForm form(path, parent);
    form.exec();
}
