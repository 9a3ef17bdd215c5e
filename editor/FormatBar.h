#pragma once

#include "richtext/TextAttributes.h"

#include <QObject>

#include <functional>

class QAction;
class QFontComboBox;
class QMainWindow;
class QMenu;
class QSpinBox;
class QToolBar;
class QWidget;
class QWidgetAction;
class TParaFormatDlg;
class TRichEdit;
class TRuler;

// The chapter editor's formatting: the format bar (font name and size, bold, italic,
// underline, the colour menus, alignment, bullets, super- and subscript), the Format menu
// and the ruler above the editor. It works on the editor's target text and paragraphs and
// keeps its controls in step with them.
class TFormatBar : public QObject
{
public:
    // What the format bar asks of its window.
    struct THost
    {
        std::function<void()> FocusEditor;
        // Runs after each refresh, still under the updating flag (the caret panel, the
        // commands that follow the selection).
        std::function<void()> Refreshed;
        // Runs the paragraph dialog modally; its result is the dialog's.
        std::function<int(TParaFormatDlg&)> RunParaDialog;
    };

    // Puts the bar on `window` below its tool bar, the Format menu before `menuBefore`
    // and the ruler above the window's central widget (the editor).
    TFormatBar(QMainWindow& window, TRichEdit& editor, QMenu* menuBefore, THost host);

    QToolBar* Bar;
    QFontComboBox* FontName;
    QSpinBox* FontSize;
    QWidgetAction *FontNameAction, *FontSizeAction;
    QAction *BoldBtn, *ItalicBtn, *UnderlineBtn, *ColorBtn, *BackgroundBtn, *LeftBtn, *CenterBtn, *RightBtn,
        *BulletsBtn, *SuperscriptBtn, *SubscriptBtn;
    QMenu* ColorMenu;
    QMenu* BackgroundMenu;
    QMenu* FormatMi;
    QAction *FormatFontItem, *FormatParagraphItem, *ProtectedItem, *DisabledItem, *HiddenItem;
    TRuler* Ruler;
    QWidget* GuideLine; // the dotted line over the editor while a marker is dragged

    // The target of character commands: the selection, or the word at the caret.
    TTextAttributes CurrentText();
    void SetCurrentText(const TTextAttributes& attributes);
    // Brings the bar, the ruler and the menu's check marks up to date with the document,
    // under the updating flag.
    void SelectionChange();
    bool Updating() const { return m_updating; }
    // While set, the author's edits may change protected text.
    bool ProtectChanging() const { return m_protectChanging; }

    // The formatting rectangle's left and right edges in ruler coordinates.
    int RulerRectLeft() const;
    int RulerRectRight() const;
    // A marker left at `centre`: its indent becomes the paragraph's (the first-line marker
    // keeps the left marker's place on the page).
    void RulerMarkerReleased(int marker, int centre);

    void BoldButtonClick();
    void ItalicButtonClick();
    void UnderlineButtonClick();
    void SubscriptClick();
    void AlignButtonClick(QAction* button);
    void BulletsButtonClick();
    void FontNameChange();
    void FontSizeChange();
    void ColorMenuClick(QAction* item);
    void BackgroundMenuClick(QAction* item);
    void SelectFont();
    // The paragraph dialog for the paragraphs at the caret; OK writes its values back.
    void FormatParaAttributes();
    void ProtectedItemClick();
    void DisabledItemClick();
    void HiddenItemClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFontBoxes();
    void buildCharacterButtons();
    void buildColourButtons();
    void buildParagraphButtons();
    void buildFormatMenu(QMenu* menuBefore);
    void buildRuler();
    void SetParagraph(const TParaAttributes& attributes);
    void ShowFontName(const QString& name);

    QMainWindow& m_window;
    TRichEdit& m_editor;
    THost m_host;
    bool m_updating = false;
    bool m_protectChanging = false;
    bool m_refreshQueued = false;
};
