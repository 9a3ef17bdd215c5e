#pragma once

#include "archive/ZipStreamWriter.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The entries of a book on their way to the writer: chapters are converted (through a
// conversion buffer of each worker's own) and entries compressed and enciphered on a small
// pool of worker threads, while the calling thread writes the finished ones in the order
// they were queued. At most a fixed number of entries is in flight, so memory stays bounded
// whatever the size of the book. The same salts and stamp give the same bytes with any
// number of workers.
//
// A failure of a worker is raised on the calling thread when its entry's turn comes; the
// destructor stops the workers (what was queued and not begun is dropped) and waits for them.
class TEntryPipeline
{
public:
    // What the calling thread learns when an entry has been written.
    struct Written
    {
        QString section, chapter, file; // of a chapter; empty otherwise
        int lostCharacters = 0;         // a plain-text chapter's characters written as "?"
    };

    // `workers` 0 takes one per core, at most 3.
    TEntryPipeline(TZipStreamWriter& writer, const TZipEntryOptions& options, std::uint64_t runSalt,
                   std::time_t stamp, int workers = 0);
    ~TEntryPipeline();
    TEntryPipeline(const TEntryPipeline&) = delete;
    TEntryPipeline& operator=(const TEntryPipeline&) = delete;

    // Called on the calling thread after each entry written (progress, cancelling: it may throw).
    std::function<void(const Written&)> OnWritten;

    // A chapter file converted to RTF or, with `plainText`, to plain text.
    void AddChapter(const QByteArray& name, const QString& file, bool plainText, const QString& section,
                    const QString& chapter);
    // Bytes as they are.
    void AddData(const QByteArray& name, const QByteArray& data);
    // A file from disk: a small one read and compressed by a worker like any entry, a large
    // one streamed by the calling thread (the queue is written first); `percent` reports
    // the part read.
    void AddFile(const QByteArray& name, const QString& path, const std::function<void(int)>& percent = {});
    // Writes everything queued.
    void Drain();

    int Workers() const { return int(m_threads.size()); }
    static int DefaultWorkers();

private:
    struct Job;
    void enqueue(std::shared_ptr<Job> job);
    void writeFront();
    void work();
    std::uint64_t nextSalt() { return TZipStreamWriter::EntrySalt(m_runSalt, m_entries++); }

    TZipStreamWriter& m_writer;
    TZipEntryOptions m_options;
    std::uint64_t m_runSalt;
    std::uint64_t m_entries = 0;
    std::time_t m_stamp;
    std::size_t m_limit;
    qint64 m_bytesInFlight = 0; // raw bytes of the files in flight

    std::mutex m_mutex;
    std::condition_variable m_work;              // a job is queued, or the pool stops
    std::condition_variable m_done;              // a job is finished
    std::deque<std::shared_ptr<Job>> m_queue;    // waiting for a worker
    std::deque<std::shared_ptr<Job>> m_inFlight; // queued or being made or made, in book order
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};
