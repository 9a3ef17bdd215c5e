#pragma once

#include "project/Recovery.h"
#include "richtext/RtfWriter.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTextDocument;

// Keeps the author's unsaved work in recovery files every few minutes: the chapter
// editor's document and the organiser's unsaved project state. Nothing is written while
// nothing changed, and a document that was saved (or a project with nothing unsaved)
// takes its recovery file away.
//
// The document is written to RTF a slice at a time between events, so that typing never
// waits on a long chapter; a change during the slices starts it again after a pause in the
// typing.
// The file itself is written on a worker thread.
class TAutosave : public QObject
{
    Q_OBJECT
public:
    struct TSources
    {
        QTextDocument* Document = nullptr;
        std::function<QString()> FileName;    // the editor's file name
        std::function<bool()> EditorModified; // the document has unsaved changes
        TBookProject* Project = nullptr;
    };

    TAutosave(TSources sources, TRecoveryStore& store, QObject* parent = nullptr);
    ~TAutosave() override;

    // Minutes between two writes; 0 turns autosave off (the files already written stay
    // until the work is saved or the program ends normally).
    void SetInterval(int minutes);
    int Interval() const { return m_minutes; }

    // One round now: what changed is written (the document in slices). Tests and the
    // timer call it.
    void Tick();
    // Everything unsaved written at once, on this thread (the session's end, a signal to
    // end): the document whole, whatever its length.
    void WriteNow();
    // Waits for the worker's writes.
    void Flush();
    // True while a document write is still in slices.
    bool Writing() const { return m_writer != nullptr; }

    // The budget of one slice: well inside a frame.
    static constexpr std::chrono::milliseconds SliceBudget{8};
    static constexpr int DefaultMinutes = 2;
    // The pause in typing after which an interrupted document write starts again.
    static constexpr std::chrono::milliseconds RetryPause{2000};

signals:
    // A recovery file could not be written (said once until a write succeeds again).
    void Failed(const QString& message);

private:
    void projectRound();
    void startDocument();
    void nextSlice();
    void abandonDocument();
    void documentDone(Rtf::TSteppedWriter::TPieces rtf);
    void runOnWorker(std::function<void()> work);
    void report(const QString& message);

    TSources m_sources;
    TRecoveryStore& m_store;
    QTimer m_timer;
    QTimer m_retry; // a write interrupted by typing goes again after a pause
    int m_minutes = DefaultMinutes;
    bool m_documentChanged = false; // since the last document write began
    bool m_editorKept = false;      // a copy of the document is written or on its way
    std::unique_ptr<Rtf::TSteppedWriter> m_writer;
    QString m_writerFileName;
    bool m_failed = false; // the last write failed (touched on the worker only)
    std::optional<TProjectSnapshot> m_lastProject;
    QThreadPool m_worker; // one thread: the files are written in the order given
};
