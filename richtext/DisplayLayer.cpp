/*
 * Alters how a document's text is drawn without changing its character formats: fonts and pictures
 * are scaled for zoom, hidden text shrinks to nothing, disabled text is greyed, protected text is
 * tinted and links found in the text are coloured. layerOf works out the overlay ranges for one
 * block. highlightBlock applies them when Qt rehighlights, and relayAll writes them straight into
 * every block's layout when zoom, hidden-text display, palette colours or pausing change. m_zoom,
 * m_showHidden, m_tint, m_greyed and m_paused are the state all of these read.
 */
#include "richtext/DisplayLayer.h"

#include "richtext/RichEdit.h"
#include "richtext/RichText.h"

#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Zoom percentages in ascending order; the upper_bound and lower_bound calls in SteppedZoom rely
// on that order.
constexpr std::array<int, 13> kZoomSteps = {50, 67, 75, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400};

// Hidden text takes next to no room: a font far below a pixel, drawn in no colour.
constexpr double kHiddenPointSize = 0.1;

// A picture's size as the document lays it out: its stated size, or the image's own.
QSizeF pictureSize(const QTextImageFormat& image, const QTextDocument* document)
{
    QSizeF size(image.width(), image.height());
    // A picture with both sides stated is laid out at exactly that size.
    if (size.width() > 0 && size.height() > 0) return size;
    const QVariant resource = document->resource(QTextDocument::ImageResource, QUrl(image.name()));
    QSizeF own;
    if (resource.canConvert<QImage>()) own = qvariant_cast<QImage>(resource).size();
    // With no loaded image, the stated size is returned even if a side is zero.
    if (own.isEmpty()) return size;
    // With one side stated, the other keeps the image's aspect. An image of 200x100 with width 50
    // gives 50x25.
    if (size.width() > 0) return QSizeF(size.width(), own.height() * size.width() / own.width());
    if (size.height() > 0) return QSizeF(own.width() * size.height() / own.height(), size.height());
    return own;
}

} // namespace

TDisplayLayer::TDisplayLayer(QTextDocument* document, QWidget* view)
    : QSyntaxHighlighter(document), m_view(view)
{
    // Colours are taken from the view's palette here, and Refresh recomputes them later.
    m_tint = ProtectedTint(view->palette().color(QPalette::Base));
    m_greyed = view->palette().color(QPalette::Disabled, QPalette::Text);
}

std::span<const int> TDisplayLayer::ZoomSteps()
{
    return kZoomSteps;
}

int TDisplayLayer::SteppedZoom(int percent, int steps)
{
    // Each step moves to the next table entry past the current value. From 100, +1 gives 110. From
    // 105, which is not in the table, +1 gives 110 and -1 gives 100. Stepping past either end of
    // the table lands on kMaxZoom or kMinZoom.
    int at = std::clamp(percent, kMinZoom, kMaxZoom);
    for (; steps > 0; --steps) {
        const auto next = std::upper_bound(kZoomSteps.begin(), kZoomSteps.end(), at);
        at = next == kZoomSteps.end() ? kMaxZoom : *next;
    }
    for (; steps < 0; ++steps) {
        const auto below = std::lower_bound(kZoomSteps.begin(), kZoomSteps.end(), at);
        at = below == kZoomSteps.begin() ? kMinZoom : *(below - 1);
    }
    return at;
}

bool TDisplayLayer::SetZoom(int percent)
{
    percent = std::clamp(percent, kMinZoom, kMaxZoom);
    // Returns false without relaying when the clamped value is unchanged.
    if (percent == m_zoom) return false;
    m_zoom = percent;
    relayAll();
    return true;
}

void TDisplayLayer::SetShowHidden(bool show)
{
    if (show == m_showHidden) return;
    m_showHidden = show;
    relayAll();
}

void TDisplayLayer::Refresh()
{
    const QColor tint = ProtectedTint(m_view->palette().color(QPalette::Base));
    const QColor greyed = m_view->palette().color(QPalette::Disabled, QPalette::Text);
    // The layout is only redone when a palette change actually alters one of the two colours.
    if (tint == m_tint && greyed == m_greyed) return;
    m_tint = tint;
    m_greyed = greyed;
    relayAll();
}

QColor TDisplayLayer::ProtectedTint(const QColor& page)
{
    // A blue wash, or an amber one on a bluish page; stronger on a dark page, where a light
    // share of colour hardly shows.
    const int hue = page.hsvHue();
    // Qt reports hue -1 for greys, so a grey page never counts as bluish.
    const bool bluish = hue >= 170 && hue <= 270 && page.hsvSaturation() > 60;
    const QColor accent = bluish ? QColor(0xd8, 0x98, 0x20) : QColor(0x30, 0x70, 0xd0);
    // On a white page with the blue accent at 0.14, red is 255*0.86+48*0.14 ≈ 226, giving
    // (226,235,248).
    const double share = page.lightness() < 128 ? 0.3 : 0.14;
    auto mix = [share](int a, int b) { return int(std::lround(a * (1 - share) + b * share)); };
    return QColor(mix(page.red(), accent.red()), mix(page.green(), accent.green()),
                  mix(page.blue(), accent.blue()));
}

