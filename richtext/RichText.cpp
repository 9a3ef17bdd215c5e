/*
 * Moves pictures, tab stops, list marks and plain text between Qt's text document and the
 * rich-text file formats. A picture travels as a TPicture stored in an image format's properties
 * (setPicture, pictureOf). insertPicture decodes it (PNG and JPEG directly, DIBs through a made-up
 * BMP header, WMF and EMF only when they wrap a single bitmap), falls back to a drawn frame, and
 * registers the image as a document resource under a fresh name. An optional shared pixel budget
 * caps the decoded area across calls. visibleText walks frames and tables into CRLF-separated
 * text, which toPlainTextBytes encodes as Windows-1252; insertPlainText reads such text back, and
 * plainTextLoss reports what saving as plain text would drop.
 */
#include "richtext/RichText.h"

#include "archive/ZipFormat.h"
#include "platform/Win1252.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

namespace RichText {
namespace {

// The largest picture decoded at full size; larger ones are decoded scaled down.
constexpr qint64 kMaxPicturePixels = 4096LL * 4096;
// The largest size a picture is shown at, in pixels.
constexpr int kMaxDisplay = 20000;

// The width and height a device-independent bitmap's header states, or nothing.
std::optional<QSize> dibSize(QByteArrayView dib)
{
    // Fewer than 12 bytes cannot hold even the core header. A 12-byte header is the core form,
    // with 16-bit width and height at offsets 4 and 6; larger headers carry signed 32-bit ones at
    // 4 and 8.
    if (dib.size() < 12) return std::nullopt;
    const quint32 headerSize = Le::read32(dib.data());
    if (headerSize == 12) return QSize(Le::read16(dib.data() + 4), Le::read16(dib.data() + 6));
    if (headerSize < 40 || headerSize > 1024 || dib.size() < 16) return std::nullopt;
    const qint64 w = qint32(Le::read32(dib.data() + 4));
    const qint64 h = qint32(Le::read32(dib.data() + 8));
    // A negative height marks a top-down bitmap, so its absolute value is taken: width 640 and
    // height -480 give 640 × 480; a zero or negative width, a zero height or a side over a million
    // gives nothing.
    if (w <= 0 || h == 0 || w > 1000000 || std::abs(h) > 1000000) return std::nullopt;
    return QSize(int(w), int(std::abs(h)));
}

// A device-independent bitmap (header, colour table, bits) made into a BMP file.
QByteArray bmpFromDib(QByteArrayView dib)
{
    // Builds the 14-byte file header ("BM", the file size, a zero reserved word, the offset of the
    // bits) in front of the DIB. The offset is 14 + header size + colour table. Example: an 8-bit
    // info header with no used-colour count gives 256 entries × 4 = 1024 bytes, so the offset is
    // 14 + 40 + 1024 = 1078.
    if (!dibSize(dib)) return {};
    const quint32 headerSize = Le::read32(dib.data());
    quint32 paletteBytes = 0;
    if (headerSize == 12) {
        const int bits = Le::read16(dib.data() + 10);
        // Core headers use 3-byte palette entries: 8 bits per pixel gives 3 << 8 = 768 bytes, and
        // more than 8 bits gives no table.
        if (bits <= 8) paletteBytes = 3u << bits;
    } else {
        const int bits = Le::read16(dib.data() + 14);
        const quint32 compression = Le::read32(dib.data() + 16);
        quint32 used = dib.size() >= 36 ? Le::read32(dib.data() + 32) : 0;
        if (used == 0 && bits <= 8) used = 1u << bits;
        // The used-colour count, when stated, wins; the table is capped at 4096 entries. After a
        // 40-byte header, the bit-field masks also come before the bits: 12 bytes for compression
        // 3, 16 for compression 6.
        paletteBytes = std::min<quint32>(used, 4096) * 4;
        if (headerSize == 40 && compression == 3)
            paletteBytes += 12;
        else if (headerSize == 40 && compression == 6)
            paletteBytes += 16;
    }
    const qint64 offset = 14 + qint64(headerSize) + paletteBytes;
    // When the header and table claim more bytes than the DIB holds, no file is built, and
    // decoding it then yields no image.
    if (offset > 14 + dib.size()) return {};
    QByteArray bmp("BM");
    Le::put32(bmp, quint32(14 + dib.size()));
    Le::put32(bmp, 0);
    Le::put32(bmp, quint32(offset));
    bmp.append(dib.data(), dib.size());
    return bmp;
}

// The bitmap a metafile is made of, as a device-independent bitmap: a metafile that draws one
// bitmap over (nearly) its whole extent, as programs wrap a picture for older readers. Any
// other metafile is a drawing Qt cannot show, whatever bitmaps it draws here and there: none.
QByteArray bitmapInMetafile(QByteArrayView data, bool enhanced)
{
    // Walks the metafile's records, counting every record that draws a bitmap (even one whose DIB
    // does not parse) in `bitmaps`, and keeping the last parsable DIB in `found`. The walk stops
    // once a second bitmap is seen, since the result is then thrown away.
    QByteArray found;
    int bitmaps = 0;
    // Example: an extent of 1000 × 1000 = 1,000,000 units keeps a bitmap drawn at 950 × 950
    // (902,500 × 10 is not below 9,000,000) but drops one drawn at 940 × 940 (8,836,000).
    qint64 covered = 0; // the area the bitmap is drawn on, in the metafile's units
    qint64 extent = 0;  // the area of the whole picture, in the same units
    auto take = [&](QByteArrayView dib, qint64 w, qint64 h) {
        ++bitmaps;
        if (!dibSize(dib)) return;
        found = dib.toByteArray();
        covered = std::abs(w) * std::abs(h);
    };
    const char* p = data.data();
    const qint64 n = data.size();
    auto s16 = [&](qint64 at) { return qint64(qint16(Le::read16(p + at))); };
    auto s32 = [&](qint64 at) { return qint64(qint32(Le::read32(p + at))); };
    if (enhanced) {
        qint64 at = 0;
        // At most a million records are read, so a long or looping file cannot hold the walk.
        for (int count = 0; at + 8 <= n && count < 1000000 && bitmaps <= 1; ++count) {
            const quint32 type = Le::read32(p + at);
            const quint32 size = Le::read32(p + at + 4);
            // A record must hold at least its type and size, be a whole number of 32-bit words and
            // end inside the data; otherwise the walk stops there.
            if (size < 8 || size % 4 != 0 || at + qint64(size) > n) break;
            // Every record below starts with its bounds (left, top, right, bottom) in device
            // units; the header's are the picture's.
            const bool bounded = size >= 24;
            // The bounds are inclusive, so left 0 and right 99 give a width of 100.
            const qint64 w = bounded ? s32(at + 16) - s32(at + 8) + 1 : 0;
            const qint64 h = bounded ? s32(at + 20) - s32(at + 12) + 1 : 0;
            if (type == 1 && bounded) extent = std::abs(w) * std::abs(h); // EMR_HEADER
            qint64 offsetField = 0;
            if (type == 80 || type == 81) // EMR_SETDIBITSTODEVICE, EMR_STRETCHDIBITS
                offsetField = 48;
            else if (type == 76 || type == 77) // EMR_BITBLT, EMR_STRETCHBLT
                offsetField = 84;
            // The four 32-bit fields at offsetField give the offset and size of the bitmap header,
            // then the offset and size of its bits, both counted from the record's start. They are
            // only read when they fit inside the record.
            if (offsetField && offsetField + 16 <= size) {
                const qint64 offBmi = Le::read32(p + at + offsetField);
                const qint64 cbBmi = Le::read32(p + at + offsetField + 4);
                const qint64 offBits = Le::read32(p + at + offsetField + 8);
                const qint64 cbBits = Le::read32(p + at + offsetField + 12);
                // Both parts must lie inside the record. They are joined header-then-bits into one
                // DIB, the layout bmpFromDib expects.
                if (cbBmi > 0 && offBmi + cbBmi <= size && offBits + cbBits <= size && cbBits > 0) {
                    QByteArray dib(p + at + offBmi, cbBmi);
                    dib.append(p + at + offBits, cbBits);
                    take(dib, w, h);
                } else {
                    ++bitmaps; // a bitmap whose bits are elsewhere (a pattern, a mask)
                }
            }
            if (type == 14) // EMR_EOF
                break;
            at += size;
        }
    } else {
        qint64 at = 0;
        // A placeable header is 22 bytes; its signed 16-bit bounding box (left, top, right,
        // bottom) sits at offsets 6 to 12 and gives the first extent.
        if (n >= 22 && Le::read32(p) == 0x9AC6CDD7u) { // placeable header: its bounding box
            extent = std::abs(s16(10) - s16(6)) * std::abs(s16(12) - s16(8));
            at = 22;
        }
        // The standard header that follows must be whole (18 bytes); its word count at offset 2
        // then skips it.
        if (at + 18 > n) return {};
        at += qint64(Le::read16(p + at + 2)) * 2; // header size in words
        for (int count = 0; at + 6 <= n && count < 1000000 && bitmaps <= 1; ++count) {
            // A record's size is stated in 16-bit words at offset 0, and its function at offset 4;
            // parameters start at offset 6.
            const qint64 size = qint64(Le::read32(p + at)) * 2;
            const quint16 function = Le::read16(p + at + 4);
            if (size < 6 || at + size > n) break;
            // Parameters are stored in reverse order, so the destination height comes just before
            // the width. For META_STRETCHDIB: raster op (6), usage (10), source height, width, y
            // and x (12 to 18), destination height (20), width (22), y, x, then the DIB at 28.
            qint64 dibAt = 0, heightAt = 0, widthAt = 0; // where the destination's size is
            switch (function) {
            case 0x020C: // META_SETWINDOWEXT
                // The window extent stores y before x. A later record of this kind replaces the
                // placeable header's extent.
                if (size >= 10) extent = std::abs(s16(at + 6)) * std::abs(s16(at + 8));
                break;
            case 0x0F43: // META_STRETCHDIB
                dibAt = 28, heightAt = 20, widthAt = 22;
                break;
            case 0x0B41: // META_DIBSTRETCHBLT
                dibAt = 26, heightAt = 18, widthAt = 20;
                break;
            case 0x0940: // META_DIBBITBLT
                dibAt = 22, heightAt = 14, widthAt = 16;
                break;
            case 0x0D33: // META_SETDIBTODEV
                dibAt = 24, heightAt = 16, widthAt = 18;
                break;
            default:
                break;
            }
            // The DIB runs from its offset to the record's end; dibSize inside take rejects it if
            // its header does not parse.
            if (dibAt && dibAt < size)
                take(QByteArrayView(p + at + dibAt, size - dibAt), s16(at + widthAt), s16(at + heightAt));
            // Function 0 is the end-of-file record.
            if (function == 0) // end of file
                break;
            at += size;
        }
    }
    // One bitmap, drawn over at least nine tenths of the picture.
    if (bitmaps != 1 || found.isEmpty() || extent <= 0 || covered * 10 < extent * 9) return {};
    return found;
}

// Reads the image's size from its header before decoding anything; an unreadable or empty size
// gives a null image. An image over 4096 × 4096 pixels is decoded scaled to fit that square: 8000
// × 6000 becomes 4096 × 3072. With a budget, an image larger than what remains is refused, and the
// decoded area is taken from it; a null budget means no limit.
QImage decodeImage(const QByteArray& bytes, const char* format, qint64* budget)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer, format);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return {};
    qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > kMaxPicturePixels) {
        size.scale(4096, 4096, Qt::KeepAspectRatio);
        reader.setScaledSize(size.expandedTo(QSize(1, 1)));
        pixels = qint64(size.width()) * size.height();
    }
    if (budget && pixels > *budget) return {};
    QImage image;
    if (!reader.read(&image)) return {};
    if (budget) *budget -= qint64(image.width()) * image.height();
    return image;
}

