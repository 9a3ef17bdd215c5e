// Our command-line compiler against unrtf, pandoc and LibreOffice as whole processes on the
// same chapter files, and, separately, our conversion engine alone in this process.
//
// Two sets of files: prose (generated chapters of ~27 KB) and picture-heavy chapters (a
// real PNG or JPEG in every one); with --corpus=FOLDER, the RTF files of that folder too.
// Ours is one process that compiles a project of the files into a book (conversion,
// compression and cipher included); each outside tool converts every file to text in
// processes of its own kind: unrtf and pandoc one process per file (the only way they take
// files), LibreOffice one process for all files. Times are medians of at least 5 paired
// runs after a warm-up.
//
//   convert_bench [--corpus=FOLDER] [files per set=200]
//   TW_BENCH_RUNS=N
#include "bench/BenchSupport.h"
#include "richtext/RichTextBuffer.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct Tool
{
    QString label;
    std::function<bench::Measured()> run;
};

// Runs every file through `program` one process each and adds the figures up.
bench::Measured perFile(const QString& program, const QStringList& before, const QStringList& files,
                        const QString& folder)
{
    bench::Measured sum;
    sum.status = 0;
    for (const QString& f : files) {
        const bench::Measured m = bench::run(program, before + QStringList{f}, folder);
        sum.wall += m.wall;
        sum.cpu += m.cpu;
        sum.peakKb = std::max(sum.peakKb, m.peakKb);
        sum.status |= m.status == 0 ? 0 : 1;
    }
    return sum;
}

// A project of the files (no sections) for our compiler.
QString projectOf(const QDir& root, const QString& name, const QStringList& files,
                  const TArchivePasswords& passwords)
{
    TBookProject project(passwords.Project);
    QList<TChapterEntry> rows;
    for (int i = 0; i < files.size(); ++i) {
        TChapterEntry row = project.EmptyRow();
        row.ChapterFile = files[i];
        row.ChapterName = QStringLiteral("Chapter %1").arg(i + 1);
        rows << row;
    }
    project.Chapters = rows;
    const QString twk = root.filePath(name + QStringLiteral(".twk"));
    project.SaveProjectAs(twk);
    return twk;
}

