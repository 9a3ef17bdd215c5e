/*
 * Saves the editor's unsaved document and the organiser's unsaved project to a recovery store in
 * the background. A periodic timer, or a one-shot retry timer after typing pauses, calls Tick.
 * Tick first queues the project snapshot, then starts a stepped RTF writer for the document.
 * nextSlice runs that writer one budget at a time and re-queues itself through the event loop, and
 * documentDone hands the result to the worker. Every store call made during these rounds goes
 * through runOnWorker to a one-thread pool, so writes happen in the order queued; WriteNow instead
 * waits for that pool and writes directly.
 */
#include "editor/Autosave.h"

#include "platform/Commands.h"
#include "richtext/RtfWriter.h"

#include <QTextDocument>

#include <cstdio>

TAutosave::TAutosave(TSources sources, TRecoveryStore& store, QObject* parent)
    : QObject(parent), m_sources(std::move(sources)), m_store(store)
{
    // A single thread keeps the recovery writes in the order they were queued, and a negative
    // expiry timeout keeps that thread alive between writes instead of letting it end.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
    if (m_sources.Document)
        Commands::connect(m_sources.Document, &QTextDocument::contentsChange, this,
                          [this](int, int removed, int added) {
                              if (removed == 0 && added == 0) return; // a format that changed nothing
                              m_documentChanged = true;
                              // The slices so far describe a document that is no more: the write starts again
                              // after a pause in the typing, not a whole interval later.
                              if (m_writer) {
                                  abandonDocument();
                                  m_retry.start();
                              } else if (m_retry.isActive()) {
                                  m_retry.start();
                              }
                          });
    Commands::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    m_retry.setSingleShot(true);
    m_retry.setInterval(RetryPause);
    Commands::connect(&m_retry, &QTimer::timeout, this, [this] { Tick(); });
    SetInterval(DefaultMinutes);
}

TAutosave::~TAutosave()
{
    m_worker.waitForDone();
}

void TAutosave::SetInterval(int minutes)
{
    // Negative minutes count as 0, and 0 stops both timers and drops any document write still in
    // slices.
    m_minutes = std::max(0, minutes);
    if (m_minutes == 0) {
        m_timer.stop();
        m_retry.stop();
        abandonDocument();
        return;
    }
    m_timer.start(std::chrono::minutes(m_minutes));
}

void TAutosave::Tick()
{
    // The project round runs on every tick, even when there is no document source.
    projectRound();
    if (!m_sources.Document || !m_sources.EditorModified) return;
    if (!m_sources.EditorModified()) {
        // Saved (or never changed): nothing of it needs recovering.
        abandonDocument();
        m_documentChanged = false;
        if (m_editorKept) {
            m_editorKept = false;
            runOnWorker([this] { m_store.RemoveEditor(); });
        }
        return;
    }
    // Skips while slices are still running, and when nothing changed since the last write whose
    // copy is kept; a modified document with no kept copy is written even if no change arrived
    // since the last round.
    if (m_writer || (!m_documentChanged && m_editorKept)) return;
    startDocument();
}

void TAutosave::projectRound()
{
    TBookProject* project = m_sources.Project;
    if (!project) return;
    if (!project->Modified && !project->SectionModified) {
        if (m_lastProject) {
            m_lastProject.reset();
            runOnWorker([this] { m_store.RemoveProject(); });
        }
        return;
    }
    TProjectSnapshot snapshot = TProjectSnapshot::Take(*project);
    // A snapshot equal to the last one queued is not written again, so an idle but unsaved project
    // costs one write, not one per tick.
    if (m_lastProject && *m_lastProject == snapshot) return;
    m_lastProject = snapshot;
    // The snapshot is moved into the task, so the worker writes this copy and never reads the live
    // project.
    runOnWorker([this, snapshot = std::move(snapshot)] { m_store.WriteProject(snapshot); });
}

void TAutosave::startDocument()
{
    m_documentChanged = false;
    // The file name is taken when the write starts, so the recovery copy carries the name that
    // belonged to the text it was made from.
    m_writerFileName = m_sources.FileName ? m_sources.FileName() : QString();
    m_writer = std::make_unique<Rtf::TSteppedWriter>(*m_sources.Document);
    nextSlice();
}

void TAutosave::nextSlice()
{
    // A slice queued before an abandon finds no writer and stops the chain.
    if (!m_writer) return;
    // A true Step means the writer is done: its pieces are taken and the writer dropped before the
    // hand-off, so Writing() is already false.
    if (m_writer->Step(SliceBudget)) {
        Rtf::TSteppedWriter::TPieces rtf = m_writer->FinishInPieces();
        m_writer.reset();
        documentDone(std::move(rtf));
        return;
    }
    // The events that waited (keystrokes first) run before the next slice.
    QTimer::singleShot(0, this, &TAutosave::nextSlice);
}

void TAutosave::abandonDocument()
{
    if (!m_writer) return;
    m_writer.reset();
    // Marks the document changed, so the next tick starts a full write again instead of trusting
    // an older copy.
    m_documentChanged = true;
}

void TAutosave::documentDone(Rtf::TSteppedWriter::TPieces rtf)
{
    // The pieces are joined on the worker: a long chapter's copy never holds the window.
    m_editorKept = true;
    runOnWorker([this, fileName = m_writerFileName, rtf = std::move(rtf)] {
        m_store.WriteEditor(TEditorSnapshot{fileName, rtf.Head + rtf.Body});
    });
}

void TAutosave::WriteNow()
{
    abandonDocument();
    // Queued worker writes finish first, so none of them can land after, and overwrite, what is
    // written below.
    m_worker.waitForDone();
    // What is saved by now leaves no copy behind, so that the next start offers nothing stale.
    try {
        if (TBookProject* project = m_sources.Project) {
            if (project->Modified || project->SectionModified) {
                m_lastProject = TProjectSnapshot::Take(*project);
                m_store.WriteProject(*m_lastProject);
            } else {
                m_lastProject.reset();
                m_store.RemoveProject();
            }
        }
        if (m_sources.Document && m_sources.EditorModified && m_sources.EditorModified()) {
            m_store.WriteEditor(TEditorSnapshot{m_sources.FileName ? m_sources.FileName() : QString(),
                                                Rtf::write(*m_sources.Document)});
            m_documentChanged = false;
            m_editorKept = true;
        } else {
            m_editorKept = false;
            m_store.RemoveEditor();
        }
    } catch (const std::exception& error) {
        report(QString::fromStdString(error.what()));
    }
}

void TAutosave::Flush()
{
    m_worker.waitForDone();
}

void TAutosave::runOnWorker(std::function<void()> work)
{
    // The folder is made (and locked) here, on the program's own thread.
    try {
        // If the folder cannot be made, the failure is reported and this work is dropped without
        // reaching the worker.
        m_store.Folder();
    } catch (const std::exception& error) {
        report(QString::fromStdString(error.what()));
        return;
    }
    m_worker.start([this, work = std::move(work)] {
        try {
            work();
            // A successful write clears m_failed, so the next failure is reported again.
            m_failed = false;
        } catch (const std::exception& error) {
            report(QString::fromStdString(error.what()));
        }
    });
}

void TAutosave::report(const QString& message)
{
    // Only the first failure since the last success reaches stderr and the Failed signal.
    if (m_failed) return;
    m_failed = true;
    std::fprintf(stderr, "Tarnwick Pro: %s\n", qPrintable(message));
    emit Failed(message);
}
