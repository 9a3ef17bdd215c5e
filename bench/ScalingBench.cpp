// Growth of Create Book with the number of chapters: compiles generated projects of
// increasing size with the headless compiler and the real support archive, and prints the
// time per chapter for each size (median of the paired runs after a warm-up). The time per
// chapter must stay flat: the benchmark says plainly when it grows.
//
//   scaling_bench [chapters...]      (default: 1000 10000; add 100000 for the full check)
//   TW_BENCH_RUNS=N                  runs per size after the warm-up (default 3)
#include "archive/ArchivePasswords.h"
#include "project/BookProject.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kPerSection = 100;

QByteArray chapter(int number, std::mt19937& rng)
{
    static const char* words[] = {"the", "reader", "walked", "along", "river", "where", "boats", "came", "in",
                                  "morning", "light", "harbour", "village", "old", "stone", "bridge", "and", "a"};
    std::uniform_int_distribution<int> pick(0, int(std::size(words)) - 1);
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}\r\n"
                     "\\pard\\sa240\\fs32\\b Chapter " +
                     QByteArray::number(number) + "\\b0\\par\r\n";
    while (rtf.size() < 2048) {
        rtf += "\\pard\\fi360\\sa120\\fs24 ";
        for (int w = 0; w < 40; ++w) {
            rtf += words[pick(rng)];
            rtf += w % 13 == 5 ? "\\'e9 " : " ";
        }
        rtf += "\\par\r\n";
    }
    return rtf + "}\r\n";
}

// Writes a project of `count` chapters in sections of kPerSection; returns its path.
QString makeProject(const QDir& root, int count, const TArchivePasswords& passwords)
{
    std::mt19937 rng(1215);
    TBookProject project(passwords.Project);
    const int sections = (count + kPerSection - 1) / kPerSection;
    for (int s = 0; s < sections; ++s)
        project.Sections.append(TSectionEntry{QStringLiteral("Section %1").arg(s + 1)});
    project.CurrentSection = 0;
    const QString twk = root.filePath(QStringLiteral("Scale%1.twk").arg(count));
    QDir().mkpath(root.filePath(QStringLiteral("c%1").arg(count)));
    for (int s = 0; s < sections; ++s) {
        if (s > 0)
            project.SelectSection(s);
        QList<TChapterEntry> rows;
        for (int c = 0; c < kPerSection && s * kPerSection + c < count; ++c) {
            const QString file = root.filePath(QStringLiteral("c%1/s%2c%3.rtf").arg(count).arg(s).arg(c));
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            f.write(chapter(s * kPerSection + c, rng));
            TChapterEntry row = project.EmptyRow();
            row.ChapterFile = file;
            row.ChapterName = QStringLiteral("Chapter %1").arg(c + 1);
            rows << row;
        }
        project.Chapters = rows;
        if (s == 0)
            project.SaveProjectAs(twk);
        else
            project.SaveToProject();
    }
    return twk;
}

double compileSeconds(const QString& compiler, const QString& twk, const QString& book)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(compiler, {twk, QStringLiteral("--output"), book, QStringLiteral("--overwrite"),
                             QStringLiteral("--size-limit"), QStringLiteral("combined")});
    process.waitForFinished(-1);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "the compilation of %s failed\n", qPrintable(twk));
        std::exit(1);
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, atoi(argv[i])));
    if (sizes.empty())
        sizes = {1000, 10000};
    const int runs = std::max(1, qEnvironmentVariableIntValue("TW_BENCH_RUNS") ? qEnvironmentVariableIntValue("TW_BENCH_RUNS") : 3);
    const QString bin = QCoreApplication::applicationDirPath();
    const QString compiler = bin + QStringLiteral("/tarnwick-compile");
    if (!QFile::exists(compiler) || !QFile::exists(bin + QStringLiteral("/kivarune.dll"))) {
        std::fprintf(stderr, "scaling_bench needs tarnwick-compile and kivarune.dll beside it\n");
        return 1;
    }
    const TArchivePasswords passwords = TArchivePasswords::load(bin + QStringLiteral("/passwords.ini"));
    QTemporaryDir work;
    const QDir root(work.path());

    std::printf("Create Book: time per chapter by project size (median of %d runs after a warm-up)\n", runs);
    std::vector<double> perChapter;
    for (int count : sizes) {
        std::printf("  generating %d chapters...\n", count);
        std::fflush(stdout);
        const QString twk = makeProject(root, count, passwords);
        const QString book = root.filePath(QStringLiteral("out%1/Scale.exe").arg(count));
        QDir().mkpath(QFileInfo(book).path());
        compileSeconds(compiler, twk, book); // warm-up
        std::vector<double> times;
        for (int r = 0; r < runs; ++r)
            times.push_back(compileSeconds(compiler, twk, book));
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        perChapter.push_back(median / count * 1000.0);
        std::printf("  %7d chapters  %8.2f s  %7.3f ms per chapter\n", count, median, perChapter.back());
        std::fflush(stdout);
        QDir(root.filePath(QStringLiteral("c%1").arg(count))).removeRecursively();
    }
    const double growth = perChapter.back() / perChapter.front();
    std::printf("  per-chapter time, largest against smallest: %.2fx (target: flat, <= 1.25x): %s\n", growth,
                growth <= 1.25 ? "met" : "NOT met");
    return growth <= 1.25 ? 0 : 1;
}