// A 32 × 32 grey box with a cross, built once on first call. placeholderFor returns it when the
// budget cannot pay for a sized frame, and it costs the budget nothing.
const QImage& placeholder()
{
    static const QImage image = [] {
        QImage img(32, 32, QImage::Format_ARGB32);
        img.fill(QColor(0xEE, 0xEE, 0xEE));
        QPainter painter(&img);
        painter.setPen(QColor(0x99, 0x99, 0x99));
        painter.drawRect(0, 0, 31, 31);
        painter.drawLine(0, 0, 31, 31);
        painter.drawLine(0, 31, 31, 0);
        return img;
    }();
    return image;
}

// Caption of the placeholder frame; both bitmap kinds read "Bitmap", and a value outside the enum
// gives an empty string.
QString kindName(TPictureKind kind)
{
    switch (kind) {
    case TPictureKind::Png:
        return QStringLiteral("PNG");
    case TPictureKind::Jpeg:
        return QStringLiteral("JPEG");
    case TPictureKind::Emf:
        return QStringLiteral("EMF");
    case TPictureKind::Wmf:
        return QStringLiteral("WMF");
    case TPictureKind::Dib:
        return QStringLiteral("Bitmap");
    case TPictureKind::Ddb:
        return QStringLiteral("Bitmap");
    case TPictureKind::MacPict:
        return QStringLiteral("PICT");
    case TPictureKind::OS2Metafile:
        return QStringLiteral("OS/2 metafile");
    }
    return QString();
}

