#pragma once

class QPagedPaintDevice;
class QTextDocument;

// Prints a document as it is stored: the layout's pixels are 1/96 inch, so the pages are
// laid out at that resolution and drawn scaled to the printer's, which keeps indents, tab
// stops, list marks, table widths and pictures at their size on paper. Hidden text is left
// out; what the screen only shows (zoom, marks, underlines) never reaches paper. A device
// without page margins gets margins of 2 cm.
void PrintDocument(const QTextDocument& document, QPagedPaintDevice& device);
