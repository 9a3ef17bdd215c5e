#pragma once

#include <QByteArray>

class QTextDocument;

// Writing rich-text (RTF) documents from a QTextDocument.
//
// The output is a standard RTF 1.x document with a font table, a colour table and, for
// bullets and numbering, a list table; text in Windows-1252 (\ansicpg1252), every character the
// code page cannot hold as \uN with "?" for readers without Unicode; CR LF line ends. It
// carries every attribute the reader takes, the pictures with their original bytes and the
// embedded objects as they were read. The same document always gives the same bytes.
namespace Rtf {

QByteArray write(const QTextDocument& document);

} // namespace Rtf
