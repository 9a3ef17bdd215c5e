// The autosave's document write between keystrokes: a 20 MB prose chapter with a picture in
// every fiftieth part, written in slices as the editor's autosave writes it. Printed: the
// longest slice against the budget of one frame at 60 Hz (16.7 ms), the number of slices, and
// the same document written whole in one call (what a write without slices would hold the
// window for), with MET or MISSED. The slices' bytes must equal the whole write's.
//
//   autosave_bench [MEGABYTES]     (default 20)
#include "bench/BenchSupport.h"
#include "richtext/RichTextBuffer.h"
#include "richtext/RtfWriter.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QTextDocument>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::atoi(argv[1]) <= 0)) {
        std::printf("usage: autosave_bench [MEGABYTES]   (the chapter's size; default 20)\n");
        return argc > 1 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::atoi(argv[1]) : 20;

    // The chapter: generated prose parts joined into one RTF document.
    std::mt19937 rng(7);
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1 "
                     "Arial;}}{\\colortbl;\\red31\\green73\\blue125;}\r\n";
    for (int part = 0; rtf.size() < qsizetype(megabytes) << 20; ++part) {
        const QByteArray chapter = bench::chapter(part, 64 * 1024, part % 50 == 0, rng);
        // The body of a generated chapter: from its first paragraph to before its closing
        // "}" and line end.
        const qsizetype body = chapter.indexOf("\\pard");
        rtf += chapter.mid(body, chapter.size() - body - 3);
    }
    rtf += "}";
    TRichTextBuffer buffer;
    QBuffer stream(&rtf);
    stream.open(QIODevice::ReadOnly);
    buffer.LoadFromStream(stream);
    const QTextDocument& document = *buffer.Document();

    using clock = std::chrono::steady_clock;
    auto ms = [](clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    const auto wholeStart = clock::now();
    const QByteArray whole = Rtf::write(document);
    const double wholeMs = ms(clock::now() - wholeStart);

    Rtf::TSteppedWriter writer(document);
    clock::duration longest{};
    int slices = 0;
    bool done = false;
    Rtf::TSteppedWriter::TPieces pieces;
    while (!done) {
        // One slice: what the editor does between two events (the pieces are joined and
        // written on the autosave's worker thread).
        const auto began = clock::now();
        done = writer.Step(std::chrono::milliseconds(8));
        if (done) pieces = writer.FinishInPieces();
        const auto took = clock::now() - began;
        if (std::getenv("TW_BENCH_SLICES"))
            std::printf("slice %d: %.1f ms%s\n", slices, ms(took), done ? " (with the finish)" : "");
        longest = std::max(longest, took);
        ++slices;
    }
    const QByteArray stepped = pieces.Head + pieces.Body;
    const double frameMs = 1000.0 / 60;
    std::printf("Input: %d MB of prose RTF (%lld blocks, a picture every 50 parts); RTF written: %.1f MB\n",
                megabytes, static_cast<long long>(document.blockCount()), double(whole.size()) / (1 << 20));
    std::printf("Whole write in one call: %.1f ms (%.1f frames)\n", wholeMs, wholeMs / frameMs);
    std::printf("Sliced: %d slices, the longest %.1f ms = %.2f of a frame -> %s\n", slices, ms(longest),
                ms(longest) / frameMs, ms(longest) <= frameMs ? "MET" : "MISSED");
    std::printf("Same bytes as the whole write: %s\n", stepped == whole ? "yes" : "NO");
    return stepped == whole ? 0 : 1;
}
