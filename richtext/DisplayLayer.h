#pragma once

#include <QColor>
#include <QSyntaxHighlighter>
#include <QTextLayout>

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

    // While paused (a whole file loading, say) the text is left bare; Resume lays the
    // display over the whole document at once.
    void Pause() { m_paused = true; }
    void Resume();

    // The tint of protected text over a page colour.
    static QColor ProtectedTint(const QColor& page);

protected:
    void highlightBlock(const QString& text) override;

private:
    // What the display lays over one block.
    QList<QTextLayout::FormatRange> layerOf(const QTextBlock& block) const;
    QTextCharFormat shownFormat(const QTextCharFormat& own) const;
    // Lays the display over every block and has the document laid out once (block by block,
    // each block would lay out the whole document again).
    void relayAll();

    QWidget* m_view;
    int m_zoom = 100;
    bool m_showHidden = false;
    bool m_paused = false;
    QColor m_tint;
    QColor m_greyed;
};
