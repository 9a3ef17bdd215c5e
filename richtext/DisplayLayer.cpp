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

constexpr std::array<int, 13> kZoomSteps = {50, 67, 75, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400};

// Hidden text takes next to no room: a font far below a pixel, drawn in no colour.
constexpr double kHiddenPointSize = 0.1;

// A picture's size as the document lays it out: its stated size, or the image's own.
QSizeF pictureSize(const QTextImageFormat& image, const QTextDocument* document)
{
    QSizeF size(image.width(), image.height());
    if (size.width() > 0 && size.height() > 0) return size;
    const QVariant resource = document->resource(QTextDocument::ImageResource, QUrl(image.name()));
    QSizeF own;
    if (resource.canConvert<QImage>()) own = qvariant_cast<QImage>(resource).size();
    if (own.isEmpty()) return size;
    if (size.width() > 0) return QSizeF(size.width(), own.height() * size.width() / own.width());
    if (size.height() > 0) return QSizeF(own.width() * size.height() / own.height(), size.height());
    return own;
}

} // namespace

TDisplayLayer::TDisplayLayer(QTextDocument* document, QWidget* view)
    : QSyntaxHighlighter(document), m_view(view)
{
    m_tint = ProtectedTint(view->palette().color(QPalette::Base));
    m_greyed = view->palette().color(QPalette::Disabled, QPalette::Text);
}

std::span<const int> TDisplayLayer::ZoomSteps()
{
    return kZoomSteps;
}

int TDisplayLayer::SteppedZoom(int percent, int steps)
{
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
    if (percent == m_zoom) return false;
    m_zoom = percent;
    rehighlight();
    return true;
}

void TDisplayLayer::SetShowHidden(bool show)
{
    if (show == m_showHidden) return;
    m_showHidden = show;
    rehighlight();
}

void TDisplayLayer::Refresh()
{
    const QColor tint = ProtectedTint(m_view->palette().color(QPalette::Base));
    const QColor greyed = m_view->palette().color(QPalette::Disabled, QPalette::Text);
    if (tint == m_tint && greyed == m_greyed) return;
    m_tint = tint;
    m_greyed = greyed;
    rehighlight();
}

QColor TDisplayLayer::ProtectedTint(const QColor& page)
{
    // A blue wash, or an amber one on a bluish page; stronger on a dark page, where a light
    // share of colour hardly shows.
    const int hue = page.hsvHue();
    const bool bluish = hue >= 170 && hue <= 270 && page.hsvSaturation() > 60;
    const QColor accent = bluish ? QColor(0xd8, 0x98, 0x20) : QColor(0x30, 0x70, 0xd0);
    const double share = page.lightness() < 128 ? 0.3 : 0.14;
    auto mix = [share](int a, int b) { return int(std::lround(a * (1 - share) + b * share)); };
    return QColor(mix(page.red(), accent.red()), mix(page.green(), accent.green()),
                  mix(page.blue(), accent.blue()));
}

void TDisplayLayer::highlightBlock(const QString& text)
{
    const QTextBlock block = currentBlock();
    const bool zoomed = m_zoom != 100;
    const double scale = m_zoom / 100.0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat own = fragment.charFormat();
        const bool hidden = own.boolProperty(RichText::Hidden);
        const bool disabled = own.boolProperty(RichText::Disabled);
        const bool locked = own.boolProperty(RichText::Protected);
        if (!zoomed && !hidden && !disabled && !locked) continue;

        QTextCharFormat shown;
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
        } else {
            if (zoomed) {
                if (own.isImageFormat()) {
                    const QSizeF size = pictureSize(own.toImageFormat(), document());
                    if (!size.isEmpty()) {
                        shown.setProperty(QTextFormat::ImageWidth, size.width() * scale);
                        shown.setProperty(QTextFormat::ImageHeight, size.height() * scale);
                    }
                }
                double points = own.fontPointSize();
                if (own.hasProperty(QTextFormat::FontPixelSize))
                    points = RichText::pixelsToPoints(own.intProperty(QTextFormat::FontPixelSize));
                if (points <= 0) {
                    const QFont font = document()->defaultFont();
                    points = font.pointSizeF() > 0 ? font.pointSizeF()
                                                   : RichText::pixelsToPoints(font.pixelSize());
                }
                if (points > 0) shown.setFontPointSize(points * scale);
            }
            if (hidden) shown.setUnderlineStyle(QTextCharFormat::DotLine);
            if (disabled) shown.setForeground(m_greyed);
            if (locked && !own.hasProperty(QTextFormat::BackgroundBrush)) shown.setBackground(m_tint);
        }
        setFormat(fragment.position() - block.position(), fragment.length(), shown);
    }

    // Links over what the text shows: a greyed or hidden address stays so.
    QTextCharFormat link;
    link.setForeground(QColor(0x00, 0x00, 0xee));
    link.setFontUnderline(true);
    for (const TRichEdit::TLinkSpan& span : TRichEdit::FindLinks(text)) {
        const int end = span.Start + span.Length;
        for (int at = span.Start; at < end;) {
            const QTextCharFormat under = format(at);
            int next = at + 1;
            while (next < end && format(next) == under)
                ++next;
            QTextCharFormat shown = link;
            shown.merge(under);
            setFormat(at, next - at, shown);
            at = next;
        }
    }
}
