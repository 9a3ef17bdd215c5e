// Exports a generated project of 1,000 chapters as an EPUB and, in the same run, compiles
// the same project with Create Book. Prints both times and their ratio.
//
//   epub_bench [sections=20] [chapters per section=50]
//   (TW_BENCH_KEEP=1 keeps the generated project and both books)
#include "archive/ArchivePasswords.h"
#include "archive/ZipArchive.h"
#include "bench/BenchSupport.h"
#include "compiler/BookCompiler.h"
#include "compiler/ConsoleDialogs.h"
#include "compiler/EpubExport.h"
#include "project/BookProject.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

// The project is built, compiled and exported in one process, so both times cover the same
// chapters and both runs pay the same warm caches.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Non-numeric or zero arguments give atoi's 0 and become 1; the defaults give 20 × 50 = 1000
    // chapters.
    const int sections = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int perSection = argc > 2 ? std::max(1, atoi(argv[2])) : 50;
    const QString bin = QCoreApplication::applicationDirPath();
    const TArchivePasswords passwords = TArchivePasswords::load(bin + QStringLiteral("/passwords.ini"));
    QTemporaryDir work;
    // The working folder is printed so that the project and both books can be found after the run.
    if (qEnvironmentVariableIsSet("TW_BENCH_KEEP")) {
        work.setAutoRemove(false);
        std::printf("Working folder: %s\n", qPrintable(work.path()));
    }
    const QDir root(work.path());
    std::printf("Generating %d sections x %d chapters...\n", sections, perSection);
    const bench::Project generated = bench::makeProject(root, QStringLiteral("Bench"), sections * perSection,
                                                        perSection, 16 * 1024, 10, 0, passwords);
    const QString twk = generated.twk;
    const qint64 rtfBytes = generated.bytes;
    TBookProject project(passwords.Project);
    if (!project.LoadProject(twk)) return 1;
    project.Prefs.BookTitle = QStringLiteral("Benchmark Book");
    project.Prefs.SeparateDataFile = true; // no size question
    // Without this the compiler could ask whether to overwrite an existing book.
    project.Prefs.PromptOverwrite = false;
    project.Prefs.CompiledBookPath = root.filePath(QStringLiteral("out/Bench.exe"));
    project.SaveProject(twk);
    QDir().mkpath(root.filePath(QStringLiteral("out")));

    // The support archive is written with the five entry names listed, each holding a short text.
    const QString support = root.filePath(QStringLiteral("kivarune.dll"));
    {
        TZipArchive s;
        s.SetZipName(support);
        s.SetPassword(passwords.Support);
        for (const char* name : {"section-reader", "Section Help.rtf", "ReadMe.txt", "4", "Book Help.rtf"})
            s.ZipFromBuffer(QByteArray("placeholder ") + name, QString::fromLatin1(name));
    }

    TConsoleDialogs dialogs;
    // The console dialogs stay installed until main returns, so questions during the compile and
    // the export are answered without a window.
    TDialogsScope installed(dialogs);
    try {
        QElapsedTimer timer;
        TBookCompiler compiler(project);
        compiler.SupportArchive = support;
        compiler.SupportPassword = passwords.Support;
        compiler.BookPassword = passwords.Book;
        // The timer starts after the compiler is set up, so only CreateBook is timed.
        timer.start();
        if (!compiler.CreateBook()) return 1;
        const double createBook = timer.elapsed() / 1000.0;

        TEpubExport exporter(project);
        exporter.Language = QStringLiteral("en");
        const QString epub = root.filePath(QStringLiteral("out/Bench.epub"));
        timer.restart();
        if (!exporter.ExportBook(epub)) return 1;
        const double exportEpub = timer.elapsed() / 1000.0;

        std::printf("%d chapters (%.1f MB of RTF, a picture in every tenth)\n", sections * perSection,
                    rtfBytes / 1048576.0);
        // SeparateDataFile is set, so the book's size is the book file plus its data file.
        std::printf("  Create Book   %7.2f s   book %6.1f MB\n", createBook,
                    (QFileInfo(compiler.BookPath()).size() + QFileInfo(compiler.DataPath()).size()) /
                        1048576.0);
        std::printf("  EPUB export   %7.2f s   EPUB %6.1f MB\n", exportEpub,
                    QFileInfo(epub).size() / 1048576.0);
        // Above 1 the export took longer than Create Book; for example, 3.0 s against 2.0 s prints
        // 1.50.
        std::printf("  ratio export / Create Book: %.2f\n", exportEpub / createBook);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
