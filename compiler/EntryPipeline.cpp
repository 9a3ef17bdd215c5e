/*
 * Writes zip entries in the order they are added while worker threads read and compress them in
 * parallel. Each Add call builds a Job, and enqueue puts it both on m_queue, which the workers
 * take from, and on m_inFlight. writeFront empties m_inFlight oldest first, waiting for each job's
 * finished flag, so a fast worker never changes the archive's order. m_mutex guards m_queue and
 * the jobs' finished flags; only the adding thread touches m_inFlight and m_bytesInFlight. Drain
 * writes what is still in flight; the destructor writes nothing.
 */
#include "compiler/EntryPipeline.h"

#include "platform/Errors.h"
#include "richtext/RichTextBuffer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Files up to this size are read and compressed by the workers, several at once; larger
// ones are streamed by the writer thread. The raw bytes of the files in flight stay within
// the budget, so memory stays bounded however much baggage a book carries.
constexpr qint64 kPooledFileBytes = 16 * 1024 * 1024;
// A job is held back while the raw bytes in flight would exceed this budget, unless nothing else
// is in flight. With two 10 MiB files queued, a third 10 MiB file waits until the oldest is
// written.
constexpr qint64 kPooledBudget = 24 * 1024 * 1024;

} // namespace

struct TEntryPipeline::Job
{
    enum Kind
    {
        Chapter,
        Data,
        File
    } kind = Data;
    QByteArray name;
    QByteArray data;  // Data: the bytes
    QString file;     // Chapter, File: the file
    // This is zero for chapters and data, which count only against the job limit, and at least 1
    // for a file.
    qint64 bytes = 0; // File: its size when it was queued
    std::time_t mtime = 0;
    // A regular file that everyone can read and only its owner can write.
    std::uint32_t mode = 0100644;
    bool stream = false; // File: it grew past the pooled size, so the writer streams it
    bool plainText = false;
    Written written;
    // The salt is assigned when the job is queued, so salts follow the order of adding, not the
    // order in which workers finish.
    std::uint64_t salt = 0;
    // Set by the worker.
    bool finished = false;
    TZipEntryData entry;
    // A worker's failure, rethrown on the adding thread when the job reaches the writer.
    std::exception_ptr error;
};

int TEntryPipeline::DefaultWorkers()
{
    // hardware_concurrency may return 0, which becomes 1; eight cores give 3.
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 3u));
}

TEntryPipeline::TEntryPipeline(TZipStreamWriter& writer, const TZipEntryOptions& options,
                               std::uint64_t runSalt, std::time_t stamp, int workers)
    : m_writer(writer), m_options(options), m_runSalt(runSalt), m_stamp(stamp)
{
    const int n = workers > 0 ? workers : DefaultWorkers();
    // Enough in flight to keep every worker busy while the writer waits for the oldest.
    m_limit = std::size_t(n) * 2 + 2;
    m_threads.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        m_threads.emplace_back([this] { work(); });
}

TEntryPipeline::~TEntryPipeline()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
        // Queued jobs are dropped; a job a worker already holds is finished before join returns.
        m_queue.clear();
    }
    m_work.notify_all();
    for (std::thread& t : m_threads)
        t.join();
}

