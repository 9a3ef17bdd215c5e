#pragma once

#include <QColor>
#include <QSyntaxHighlighter>

#include <span>

class QWidget;

// How the chapter editor shows its document, laid over the text as layout formats: the
// document's own formats are left alone, so saving, the undo steps and the modified flag
// never see it, and neither does a copy of the document (printing, the book).
//
// - hidden text is not shown, or shown with a dotted underline while ShowHidden is on;
// - disabled text is greyed;
// - protected text has a faint tint over the page colour;
// - the zoom scales the text's and the pictures' sizes on screen (indents, spacing and tab
//   stops keep their sizes);
// - web and mail addresses show as links.
class TDisplayLayer final : public QSyntaxHighlighter
{
    Q_OBJECT
public:
    // `view` gives the colours (page colour, greyed text); the layer works on its document.
    TDisplayLayer(QTextDocument* document, QWidget* view);

    // --- zoom ------------------------------------------------------------------------------
    static constexpr int kMinZoom = 50;
    static constexpr int kMaxZoom = 400;
    // The zoom's steps in percent, smallest first.
    static std::span<const int> ZoomSteps();
    // The step after `percent` going in (`steps` > 0) or out; it stays at the ends.
    static int SteppedZoom(int percent, int steps);
    int Zoom() const { return m_zoom; }
    // Sets the zoom in percent (kept within the limits); false when it did not change.
    bool SetZoom(int percent);

    // --- hidden text -----------------------------------------------------------------------
    bool ShowHidden() const { return m_showHidden; }
    void SetShowHidden(bool show);

    // Takes the view's colours again (its palette has changed).
    void Refresh();

    // The tint of protected text over a page colour.
    static QColor ProtectedTint(const QColor& page);

protected:
    void highlightBlock(const QString& text) override;

private:
    QWidget* m_view;
    int m_zoom = 100;
    bool m_showHidden = false;
    QColor m_tint;
    QColor m_greyed;
};