bool measureSet(const QString& label, const QStringList& files, const QDir& root, const QString& compiler,
                const TArchivePasswords& passwords)
{
    const QString twk = projectOf(root, label, files, passwords);
    const QString book = root.filePath(QStringLiteral("out/") + label + QStringLiteral(".exe"));
    QDir().mkpath(root.filePath(QStringLiteral("out")));
    qint64 bytes = 0;
    for (const QString& f : files)
        bytes += QFileInfo(f).size();
    std::vector<Tool> tools;
    tools.push_back({QStringLiteral("tarnwick-compile (one process, whole book)"), [&] {
                         return bench::run(compiler,
                                           {twk, QStringLiteral("--output"), book,
                                            QStringLiteral("--overwrite"), QStringLiteral("--size-limit"),
                                            QStringLiteral("combined")},
                                           root.path());
                     }});
    if (const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf")); !unrtf.isEmpty())
        tools.push_back({QStringLiteral("unrtf --text (a process per file)"), [=, &root] {
                             return perFile(unrtf, {QStringLiteral("--text")}, files, root.path());
                         }});
    if (const QString pandoc = QStandardPaths::findExecutable(QStringLiteral("pandoc")); !pandoc.isEmpty())
        tools.push_back({QStringLiteral("pandoc -f rtf -t plain (a process per file)"), [=, &root] {
                             return perFile(pandoc,
                                            {QStringLiteral("-f"), QStringLiteral("rtf"),
                                             QStringLiteral("-t"), QStringLiteral("plain"),
                                             QStringLiteral("-o"), QStringLiteral("/dev/null")},
                                            files, root.path());
                         }});
    if (const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice")); !soffice.isEmpty())
        tools.push_back({QStringLiteral("soffice --convert-to txt (one process)"), [=, &root] {
                             QStringList args{QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                              QStringLiteral("txt"), QStringLiteral("--outdir"),
                                              root.filePath(QStringLiteral("soffice-out"))};
                             return bench::run(soffice, args + files, root.path());
                         }});
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        std::printf("  (LibreOffice's soffice is not installed here: no comparison with it)\n");
    for (Tool& t : tools)
        t.run(); // the warm-up
    std::vector<std::vector<double>> wall(tools.size()), cpu(tools.size()), ratio(tools.size());
    for (int r = 0; r < bench::runs(); ++r) {
        std::vector<bench::Measured> m;
        for (Tool& t : tools)
            m.push_back(t.run());
        for (size_t i = 0; i < tools.size(); ++i) {
            wall[i].push_back(m[i].wall);
            cpu[i].push_back(m[i].cpu);
            ratio[i].push_back(m[0].wall / m[i].wall);
        }
    }
    std::printf("%s: %lld files, %.1f MB (medians of %d paired runs after a warm-up)\n", qPrintable(label),
                qlonglong(files.size()), double(bytes) / 1048576.0, bench::runs());
    bool met = true;
    for (size_t i = 0; i < tools.size(); ++i) {
        std::printf("  %-46s wall %8.2f s  cpu %8.2f s\n", qPrintable(tools[i].label), bench::median(wall[i]),
                    bench::median(cpu[i]));
        if (i > 0)
            met &= bench::verdict(
                qPrintable(QStringLiteral("wall, ours / ") + tools[i].label.section(u' ', 0, 0)),
                bench::median(ratio[i]), 1.0);
    }
    // Our engine alone: load and write every file, in this process, after a warm-up.
    auto engine = [&](bool plain) {
        TRichTextBuffer buffer;
        buffer.SetPlainText(plain);
        QElapsedTimer timer;
        timer.start();
        qint64 out = 0;
        for (const QString& f : files) {
            buffer.LoadFromFile(f);
            out += buffer.Content().size();
            buffer.Clear();
        }
        if (out == 0) std::fprintf(stderr, "the engine wrote nothing\n");
        return double(timer.nsecsElapsed()) / 1e9;
    };
    for (bool plain : {false, true}) {
        engine(plain);
        std::vector<double> t;
        for (int r = 0; r < bench::runs(); ++r)
            t.push_back(engine(plain));
        const double s = bench::median(t);
        std::printf("  in process, our engine alone, RTF to %-10s %8.3f s  %7.2f MB/s  %6.3f ms per file\n",
                    plain ? "text:" : "RTF:", s, double(bytes) / 1048576.0 / s,
                    s * 1000 / double(files.size()));
    }
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString corpus;
    int count = 200;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a.startsWith(QLatin1String("--corpus=")))
            corpus = a.mid(9);
        else
            count = std::max(1, a.toInt());
    }
    const QString bin = QCoreApplication::applicationDirPath();
    const QString compiler = bin + QStringLiteral("/tarnwick-compile");
    if (!QFile::exists(compiler) || !QFile::exists(bin + QStringLiteral("/kivarune.dll"))) {
        std::fprintf(stderr, "convert_bench needs tarnwick-compile and kivarune.dll beside it\n");
        return 1;
    }
    const TArchivePasswords passwords = TArchivePasswords::load(bin + QStringLiteral("/passwords.ini"));
    QTemporaryDir work;
    const QDir root(work.path());
    bool met = true;
    const bench::Project prose =
        bench::makeProject(root, QStringLiteral("Prose"), count, 1000, 27 * 1024, 0, 0, passwords);
    met &= measureSet(QStringLiteral("Prose"), prose.files, root, compiler, passwords);
    const bench::Project pictures =
        bench::makeProject(root, QStringLiteral("Pictures"), count, 1000, 8 * 1024, 1, 0, passwords);
    met &= measureSet(QStringLiteral("Pictures"), pictures.files, root, compiler, passwords);
    if (!corpus.isEmpty()) {
        QStringList files;
        const QDir dir(corpus);
        for (const QString& name : dir.entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name))
            files << dir.filePath(name);
        met &= measureSet(QStringLiteral("Corpus"), files, root, compiler, passwords);
    }
    std::printf("Overall: %s\n", met ? "MET" : "MISSED");
    return met ? 0 : 1;
}
