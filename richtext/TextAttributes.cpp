/*
 * Converts between Qt's text formats and the TTextAttributes and TParaAttributes values.
 * FromFormat and FromBlock read a format, filling whatever it leaves unset from the document's
 * default font. Intersect narrows Fields to what several pieces of text share, and ApplyTo writes
 * back only the attributes still in Fields. So a selection can be read piece by piece,
 * intersected, edited and applied without touching its mixed attributes. indentsOf and setIndents
 * translate paragraph indents between Qt's pixel margins and indent levels and the twips that
 * rich-text files use.
 */
#include "richtext/TextAttributes.h"

#include "richtext/RichText.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <cmath>

namespace {

// Prefers the point size, because pointSizeF is not positive when the font was sized in pixels;
// such a size is converted to points, and a font with neither falls back to 12 points.
double fontPoints(const QFont& font)
{
    if (font.pointSizeF() > 0) return font.pointSizeF();
    if (font.pixelSize() > 0) return RichText::pixelsToPoints(font.pixelSize());
    return 12;
}

// Sizes and indents pass through pixel, twip and point conversions, so exact comparison would
// fail. For example, 12.0004 and 12 count as the same.
bool same(double a, double b)
{
    return std::abs(a - b) < 0.001;
}

} // namespace

// Fields is not consulted here. An empty Name keeps QFont's default family, and a Size of 0 keeps
// its default size.
QFont TTextAttributes::Font() const
{
    QFont font;
    if (!Name.isEmpty()) font.setFamilies({Name});
    if (Size > 0) font.setPointSizeF(Size);
    font.setBold(Bold);
    font.setItalic(Italic);
    font.setUnderline(Underline);
    font.setStrikeOut(StrikeOut);
    return font;
}

void TTextAttributes::AssignFont(const QFont& font)
{
    // families() is empty for a font given only by family(), hence the fallback.
    Name = font.families().isEmpty() ? font.family() : font.families().front();
    Size = fontPoints(font);
    // Any weight from DemiBold up counts as bold, so a semi-bold font reads as Bold true; ApplyTo
    // later writes it as full Bold.
    Bold = font.weight() >= QFont::DemiBold;
    Italic = font.italic();
    Underline = font.underline();
    StrikeOut = font.strikeOut();
    // The other fields, such as colours and flags, keep whatever state Fields already had.
    Fields |= TTextField::Name | TTextField::Size | TTextField::Bold | TTextField::Italic |
              TTextField::Underline | TTextField::StrikeOut;
}

// The result keeps the default Fields, so all attributes count as present; callers narrow them
// with Intersect when several fragments are read.
TTextAttributes TTextAttributes::FromFormat(const QTextCharFormat& format, const QFont& defaultFont)
{
    TTextAttributes a;
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.front().isEmpty())
        a.Name = families.front();
    else
        a.Name = defaultFont.families().isEmpty() ? defaultFont.family() : defaultFont.families().front();
    // fontPointSize is 0 when the format sets no size, so the default font's size is used instead.
    a.Size = format.fontPointSize() > 0 ? format.fontPointSize() : fontPoints(defaultFont);
    a.Bold = format.hasProperty(QTextFormat::FontWeight) ? format.fontWeight() >= QFont::DemiBold
                                                         : defaultFont.weight() >= QFont::DemiBold;
    a.Italic = format.hasProperty(QTextFormat::FontItalic) ? format.fontItalic() : defaultFont.italic();
    // Either underline property counts as set, because fontUnderline also reflects
    // TextUnderlineStyle.
    a.Underline =
        format.hasProperty(QTextFormat::FontUnderline) || format.hasProperty(QTextFormat::TextUnderlineStyle)
            ? format.fontUnderline()
            : defaultFont.underline();
    a.StrikeOut =
        format.hasProperty(QTextFormat::FontStrikeOut) ? format.fontStrikeOut() : defaultFont.strikeOut();
    // A brush that is absent or has NoBrush leaves the colour empty, which means automatic.
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        a.Color = format.foreground().color();
    if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
        a.BackColor = format.background().color();
    // Any other vertical alignment, such as middle or baseline, leaves SubscriptStyle as None.
    switch (format.verticalAlignment()) {
    case QTextCharFormat::AlignSuperScript:
        a.SubscriptStyle = TSubscriptStyle::Superscript;
        break;
    case QTextCharFormat::AlignSubScript:
        a.SubscriptStyle = TSubscriptStyle::Subscript;
        break;
    default:
        break;
    }
    // These custom properties read as false when the format lacks them.
    a.Protected = format.boolProperty(RichText::Protected);
    a.Hidden = format.boolProperty(RichText::Hidden);
    a.Disabled = format.boolProperty(RichText::Disabled);
    return a;
}

