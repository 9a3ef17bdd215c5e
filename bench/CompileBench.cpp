// Create Book against Info-ZIP on exactly the same files: the command-line compiler compiles
// a generated project (prose chapters with real PNG and JPEG pictures, the real reader stub
// from the support archive beside it) and zip -q -9 -P compresses and enciphers the same
// chapter and baggage files. Both are whole processes; after a warm-up of each, the runs are
// paired (ours, then theirs) and the medians of at least 5 pairs are printed: wall time,
// CPU time, their ratios, bytes written to disk against the book's size, and peak memory.
// Two projects: chapters only, and chapters with 50 MB of baggage.
//
//   compile_bench [chapters=1000] [chapter KB=27] [baggage MB=50]
//   TW_BENCH_RUNS=N    paired runs after the warm-up (at least 5)
//   TW_BENCH_KEEP=1    keeps the generated projects
#include "bench/BenchSupport.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct Outcome
{
    bool met = true;
};

bool compare(const QString& label, const bench::Project& project, const QDir& root, const QString& compiler,
             const QString& zip, const QByteArray& password)
{
    const QString book = root.filePath(QStringLiteral("out/") + label + QStringLiteral(".exe"));
    const QString theirs = root.filePath(label + QStringLiteral("-theirs.zip"));
    const QString list = root.filePath(label + QStringLiteral("-files.txt"));
    QDir().mkpath(root.filePath(QStringLiteral("out")));
    {
        QFile f(list);
        f.open(QIODevice::WriteOnly);
        f.write(project.files.join(u'\n').toLocal8Bit() + "\n");
    }
    const QStringList ourArgs{project.twk,
                              QStringLiteral("--output"),
                              book,
                              QStringLiteral("--overwrite"),
                              QStringLiteral("--size-limit"),
                              QStringLiteral("combined")};
    const QStringList theirArgs{QStringLiteral("-q"),
                                QStringLiteral("-9"),
                                QStringLiteral("-P"),
                                QString::fromLatin1(password),
                                theirs,
                                QStringLiteral("-@")};
    auto ours = [&] {
        bench::settle();
        const bench::Measured m = bench::run(compiler, ourArgs, root.path());
        if (m.status != 0) {
            std::fprintf(stderr, "the compilation of %s failed (status %d)\n", qPrintable(label), m.status);
            std::exit(1);
        }
        return m;
    };
    auto zipRun = [&] {
        QFile::remove(theirs); // zip would update an existing archive
        bench::settle();
        const bench::Measured m = bench::run(zip, theirArgs, root.path(), list);
        if (m.status != 0) {
            std::fprintf(stderr, "zip failed (status %d)\n", m.status);
            std::exit(1);
        }
        return m;
    };
    ours();
    zipRun(); // the warm-up
    std::vector<double> wallOurs, wallTheirs, cpuOurs, cpuTheirs, wallRatio, cpuRatio, writtenRatio;
    long peakKb = 0;
    for (int r = 0; r < bench::runs(); ++r) {
        const bench::Measured a = ours();
        const bench::Measured b = zipRun();
        wallOurs.push_back(a.wall);
        wallTheirs.push_back(b.wall);
        cpuOurs.push_back(a.cpu);
        cpuTheirs.push_back(b.cpu);
        wallRatio.push_back(a.wall / b.wall);
        cpuRatio.push_back(a.cpu / b.cpu);
        writtenRatio.push_back(double(a.written) / double(QFileInfo(book).size()));
        peakKb = std::max(peakKb, a.peakKb);
    }
    const double bookMb = double(QFileInfo(book).size()) / 1048576.0;
    std::printf(
        "%s: %lld files, %.1f MB; book %.1f MB, zip %.1f MB (medians of %d paired runs after a warm-up)\n",
        qPrintable(label), qlonglong(project.files.size()), double(project.bytes) / 1048576.0, bookMb,
        double(QFileInfo(theirs).size()) / 1048576.0, bench::runs());
    std::printf("  tarnwick-compile  wall %7.2f s  cpu %7.2f s\n", bench::median(wallOurs),
                bench::median(cpuOurs));
    std::printf("  zip -q -9 -P      wall %7.2f s  cpu %7.2f s\n", bench::median(wallTheirs),
                bench::median(cpuTheirs));
    bool met = bench::verdict("wall time, ours / zip (median of the pairs)", bench::median(wallRatio), 1.0);
    std::printf("  %-58s %8.3fx  (for information: zip uses one core)\n",
                "CPU time, ours / zip (median of the pairs)", bench::median(cpuRatio));
    met &= bench::verdict("bytes written to disk / book size", bench::median(writtenRatio), 1.2);
    met &= bench::verdict("peak memory, MB (100 MB + the largest chapter)", peakKb / 1024.0,
                          100 + double(project.largestChapter) / 1048576.0, " MB");
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int chapters = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const int chapterKb = argc > 2 ? std::max(1, atoi(argv[2])) : 27;
    const int baggageMb = argc > 3 ? std::max(0, atoi(argv[3])) : 50;
    const QString bin = QCoreApplication::applicationDirPath();
    const QString compiler = bin + QStringLiteral("/tarnwick-compile");
    const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    if (!QFile::exists(compiler) || !QFile::exists(bin + QStringLiteral("/kivarune.dll")) || zip.isEmpty()) {
        std::fprintf(stderr,
                     "compile_bench needs tarnwick-compile and kivarune.dll beside it, and Info-ZIP zip\n");
        return 1;
    }
    const TArchivePasswords passwords = TArchivePasswords::load(bin + QStringLiteral("/passwords.ini"));
    QTemporaryDir work;
    if (qEnvironmentVariableIsSet("TW_BENCH_KEEP")) {
        work.setAutoRemove(false);
        std::printf("Working folder: %s\n", qPrintable(work.path()));
    }
    const QDir root(work.path());
    std::printf("Generating %d chapters of ~%d KB (a picture in every tenth) and %d MB of baggage...\n",
                chapters, chapterKb, baggageMb);
    std::fflush(stdout);
    const bench::Project plain = bench::makeProject(root, QStringLiteral("Chapters"), chapters, 50,
                                                    chapterKb * 1024, 10, 0, passwords);
    bool met = compare(QStringLiteral("Chapters"), plain, root, compiler, zip, passwords.Book);
    if (baggageMb > 0) {
        const bench::Project withBaggage =
            bench::makeProject(root, QStringLiteral("ChaptersAndBaggage"), chapters, 50, chapterKb * 1024, 10,
                               baggageMb, passwords);
        met &=
            compare(QStringLiteral("ChaptersAndBaggage"), withBaggage, root, compiler, zip, passwords.Book);
    }
    std::printf("Overall: %s\n", met ? "MET" : "MISSED");
    return met ? 0 : 1;
}
