// Throughput of the rich-text engine over the RTF fixture corpus (RTF to RTF, RTF to plain
// text), against pandoc and unrtf converting the same files in the same run (each file in a
// process of its own, under a memory and time limit); prints the ratios and the peak memory.
//
//   rtf_bench [--corpus=FOLDER] [Google Benchmark options]
//
// The corpus defaults to the shared fixture folder beside the clone.

#include "richtext/RichText.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <vector>

namespace {

struct TFile
{
    QString path;
    QByteArray data;
};

std::vector<TFile>& corpus()
{
    static std::vector<TFile> files;
    return files;
}

qint64 corpusBytes()
{
    qint64 n = 0;
    for (const TFile& f : corpus())
        n += f.data.size();
    return n;
}

void loadCorpus(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            corpus().push_back(TFile{file.fileName(), file.readAll()});
    }
}

void RtfToRtf(benchmark::State& state)
{
    for (auto _ : state) {
        for (const TFile& f : corpus()) {
            QTextDocument document;
            Rtf::read(f.data, document);
            benchmark::DoNotOptimize(Rtf::write(document));
        }
    }
    state.SetBytesProcessed(state.iterations() * corpusBytes());
}

void RtfToPlainText(benchmark::State& state)
{
    for (auto _ : state) {
        for (const TFile& f : corpus()) {
            QTextDocument document;
            Rtf::read(f.data, document);
            benchmark::DoNotOptimize(RichText::toPlainTextBytes(document));
        }
    }
    state.SetBytesProcessed(state.iterations() * corpusBytes());
}

// What an outside converter did with one file.
struct TToolRun
{
    double seconds = 0;
    bool ok = false;
};

std::map<QString, std::map<QString, TToolRun>>& toolRuns()
{
    static std::map<QString, std::map<QString, TToolRun>> runs;
    return runs;
}

// The limits an outside converter runs under, so that a file it cannot cope with does not
// take the machine's memory (pandoc needs more than 20 GB for one of the fixtures).
constexpr rlim_t kToolMemory = rlim_t(2) << 30;
constexpr int kToolSeconds = 120;

// One run of an outside converter over every file of the corpus.
void Tool(benchmark::State& state, const QString& program, const QStringList& options)
{
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        state.SkipWithError((program + QStringLiteral(" is not installed")).toUtf8().constData());
        return;
    }
    for (auto _ : state) {
        for (const TFile& f : corpus()) {
            QProcess process;
            process.setChildProcessModifier([] {
                const rlimit limit{kToolMemory, kToolMemory};
                setrlimit(RLIMIT_AS, &limit);
            });
            QElapsedTimer timer;
            timer.start();
            process.start(program, options + QStringList{f.path});
            const bool finished = process.waitForFinished(kToolSeconds * 1000);
            if (!finished)
                process.kill();
            process.waitForFinished();
            benchmark::DoNotOptimize(process.readAllStandardOutput());
            toolRuns()[program][f.path] = TToolRun{
                timer.nsecsElapsed() / 1e9,
                finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0};
        }
    }
    state.SetBytesProcessed(state.iterations() * corpusBytes());
}

void Pandoc(benchmark::State& state)
{
    Tool(state, QStringLiteral("pandoc"), {QStringLiteral("-f"), QStringLiteral("rtf"), QStringLiteral("-t"),
                                           QStringLiteral("plain")});
}

void Unrtf(benchmark::State& state)
{
    Tool(state, QStringLiteral("unrtf"), {QStringLiteral("--text")});
}

// Our time for some files of the corpus: the best of a few passes.
double ourSeconds(const std::vector<const TFile*>& files, bool plain)
{
    double best = 1e30;
    for (int pass = 0; pass < 5; ++pass) {
        QElapsedTimer timer;
        timer.start();
        for (const TFile* f : files) {
            QTextDocument document;
            Rtf::read(f->data, document);
            if (plain)
                benchmark::DoNotOptimize(RichText::toPlainTextBytes(document));
            else
                benchmark::DoNotOptimize(Rtf::write(document));
        }
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

void compare(const QString& program)
{
    const auto runs = toolRuns().find(program);
    if (runs == toolRuns().end())
        return;
    std::vector<const TFile*> done;
    double all = 0, doneSeconds = 0;
    QStringList failed;
    for (const TFile& f : corpus()) {
        const TToolRun& run = runs->second[f.path];
        all += run.seconds;
        if (run.ok) {
            done.push_back(&f);
            doneSeconds += run.seconds;
        } else {
            failed.append(QFileInfo(f.path).fileName());
        }
    }
    std::vector<const TFile*> every;
    for (const TFile& f : corpus())
        every.push_back(&f);
    const double rtf = ourSeconds(every, false), plain = ourSeconds(every, true);
    std::printf("\n%s: %.2f s for the corpus; we take %.3f s (RTF->RTF) and %.3f s (RTF->plain)\n",
                qPrintable(program), all, rtf, plain);
    std::printf("  faster than %s over the whole corpus: RTF->RTF %.0fx, RTF->plain %.0fx\n", qPrintable(program),
                all / rtf, all / plain);
    if (!failed.isEmpty()) {
        const double doneRtf = ourSeconds(done, false), donePlain = ourSeconds(done, true);
        std::printf("  %s failed on %lld file(s) (%s; limits %d s, %llu MB)\n", qPrintable(program),
                    qlonglong(failed.size()), qPrintable(failed.join(QStringLiteral(", "))), kToolSeconds,
                    static_cast<unsigned long long>(kToolMemory >> 20));
        std::printf("  on the %zu files it converted: %.2f s against our %.3f s / %.3f s: %.0fx / %.0fx\n",
                    done.size(), doneSeconds, doneRtf, donePlain, doneSeconds / doneRtf, doneSeconds / donePlain);
    }
}

long peakKilobytes(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QString folder = QStringLiteral(TW_SHARED_FIXTURES "/rtf");
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--corpus=", 9) == 0)
            folder = QString::fromLocal8Bit(argv[i] + 9);
        else
            args.push_back(argv[i]);
    }
    int count = int(args.size());
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication application(count, args.data());
    loadCorpus(folder);
    if (corpus().empty()) {
        std::fprintf(stderr, "No RTF files in %s\n", qPrintable(folder));
        return 1;
    }
    std::printf("Corpus: %zu files, %lld bytes in %s\n", corpus().size(), corpusBytes(), qPrintable(folder));

    benchmark::RegisterBenchmark("RtfToRtf", RtfToRtf)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RtfToPlainText", RtfToPlainText)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pandoc -f rtf -t plain", Pandoc)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("unrtf --text", Unrtf)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();

    const long ourPeak = peakKilobytes(RUSAGE_SELF);
    compare(QStringLiteral("pandoc"));
    compare(QStringLiteral("unrtf"));
    std::printf("\nPeak memory: this process %.1f MB (the whole corpus in memory, Qt included); "
                "the largest outside converter run %.1f MB\n",
                ourPeak / 1024.0, peakKilobytes(RUSAGE_CHILDREN) / 1024.0);
    benchmark::Shutdown();
    return 0;
}
