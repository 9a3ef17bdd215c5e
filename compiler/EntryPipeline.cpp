#include "compiler/EntryPipeline.h"

#include "richtext/RichTextBuffer.h"

#include <algorithm>

struct TEntryPipeline::Job
{
    enum Kind { Chapter, Data } kind = Data;
    QByteArray name;
    QByteArray data; // Data: the bytes
    QString file;    // Chapter: the file
    bool plainText = false;
    Written written;
    std::uint64_t seed = 0;
    // Set by the worker.
    bool finished = false;
    TZipEntryData entry;
    std::exception_ptr error;
};

int TEntryPipeline::DefaultWorkers()
{
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 3u));
}

TEntryPipeline::TEntryPipeline(TZipStreamWriter& writer, const TZipEntryOptions& options, std::uint64_t runSeed,
                               std::time_t stamp, int workers)
    : m_writer(writer), m_options(options), m_runSeed(runSeed), m_stamp(stamp)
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
            if (m_stop)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        try {
            if (job->kind == Job::Chapter) {
                if (!buffer)
                    buffer = std::make_unique<TRichTextBuffer>();
                buffer->SetPlainText(job->plainText);
                try {
                    buffer->LoadFromFile(job->file);
                    job->data = buffer->Content();
                    job->written.lostCharacters = buffer->LostCharacters();
                } catch (...) {
                    buffer->Clear();
                    throw;
                }
                buffer->Clear();
            }
            job->entry = TZipStreamWriter::Prepare(job->name, job->data.constData(), job->data.size(), m_options,
                                                   m_stamp, job->seed);
            job->data = QByteArray();
        } catch (...) {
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
    job->seed = nextSeed();
    while (m_inFlight.size() >= m_limit)
        writeFront();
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
    m_inFlight.pop_front();
    if (job->error)
        std::rethrow_exception(job->error);
    m_writer.Write(job->entry);
    job->entry = TZipEntryData();
    if (OnWritten)
        OnWritten(job->written);
}

void TEntryPipeline::AddChapter(const QByteArray& name, const QString& file, bool plainText, const QString& section,
                                const QString& chapter)
{
    auto job = std::make_shared<Job>();
    job->kind = Job::Chapter;
    job->name = name;
    job->file = file;
    job->plainText = plainText;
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

void TEntryPipeline::AddFile(const QByteArray& name, const QString& path, const std::function<void(int)>& percent)
{
    Drain();
    m_writer.WriteFile(name, path, m_options, nextSeed(), percent);
    if (OnWritten)
        OnWritten(Written{});
}

void TEntryPipeline::Drain()
{
    while (!m_inFlight.empty())
        writeFront();
}
