#pragma once

class QPagedPaintDevice;
class QTextDocument;

// Prints a document as it is stored: the layout's pixels are 1/96 inch, so the pages are
// laid out at that resolution and drawn scaled to the printer's, which keeps indents, tab
// stops, list marks, table widths and pictures at their size on paper. Hidden text is left
// out; what the screen only shows (zoom, marks, underlines) never reaches paper. A device
// whose margins are all under a quarter inch (a printer's least) gets margins of 2 cm.
void PrintDocument(const QTextDocument& document, QPagedPaintDevice& device);
