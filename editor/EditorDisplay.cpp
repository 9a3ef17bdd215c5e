/*
 * Adds a Hidden Text toggle and a Zoom submenu to the View menu, adds a zoom panel to the status
 * line, and restores both settings from the window's stored settings. The menu handlers only ask
 * the editor to change. The editor's ZoomChanged signal then drives ShowZoom and saving, so the
 * panel and items follow every zoom change, whatever its source. Hidden text has no such signal,
 * so its handler updates the check mark and storage itself.
 */
#include "editor/EditorDisplay.h"

#include "editor/MainForm.h"
#include "editor/MenuPictures.h"
#include "platform/Commands.h"
#include "platform/FormStorage.h"
#include "richtext/DisplayLayer.h"
#include "richtext/RichEdit.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>

namespace {

const QString kZoomKey = QStringLiteral("Zoom");
const QString kHiddenKey = QStringLiteral("ShowHiddenText");

} // namespace

// Parented to the window, so Qt deletes it with the window. The window's Editor and ViewMi must
// already exist.
TEditorDisplay::TEditorDisplay(TMainForm& window) : QObject(&window), m_window(window)
{
    setObjectName(QStringLiteral("EditorDisplay"));
    TRichEdit& editor = *window.Editor;
    QMenu& view = *window.ViewMi;
    view.addSeparator();

    HiddenTextMi = Commands::action(&window, QStringLiteral("HiddenTextMi"), QStringLiteral("&Hidden Text"),
                                    [this] { HiddenTextMiClick(); });
    HiddenTextMi->setCheckable(true);
    HiddenTextMi->setStatusTip(QStringLiteral("Show hidden text, underlined with dots"));
    view.addAction(HiddenTextMi);

    ZoomMi = view.addMenu(QStringLiteral("&Zoom"));
    ZoomMi->setObjectName(QStringLiteral("ZoomMi"));
    // Gives the submenu the View menu's style so that both look alike.
    ZoomMi->setStyle(view.style());
    ZoomMi->setToolTipsVisible(true);
    // Creates one zoom command, gives it its keys and status tip, and appends it to the Zoom
    // submenu.
    auto item = [this, &window](const QString& name, const QString& caption, const QList<QKeySequence>& keys,
                                const QString& status, auto handler) {
        QAction* a = Commands::action(&window, name, caption, handler);
        a->setShortcuts(keys);
        a->setStatusTip(status);
        ZoomMi->addAction(a);
        return a;
    };
    ZoomInMi = item(QStringLiteral("ZoomInMi"), QStringLiteral("Zoom &In"),
                    {QKeySequence(QStringLiteral("Ctrl++")), QKeySequence(QStringLiteral("Ctrl+="))},
                    QStringLiteral("Show the text larger"), [this] { ZoomInMiClick(); });
    ZoomOutMi = item(QStringLiteral("ZoomOutMi"), QStringLiteral("Zoom &Out"),
                     {QKeySequence(QStringLiteral("Ctrl+-"))}, QStringLiteral("Show the text smaller"),
                     [this] { ZoomOutMiClick(); });
    ActualSizeMi = item(QStringLiteral("ActualSizeMi"), QStringLiteral("&Actual Size"),
                        {QKeySequence(QStringLiteral("Ctrl+0"))},
                        QStringLiteral("Show the text at its own size"), [this] { ActualSizeMiClick(); });
    // Menu pictures are optional; without them no tags are set.
    if (window.MenuPictures) {
        window.MenuPictures->SetTag(HiddenTextMi, TMenuPictures::kCheckItem);
        for (QAction* a : {ZoomMi->menuAction(), ZoomInMi, ZoomOutMi, ActualSizeMi})
            window.MenuPictures->SetTag(a, TMenuPictures::kUncheckedCell);
    }

    ZoomPanel = new QLabel(&window);
    ZoomPanel->setObjectName(QStringLiteral("ZoomPanel"));
    ZoomPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ZoomPanel->setAlignment(Qt::AlignCenter);
    // Wide enough for "400%" plus 12 pixels, so the panel does not narrow when a shorter
    // percentage such as "90%" is shown.
    ZoomPanel->setMinimumWidth(ZoomPanel->fontMetrics().horizontalAdvance(QStringLiteral("400%")) + 12);
    ZoomPanel->setToolTip(QStringLiteral("The zoom of the text (Ctrl and the mouse wheel change it)"));
    window.statusBar()->addPermanentWidget(ZoomPanel);

    TFormStorage& stored = window.Stored();
    // When nothing is stored, hidden text defaults to off and zoom to 100 percent.
    editor.Display().SetShowHidden(stored.Read(kHiddenKey, false).toBool());
    HiddenTextMi->setChecked(editor.Display().ShowHidden());
    editor.SetZoom(stored.ReadInteger(kZoomKey, 100));
    // The zoom is restored before the signal is connected, so the handler neither writes it back
    // nor shows it; the panel is filled here instead.
    ShowZoom(editor.Zoom());
    Commands::connect(&editor, &TRichEdit::ZoomChanged, this, [this](int percent) {
        m_window.Stored().Write(kZoomKey, percent);
        ShowZoom(percent);
    });
}

void TEditorDisplay::ShowZoom(int percent)
{
    ZoomPanel->setText(QStringLiteral("%1%").arg(percent));
    // At a limit the matching item is disabled and its tooltip says why. For example, at kMaxZoom
    // Zoom In greys out while Zoom Out stays enabled.
    ZoomInMi->setEnabled(percent < TDisplayLayer::kMaxZoom);
    ZoomInMi->setToolTip(ZoomInMi->isEnabled() ? QStringLiteral("Show the text larger")
                                               : QStringLiteral("The text is at the largest zoom"));
    ZoomOutMi->setEnabled(percent > TDisplayLayer::kMinZoom);
    ZoomOutMi->setToolTip(ZoomOutMi->isEnabled() ? QStringLiteral("Show the text smaller")
                                                 : QStringLiteral("The text is at the smallest zoom"));
}

void TEditorDisplay::HiddenTextMiClick()
{
    TDisplayLayer& display = m_window.Editor->Display();
    // The check mark and the stored value are read back from the display rather than from the menu
    // item, so all three agree.
    display.SetShowHidden(!display.ShowHidden());
    HiddenTextMi->setChecked(display.ShowHidden());
    m_window.Stored().Write(kHiddenKey, display.ShowHidden());
}

void TEditorDisplay::ZoomInMiClick()
{
    // One step larger; the panel and menu update through ZoomChanged, not here.
    m_window.Editor->ZoomBy(1);
}

void TEditorDisplay::ZoomOutMiClick()
{
    m_window.Editor->ZoomBy(-1);
}

void TEditorDisplay::ActualSizeMiClick()
{
    // Back to 100 percent, the same value used when no zoom is stored.
    m_window.Editor->SetZoom(100);
}
