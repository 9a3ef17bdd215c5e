#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QTextFormat>

class QTextDocument;

namespace test {

struct TPandocCheck
{
    bool ok = false;
    QString detail; // what differs, when something does
};

// Writes the document as RTF, has pandoc read it and compares the words of pandoc's document
// with the document's visible text (without list marks, which pandoc keeps apart). pandoc does
// not read nested tables or characters beyond the Basic Multilingual Plane: for documents with
// nested tables pandoc's words must be found in ours, in order, and those characters are left
// out of the comparison.
TPandocCheck checkWithPandoc(const QTextDocument& document);

// The image formats of a document's pictures (in the document's top-level paragraphs), in order.
QList<QTextImageFormat> picturesOf(const QTextDocument& document);

// The bytes of a PNG picture of one colour.
QByteArray pngBytes(int w, int h, QColor colour);

} // namespace test
