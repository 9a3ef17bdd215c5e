#pragma once

#include <QByteArray>
#include <QString>

class QTextStream;
class TBook;

// A one-line description of what a baggage entry does ("runs the file with: -x").
QString BaggageActionText(const TBook& book, int index);

// Prints the book for scripts and tests: where it lies, its settings, the contents, the
// baggage, the buttons beneath chapters, then every chapter's plain text in reading
// order, each after a line "=== Chapter N of M: ...". A part that cannot be read is
// reported in its place and on `err`; the result is false then.
bool DumpBook(TBook& book, QTextStream& out, QTextStream& err);
