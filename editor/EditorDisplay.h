#pragma once

#include <QObject>

class QAction;
class QLabel;
class QMenu;
class TMainForm;

// The main window's commands over how the chapter shows: View > Hidden Text, View > Zoom
// with its keys, and the zoom's panel in the status line. Both settings are kept in the
// window's stored settings and come back at the next start.
class TEditorDisplay : public QObject
{
    Q_OBJECT
public:
    // Adds the items to the window's View menu and the panel to its status line.
    explicit TEditorDisplay(TMainForm& window);

    QAction* HiddenTextMi;
    QMenu* ZoomMi;
    QAction *ZoomInMi, *ZoomOutMi, *ActualSizeMi;
    QLabel* ZoomPanel;

    void HiddenTextMiClick();
    void ZoomInMiClick();
    void ZoomOutMiClick();
    void ActualSizeMiClick();

private:
    void ShowZoom(int percent);

    TMainForm& m_window;
};
