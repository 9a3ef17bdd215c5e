#include "richtext/DocumentPrint.h"

#include "richtext/ListMarks.h"
#include "richtext/RichText.h"

#include <QAbstractTextDocumentLayout>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageRanges>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <vector>

namespace {

// The runs of hidden text, last first so that removing one leaves the others' places.
void removeHiddenText(QTextDocument& document)
{
    std::vector<std::pair<int, int>> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().boolProperty(RichText::Hidden)) continue;
            if (!runs.empty() && runs.back().second == fragment.position())
                runs.back().second = fragment.position() + fragment.length();
            else
                runs.emplace_back(fragment.position(), fragment.position() + fragment.length());
        }
    }
    QTextCursor cursor(&document);
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        cursor.setPosition(run->first);
        cursor.setPosition(run->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

} // namespace

void PrintDocument(const QTextDocument& document, QPagedPaintDevice& device)
{
    // Margins narrower than a quarter inch all round are a printer's least, not a choice:
    // the page gets margins of 2 cm instead.
    const QMarginsF margins = device.pageLayout().margins(QPageLayout::Millimeter);
    constexpr double kLeast = 6.35;
    if (margins.left() < kLeast && margins.right() < kLeast && margins.top() < kLeast &&
        margins.bottom() < kLeast)
        device.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    // A copy without the screen's layout formats, laid out on pages of the printable
    // area measured in the document's own pixels.
    const std::unique_ptr<QTextDocument> copy(document.clone());
    removeHiddenText(*copy);
    QTextFrameFormat root = copy->rootFrame()->frameFormat();
    root.setMargin(0);
    root.setPadding(0);
    copy->rootFrame()->setFrameFormat(root);
    const QRectF area = device.pageLayout().paintRect(QPageLayout::Inch);
    constexpr double kPixelsPerInch = 96.0;
    const QSizeF page(area.width() * kPixelsPerInch, area.height() * kPixelsPerInch);
    copy->setPageSize(page);

    // The pages as QTextDocument::print draws them, with the list marks the document means
    // in place of the layout's own (see TListMarks).
    QPainter painter(&device);
    if (!painter.isActive()) return;
    TListMarks marks(*copy);
    marks.Refresh();
    marks.HideLayoutMarks(*copy);
    QAbstractTextDocumentLayout* layout = copy->documentLayout();
    painter.scale(device.width() / page.width(), device.height() / page.height());
    QAbstractTextDocumentLayout::PaintContext context;
    // Black text whatever the desktop's colours, as paper wants it.
    context.palette.setColor(QPalette::Text, Qt::black);
    const QPageRanges ranges = device.pageRanges();
    bool first = true;
    for (int number = 1; number <= layout->pageCount(); ++number) {
        if (!ranges.isEmpty() && !ranges.contains(number)) continue;
        if (!first && !device.newPage()) return;
        first = false;
        const QRectF view(0, (number - 1) * page.height(), page.width(), page.height());
        painter.save();
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        context.clip = view;
        layout->draw(&painter, context);
        marks.Draw(painter, view, context.palette);
        painter.restore();
    }
}
