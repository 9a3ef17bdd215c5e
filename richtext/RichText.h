#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QTextFormat>
#include <QTextListFormat>
#include <QTextOption>

#include <optional>

class QTextCursor;
class QTextDocument;
class QTextBlock;
class QTextImageFormat;
class QTextBlockFormat;

// The rich-text engine's vocabulary over QTextDocument: what a document keeps beyond what Qt
// can show (so that a document written back loses nothing), its units, and its plain text.
namespace RichText {

// --- units ----------------------------------------------------------------------------------
// A QTextDocument lays out in pixels of 1/96 inch; rich-text files measure in twips (1/1440
// inch) and the attribute types in points (1/72 inch).
constexpr double kTwipsPerPixel = 15.0;
inline double twipsToPixels(double twips)
{
    return twips / kTwipsPerPixel;
}
int pixelsToTwips(double pixels);
inline double pixelsToPoints(double pixels)
{
    return pixels * 0.75;
}
inline double pointsToPixels(double points)
{
    return points / 0.75;
}

// --- properties a document keeps beyond Qt's own ------------------------------------------
enum Property : int
{
    // Character formats (bool): protected text, which the editor refuses to change; hidden
    // text, which plain text leaves out; disabled text, shown greyed.
    Protected = QTextFormat::UserProperty + 0x100,
    Hidden,
    Disabled,

    // Image formats of pictures: the picture as it was read (see TPicture).
    PictureKind,      // int, TPictureKind
    PictureKindParam, // int: the mapping mode of a metafile, the bits per pixel of a bitmap...
    PictureData,      // QByteArray: the picture's original bytes
    PictureSize,      // QSize: the picture's own size (pixels, or 0.01 mm for metafiles)
    PictureGoal,      // QSize: the wanted size in twips (0 when not given)
    PictureScale,     // QSize: horizontal and vertical scale in percent
    PictureExtra,     // QByteArray: further control words of the picture, written back as read

    // Image formats of embedded objects: the object's whole group, written back unchanged.
    // The image shows the object's result picture.
    ObjectGroup, // QByteArray

    // Block formats of list paragraphs: the first-line indent (pixels, relative to the left
    // margin) that the list mark takes; Qt draws the mark left of the text.
    ListMarkIndent,

    // List formats: the list a paragraph family belongs to, its level (0-8) and the number the
    // list starts at.
    ListId,
    ListLevel,
    ListStart,

    // Table formats: whether cells have borders (bool).
    TableBorders,

    // Character formats of footnote and endnote marks: the note's whole group, written back
    // unchanged after the mark (QByteArray); whether it is an endnote (bool); whether the mark
    // is the note's automatic number (bool), written as such, or text of the author's own.
    // The note's text is the mark's tool tip.
    NoteGroup,
    NoteEndnote,
    NoteAuto,
    // QByteArray: the document's note numbering (styles and first numbers) as control words,
    // written back with the notes so that the marks keep their numbers.
    NoteNumbering,

    // Block formats: the paragraph's own tab stops as a rich-text file states them, measured
    // in twips from the margin (a list of QTextOption::Tab). Qt measures tab stops from the
    // start of each line; the block's tab positions are made from these (see layoutTabs).
    TabStops,

    // Character formats of footnote and endnote marks: the note's whole text (QString,
    // paragraphs separated by "\n"), which the mark's tool tip shows shortened.
    NoteText,
};

// --- tab stops ------------------------------------------------------------------------------
// Sets a block's tab positions from its own tab stops (the TabStops property; without it, the
// tab positions it has are taken as its stops) for its first line, which starts at
// `left` + `first` twips from the margin: a stop at or before the line's start is left out,
// and a paragraph with a hanging indent (not a list paragraph, whose mark Qt draws apart) has
// an implicit stop at its left indent, as word processors place one, so that the text after a
// bullet and a tab starts at the indent.
void layoutTabs(QTextBlockFormat& format, int left, int first, bool list);
// The block's own tab stops in twips from the margin.
QList<QTextOption::Tab> tabStopsOf(const QTextBlockFormat& format);

// --- pictures -------------------------------------------------------------------------------
enum class TPictureKind : int
{
    Png,
    Jpeg,
    Emf,
    Wmf,
    Dib,
    Ddb,
    MacPict,
    OS2Metafile
};

// A picture as a rich-text file carries it: the bytes of one of the kinds above, the
// picture's own size and the size it is shown at.
struct TPicture
{
    TPictureKind Kind = TPictureKind::Png;
    int KindParam = 0;
    QByteArray Data;
    QSize Size;                    // pixels for bitmaps, 0.01 mm for metafiles; empty when unknown
    QSize Goal;                    // twips; empty when not given
    QSize Scale = QSize(100, 100); // percent
    QByteArray Extra;              // cropping and bitmap details, as control words

