#pragma once

#include <QByteArray>

#include <chrono>
#include <memory>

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

// The bytes of `write`, made a slice at a time so that a long document can be written
// between keystrokes on the thread that owns it. The document must not change between
// the first step and Finish (start a new writer when it does).
class TSteppedWriter
{
public:
    explicit TSteppedWriter(const QTextDocument& document);
    ~TSteppedWriter();
    TSteppedWriter(const TSteppedWriter&) = delete;
    TSteppedWriter& operator=(const TSteppedWriter&) = delete;

    // Writes paragraphs and tables until `budget` has passed (at least one); true when the
    // whole document is written.
    bool Step(std::chrono::steady_clock::duration budget);
    // The document's RTF (writing what is left first) in two pieces, Head then Body: the
    // bytes of `write` once joined. A long body is not copied here; the caller joins them
    // where the time does not count (a worker thread).
    struct TPieces
    {
        QByteArray Head;
        QByteArray Body;
    };
    TPieces FinishInPieces();

private:
    struct TState;
    std::unique_ptr<TState> m_state;
    bool m_done = false;
};

} // namespace Rtf
