// Writes one kind of file over and over, the two versions in turn, until it is killed; the
// crash test kills it at random moments and checks what is left.
//
//   tw_crash_driver project|section|registry|ini <path> loop      writes until killed
//   tw_crash_driver project|section|registry|ini <path> 0|1       writes one version once
//   tw_crash_driver project|section|registry|ini <path> open      reads the file once
//
// "saving" goes to the standard output when the first write begins, "saved" after each.
#include "archive/ArchivePasswords.h"
#include "platform/Errors.h"
#include "tests/crash/CrashContent.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

void write(const QString& kind, const QString& path, int version)
{
    if (kind == QLatin1String("project")) {
        TBookProject project(TArchivePasswords::instance().Project);
        CrashContent::fill(project, version);
        project.SaveProject(path);
    } else if (kind == QLatin1String("section")) {
        TBookProject project(QByteArray{});
        CrashContent::fill(project, version);
        project.SaveToFile(path, FieldSeparator);
    } else if (kind == QLatin1String("registry")) {
        TRegistry(QFileInfo(path).path())
            .WriteString(TRootKey::HKEY_CURRENT_USER, CrashContent::kRegistryKey, QString(),
                         CrashContent::storedValue(version));
    } else {
        TFormStorage storage(QStringLiteral("Crash"), path);
        storage.Write(CrashContent::kIniKey, CrashContent::storedValue(version));
        storage.Save();
    }
}

void open(const QString& kind, const QString& path)
{
    if (kind == QLatin1String("project")) {
        TBookProject project(TArchivePasswords::instance().Project);
        project.Archive.SetZipName(path);
        project.Archive.ReadZip();
    } else if (kind == QLatin1String("section")) {
        TBookProject project(QByteArray{});
        project.LoadFromFile(path, FieldSeparator);
    } else if (kind == QLatin1String("registry")) {
        (void)TRegistry(QFileInfo(path).path())
            .ReadString(TRootKey::HKEY_CURRENT_USER, CrashContent::kRegistryKey);
    } else {
        (void)TFormStorage(QStringLiteral("Crash"), path).ReadString(CrashContent::kIniKey);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: tw_crash_driver <kind> <path> loop|0|1|open\n");
        return 2;
    }
    const QString kind = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const QString mode = QString::fromLocal8Bit(argv[3]);
    try {
        if (mode == QLatin1String("open")) {
            open(kind, path);
        } else if (mode == QLatin1String("loop")) {
            std::fputs("saving\n", stdout);
            std::fflush(stdout);
            // The new version first: the file on disk starts as the old one.
            for (int n = 1;; ++n) {
                write(kind, path, n % 2);
                std::fputs("saved\n", stdout);
                std::fflush(stdout);
            }
        } else {
            write(kind, path, mode.toInt());
        }
    } catch (const TError& error) {
        std::fprintf(stderr, "tw_crash_driver: %s\n", error.what());
        return 1;
    }
    return 0;
}