    // The size shown, in layout pixels.
    QSizeF displaySize(const QImage& decoded) const;
};

// Picks the picture of an image format, when it is one that was read (or made) with its bytes.
std::optional<TPicture> pictureOf(const QTextFormat& format);
// Stores a picture in an image format.
void setPicture(QTextImageFormat& format, const TPicture& picture);

// What Qt can show of a picture: PNG, JPEG, device-independent bitmaps, and a metafile that
// is one bitmap drawn over its whole extent. A null image when there is nothing to show, or when
// showing it would take more than `pixelBudget` pixels (which is lowered by what it takes).
QImage decodePicture(const TPicture& picture, qint64* pixelBudget = nullptr);

// Inserts a picture at the cursor: its bytes are kept in the format, the image shown is the
// decoded picture or a frame of the picture's size when Qt cannot show it. `objectGroup`
// makes it an embedded object shown by the picture.
void insertPicture(QTextCursor& cursor, const TPicture& picture, const QTextCharFormat& charFormat,
                   const QByteArray& objectGroup = {}, qint64* pixelBudget = nullptr);

// A picture from an image the document shows (one inserted by the editor, say), as PNG.
TPicture pictureFromImage(const QImage& image, QSizeF displaySize);

// The image a document shows for an image format (its resource), when there is one.
QImage imageOf(const QTextDocument& document, const QTextImageFormat& format);

// --- text -----------------------------------------------------------------------------------
// Replaces the characters that a document uses for its own structure (frame marks, the object
// mark, paragraph separators), lone surrogates and NUL with what a document can carry:
// line separators for breaks (CR, LF, U+2029) and U+FFFD for the rest; NUL goes. Other control
// characters stay only with `controls` (plain text keeps them); without, the vertical tab is a
// line break and the others but the tab go, since rich text has no way to write them.
QString sanitized(QString text, bool controls = true);

// The visible text of a document: paragraphs and line breaks end in CR LF (the last
// paragraph has no line end), table cells are separated by tabs and rows end in CR LF,
// list paragraphs start with their mark and a tab (unless `listMarks` is off). Hidden text,
// pictures and objects are left out.
QString visibleText(const QTextDocument& document, bool listMarks = true);

// The text of a list paragraph's mark ("\u2022" for bullets, "1." for numbers, with the list's
// text before and after the number), empty when the paragraph is not in a list. This is the
// mark every view, print and writer shows.
QString listMark(const QTextBlock& block);
// A list number in a numbering style: "4", "d", "IV"; decimal for roman numbers beyond
// 4999 and for numbers below 1.
QString listNumberText(int number, QTextListFormat::Style style);
// The number a paragraph of a numbered list shows (the list's first number counted on by the
// list paragraphs before it); 0 when the paragraph is not in a list.
int listItemNumber(const QTextBlock& block);

// The text of the note whose mark has the format `mark`; empty when it is no note's mark.
QString noteText(const QTextCharFormat& mark);

// A plain-text chapter: Windows-1252 text with CR LF line ends, every character the code
// page cannot hold written as "?"; `lost`, when given, receives how many there were.
QByteArray toPlainTextBytes(const QTextDocument& document, int* lost = nullptr);
// Reads a plain-text chapter (Windows-1252; CR LF, CR or LF line ends; NUL bytes are left
// out) at the cursor, in the given character format.
void insertPlainText(QTextCursor& cursor, QByteArrayView bytes, const QTextCharFormat& format);

// What writing a document as plain text would lose, so that the author can be told before.
struct TPlainTextLoss
{
    int LostCharacters = 0;  // characters that become "?" (counted as toPlainTextBytes counts)
    QString Examples;        // the first few of them, distinct, separated by blanks
    bool Formatting = false; // emphasis, colours, mixed faces or sizes, paragraph formats, tables
    bool Pictures = false;   // pictures and objects
    bool HiddenText = false; // hidden text, which plain text leaves out
    bool Any() const { return LostCharacters > 0 || Formatting || Pictures || HiddenText; }
};
TPlainTextLoss plainTextLoss(const QTextDocument& document);

} // namespace RichText