// The frame that stands for a picture that cannot be shown: the picture's shape, its kind and
// its size. Drawn at most kMaxPlaceholder pixels wide or high (the document scales it to the
// picture's size), and only while the pixel budget lasts.
constexpr int kMaxPlaceholder = 480;

// `size` is the picture's display size in pixels. The frame is drawn at that size, shrunk to at
// most 480 on its longer side (960 × 600 becomes 480 × 300), and its area is charged to the
// budget. When the budget is short, the shared 32 × 32 box is returned instead.
QImage placeholderFor(const TPicture& picture, QSizeF size, qint64* budget)
{
    QSize pixels = size.toSize().expandedTo(QSize(1, 1));
    if (pixels.width() > kMaxPlaceholder || pixels.height() > kMaxPlaceholder)
        pixels.scale(kMaxPlaceholder, kMaxPlaceholder, Qt::KeepAspectRatio);
    pixels = pixels.expandedTo(QSize(1, 1));
    const qint64 area = qint64(pixels.width()) * pixels.height();
    if (budget && area > *budget) return placeholder();
    if (budget) *budget -= area;
    QImage img(pixels, QImage::Format_ARGB32);
    img.fill(QColor(0xF2, 0xF2, 0xF2));
    QPainter painter(&img);
    painter.setPen(QColor(0xA0, 0xA0, 0xA0));
    painter.drawRect(0, 0, pixels.width() - 1, pixels.height() - 1);
    // The label needs fonts, and a screen to be seen on: without one (no GUI application, or
    // Qt's offscreen platform, as the command-line compiler runs) the frame alone is drawn.
    const bool screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
                        QGuiApplication::platformName() != QLatin1String("offscreen");
    // Frames smaller than 48 × 20 pixels, or drawn without a screen, get a diagonal cross instead
    // of the label.
    if (screen && pixels.width() >= 48 && pixels.height() >= 20) {
        // The ratio of drawn pixels to display pixels shrinks the font when the frame was scaled
        // down. A 960-wide picture drawn at 480 gives 0.5, so 12 × 0.75 = 9-pixel text, never
        // below 6.
        const double scale = double(pixels.width()) / std::max(1.0, size.width());
        // The size in centimetres assumes 96 pixels per inch: 378 pixels show as 10.0 cm.
        const QString text = QStringLiteral("%1 picture\n%2 \u00D7 %3 cm")
                                 .arg(kindName(picture.Kind))
                                 .arg(size.width() * 2.54 / 96, 0, 'f', 1)
                                 .arg(size.height() * 2.54 / 96, 0, 'f', 1);
        QFont font = painter.font();
        font.setPixelSize(std::max(6, int(12 * std::min(1.0, scale * 1.5))));
        painter.setFont(font);
        painter.setPen(QColor(0x60, 0x60, 0x60));
        painter.drawText(img.rect().adjusted(2, 2, -2, -2), Qt::AlignCenter | Qt::TextWordWrap, text);
    } else {
        painter.drawLine(0, 0, pixels.width() - 1, pixels.height() - 1);
        painter.drawLine(0, pixels.height() - 1, pixels.width() - 1, 0);
    }
    return img;
}

