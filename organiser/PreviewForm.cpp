/*
 * Implements the shared chapter preview dialog, its rich-text variant and a dispatcher that picks
 * a preview by file suffix. The base window builds the OK button. Once a subclass hands it a view
 * through setView, it lays the view out and restores the geometry kept under the form name, and it
 * writes that geometry back when destroyed. The file is loaded in showEvent through the subclass's
 * viewIsEmpty and loadView, so a subclass must call setView in its constructor.
 */
#include "organiser/PreviewForm.h"

#include "organiser/TXTPreviewForm.h"
#include "platform/ButtonRow.h"
#include "platform/Dialogs.h"
#include "platform/FormStorage.h"
#include "richtext/RichEdit.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TChapterPreviewWindow::TChapterPreviewWindow(const QString& formName, const QString& path, QWidget* parent)
    : QDialog(parent), m_path(path), m_storage(std::make_unique<TFormStorage>(formName))
{
    setWindowTitle(QStringLiteral("Chapter Preview"));
    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

TChapterPreviewWindow::~TChapterPreviewWindow()
{
    // Geometry is written on destruction, so each modal opening, whose window is destroyed
    // afterwards, keeps the last place and size.
    m_storage->Write(QStringLiteral("Geometry"), saveGeometry());
    m_storage->Save();
}

void TChapterPreviewWindow::setView(QWidget* view)
{
    QHBoxLayout* bar = CentredButtonRow({OKBtn});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(view, 1);
    layout->addLayout(bar);
    const QByteArray geometry = m_storage->Read(QStringLiteral("Geometry")).toByteArray();
    // A missing or unusable stored geometry falls back to a 530 x 334 window.
    if (geometry.isEmpty() || !restoreGeometry(geometry)) resize(530, 334);
}

void TChapterPreviewWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Loads only when the view is still empty and a path was given. A window shown again keeps its
    // content, and an empty path shows no error.
    if (!viewIsEmpty() || m_path.isEmpty()) return;
    if (QFileInfo::exists(m_path))
        loadView(m_path);
    else
        ShowError(m_path + QStringLiteral("\r\ndoes not exist!"));
}

TPreviewForm::TPreviewForm(const QString& path, QWidget* parent)
    : TChapterPreviewWindow(QStringLiteral("TPreviewForm"), path, parent)
{
    setObjectName(QStringLiteral("PreviewForm"));
    Edit = new TRichEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    Edit->setReadOnly(true);
    Edit->setTabChangesFocus(false);
    setView(Edit);
}

bool TPreviewForm::viewIsEmpty() const
{
    return Edit->document()->isEmpty();
}

void TPreviewForm::loadView(const QString& path)
{
    Edit->LoadFromFile(path);
}

void TPreviewForm::Preview(const QString& path, QWidget* parent)
{
    TPreviewForm form(path, parent);
    form.exec();
}

bool PreviewChapterFile(const QString& path, QWidget* parent)
{
    // The suffix is compared in lower case, so .RTF and .Txt both match. Any other suffix returns
    // false with nothing shown.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("rtf"))
        TPreviewForm::Preview(path, parent);
    else if (suffix == QLatin1String("txt"))
        TTXTPreviewForm::Preview(path, parent);
    else
        return false;
    return true;
}