void TTextAttributes::ApplyTo(QTextCharFormat& format) const
{
    if (Fields & TTextField::Name) {
        // An empty Name removes the format's own families, so the text falls back to the
        // document's font.
        if (Name.isEmpty())
            format.clearProperty(QTextFormat::FontFamilies);
        else
            format.setFontFamilies({Name});
    }
    // A Size of 0 or less leaves the size untouched, even when Size is in Fields.
    if ((Fields & TTextField::Size) && Size > 0) format.setFontPointSize(Size);
    // Only Bold or Normal is written, so an intermediate weight does not survive a round trip
    // through FromFormat and ApplyTo.
    if (Fields & TTextField::Bold) format.setFontWeight(Bold ? QFont::Bold : QFont::Normal);
    if (Fields & TTextField::Italic) format.setFontItalic(Italic);
    if (Fields & TTextField::Underline) format.setFontUnderline(Underline);
    if (Fields & TTextField::StrikeOut) format.setFontStrikeOut(StrikeOut);
    if (Fields & TTextField::Color) {
        // An empty optional clears the brush, which makes the colour automatic again.
        if (Color)
            format.setForeground(*Color);
        else
            format.clearForeground();
    }
    if (Fields & TTextField::BackColor) {
        if (BackColor)
            format.setBackground(*BackColor);
        else
            format.clearBackground();
    }
    if (Fields & TTextField::SubscriptStyle) {
        switch (SubscriptStyle) {
        case TSubscriptStyle::Superscript:
            format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
            break;
        case TSubscriptStyle::Subscript:
            format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
            break;
        // None removes the property rather than setting a normal alignment, so the format carries
        // no needless entry.
        case TSubscriptStyle::None:
            format.clearProperty(QTextFormat::TextVerticalAlignment);
            break;
        }
    }
    // A false value removes the property instead of storing false. FromFormat reads an absent
    // property as false, so both forms mean the same.
    auto flag = [&](TTextField field, int property, bool value) {
        if (!(Fields & field)) return;
        if (value)
            format.setProperty(property, true);
        else
            format.clearProperty(property);
    };
    flag(TTextField::Protected, RichText::Protected, Protected);
    flag(TTextField::Hidden, RichText::Hidden, Hidden);
    flag(TTextField::Disabled, RichText::Disabled, Disabled);
}

// Fields only ever shrinks, and a field is dropped when the values differ or `o` lacks it. The
// members keep this value's data. For example, intersecting bold, bold and plain fragments drops
// Bold while Bold stays true.
void TTextAttributes::Intersect(const TTextAttributes& o)
{
    auto drop = [&](TTextField field, bool differs) {
        if (differs) Fields &= ~TTextFields(field);
    };
    drop(TTextField::Name, Name != o.Name || !(o.Fields & TTextField::Name));
    drop(TTextField::Size, !same(Size, o.Size) || !(o.Fields & TTextField::Size));
    drop(TTextField::Bold, Bold != o.Bold || !(o.Fields & TTextField::Bold));
    drop(TTextField::Italic, Italic != o.Italic || !(o.Fields & TTextField::Italic));
    drop(TTextField::Underline, Underline != o.Underline || !(o.Fields & TTextField::Underline));
    drop(TTextField::StrikeOut, StrikeOut != o.StrikeOut || !(o.Fields & TTextField::StrikeOut));
    drop(TTextField::Color, Color != o.Color || !(o.Fields & TTextField::Color));
    drop(TTextField::BackColor, BackColor != o.BackColor || !(o.Fields & TTextField::BackColor));
    drop(TTextField::SubscriptStyle,
         SubscriptStyle != o.SubscriptStyle || !(o.Fields & TTextField::SubscriptStyle));
    drop(TTextField::Protected, Protected != o.Protected || !(o.Fields & TTextField::Protected));
    drop(TTextField::Hidden, Hidden != o.Hidden || !(o.Fields & TTextField::Hidden));
    drop(TTextField::Disabled, Disabled != o.Disabled || !(o.Fields & TTextField::Disabled));
}