// The atomic counter makes every name unique within the process, even across documents and
// threads; the first name ends in 1. The name is the URL under which the document stores the
// picture's image.
QString resourceName()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("tw-picture:%1").arg(++counter);
}

bool isLowSurrogateAt(const QString& s, qsizetype i)
{
    return i < s.size() && s.at(i).isLowSurrogate();
}

// The visible text of a document or a part of it.
class TTextWalker
{
public:
    // `marks` decides whether a list paragraph's text starts with its mark and a tab.
    explicit TTextWalker(bool marks) : m_marks(marks) {}

    // The paragraphs from `begin` to `end`, each followed by `separator`, tables as rows of
    // cells (inside a table, flattened into `separator`-joined text).
    void range(QTextFrame::iterator begin, QTextFrame::iterator end, QString& out, QLatin1String separator)
    {
        // The iterators are gathered first so that the first paragraph can be checked against the
        // item after it.
        std::vector<QTextFrame::iterator> items;
        for (auto it = begin; it != end && !it.atEnd(); ++it)
            items.push_back(it);
        for (size_t i = 0; i < items.size(); ++i) {
            if (const QTextFrame* child = items[i].currentFrame()) {
                const auto* table = qobject_cast<const QTextTable*>(child);
                if (!table) {
                    range(child->begin(), child->end(), out, separator);
                } else if (separator == QLatin1String("\r\n")) {
                    this->table(table, out);
                } else {
                    QString inner;
                    this->table(table, inner);
                    out += inner.simplified() + separator;
                }
                continue;
            }
            const QTextBlock block = items[i].currentBlock();
            // Qt keeps an empty paragraph before a table that starts a document or a cell.
            if (i == 0 && i + 1 < items.size() && items[1].currentFrame() && block.length() <= 1 &&
                !block.textList())
                continue;
            this->block(block, out);
            out += separator;
        }
    }

private:
    // Hidden fragments are left out, picture characters are dropped, and line separators become
    // CRLF: "ab", line separator, "c" gives "ab\r\nc".
    void block(const QTextBlock& block, QString& out)
    {
        if (m_marks) {
            const QString mark = listMark(block);
            if (!mark.isEmpty()) out += mark + u'\t';
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.charFormat().boolProperty(Hidden)) continue;
            // Spans between objects and line breaks go in whole.
            const QString text = fragment.text();
            const QChar* p = text.constData();
            qsizetype start = 0;
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (p[i] != QChar::ObjectReplacementCharacter && p[i] != QChar::LineSeparator) continue;
                out.append(p + start, i - start);
                if (p[i] == QChar::LineSeparator) out += QLatin1String("\r\n");
                start = i + 1;
            }
            out.append(p + start, text.size() - start);
        }
    }

    // Each row ends in CRLF, and each cell that starts in a column is preceded by a tab (except
    // the first). Columns covered by a wider cell add nothing, while rows covered by a taller cell
    // keep an empty slot. Example: with cell A spanning two rows beside B and D, the rows read
    // "A\tB" and "\tD".
    void table(const QTextTable* table, QString& out)
    {
        for (int r = 0; r < table->rows(); ++r) {
            bool firstCell = true;
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (!cell.isValid() || cell.column() != c) continue;
                if (!firstCell) out += u'\t';
                firstCell = false;
                if (cell.row() != r) continue; // covered by a cell above
                QString text;
                range(cell.begin(), cell.end(), text, QLatin1String(" "));
                out += text.trimmed();
            }
            out += QLatin1String("\r\n");
        }
    }

    bool m_marks;
};

} // namespace