void TEntryPipeline::work()
{
    // Each worker converts through a buffer of its own.
    std::unique_ptr<TRichTextBuffer> buffer;
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(m_mutex);
            m_work.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            // Stop is checked before the queue, so a worker leaves even when work is still
            // waiting.
            if (m_stop) return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        try {
            if (job->kind == Job::Chapter) {
                if (!buffer) buffer = std::make_unique<TRichTextBuffer>();
                buffer->SetPlainText(job->plainText);
                // The buffer is cleared on failure too, so the next chapter this worker converts
                // starts empty.
                try {
                    buffer->LoadFromFile(job->file);
                    job->data = buffer->Content();
                    job->written.lostCharacters = buffer->LostCharacters();
                } catch (...) {
                    buffer->Clear();
                    throw;
                }
                buffer->Clear();
            } else if (job->kind == Job::File) {
                QFile in(job->file);
                if (!in.open(QIODevice::ReadOnly))
                    throw TFileError(QStringLiteral("The file %1 cannot be read: %2.")
                                         .arg(QDir::toNativeSeparators(job->file), in.errorString()));
                job->data = in.read(kPooledFileBytes + 1);
                if (in.error() != QFileDevice::NoError)
                    throw TFileError(QStringLiteral("The file %1 cannot be read: %2.")
                                         .arg(QDir::toNativeSeparators(job->file), in.errorString()));
                // The file grew past the pooled size after AddFile measured it. Reading one byte
                // over the limit shows this; the bytes are then dropped and writeFront streams the
                // file from disk instead.
                if (job->data.size() > kPooledFileBytes) {
                    job->data = QByteArray();
                    job->stream = true;
                }
            }
            if (!job->stream) {
                job->entry =
                    TZipStreamWriter::Prepare(job->name, job->data.constData(), job->data.size(), m_options,
                                              job->kind == Job::File ? job->mtime : m_stamp, job->salt);
                job->entry.mode = job->mode;
            }
            // The raw bytes are freed as soon as the entry is prepared, leaving only the prepared
            // entry.
            job->data = QByteArray();
        } catch (...) {
            // The error is caught so that the job is still marked finished; otherwise writeFront
            // would wait for it forever.
            job->error = std::current_exception();
        }
        {
            const std::lock_guard lock(m_mutex);
            job->finished = true;
        }
        m_done.notify_all();
    }
}

void TEntryPipeline::enqueue(std::shared_ptr<Job> job)
{
    job->salt = nextSalt();
    // The adding thread makes room by writing the oldest job itself, so it waits only for workers
    // to finish, never for another writer.
    while (m_inFlight.size() >= m_limit ||
           (job->bytes > 0 && m_bytesInFlight + job->bytes > kPooledBudget && !m_inFlight.empty()))
        writeFront();
    m_bytesInFlight += job->bytes;
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(job);
        m_inFlight.push_back(std::move(job));
    }
    m_work.notify_one();
}

void TEntryPipeline::writeFront()
{
    std::shared_ptr<Job> job = m_inFlight.front();
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return job->finished; });
    }
    // The job is popped before the rethrow, so a failed job does not stay at the front for the
    // next call.
    m_inFlight.pop_front();
    m_bytesInFlight -= job->bytes;
    if (job->error) std::rethrow_exception(job->error);
    if (job->stream)
        m_writer.WriteFile(job->name, job->file, m_options, job->salt);
    else
        m_writer.Write(job->entry);
    // The prepared entry is freed before OnWritten runs.
    job->entry = TZipEntryData();
    if (OnWritten) OnWritten(job->written);
}

void TEntryPipeline::AddChapter(const QByteArray& name, const QString& file, bool plainText,
                                const QString& section, const QString& chapter)
{
    auto job = std::make_shared<Job>();
    job->kind = Job::Chapter;
    job->name = name;
    job->file = file;
    job->plainText = plainText;
    // lostCharacters starts at 0, and the worker fills it in.
    job->written = Written{section, chapter, file, 0};
    enqueue(std::move(job));
}

void TEntryPipeline::AddData(const QByteArray& name, const QByteArray& data)
{
    auto job = std::make_shared<Job>();
    job->name = name;
    job->data = data;
    enqueue(std::move(job));
}

void TEntryPipeline::AddFile(const QByteArray& name, const QString& path,
                             const std::function<void(int)>& percent)
{
    const QFileInfo info(path);
    if (info.size() <= kPooledFileBytes) {
        // Read and compressed by a worker; the part it plays in the progress is counted
        // when it is queued.
        auto job = std::make_shared<Job>();
        job->kind = Job::File;
        job->name = name;
        job->file = path;
        // An empty file counts as 1 byte, so it is still held to the byte budget.
        job->bytes = std::max<qint64>(1, info.size());
        job->mtime = std::time_t(info.lastModified().toSecsSinceEpoch());
        job->mode = (info.permissions() & QFileDevice::ExeOwner) ? 0100755u : 0100644u;
        enqueue(std::move(job));
        if (percent) percent(100);
        return;
    }
    // Everything already queued is written first, so the streamed entry keeps its place in the
    // order of adding.
    Drain();
    m_writer.WriteFile(name, path, m_options, nextSalt(), percent);
    // OnWritten gets an empty record that names no chapter.
    if (OnWritten) OnWritten(Written{});
}

void TEntryPipeline::Drain()
{
    // This stops at the first job whose worker failed, rethrowing its error and leaving any later
    // jobs in flight.
    while (!m_inFlight.empty())
        writeFront();
}