QTextCharFormat TDisplayLayer::shownFormat(const QTextCharFormat& own) const
{
    const bool hidden = own.boolProperty(RichText::Hidden);
    const bool disabled = own.boolProperty(RichText::Disabled);
    const bool locked = own.boolProperty(RichText::Protected);
    // Only the properties to overlay are set; everything left unset keeps the fragment's own value
    // when the layout merges the range.
    QTextCharFormat shown;
    // Hidden text has every visible trait cut away and pictures sized zero. It returns early, so
    // zoom never enlarges it.
    if (hidden && !m_showHidden) {
        if (own.isImageFormat()) {
            shown.setProperty(QTextFormat::ImageWidth, 0.0);
            shown.setProperty(QTextFormat::ImageHeight, 0.0);
        }
        shown.setFontPointSize(kHiddenPointSize);
        shown.setFontStretch(1);
        shown.setFontLetterSpacingType(QFont::PercentageSpacing);
        shown.setFontLetterSpacing(100);
        shown.setFontWordSpacing(0);
        shown.setForeground(Qt::transparent);
        shown.setBackground(Qt::NoBrush);
        shown.setFontUnderline(false);
        shown.setFontStrikeOut(false);
        shown.setFontOverline(false);
        return shown;
    }
    if (m_zoom != 100) {
        const double scale = m_zoom / 100.0;
        if (own.isImageFormat()) {
            const QSizeF size = pictureSize(own.toImageFormat(), document());
            // An empty size, with nothing stated and no image, leaves the picture as it is.
            if (!size.isEmpty()) {
                shown.setProperty(QTextFormat::ImageWidth, size.width() * scale);
                shown.setProperty(QTextFormat::ImageHeight, size.height() * scale);
            }
        }
        double points = own.fontPointSize();
        // Pixel sizes are turned into points so that the scaled size is always a point size. For
        // example, 12 pt at 150 % becomes 18 pt.
        if (own.hasProperty(QTextFormat::FontPixelSize))
            points = RichText::pixelsToPoints(own.intProperty(QTextFormat::FontPixelSize));
        // A fragment with no size of its own scales the document's default font.
        if (points <= 0) {
            const QFont font = document()->defaultFont();
            points = font.pointSizeF() > 0 ? font.pointSizeF() : RichText::pixelsToPoints(font.pixelSize());
        }
        if (points > 0) shown.setFontPointSize(points * scale);
    }
    if (hidden) shown.setUnderlineStyle(QTextCharFormat::DotLine);
    if (disabled) shown.setForeground(m_greyed);
    // The tint only fills text that has no background of its own.
    if (locked && !own.hasProperty(QTextFormat::BackgroundBrush)) shown.setBackground(m_tint);
    return shown;
}

QList<QTextLayout::FormatRange> TDisplayLayer::layerOf(const QTextBlock& block) const
{
    QList<QTextLayout::FormatRange> ranges;
    // While paused no overlay is produced; Resume relays every block.
    if (m_paused) return ranges;
    const bool zoomed = m_zoom != 100;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat own = fragment.charFormat();
        // Plain text at 100 % is left as it is: the common case costs three look-ups.
        if (!zoomed && !own.boolProperty(RichText::Hidden) && !own.boolProperty(RichText::Disabled) &&
            !own.boolProperty(RichText::Protected))
            continue;
        // Offsets are relative to the block, as QTextLayout ranges require.
        ranges.append({fragment.position() - block.position(), fragment.length(), shownFormat(own)});
    }
    const QString text = block.text();
    const std::vector<TRichEdit::TLinkSpan> links = TRichEdit::FindLinks(text);
    if (links.empty()) return ranges;

    // Links over what the text shows: a greyed or hidden address stays so.
    QList<QTextCharFormat> shown(text.size());
    for (const QTextLayout::FormatRange& range : ranges)
        for (int at = range.start; at < range.start + range.length && at < shown.size(); ++at)
            shown[at] = range.format;
    QTextCharFormat link;
    link.setForeground(QColor(0x00, 0x00, 0xee));
    link.setFontUnderline(true);
    for (const TRichEdit::TLinkSpan& span : links)
        for (int at = span.Start; at < span.Start + span.Length; ++at) {
            QTextCharFormat format = link;
            // The fragment's overlay is merged onto the link format, so where both set a property,
            // the overlay's value wins.
            format.merge(shown[at]);
            shown[at] = format;
        }
    ranges.clear();
    // Runs of equal formats are merged and empty ones dropped. A link at characters 3 to 7 over
    // plain text yields the single range {3,5}.
    for (int at = 0; at < shown.size();) {
        int next = at + 1;
        while (next < shown.size() && shown[next] == shown[at])
            ++next;
        if (!shown[at].properties().isEmpty()) ranges.append({at, next - at, shown[at]});
        at = next;
    }
    return ranges;
}

void TDisplayLayer::highlightBlock(const QString&)
{
    // The text argument goes unused because layerOf reads the whole block itself.
    for (const QTextLayout::FormatRange& range : layerOf(currentBlock()))
        setFormat(range.start, range.length, range.format);
}

void TDisplayLayer::relayAll()
{
    QTextDocument* doc = document();
    if (!doc) return;
    bool changed = false;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextLayout* layout = block.layout();
        if (!layout->preeditAreaText().isEmpty()) {
            rehighlightBlock(block); // keeps the input method's text
            continue;
        }
        const QList<QTextLayout::FormatRange> ranges = layerOf(block);
        // Blocks whose ranges are unchanged are skipped, and the document is marked dirty once,
        // only if any block changed.
        if (ranges == layout->formats()) continue;
        layout->setFormats(ranges);
        changed = true;
    }
    if (changed) doc->markContentsDirty(0, doc->characterCount());
}

void TDisplayLayer::Resume()
{
    if (!m_paused) return;
    m_paused = false;
    relayAll();
}