// Rounds to the nearest twip and caps the result at ±1,000,000,000, so a huge pixel value cannot
// overflow the int.
int pixelsToTwips(double pixels)
{
    const double twips = pixels * kTwipsPerPixel;
    if (twips > 1e9) return 1000000000;
    if (twips < -1e9) return -1000000000;
    return int(std::lround(twips));
}

// The size comes from the first that is set: the goal size in twips, the stated size (0.01 mm for
// metafiles, pixels for bitmaps), the decoded image, or 32 × 32. It is then scaled by the
// percentages, each kept within 1 to 10000, and each side is clamped to 1..20000. Example: a
// metafile of 2540 × 1270 gives 96 × 48 pixels, and a 50% scale gives 48 × 24.
QSizeF TPicture::displaySize(const QImage& decoded) const
{
    double w = 0, h = 0;
    if (Goal.width() > 0 && Goal.height() > 0) {
        w = twipsToPixels(Goal.width());
        h = twipsToPixels(Goal.height());
    } else if (Size.width() > 0 && Size.height() > 0) {
        const bool metafile =
            Kind == TPictureKind::Wmf || Kind == TPictureKind::Emf || Kind == TPictureKind::OS2Metafile;
        // Metafiles state their size in 0.01 mm; bitmaps in pixels.
        w = metafile ? Size.width() * 96.0 / 2540.0 : Size.width();
        h = metafile ? Size.height() * 96.0 / 2540.0 : Size.height();
    } else if (!decoded.isNull()) {
        w = decoded.width();
        h = decoded.height();
    } else {
        w = h = 32;
    }
    w *= std::clamp(Scale.width(), 1, 10000) / 100.0;
    h *= std::clamp(Scale.height(), 1, 10000) / 100.0;
    return QSizeF(std::clamp(w, 1.0, double(kMaxDisplay)), std::clamp(h, 1.0, double(kMaxDisplay)));
}

// Stops come back in twips. The TabStops property, as written by layoutTabs, wins; without it,
// Qt's own tab positions, in pixels, are converted to twips.
QList<QTextOption::Tab> tabStopsOf(const QTextBlockFormat& format)
{
    QList<QTextOption::Tab> stops;
    if (format.hasProperty(TabStops)) {
        for (const QVariant& v : format.property(TabStops).toList())
            stops.append(v.value<QTextOption::Tab>());
        return stops;
    }
    for (QTextOption::Tab tab : format.tabPositions()) {
        tab.position = pixelsToTwips(tab.position);
        stops.append(tab);
    }
    return stops;
}

// `left` and `first` are the left and first-line indents in twips. Qt measures tab positions from
// where the line starts, so each stop is shifted by that start, and stops at or before it are
// dropped. Example: left 720, first -360 and a stop at 1440 give a line start of 360 and a Qt stop
// at 1080 twips in pixels.
void layoutTabs(QTextBlockFormat& format, int left, int first, bool list)
{
    const QList<QTextOption::Tab> stops = tabStopsOf(format);
    QVariantList kept;
    for (const QTextOption::Tab& stop : stops)
        kept.append(QVariant::fromValue(stop));
    // Qt draws a list paragraph's mark left of its text, which starts at the left indent.
    const int lineStart = list ? left : left + first;
    QList<QTextOption::Tab> positions;
    for (QTextOption::Tab tab : stops) {
        if (tab.position <= lineStart) continue;
        tab.position = twipsToPixels(tab.position - lineStart);
        positions.append(tab);
    }
    // With a hanging indent, an implicit stop at -first twips from the line start, which is the
    // left indent, lets a tab jump to the text's edge. It is added only when no stated stop lies
    // within half a pixel of it, and the list is then re-sorted.
    if (!list && first < 0) {
        const double indent = twipsToPixels(-first);
        const bool stated = std::any_of(positions.begin(), positions.end(), [&](const QTextOption::Tab& t) {
            return std::abs(t.position - indent) < 0.5;
        });
        if (!stated) {
            QTextOption::Tab tab;
            tab.position = indent;
            positions.append(tab);
            std::sort(
                positions.begin(), positions.end(),
                [](const QTextOption::Tab& a, const QTextOption::Tab& b) { return a.position < b.position; });
        }
    }
    // The stops are kept whenever the positions are not simply them, so that they are
    // written back as they were and an implicit stop never is.
    if (positions.isEmpty() && stops.isEmpty()) {
        format.clearProperty(QTextFormat::TabPositions);
        format.clearProperty(TabStops);
        return;
    }
    // When only the implicit stop exists, TabStops holds an empty list. tabStopsOf then reads no
    // stops back instead of turning the implicit Qt position into a real one.
    format.setProperty(TabStops, kept);
    if (positions.isEmpty())
        format.clearProperty(QTextFormat::TabPositions);
    else
        format.setTabPositions(positions);
}

