// Exports a generated project of 1,000 chapters as an EPUB and, in the same run, compiles
// the same project with Create Book. Prints both times and their ratio.
//
//   epub_bench [sections=20] [chapters per section=50]
//   (TW_BENCH_KEEP=1 keeps the generated project and both books)
#include "archive/ArchivePasswords.h"
#include "archive/ZipArchive.h"
#include "compiler/BookCompiler.h"
#include "compiler/ConsoleDialogs.h"
#include "compiler/EpubExport.h"
#include "project/BookProject.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

namespace {

// A real picture (a gradient), so that both pipelines decode and store it.
QByteArray pictureGroup(int shade)
{
    QImage image(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 2 + shade) & 0xFF, (y * 3) & 0xFF, (shade * 7) & 0xFF));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "{\\pict\\pngblip\\picw120\\pich80 " + png.toHex() + "}";
}

QByteArray chapter(int number, std::mt19937& rng, bool withPicture)
{
    static const char* words[] = {"the", "reader", "walked", "along", "river", "where", "boats", "came", "in",
                                  "morning", "light", "harbour", "village", "old", "stone", "bridge", "and", "a"};
    std::uniform_int_distribution<int> pick(0, int(std::size(words)) - 1);
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1 Arial;}}"
                     "{\\colortbl;\\red31\\green73\\blue125;}\r\n\\pard\\sa240\\qc\\f1\\fs32\\cf1\\b Chapter ";
    rtf += QByteArray::number(number) + "\\b0\\cf0\\par\r\n";
    if (withPicture)
        rtf += "\\pard\\qc " + pictureGroup(number) + "\\par\r\n";
    while (rtf.size() < 16 * 1024) {
        rtf += "\\pard\\fi360\\sa120\\f0\\fs24 ";
        for (int w = 0; w < 60; ++w) {
            const bool styled = w % 17 == 3;
            if (styled)
                rtf += (w % 2) ? "{\\b " : "{\\i ";
            rtf += words[pick(rng)];
            if (styled)
                rtf += "}";
            rtf += ' ';
        }
        rtf += "\\par\r\n";
    }
    return rtf + "}\r\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int sections = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int perSection = argc > 2 ? std::max(1, atoi(argv[2])) : 50;
    const QString bin = QCoreApplication::applicationDirPath();
    const TArchivePasswords passwords = TArchivePasswords::load(bin + QStringLiteral("/passwords.ini"));
    QTemporaryDir work;
    if (qEnvironmentVariableIsSet("TW_BENCH_KEEP")) {
        work.setAutoRemove(false);
        std::printf("Working folder: %s\n", qPrintable(work.path()));
    }
    const QDir root(work.path());
    std::mt19937 rng(1215);

    std::printf("Generating %d sections x %d chapters...\n", sections, perSection);
    TBookProject project(passwords.Project);
    for (int s = 0; s < sections; ++s)
        project.Sections.append(TSectionEntry{QStringLiteral("Section %1").arg(s + 1)});
    project.CurrentSection = 0;
    const QString twk = root.filePath(QStringLiteral("Bench.twk"));
    qint64 rtfBytes = 0;
    for (int s = 0; s < sections; ++s) {
        if (s > 0)
            project.SelectSection(s);
        QList<TChapterEntry> rows;
        for (int c = 0; c < perSection; ++c) {
            const QString file = root.filePath(QStringLiteral("chapters/s%1c%2.rtf").arg(s).arg(c));
            QDir().mkpath(QFileInfo(file).path());
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly))
                return 1;
            const QByteArray text = chapter(s * perSection + c, rng, c % 10 == 0);
            f.write(text);
            rtfBytes += text.size();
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
    project.Prefs.BookTitle = QStringLiteral("Benchmark Book");
    project.Prefs.SeparateDataFile = true; // no size question
    project.Prefs.PromptOverwrite = false;
    project.Prefs.CompiledBookPath = root.filePath(QStringLiteral("out/Bench.exe"));
    project.SaveProject(twk);
    QDir().mkpath(root.filePath(QStringLiteral("out")));

    const QString support = root.filePath(QStringLiteral("kivarune.dll"));
    {
        TZipArchive s;
        s.SetZipName(support);
        s.SetPassword(passwords.Support);
        for (const char* name : {"section-reader", "Section Help.rtf", "ReadMe.txt", "4", "Book Help.rtf"})
            s.ZipFromBuffer(QByteArray("placeholder ") + name, QString::fromLatin1(name));
    }

    TConsoleDialogs dialogs;
    TDialogsScope installed(dialogs);
    try {
        QElapsedTimer timer;
        TBookCompiler compiler(project);
        compiler.SupportArchive = support;
        compiler.SupportPassword = passwords.Support;
        compiler.BookPassword = passwords.Book;
        timer.start();
        if (!compiler.CreateBookMiClick())
            return 1;
        const double createBook = timer.elapsed() / 1000.0;

        TEpubExport exporter(project);
        exporter.Language = QStringLiteral("en");
        const QString epub = root.filePath(QStringLiteral("out/Bench.epub"));
        timer.restart();
        if (!exporter.ExportBook(epub))
            return 1;
        const double exportEpub = timer.elapsed() / 1000.0;

        std::printf("%d chapters (%.1f MB of RTF, a picture in every tenth)\n", sections * perSection,
                    rtfBytes / 1048576.0);
        std::printf("  Create Book   %7.2f s   book %6.1f MB\n", createBook,
                    (QFileInfo(compiler.BookPath()).size() + QFileInfo(compiler.DataPath()).size()) / 1048576.0);
        std::printf("  EPUB export   %7.2f s   EPUB %6.1f MB\n", exportEpub, QFileInfo(epub).size() / 1048576.0);
        std::printf("  ratio export / Create Book: %.2f\n", exportEpub / createBook);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
