#pragma once

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QString>

#include <optional>

class QTextBlock;
class QTextBlockFormat;
class QTextCharFormat;

// --- character attributes ------------------------------------------------------------------

enum class TSubscriptStyle
{
    None,
    Subscript,
    Superscript
};

// The character attributes one TTextAttributes value carries.
enum class TTextField : unsigned
{
    Name = 0x1,
    Size = 0x2,
    Bold = 0x4,
    Italic = 0x8,
    Underline = 0x10,
    StrikeOut = 0x20,
    Color = 0x40,
    BackColor = 0x80,
    SubscriptStyle = 0x100,
    Protected = 0x200,
    Hidden = 0x400,
    Disabled = 0x800,
};
Q_DECLARE_FLAGS(TTextFields, TTextField)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTextFields)
inline constexpr TTextFields kAllTextFields = TTextFields::fromInt(0xFFF);

// The character attributes of a piece of text. Read from text, Fields holds the attributes
// that the whole piece shares (a mixed one is left out and its member holds the first
// character's value); applied to text, only the attributes in Fields change.
struct TTextAttributes
{
    TTextFields Fields = kAllTextFields;

    QString Name;    // font family
    double Size = 0; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    std::optional<QColor> Color;     // text colour; none: automatic (the window-text colour)
    std::optional<QColor> BackColor; // background; none: automatic (no background)
    TSubscriptStyle SubscriptStyle = TSubscriptStyle::None;
    bool Protected = false; // the editor refuses to change protected text
    bool Hidden = false;    // left out of plain text
    bool Disabled = false;  // shown greyed

    // The font of name, size, bold, italic, underline and strike-out.
    QFont Font() const;
    // Takes name, size, bold, italic, underline and strike-out from a font and adds them to
    // Fields.
    void AssignFont(const QFont& font);

    // The attributes of a character format; what the format leaves unset comes from the
    // document's default font (colours: automatic).
    static TTextAttributes FromFormat(const QTextCharFormat& format, const QFont& defaultFont);
    // Writes the attributes in Fields into a character format.
    void ApplyTo(QTextCharFormat& format) const;
    // Leaves out of Fields what differs in `other`.
    void Intersect(const TTextAttributes& other);

    bool operator==(const TTextAttributes& other) const;
    bool operator!=(const TTextAttributes& other) const { return !(*this == other); }
};

// --- paragraph attributes ------------------------------------------------------------------

// The values are those of the alignment buttons' tags.
enum class TParaAlignment
{
    Left = 0,
    Right = 1,
    Center = 2,
    Justify = 3
};
enum class TNumbering
{
    None,
    Bullet,
    Decimal,
    LowerLetter,
    UpperLetter,
    LowerRoman,
    UpperRoman
};
enum class TLineSpacingRule
{
    Single,
    OneAndHalf,
    Double,
    AtLeast,
    Exactly,
    Multiple
};

enum class TParaField : unsigned
{
    Alignment = 0x1,
    Numbering = 0x2,
    FirstIndent = 0x4,
    LeftIndent = 0x8,
    RightIndent = 0x10,
    SpaceBefore = 0x20,
    SpaceAfter = 0x40,
    LineSpacing = 0x80, // the rule and the spacing together
};
Q_DECLARE_FLAGS(TParaFields, TParaField)
Q_DECLARE_OPERATORS_FOR_FLAGS(TParaFields)
inline constexpr TParaFields kAllParaFields = TParaFields::fromInt(0xFF);

// The attributes of a paragraph, in points. Read from several paragraphs, Fields holds the
// attributes they share; applied, only the attributes in Fields change.
struct TParaAttributes
{
    TParaFields Fields = kAllParaFields;

    TParaAlignment Alignment = TParaAlignment::Left;
    // Turning bullets on raises LeftIndent to at least 10 points; turning numbering off sets
    // LeftIndent to 0.
    TNumbering Numbering = TNumbering::None;
    double FirstIndent = 0; // the first line's indent from the left margin
    double LeftIndent = 0;  // the following lines' indent, relative to the first line
    double RightIndent = 0; // from the right margin
    double SpaceBefore = 0;
    double SpaceAfter = 0;
    TLineSpacingRule LineSpacingRule = TLineSpacingRule::Single;
    double LineSpacing = 0; // points for AtLeast and Exactly, lines for Multiple, else 0

    static TParaAttributes FromBlock(const QTextBlock& block);
    void Intersect(const TParaAttributes& other);

    bool operator==(const TParaAttributes& other) const;
    bool operator!=(const TParaAttributes& other) const { return !(*this == other); }
};

namespace RichText {

// A paragraph's indents as rich-text files state them, in twips: the left indent of its
// lines, the first line's indent relative to it, and the right indent. A list paragraph's
// first line is where its mark stands.
struct TIndents
{
    int left = 0;
    int first = 0;
    int right = 0;
};
TIndents indentsOf(const QTextBlock& block);
// Sets the indents of a paragraph's format (of a list paragraph when `list` is set, with
// `listIndent` the pixels its list's own indent adds).
void setIndents(QTextBlockFormat& format, const TIndents& indents, bool list, double listIndent = 0);

} // namespace RichText