// Members outside Fields are compared too, and Size is compared with a tolerance.
bool TTextAttributes::operator==(const TTextAttributes& o) const
{
    return Fields == o.Fields && Name == o.Name && same(Size, o.Size) && Bold == o.Bold &&
           Italic == o.Italic && Underline == o.Underline && StrikeOut == o.StrikeOut && Color == o.Color &&
           BackColor == o.BackColor && SubscriptStyle == o.SubscriptStyle && Protected == o.Protected &&
           Hidden == o.Hidden && Disabled == o.Disabled;
}

namespace RichText {

TIndents indentsOf(const QTextBlock& block)
{
    const QTextBlockFormat format = block.blockFormat();
    const QTextDocument* document = block.document();
    // Block and list indent levels are multiples of the document's indent width, or 40 pixels when
    // the block has no document.
    const double indentWidth = document ? document->indentWidth() : 40;
    double left = format.leftMargin() + format.indent() * indentWidth;
    const QTextList* list = block.textList();
    // A list's own indent level adds to the paragraph's, which is why setIndents subtracts
    // listIndent.
    if (list) left += list->format().indent() * indentWidth;
    TIndents indents;
    indents.left = pixelsToTwips(left);
    indents.right = pixelsToTwips(format.rightMargin());
    // For a list paragraph, `first` is where the mark stands. Without a stored ListMarkIndent, the
    // mark hangs 360 twips left of the text, or less when the text is closer to the margin. For
    // example, left 720 gives first -360, and left 200 gives -200, which puts the mark at the
    // margin.
    if (list) {
        indents.first = format.hasProperty(ListMarkIndent)
                            ? pixelsToTwips(format.doubleProperty(ListMarkIndent))
                            : -std::min(indents.left, 360);
    } else {
        indents.first = pixelsToTwips(format.textIndent());
    }
    return indents;
}

void setIndents(QTextBlockFormat& format, const TIndents& indents, bool list, double listIndent)
{
    // Indent levels are zeroed so the left margin alone carries the indent. The list's indent,
    // added back by indentsOf, is taken off here so the round trip keeps `left`.
    format.setIndent(0);
    format.setLeftMargin(twipsToPixels(indents.left) - (list ? listIndent : 0));
    format.setRightMargin(twipsToPixels(indents.right));
    // Only one of TextIndent and ListMarkIndent is kept, matching the one indentsOf reads for the
    // paragraph's kind.
    if (list) {
        format.clearProperty(QTextFormat::TextIndent);
        format.setProperty(ListMarkIndent, twipsToPixels(indents.first));
    } else {
        format.setTextIndent(twipsToPixels(indents.first));
        format.clearProperty(ListMarkIndent);
    }
    layoutTabs(format, indents.left, indents.first, list);
}

} // namespace RichText

