// Growth with the number of chapters: the command-line compiler compiles generated projects
// of increasing size (short prose chapters, a real picture in every fiftieth, the real
// reader stub) as a whole process, and for each size prints the time per chapter (median of
// the runs after a warm-up), the bytes written to disk against the book's size, and the
// peak memory. The other steps that go over a whole project or book are timed the same way:
// the project's load (every section's list read) and save in this process, the project
// listing (--list) and a section compile (--section) as whole processes, and the reader
// opening the book and printing all of it (--dump). The time per chapter of each must stay
// flat.
//
//   scaling_bench [chapters...]      (default: 1000 10000 100000)
//   TW_BENCH_RUNS=N                  runs per size after the warm-up (at least 5)
#include "bench/BenchSupport.h"

#include "project/BookProject.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <map>
#include <string>

namespace {

// The median time of `step` over the runs after a warm-up, in seconds.
double timed(const std::function<double()>& step)
{
    std::vector<double> times;
    for (int r = 0; r <= bench::runs(); ++r) {
        const double t = step();
        if (t < 0) return -1;
        if (r > 0) times.push_back(t);
    }
    return bench::median(times);
}

// A whole process's wall time, or -1 when it failed.
double processTime(const QString& program, const QStringList& args, const QString& folder)
{
    bench::settle();
    const bench::Measured m = bench::run(program, args, folder);
    if (m.status != 0) {
        std::fprintf(stderr, "%s %s failed (status %d)\n", qPrintable(program), qPrintable(args.join(u' ')),
                     m.status);
        return -1;
    }
    return m.wall;
}

// The steps other than Create Book over the same project and book, each per chapter.
struct TStepRun
{
    QString compiler;
    QString reader;
    const QDir& root;
    int count;
};

bool measureOtherSteps(const TArchivePasswords& passwords, const bench::Project& project, const QString& book,
                       const TStepRun& run, std::map<std::string, std::vector<double>>& stepPerChapter)
{
    const QString& compiler = run.compiler;
    const QString& reader = run.reader;
    const QDir& root = run.root;
    const int count = run.count;
    const std::pair<const char*, std::function<double()>> steps[] = {
        {"project load, every list read (in process)",
         [&] {
             QElapsedTimer timer;
             timer.start();
             TBookProject loaded(passwords.Project);
             if (!loaded.LoadProject(project.twk)) return -1.0;
             for (int i = 0; i < loaded.Sections.size(); ++i)
                 loaded.SelectSection(i);
             return double(timer.nsecsElapsed()) / 1e9;
         }},
        {"project save (in process)",
         [&] {
             TBookProject loaded(passwords.Project);
             if (!loaded.LoadProject(project.twk)) return -1.0;
             bench::settle();
             QElapsedTimer timer;
             timer.start();
             loaded.SaveProject(project.twk);
             return double(timer.nsecsElapsed()) / 1e9;
         }},
        {"tarnwick-compile --list",
         [&] {
             return processTime(compiler, {project.twk, QStringLiteral("--list")}, root.path());
         }},
        {"tarnwick-compile --section (100 chapters)",
         [&] {
             return processTime(compiler,
                                {project.twk, QStringLiteral("--section"), QStringLiteral("--output"),
                                 root.filePath(QStringLiteral("section.exe")), QStringLiteral("--overwrite")},
                                root.path());
         }},
        {"tarnwick-reader --dump (open, read all)",
         [&] {
             return processTime(reader, {QStringLiteral("--dump"), book}, root.path());
         }},
    };
    for (const auto& [label, step] : steps) {
        const double t = timed(step);
        if (t < 0) return false;
        stepPerChapter[label].push_back(t / count * 1e6);
        std::printf("    %-44s %8.3f s  %8.1f us per chapter\n", label, t, stepPerChapter[label].back());
        std::fflush(stdout);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, atoi(argv[i])));
    if (sizes.empty()) sizes = {1000, 10000, 100000};
    const QString bin = QCoreApplication::applicationDirPath();
    const QString compiler = bin + QStringLiteral("/tarnwick-compile");
    const QString reader = bin + QStringLiteral("/tarnwick-reader");
    if (!QFile::exists(compiler) || !QFile::exists(reader) ||
        !QFile::exists(bin + QStringLiteral("/kivarune.dll"))) {
        std::fprintf(stderr,
                     "scaling_bench needs tarnwick-compile, tarnwick-reader and kivarune.dll beside it\n");
        return 1;
    }
    const TArchivePasswords passwords = TArchivePasswords::load(bin + QStringLiteral("/passwords.ini"));
    QTemporaryDir work;
    const QDir root(work.path());

    std::printf("Create Book by project size (median of %d runs after a warm-up)\n", bench::runs());
    std::vector<double> perChapter;
    std::map<std::string, std::vector<double>> stepPerChapter; // microseconds, by step
    bool met = true;
    for (int count : sizes) {
        std::printf("  generating %d chapters...\n", count);
        std::fflush(stdout);
        const QString name = QStringLiteral("Scale%1").arg(count);
        const bench::Project project = bench::makeProject(root, name, count, 100, 2048, 50, 0, passwords);
        const QString book = root.filePath(QStringLiteral("out%1/Scale.exe").arg(count));
        QDir().mkpath(QFileInfo(book).path());
        const QStringList args{project.twk,
                               QStringLiteral("--output"),
                               book,
                               QStringLiteral("--overwrite"),
                               QStringLiteral("--size-limit"),
                               QStringLiteral("combined")};
        std::vector<double> times, written;
        long peakKb = 0;
        for (int r = 0; r <= bench::runs(); ++r) {
            bench::settle();
            const bench::Measured m = bench::run(compiler, args, root.path());
            if (m.status != 0) {
                std::fprintf(stderr, "the compilation of %d chapters failed (status %d)\n", count, m.status);
                return 1;
            }
            if (r == 0) continue; // the warm-up
            times.push_back(m.wall);
            written.push_back(double(m.written) / double(QFileInfo(book).size()));
            peakKb = std::max(peakKb, m.peakKb);
        }
        const double median = bench::median(times);
        perChapter.push_back(median / count * 1000.0);
        std::printf("  %7d chapters  %8.2f s  %7.3f ms per chapter  book %7.1f MB  written/book %.3f  peak "
                    "%6.1f MB\n",
                    count, median, perChapter.back(), double(QFileInfo(book).size()) / 1048576.0,
                    bench::median(written), peakKb / 1024.0);
        std::fflush(stdout);
        met &= bench::verdict("  bytes written to disk / book size", bench::median(written), 1.2);
        met &= bench::verdict("  peak memory, MB (100 MB + the largest chapter)", peakKb / 1024.0,
                              100 + double(project.largestChapter) / 1048576.0, " MB");
        if (!measureOtherSteps(passwords, project, book, {compiler, reader, root, count}, stepPerChapter))
            return 1;
        QDir(root.filePath(name + QStringLiteral("-chapters"))).removeRecursively();
        QFile::remove(book);
    }
    const double growth = *std::max_element(perChapter.begin(), perChapter.end()) / perChapter.front();
    met &= bench::verdict("time per chapter, largest size against the smallest", growth, 1.25);
    for (const auto& [label, times] : stepPerChapter) {
        const double stepGrowth = *std::max_element(times.begin(), times.end()) / times.front();
        met &= bench::verdict(("  the same, " + label).c_str(), stepGrowth, 1.25);
    }
    std::printf("Overall: %s\n", met ? "MET" : "MISSED");
    return met ? 0 : 1;
}