// Only a format carrying picture data counts as a picture. The stored kind is clamped into the
// enum's range, so a stray number cannot produce a value outside it. Scale is read only when
// present, leaving TPicture's own value otherwise.
std::optional<TPicture> pictureOf(const QTextFormat& format)
{
    if (!format.hasProperty(PictureData)) return std::nullopt;
    TPicture p;
    p.Kind = TPictureKind(std::clamp(format.intProperty(PictureKind), 0, int(TPictureKind::OS2Metafile)));
    p.KindParam = format.intProperty(PictureKindParam);
    p.Data = format.property(PictureData).toByteArray();
    p.Size = format.property(PictureSize).toSize();
    p.Goal = format.property(PictureGoal).toSize();
    if (format.hasProperty(PictureScale)) p.Scale = format.property(PictureScale).toSize();
    p.Extra = format.property(PictureExtra).toByteArray();
    return p;
}

// Writes every field back as a property, the counterpart of pictureOf. Extra is cleared when
// empty, so a format merged in before (as insertPicture does) keeps no stale bytes.
void setPicture(QTextImageFormat& format, const TPicture& picture)
{
    format.setProperty(PictureKind, int(picture.Kind));
    format.setProperty(PictureKindParam, picture.KindParam);
    format.setProperty(PictureData, picture.Data);
    format.setProperty(PictureSize, picture.Size);
    format.setProperty(PictureGoal, picture.Goal);
    format.setProperty(PictureScale, picture.Scale);
    if (!picture.Extra.isEmpty())
        format.setProperty(PictureExtra, picture.Extra);
    else
        format.clearProperty(PictureExtra);
}

// Kinds without a decoder here (device-dependent bitmaps, PICT, OS/2 metafiles) and metafiles that
// do not wrap one bitmap give a null image, for which the caller draws a placeholder.
QImage decodePicture(const TPicture& picture, qint64* pixelBudget)
{
    switch (picture.Kind) {
    case TPictureKind::Png:
        return decodeImage(picture.Data, "png", pixelBudget);
    case TPictureKind::Jpeg:
        return decodeImage(picture.Data, "jpeg", pixelBudget);
    case TPictureKind::Dib:
        return decodeImage(bmpFromDib(picture.Data), "bmp", pixelBudget);
    case TPictureKind::Wmf:
    case TPictureKind::Emf: {
        const QByteArray dib = bitmapInMetafile(picture.Data, picture.Kind == TPictureKind::Emf);
        return dib.isEmpty() ? QImage() : decodeImage(bmpFromDib(dib), "bmp", pixelBudget);
    }
    default:
        return {};
    }
}

// Decoding comes first because displaySize falls back on the decoded size, and the placeholder is
// then drawn at that display size. The character gets the caller's format, the resource name, the
// display size and the picture's own data, so the original bytes stay with it beside the shown
// image.
void insertPicture(QTextCursor& cursor, const TPicture& picture, const QTextCharFormat& charFormat,
                   const QByteArray& objectGroup, qint64* pixelBudget)
{
    QTextDocument* document = cursor.document();
    QImage image = decodePicture(picture, pixelBudget);
    const QSizeF size = picture.displaySize(image);
    if (image.isNull()) image = placeholderFor(picture, size, pixelBudget);
    const QString name = resourceName();
    document->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.merge(charFormat);
    format.setObjectType(QTextFormat::ImageObject);
    format.setName(name);
    format.setWidth(size.width());
    format.setHeight(size.height());
    setPicture(format, picture);
    if (!objectGroup.isEmpty()) format.setProperty(ObjectGroup, objectGroup);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
}

