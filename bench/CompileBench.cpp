// Compiles a generated project with the headless compiler and, in the same run,
// compresses and enciphers the same payload with Info-ZIP (zip -9 -P). Prints the time
// ratio and the compiler's peak memory.
//
//   compile_bench [sections=20] [chapters per section=50] [baggage MB=50]
//   (TW_BENCH_KEEP=1 keeps the generated project)
#include "baggage/Baggage.h"
#include "archive/ArchivePasswords.h"
#include "archive/ZipArchive.h"
#include "project/BookProject.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <random>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A small picture, as an RTF picture group carries it (hexadecimal PNG data).
QByteArray pictureGroup(std::mt19937& rng)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 6000; ++i)
        png.append(char(rng() & 0xFF));
    return "{\\pict\\pngblip\\picw64\\pich64\\picwgoal960\\pichgoal960 " + png.toHex() + "}";
}

QByteArray chapter(int number, std::mt19937& rng, bool withPicture)
{
    static const char* words[] = {"the", "reader", "walked", "along", "river", "where", "boats", "came", "in",
                                  "morning", "light", "harbour", "village", "old", "stone", "bridge", "and", "a"};
    std::uniform_int_distribution<int> pick(0, int(std::size(words)) - 1);
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1 Arial;}}"
                     "{\\colortbl;\\red31\\green73\\blue125;}\r\n\\pard\\sa240\\f1\\fs32\\b Chapter ";
    rtf += QByteArray::number(number) + "\\b0\\par\r\n";
    if (withPicture)
        rtf += "\\pard\\qc " + pictureGroup(rng) + "\\par\r\n";
    while (rtf.size() < 30 * 1024) {
        rtf += "\\pard\\fi360\\sa120\\f0\\fs24 ";
        for (int w = 0; w < 60; ++w) {
            if (w % 17 == 3)
                rtf += "{\\b ";
            rtf += words[pick(rng)];
            if (w % 17 == 3)
                rtf += "}";
            rtf += ' ';
        }
        rtf += "\\par\r\n";
    }
    return rtf + "}\r\n";
}

struct Timed
{
    double seconds = 0;
    long peakKb = 0;
    int status = -1;
};

