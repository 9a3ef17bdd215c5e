// Compares the ZIP archive component with Info-ZIP on the same data in the same run:
// 1000 enciphered entries of 20 KB and one 50 MB file at level 9, written and read back.
// Prints the times and the ratios (ours / Info-ZIP; below 1 means we are faster).
#include "archive/ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>

namespace {

// The same bytes encipher both archives, so neither side gets an easier key.
const QByteArray kPassword("#}=|^?>+#!_,/!;)(%)=;?{]`<");

// Text-like data: words from a small vocabulary, compressible about as well as prose.
QByteArray prose(qint64 size, std::mt19937& rng)
{
    // Short words with mixed lengths and occasional line breaks give data that deflates somewhat
    // like prose.
    static const char* words[] = {"the",     "book",   "chapter", "reader", "author",  "page",
                                  "of",      "and",    "a",       "with",   "section", "baggage",
                                  "compile", "story",  "night",   "river",  "\xa3",    "42",
                                  "colour",  "window", "travel",  "letter", "house",   "garden"};
    std::uniform_int_distribution<int> pick(0, int(std::size(words)) - 1);
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        out += words[pick(rng)];
        // About one separator in 13 is a CRLF line break; the rest are single spaces.
        out += (rng() % 13 == 0) ? "\r\n" : " ";
    }
    // The last word and separator can run past `size`, so the result is cut back to exactly the
    // requested length.
    out.truncate(size);
    return out;
}

// Returns the fastest of `runs` calls in milliseconds; starting from 1e300 lets the first run
// always set the minimum.
double best(int runs, const std::function<void()>& f)
{
    double bestMs = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        bestMs = std::min(bestMs, double(t.nsecsElapsed()) / 1e6);
    }
    return bestMs;
}

// Runs a tool to completion with its standard output discarded and `input` fed to its standard
// input; any non-zero exit status ends the whole benchmark with status 1.
void runTool(const QString& program, const QStringList& args, const QString& dir,
             const QByteArray& input = {})
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    p.waitForStarted();
    if (!input.isEmpty()) p.write(input);
    // Closing the write channel ends the tool's standard input, which zip -@ reads to the end
    // before it starts.
    p.closeWriteChannel();
    // -1 waits with no time limit, since the 50 MB file at level 9 can take a while.
    p.waitForFinished(-1);
    if (p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty()) {
        std::fprintf(stderr, "zip and unzip are needed\n");
        return 1;
    }
    // Three runs by default; a non-numeric or zero argument still gives one run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    // A fixed seed makes the generated data the same from run to run.
    std::mt19937 rng(20261215);
    QStringList names;
    for (int i = 0; i < 1000; ++i) {
        // Zero-padded names such as chapter0007.rtf keep the entries in numeric order; the
        // contents are words, not RTF.
        const QString name = QStringLiteral("chapter%1.rtf").arg(i, 4, 10, QLatin1Char('0'));
        QFile f(QDir(data).filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(prose(20 * 1024, rng));
        names << name;
    }
    {
        // Fifty 1 MB pieces make the 50 MB file.
        QFile f(QDir(data).filePath(QStringLiteral("big.bin")));
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < 50; ++i)
            f.write(prose(1024 * 1024, rng));
        names << QStringLiteral("big.bin");
    }
    // Our archive gets absolute paths, while zip gets the bare names and runs inside the data
    // folder.
    QStringList paths;
    for (const QString& n : names)
        paths << QDir(data).filePath(n);

    // The password as raw bytes for Info-ZIP's command line.
    const QString ours = work.filePath(QStringLiteral("ours.zip"));
    const QString theirs = work.filePath(QStringLiteral("theirs.zip"));

    const double writeOurs = best(runs, [&] {
        // Both writers start from no archive each run; zip would otherwise update the archive
        // already there.
        QFile::remove(ours);
        TZipArchive zip;
        zip.SetZipName(ours);
        zip.SetPassword(kPassword);
        // Level 9 matches zip's -9.
        zip.Zip(paths, {.PackLevel = 9});
    });
    const double writeTheirs = best(runs, [&] {
        QFile::remove(theirs);
        // -@ makes zip read the file names, one per line, from standard input; -P gives the
        // password on the command line.
        runTool(QStringLiteral("zip"),
                {QStringLiteral("-q"), QStringLiteral("-9"), QStringLiteral("-P"),
                 QString::fromLatin1(kPassword), theirs, QStringLiteral("-@")},
                data, names.join(u'\n').toLatin1());
    });

    const QString outOurs = work.filePath(QStringLiteral("out-ours"));
    const QString outTheirs = work.filePath(QStringLiteral("out-theirs"));
    // Both readers decode the archive ours wrote, so the read times compare decoders on the same
    // bytes.
    const double readOurs = best(runs, [&] {
        TZipArchive zip;
        zip.SetZipName(ours);
        zip.SetPassword(kPassword);
        zip.UnZipAll({.DestDir = outOurs});
    });
    const double readTheirs = best(runs, [&] {
        // -o overwrites without asking, which later runs need because the first run has already
        // extracted every file.
        runTool(QStringLiteral("unzip"),
                {QStringLiteral("-q"), QStringLiteral("-o"), QStringLiteral("-P"),
                 QString::fromLatin1(kPassword), ours, QStringLiteral("-d"), outTheirs},
                work.path());
    });
    QByteArray buffer; // a caller's buffer, reused from entry to entry and run to run
    const double memOurs = best(runs, [&] {
        TZipArchive zip;
        zip.SetZipName(ours);
        zip.SetPassword(kPassword);
        // Every entry is read into the one buffer by its bare name, the 50 MB file included.
        for (const QString& n : names)
            zip.UnZipToBuffer(n, buffer);
    });
    const double memTheirs = best(runs, [&] {
        // -p writes every entry to standard output, which runTool discards: the Info-ZIP
        // counterpart of reading into memory.
        runTool(QStringLiteral("unzip"),
                {QStringLiteral("-p"), QStringLiteral("-P"), QString::fromLatin1(kPassword), ours},
                work.path());
    });

    const auto size = [](const QString& p) { return double(QFileInfo(p).size()) / (1024 * 1024); };
    std::printf("ZIP component vs Info-ZIP: 1000 x 20 KB + 1 x 50 MB, level 9, enciphered (best of %d)\n",
                runs);
    std::printf("  archive size     ours %.2f MB, Info-ZIP %.2f MB\n", size(ours), size(theirs));
    // The targets are only printed; main returns 0 whatever the ratios are.
    std::printf("  write            ours %8.1f ms, zip -9 -P      %8.1f ms, ratio %.2f (target <= 1.2)\n",
                writeOurs, writeTheirs, writeOurs / writeTheirs);
    std::printf("  read to folder   ours %8.1f ms, unzip -P -d    %8.1f ms, ratio %.2f (target < 1)\n",
                readOurs, readTheirs, readOurs / readTheirs);
    std::printf("  read to memory   ours %8.1f ms, unzip -p -P    %8.1f ms, ratio %.2f (target < 1)\n",
                memOurs, memTheirs, memOurs / memTheirs);
    return 0;
}
