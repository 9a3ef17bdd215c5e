#pragma once

// What the benchmarks share: generated chapters (prose RTF with real PNG and JPEG pictures),
// generated projects, whole-process measurements of a child (wall time, CPU time, peak
// memory, bytes written) and medians of paired runs.

#include "archive/ArchivePasswords.h"
#include "baggage/Baggage.h"
#include "project/BookProject.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

// A real picture, as an RTF picture group carries it: a gradient with a shade of its own and
// some grain, saved as PNG or JPEG by QImage.
inline QByteArray pictureGroup(int shade, bool jpeg)
{
    QImage image(240, 160, QImage::Format_RGB32);
    std::mt19937 grain{unsigned(shade)};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int g = int(grain() % 24);
            image.setPixel(x, y,
                           qRgb((x + shade * 13 + g) & 0xFF, (y * 2 + g) & 0xFF, (shade * 7 + x / 3) & 0xFF));
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, jpeg ? "JPEG" : "PNG", jpeg ? 85 : -1);
    return QByteArray("{\\pict") + (jpeg ? "\\jpegblip" : "\\pngblip") +
           "\\picw240\\pich160\\picwgoal3600\\pichgoal2400 " + bytes.toHex() + "}";
}

// A chapter of prose of about `bytes` bytes: headings, bold and italic runs, accented letters;
// with `picture`, a PNG (even chapters) or JPEG (odd ones) after the heading.
inline QByteArray chapter(int number, int bytes, bool picture, std::mt19937& rng)
{
    static const char* words[] = {"the",   "reader", "walked",  "along", "river",    "where",    "boats",
                                  "came",  "in",     "morning", "light", "harbour",  "village",  "old",
                                  "stone", "bridge", "and",     "a",     "caf\\'e9", "na\\'efve"};
    std::uniform_int_distribution<int> pick(0, int(std::size(words)) - 1);
    QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1 Arial;}}"
        "{\\colortbl;\\red31\\green73\\blue125;}\r\n\\pard\\sa240\\qc\\f1\\fs32\\cf1\\b Chapter ";
    rtf += QByteArray::number(number) + "\\b0\\cf0\\par\r\n";
    if (picture) rtf += "\\pard\\qc " + pictureGroup(number, number % 2 == 1) + "\\par\r\n";
    while (rtf.size() < bytes) {
        rtf += "\\pard\\fi360\\sa120\\f0\\fs24 ";
        for (int w = 0; w < 60; ++w) {
            const bool styled = w % 17 == 3;
            if (styled) rtf += (w % 2) ? "{\\b " : "{\\i ";
            rtf += words[pick(rng)];
            if (styled) rtf += "}";
            rtf += ' ';
        }
        rtf += "\\par\r\n";
    }
    return rtf + "}\r\n";
}

struct Project
{
    QString twk;
    QStringList files; // every chapter and baggage file, in book order
    qint64 bytes = 0;
    qint64 largestChapter = 0;
};

// A saved project of `count` chapters of about `chapterBytes` bytes in sections of
// `perSection`, a picture in every `pictureEvery`-th chapter (0: none), and `baggageMb` of
// baggage in files of 10 MB (half random bytes, half text: compressible in part).
inline Project makeProject(const QDir& root, const QString& name, int count, int perSection, int chapterBytes,
                           int pictureEvery, int baggageMb, const TArchivePasswords& passwords)
{
    std::mt19937 rng(1215);
    Project out;
    TBookProject project(passwords.Project);
    const int sections = (count + perSection - 1) / perSection;
    for (int s = 0; s < sections; ++s)
        project.Sections.append(TSectionEntry{QStringLiteral("Section %1").arg(s + 1)});
    project.CurrentSection = 0;
    out.twk = root.filePath(name + QStringLiteral(".twk"));
    const QString folder = root.filePath(name + QStringLiteral("-chapters"));
    QDir().mkpath(folder);
    for (int s = 0; s < sections; ++s) {
        if (s > 0) project.SelectSection(s);
        QList<TChapterEntry> rows;
        for (int c = 0; c < perSection && s * perSection + c < count; ++c) {
            const int number = s * perSection + c;
            const QString file = QDir(folder).filePath(QStringLiteral("s%1c%2.rtf").arg(s).arg(c));
            const QByteArray text =
                chapter(number, chapterBytes, pictureEvery > 0 && number % pictureEvery == 0, rng);
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                std::exit(1);
            }
            out.files << file;
            out.bytes += text.size();
            out.largestChapter = std::max<qint64>(out.largestChapter, text.size());
            TChapterEntry row = project.EmptyRow();
            row.ChapterFile = file;
            row.ChapterName = QStringLiteral("Chapter %1").arg(c + 1);
            rows << row;
        }
        project.Chapters = rows;
        if (s == 0)
            project.SaveProjectAs(out.twk);
        else
            project.SaveToProject();
    }
    for (int b = 0; b < (baggageMb + 9) / 10; ++b) {
        const QString file = root.filePath(name + QStringLiteral("-baggage/data%1.bin").arg(b));
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        const int mb = std::min(10, baggageMb - b * 10);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (int m = 0; m < mb; ++m) {
            for (qsizetype i = 0; i < block.size(); ++i)
                block[i] = (i % 2 == 0) ? char(rng() & 0xFF) : char('a' + (i / 7) % 26);
            f.write(block);
        }
        out.files << file;
        out.bytes += qint64(mb) * 1024 * 1024;
        project.Baggage.append(TBaggageEntry{file, DefaultFileOptions});
    }
    project.SaveProject(out.twk);
    return out;
}

// One run of a child process, measured from outside.
struct Measured
{
    double wall = 0;    // seconds
    double cpu = 0;     // user + system seconds of the child
    long peakKb = 0;    // its largest resident set
    qint64 written = 0; // bytes it gave to the disk
    int status = -1;
};

// Runs `program` in `folder` (stdin from `input` when given, output to /dev/null).
inline Measured run(const QString& program, const QStringList& args, const QString& folder,
                    const QString& input = QString())
{
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!folder.isEmpty() && chdir(QFile::encodeName(folder).constData()) != 0) _exit(127);
        std::vector<QByteArray> raw;
        raw.push_back(QFile::encodeName(program));
        for (const QString& a : args)
            raw.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& r : raw)
            argv.push_back(r.data());
        argv.push_back(nullptr);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 1);
        dup2(devnull, 2);
        if (!input.isEmpty()) {
            const int in = open(QFile::encodeName(input).constData(), O_RDONLY);
            dup2(in, 0);
        } else {
            dup2(devnull, 0);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage
    {
    };
    wait4(pid, &status, 0, &usage);
    Measured m;
    m.wall = double(timer.nsecsElapsed()) / 1e9;
    m.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.peakKb = usage.ru_maxrss;
    m.written = qint64(usage.ru_oublock) * 512;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// How many paired runs a benchmark makes after its warm-up: TW_BENCH_RUNS, at least 5.
inline int runs()
{
    return std::max(5, qEnvironmentVariableIntValue("TW_BENCH_RUNS"));
}

// One line with the target and the verdict.
inline bool verdict(const char* what, double value, double target, const char* unit = "x")
{
    const bool met = value <= target;
    std::printf("  %-58s %8.3f%s  target <= %.3f%s  %s\n", what, value, unit, target, unit,
                met ? "MET" : "MISSED");
    return met;
}

// Drops the written files from the page cache's dirty list so the next run starts even.
inline void settle()
{
    ::sync();
}

} // namespace bench