Timed runMeasured(const QString& program, const QStringList& args, const QString& folder)
{
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(QFile::encodeName(folder).constData()) != 0)
            _exit(127);
        std::vector<QByteArray> raw;
        raw.push_back(QFile::encodeName(program));
        for (const QString& a : args)
            raw.push_back(QFile::encodeName(a));
        std::vector<char*> argv;
        for (QByteArray& r : raw)
            argv.push_back(r.data());
        argv.push_back(nullptr);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    wait4(pid, &status, 0, &usage);
    Timed t;
    t.seconds = double(timer.nsecsElapsed()) / 1e9;
    t.peakKb = usage.ru_maxrss;
    t.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return t;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int sections = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int perSection = argc > 2 ? std::max(1, atoi(argv[2])) : 50;
    const int baggageMb = argc > 3 ? std::max(0, atoi(argv[3])) : 50;
    const QString bin = QCoreApplication::applicationDirPath();
    const QString compiler = bin + QStringLiteral("/tarnwick-compile");
    const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    if (!QFile::exists(compiler) || zip.isEmpty()) {
        std::fprintf(stderr, "compile_bench needs tarnwick-compile beside it and Info-ZIP zip\n");
        return 1;
    }
    const TArchivePasswords passwords = TArchivePasswords::load(bin + QStringLiteral("/passwords.ini"));
    QTemporaryDir work;
    // TW_BENCH_KEEP=1 keeps the generated project for a closer look (its folder is printed).
    if (qEnvironmentVariableIsSet("TW_BENCH_KEEP")) {
        work.setAutoRemove(false);
        std::printf("Working folder: %s\n", qPrintable(work.path()));
    }
    const QDir root(work.path());
    std::mt19937 rng(1215);

    // The project: sections of RTF chapters (every tenth with a picture) and baggage files.
    std::printf("Generating %d sections x %d chapters and %d MB of baggage...\n", sections, perSection, baggageMb);
    QStringList payload;
    qint64 largestChapter = 0, payloadBytes = 0;
    TBookProject project(passwords.Project);
    for (int s = 0; s < sections; ++s)
        project.Sections.append(TSectionEntry{QStringLiteral("Section %1").arg(s + 1)});
    project.CurrentSection = 0;
    const QString twk = root.filePath(QStringLiteral("Bench.twk"));
    for (int s = 0; s < sections; ++s) {
        if (s > 0)
            project.SelectSection(s);
        QList<TChapterEntry> rows;
        for (int c = 0; c < perSection; ++c) {
            const QString file = root.filePath(QStringLiteral("chapters/s%1c%2.rtf").arg(s).arg(c));
            QDir().mkpath(QFileInfo(file).path());
            QFile f(file);
            f.open(QIODevice::WriteOnly);
            const QByteArray text = chapter(s * perSection + c, rng, c % 10 == 0);
            f.write(text);
            largestChapter = std::max<qint64>(largestChapter, text.size());
            payloadBytes += text.size();
            payload << file;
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
    for (int b = 0; b < (baggageMb + 9) / 10; ++b) {
        const QString file = root.filePath(QStringLiteral("baggage/data%1.bin").arg(b));
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        const int mb = std::min(10, baggageMb - b * 10);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (int m = 0; m < mb; ++m) {
            for (qsizetype i = 0; i < block.size(); ++i)
                block[i] = (i % 3 == 0) ? char(rng() & 0xFF) : char('a' + (i / 7) % 26);
            f.write(block);
        }
        payload << file;
        payloadBytes += qint64(mb) * 1024 * 1024;
        project.Baggage.append(TBaggageEntry{file, DefaultFileOptions});
    }
    project.SaveProject(twk);

    // A support archive with a placeholder reader.
    const QString support = root.filePath(QStringLiteral("kivarune.dll"));
    {
        TZipArchive s;
        s.SetZipName(support);
        s.SetPassword(passwords.Support);
        for (const char* name : {"section-reader", "Section Help.rtf", "ReadMe.txt", "4", "Book Help.rtf"})
            s.ZipFromBuffer(QByteArray("placeholder ") + name, QString::fromLatin1(name));
    }

    const QString book = root.filePath(QStringLiteral("out/Bench.exe"));
    QDir().mkpath(root.filePath(QStringLiteral("out")));
    const Timed ours = runMeasured(compiler,
                                   {twk, QStringLiteral("--output"), book, QStringLiteral("--support-archive"), support,
                                    QStringLiteral("--size-limit"), QStringLiteral("separate")},
                                   root.path());
    if (ours.status != 0) {
        std::fprintf(stderr, "the compilation failed (status %d)\n", ours.status);
        return 1;
    }
    QFile list(root.filePath(QStringLiteral("payload.txt")));
    list.open(QIODevice::WriteOnly);
    list.write(payload.join(u'\n').toLocal8Bit());
    list.close();
    // The password on the command line: the same length (its bytes do not change the work).
    const QString passwordArg = QString::fromLatin1(QByteArray(passwords.Book).replace('\xa3', '#'));
    const Timed theirs = runMeasured(QStringLiteral("/bin/sh"),
                                     {QStringLiteral("-c"), QStringLiteral("\"%1\" -q -9 -P '%2' theirs.zip -@ < payload.txt")
                                                                .arg(zip, QString(passwordArg).replace(u'\'', QStringLiteral("'\\''")))},
                                     root.path());
    const double mb = double(payloadBytes) / (1024 * 1024);
    std::printf("Compile of %d chapters (%.1f MB of RTF and baggage) against zip -9 -P on the same files\n",
                sections * perSection, mb);
    std::printf("  tarnwick-compile  %7.2f s   peak memory %6.1f MB\n", ours.seconds, ours.peakKb / 1024.0);
    std::printf("  zip -9 -P         %7.2f s   peak memory %6.1f MB\n", theirs.seconds, theirs.peakKb / 1024.0);
    std::printf("  time ratio %.2f (target <= 1.5); memory limit 100 MB + largest chapter (%.1f KB) = %.1f MB: %s\n",
                ours.seconds / theirs.seconds, largestChapter / 1024.0, 100 + largestChapter / 1048576.0,
                ours.peakKb / 1024.0 <= 100 + largestChapter / 1048576.0 ? "met" : "NOT met");
    return 0;
}