TParaAttributes TParaAttributes::FromBlock(const QTextBlock& block)
{
    TParaAttributes a;
    const QTextBlockFormat format = block.blockFormat();
    // Right is tested first, then centre, then justify. AlignLeft, or no alignment at all, keeps
    // the default Left.
    const Qt::Alignment align = format.alignment() & Qt::AlignHorizontal_Mask;
    if (align & Qt::AlignRight)
        a.Alignment = TParaAlignment::Right;
    else if (align & Qt::AlignHCenter)
        a.Alignment = TParaAlignment::Center;
    else if (align & Qt::AlignJustify)
        a.Alignment = TParaAlignment::Justify;
    if (const QTextList* list = block.textList()) {
        switch (list->format().style()) {
        case QTextListFormat::ListDecimal:
            a.Numbering = TNumbering::Decimal;
            break;
        case QTextListFormat::ListLowerAlpha:
            a.Numbering = TNumbering::LowerLetter;
            break;
        case QTextListFormat::ListUpperAlpha:
            a.Numbering = TNumbering::UpperLetter;
            break;
        case QTextListFormat::ListLowerRoman:
            a.Numbering = TNumbering::LowerRoman;
            break;
        case QTextListFormat::ListUpperRoman:
            a.Numbering = TNumbering::UpperRoman;
            break;
        // Every style not listed above, such as disc, circle or square, counts as a bullet.
        default:
            a.Numbering = TNumbering::Bullet;
            break;
        }
    }
    // Twips divided by 20 give points. For example, left 720 and first -360 give a FirstIndent of
    // 18 and a LeftIndent of 18: the first line starts 18 points in, and the following lines sit
    // 18 points further right.
    const RichText::TIndents indents = RichText::indentsOf(block);
    a.FirstIndent = (indents.left + indents.first) / 20.0;
    a.LeftIndent = -indents.first / 20.0;
    a.RightIndent = indents.right / 20.0;
    a.SpaceBefore = RichText::pixelsToPoints(format.topMargin());
    a.SpaceAfter = RichText::pixelsToPoints(format.bottomMargin());
    const double height = format.lineHeight();
    switch (format.lineHeightType()) {
    // 100 percent, or a height of 0 or less, stays Single with LineSpacing 0. Other values become
    // Multiple in lines, so 115 percent gives 1.15.
    case QTextBlockFormat::ProportionalHeight:
        if (same(height, 150))
            a.LineSpacingRule = TLineSpacingRule::OneAndHalf;
        else if (same(height, 200))
            a.LineSpacingRule = TLineSpacingRule::Double;
        else if (!same(height, 100) && height > 0) {
            a.LineSpacingRule = TLineSpacingRule::Multiple;
            a.LineSpacing = height / 100.0;
        }
        break;
    case QTextBlockFormat::MinimumHeight:
        a.LineSpacingRule = TLineSpacingRule::AtLeast;
        a.LineSpacing = RichText::pixelsToPoints(height);
        break;
    case QTextBlockFormat::FixedHeight:
        a.LineSpacingRule = TLineSpacingRule::Exactly;
        a.LineSpacing = RichText::pixelsToPoints(height);
        break;
    // Any other height type, such as single or line distance, reads as Single spacing.
    default:
        break;
    }
    return a;
}

void TParaAttributes::Intersect(const TParaAttributes& o)
{
    auto drop = [&](TParaField field, bool differs) {
        // As with the text attributes, a field also goes when `o` does not carry it.
        if (differs || !(o.Fields & field)) Fields &= ~TParaFields(field);
    };
    drop(TParaField::Alignment, Alignment != o.Alignment);
    drop(TParaField::Numbering, Numbering != o.Numbering);
    drop(TParaField::FirstIndent, !same(FirstIndent, o.FirstIndent));
    drop(TParaField::LeftIndent, !same(LeftIndent, o.LeftIndent));
    drop(TParaField::RightIndent, !same(RightIndent, o.RightIndent));
    drop(TParaField::SpaceBefore, !same(SpaceBefore, o.SpaceBefore));
    drop(TParaField::SpaceAfter, !same(SpaceAfter, o.SpaceAfter));
    // The rule and the amount share one field, so either differing drops both.
    drop(TParaField::LineSpacing, LineSpacingRule != o.LineSpacingRule || !same(LineSpacing, o.LineSpacing));
}

bool TParaAttributes::operator==(const TParaAttributes& o) const
{
    // Every member is compared whatever Fields holds, with a tolerance for the doubles.
    return Fields == o.Fields && Alignment == o.Alignment && Numbering == o.Numbering &&
           same(FirstIndent, o.FirstIndent) && same(LeftIndent, o.LeftIndent) &&
           same(RightIndent, o.RightIndent) && same(SpaceBefore, o.SpaceBefore) &&
           same(SpaceAfter, o.SpaceAfter) && LineSpacingRule == o.LineSpacingRule &&
           same(LineSpacing, o.LineSpacing);
}
