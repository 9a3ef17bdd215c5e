// Throughput of the rich-text engine over the RTF fixture corpus (RTF to RTF, RTF to plain
// text), against pandoc and unrtf converting the same files in the same run; prints the
// ratios and the peak memory.
//
//   rtf_bench [--corpus=FOLDER] [Google Benchmark options]
//
// The corpus defaults to the shared fixture folder beside the clone.

#include "platform/RichText.h"
#include "platform/RtfReader.h"
#include "platform/RtfWriter.h"

#include <QDir>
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
#include <map>
#include <string>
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
            process.setProcessChannelMode(QProcess::SeparateChannels);
            process.start(program, options + QStringList{f.path});
            process.waitForFinished(600000);
            benchmark::DoNotOptimize(process.readAllStandardOutput());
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

// Remembers each benchmark's time per run while reporting as usual.
class TReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e3; // milliseconds
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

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
    TReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto time = [&](const char* name) {
        const auto it = reporter.seconds.find(name);
        return it == reporter.seconds.end() ? 0.0 : it->second;
    };
    const double rtf = time("RtfToRtf"), plain = time("RtfToPlainText");
    const double pandoc = time("pandoc -f rtf -t plain"), unrtf = time("unrtf --text");
    std::printf("\nOver the corpus (ms per pass): RTF->RTF %.1f, RTF->plain %.1f, pandoc %.1f, unrtf %.1f\n", rtf,
                plain, pandoc, unrtf);
    if (rtf > 0 && plain > 0) {
        if (pandoc > 0)
            std::printf("Faster than pandoc: RTF->RTF %.1fx, RTF->plain %.1fx (target: 5x)\n", pandoc / rtf,
                        pandoc / plain);
        if (unrtf > 0)
            std::printf("Faster than unrtf:  RTF->RTF %.1fx, RTF->plain %.1fx\n", unrtf / rtf, unrtf / plain);
    }
    std::printf("Peak memory: this process %.1f MB; the largest outside converter %.1f MB\n",
                peakKilobytes(RUSAGE_SELF) / 1024.0, peakKilobytes(RUSAGE_CHILDREN) / 1024.0);
    benchmark::Shutdown();
    return 0;
}
