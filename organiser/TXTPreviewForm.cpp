#include "organiser/TXTPreviewForm.h"

#include "platform/Dialogs.h"
#include "platform/FormStorage.h"
#include "platform/Win1252.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TTXTPreviewForm::TTXTPreviewForm(const QString& path, QWidget* parent)
    : QDialog(parent), m_path(path), m_storage(std::make_unique<TFormStorage>(QStringLiteral("TTXTPreviewForm")))
{
    setObjectName(QStringLiteral("TXTPreviewForm"));
    setWindowTitle(QStringLiteral("Chapter Preview"));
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
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(OKBtn);
    bar->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(Memo, 1);
    layout->addLayout(bar);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    const QByteArray geometry = m_storage->Read(QStringLiteral("Geometry")).toByteArray();
    if (geometry.isEmpty() || !restoreGeometry(geometry))
        resize(530, 334);
}

TTXTPreviewForm::~TTXTPreviewForm()
{
    m_storage->Write(QStringLiteral("Geometry"), saveGeometry());
    m_storage->Save();
}

void TTXTPreviewForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!Memo->document()->isEmpty() || m_path.isEmpty())
        return;
    QFile file(m_path);
    if (!QFileInfo::exists(m_path) || !file.open(QIODevice::ReadOnly)) {
        ShowError(m_path + QStringLiteral("\r\ndoes not exist!"));
        return;
    }
    QString text = Win1252::decode(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    Memo->setPlainText(text);
}

void TTXTPreviewForm::Preview(const QString& path, QWidget* parent)
{
    TTXTPreviewForm form(path, parent);
    form.exec();
}