// Stores the image as PNG bytes. The goal size in twips comes from the display size when that is
// valid and non-empty; otherwise it comes from the image's pixel size.
TPicture pictureFromImage(const QImage& image, QSizeF displaySize)
{
    TPicture p;
    p.Kind = TPictureKind::Png;
    QBuffer buffer(&p.Data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    p.Size = image.size();
    if (displaySize.isValid() && !displaySize.isEmpty())
        p.Goal = QSize(pixelsToTwips(displaySize.width()), pixelsToTwips(displaySize.height()));
    else
        p.Goal = QSize(pixelsToTwips(image.width()), pixelsToTwips(image.height()));
    return p;
}

// Finds the picture's image through the resource name that insertPicture gave its format.
QImage imageOf(const QTextDocument& document, const QTextImageFormat& format)
{
    return document.resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
}

// Compacts in place: the write index `out` never passes the read index, so one buffer does. NULs
// are dropped; CR, LF and U+2029 (and vertical tab unless `controls`) become line separators;
// other C0 controls but tab are dropped unless `controls`. Object replacement characters and
// unpaired surrogates become U+FFFD. Example with controls off: "a", NUL, "b\r\nc" gives "ab", two
// line separators, "c".
QString sanitized(QString text, bool controls)
{
    qsizetype out = 0;
    QChar* d = text.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        QChar c = d[i];
        const char16_t u = c.unicode();
        if (u == 0) continue;
        if (u == '\r' || u == '\n' || u == 0x2029 || (u == 0x0B && !controls))
            c = QChar::LineSeparator; // rich text's soft line break is the vertical tab
        else if (u < 0x20 && u != '\t' && !controls)
            continue;
        else if (u == 0xFDD0 || u == 0xFDD1 || u == 0xFFFC)
            c = QChar::ReplacementCharacter;
        else if (c.isHighSurrogate()) {
            if (isLowSurrogateAt(text, i + 1)) {
                d[out++] = c;
                d[out++] = d[++i];
                continue;
            }
            c = QChar::ReplacementCharacter;
        } else if (c.isLowSurrogate())
            c = QChar::ReplacementCharacter;
        d[out++] = c;
    }
    text.truncate(out);
    return text;
}

