#include "organiser/PreviewForm.h"

#include "organiser/TXTPreviewForm.h"
#include "platform/Dialogs.h"
#include "platform/FormStorage.h"
#include "richtext/RichEdit.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The preview windows keep their place and size between openings.
void restorePlacement(QWidget* window, TFormStorage& storage)
{
    const QByteArray geometry = storage.Read(QStringLiteral("Geometry")).toByteArray();
    if (geometry.isEmpty() || !window->restoreGeometry(geometry))
        window->resize(530, 334);
}

} // namespace

TPreviewForm::TPreviewForm(const QString& path, QWidget* parent)
    : QDialog(parent), m_path(path), m_storage(std::make_unique<TFormStorage>(QStringLiteral("TPreviewForm")))
{
    setObjectName(QStringLiteral("PreviewForm"));
    setWindowTitle(QStringLiteral("Chapter Preview"));
    Edit = new TRichEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->setReadOnly(true);
    Edit->setTabChangesFocus(false);
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    bar->addWidget(OKBtn);
    bar->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(Edit, 1);
    layout->addLayout(bar);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    restorePlacement(this, *m_storage);
}

TPreviewForm::~TPreviewForm()
{
    m_storage->Write(QStringLiteral("Geometry"), saveGeometry());
    m_storage->Save();
}

void TPreviewForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!Edit->document()->isEmpty() || m_path.isEmpty())
        return;
    if (QFileInfo::exists(m_path))
        Edit->LoadFromFile(m_path);
    else
        ShowError(m_path + QStringLiteral("\r\ndoes not exist!"));
}

void TPreviewForm::Preview(const QString& path, QWidget* parent)
{
    TPreviewForm form(path, parent);
    form.exec();
}

bool PreviewChapterFile(const QString& path, QWidget* parent)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("rtf"))
        TPreviewForm::Preview(path, parent);
    else if (suffix == QLatin1String("txt"))
        TTXTPreviewForm::Preview(path, parent);
    else
        return false;
    return true;
}
