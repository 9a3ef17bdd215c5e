// Throughput of the rich-text engine alone, in this process, over the RTF fixture corpus
// (RTF to RTF, RTF to plain text), and the peak memory. These are figures for our engine,
// not a comparison: convert_bench sets our command-line compiler against unrtf, pandoc and
// LibreOffice as whole processes on the same files (convert_bench --corpus=FOLDER for this
// corpus).
//
//   rtf_bench [--corpus=FOLDER] [Google Benchmark options]
//
// The corpus defaults to the shared fixture folder beside the clone.

#include "richtext/RichText.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
        if (file.open(QIODevice::ReadOnly)) corpus().push_back(TFile{file.fileName(), file.readAll()});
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
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nPeak memory: this process %.1f MB (the whole corpus in memory, Qt included)\n",
                peakKilobytes(RUSAGE_SELF) / 1024.0);
    benchmark::Shutdown();
    return 0;
}