// Letters count in bijective base 26: 1 is a, 26 is z, 27 is aa, and 28 traces to 27 % 26 = b,
// then 0 = a, giving "ab". A zero or negative number gives no letters. Roman numerals cover
// 1..4999 by greedy subtraction (1994 is "mcmxciv"); other numbers fall back to decimal.
QString listNumberText(int number, QTextListFormat::Style style)
{
    QString out;
    switch (style) {
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
        for (int c = number; c > 0; c /= 26) {
            --c;
            out.prepend(QChar((style == QTextListFormat::ListUpperAlpha ? u'A' : u'a') + c % 26));
        }
        return out;
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman: {
        if (number <= 0 || number >= 5000) return QString::number(number);
        static constexpr std::pair<int, const char*> numerals[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
            {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
        for (const auto& [value, text] : numerals)
            for (; number >= value; number -= value)
                out += QLatin1String(text);
        return style == QTextListFormat::ListUpperRoman ? out.toUpper() : out;
    }
    default:
        return QString::number(number);
    }
}

// Bullet styles give a fixed mark, numbered styles give prefix + number + suffix, and any other
// style gives none. The suffix defaults to "." only when the property is absent, so a stated empty
// suffix stays empty. Example: item 3 with prefix "(" and suffix ")" gives "(3)", and
// right-to-left text reverses the order.
QString listMark(const QTextBlock& block)
{
    const QTextList* list = block.textList();
    if (!list) return {};
    const QTextListFormat format = list->format();
    switch (format.style()) {
    case QTextListFormat::ListDisc:
        return QStringLiteral("\u2022");
    case QTextListFormat::ListCircle:
        return QStringLiteral("o");
    case QTextListFormat::ListSquare:
        return QStringLiteral("\u00B7");
    case QTextListFormat::ListDecimal:
    case QTextListFormat::ListLowerAlpha:
    case QTextListFormat::ListUpperAlpha:
    case QTextListFormat::ListLowerRoman:
    case QTextListFormat::ListUpperRoman:
        break;
    default:
        return {};
    }
    const QString number = listNumberText(listItemNumber(block), format.style());
    const QString prefix =
        format.hasProperty(QTextFormat::ListNumberPrefix) ? format.numberPrefix() : QString();
    const QString suffix =
        format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix() : QStringLiteral(".");
    return block.textDirection() == Qt::RightToLeft ? suffix + number + prefix : prefix + number + suffix;
}

// The list's stated start (1 when unset) plus the paragraph's zero-based place in the list: with
// start 5, the third item is 7. A paragraph outside a list gives 0.
int listItemNumber(const QTextBlock& block)
{
    const QTextList* list = block.textList();
    if (!list) return 0;
    const QTextListFormat format = list->format();
    const int start = format.hasProperty(ListStart) ? format.intProperty(ListStart) : 1;
    return start + list->itemNumber(block);
}

QString noteText(const QTextCharFormat& mark)
{
    return mark.stringProperty(NoteText);
}

// The reserve is only an estimate of the result's length. Each paragraph ends in CRLF, and the
// last one's is removed.
QString visibleText(const QTextDocument& document, bool listMarks)
{
    QString out;
    out.reserve(document.characterCount() + document.blockCount());
    const QTextFrame* root = document.rootFrame();
    TTextWalker(listMarks).range(root->begin(), root->end(), out, QLatin1String("\r\n"));
    if (out.endsWith(QLatin1String("\r\n"))) out.chop(2);
    return out;
}

// `lost` goes straight to Win1252::encodeLossy.
QByteArray toPlainTextBytes(const QTextDocument& document, int* lost)
{
    return Win1252::encodeLossy(visibleText(document), lost);
}

// Each CR, LF or CRLF ends a line, and each line becomes a '\n' that the cursor inserts as a new
// paragraph: "a\r\nb\rc" gives three paragraphs. Each line is sanitized on its own with controls
// dropped.
void insertPlainText(QTextCursor& cursor, QByteArrayView bytes, const QTextCharFormat& format)
{
    QString text = Win1252::decode(bytes);
    // One paragraph per line, whichever line end the file uses.
    QString lines;
    lines.reserve(text.size());
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c != '\r' && c != '\n') continue;
        lines += sanitized(text.mid(start, i - start));
        lines += u'\n';
        if (c == '\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
        start = i + 1;
    }
    lines += sanitized(text.mid(start));
    cursor.insertText(lines, format);
}

namespace {

// Whether text in `format` shows what plain text cannot: plain text shows in one face, size
// and colour of the reader's choosing, so a document that uses one throughout loses nothing
// by it; emphasis, links and protection it cannot keep at all.
bool formatted(const QTextCharFormat& format, const QTextCharFormat& first)
{
    // Family, size and colour only count when they differ from the first visible fragment. Bold
    // above Medium, italic, underline, strike-out, raised or lowered text, a background, links,
    // protected and disabled text count wherever they occur.
    const QFont f = format.font();
    const QFont r = first.font();
    return f.family() != r.family() || !qFuzzyCompare(f.pointSizeF(), r.pointSizeF()) ||
           format.foreground() != first.foreground() || f.weight() > QFont::Medium || f.italic() ||
           f.underline() || f.strikeOut() || format.verticalAlignment() != QTextCharFormat::AlignNormal ||
           format.background().style() != Qt::NoBrush || format.isAnchor() ||
           format.boolProperty(Protected) || format.boolProperty(Disabled);
}

// A paragraph passes only outside a list, aligned to its leading edge, with every margin and
// indent zero and single line height.
bool plainParagraph(const QTextBlock& block)
{
    const QTextBlockFormat f = block.blockFormat();
    return !block.textList() && (f.alignment() & Qt::AlignHorizontal_Mask & ~Qt::AlignLeading) == 0 &&
           f.leftMargin() == 0 && f.rightMargin() == 0 && f.textIndent() == 0 && f.topMargin() == 0 &&
           f.bottomMargin() == 0 && f.lineHeightType() == QTextBlockFormat::SingleHeight && f.indent() == 0;
}

} // namespace

// First counts the characters Windows-1252 cannot hold and collects up to five distinct ones,
// space-separated, reading a surrogate pair as one character. Then it scans every paragraph:
// tables and unplain paragraphs mark formatting, picture characters mark pictures, and hidden
// fragments mark hidden text. Other fragments are compared with the first such fragment.
TPlainTextLoss plainTextLoss(const QTextDocument& document)
{
    std::optional<QTextCharFormat> first;
    TPlainTextLoss loss;
    const QString text = visibleText(document);
    Win1252::encodeLossy(text, &loss.LostCharacters);
    if (loss.LostCharacters > 0) {
        int shown = 0;
        for (qsizetype i = 0; i < text.size() && shown < 5; ++i) {
            const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
                                   ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                                   : text.at(i).unicode();
            const QString one = QString::fromUcs4(&c, 1);
            if (c >= 0x80 && !Win1252::canEncode(one) && !loss.Examples.contains(one)) {
                if (!loss.Examples.isEmpty()) loss.Examples += u' ';
                loss.Examples += one;
                ++shown;
            }
            // A character above U+FFFF used two units, so the low surrogate is skipped.
            if (c > 0xFFFF) ++i;
        }
    }
    // Only the root frame's child frames are checked, and those are tables.
    loss.Formatting = !document.rootFrame()->childFrames().isEmpty(); // tables
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!plainParagraph(block)) loss.Formatting = true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat() || fragment.text().contains(QChar::ObjectReplacementCharacter)) {
                loss.Pictures = true;
            } else if (format.boolProperty(Hidden)) {
                loss.HiddenText = true;
            } else {
                if (!first) first = format;
                if (formatted(format, *first)) loss.Formatting = true;
            }
        }
        // Once all three losses are found, the rest of the document cannot change the result.
        if (loss.Formatting && loss.Pictures && loss.HiddenText) break;
    }
    return loss;
}

} // namespace RichText
