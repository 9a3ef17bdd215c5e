#pragma once

#include <QString>

class QTextDocument;

namespace test {

// A document's content and attributes as text, one line per paragraph, for comparing two
// documents: the table cell, the paragraph attributes, the list mark, and the runs of text with
// the same attributes (pictures by their bytes and size, objects by their group).
QString dumpDocument(const QTextDocument& document);

// Text with every run of blanks (and the line ends) made one blank, trimmed.
QString normalisedSpace(const QString& text);

} // namespace test
