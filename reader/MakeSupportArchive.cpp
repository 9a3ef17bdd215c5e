// Writes the support archive kivarune.dll: the reader programs and their help chapters,
// enciphered with the support password, in the order the compiler relies on:
//   0  the reader of a single-section book (stored under its file name)
//   1  the help chapter of a single-section book
//   2  a short read-me
//   3  the reader of a full book, stored under the name "4"
//   4  the help chapter of a full book
// and, when the Windows readers are given:
//   5  the Windows reader of a single-section book (stored under its file name)
//   6  the Windows reader of a full book, stored under the name "4.exe"
//
//   make_support_archive <output> <section reader> <section help> <read-me> <book reader> <book help>
//                        [<Windows section reader> <Windows book reader>]
#include "archive/ArchivePasswords.h"
#include "archive/ZipArchive.h"
#include "platform/Errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 7 && argc != 9) {
        std::fprintf(stderr, "usage: make_support_archive <output> <section reader> <section help> <read-me> "
                             "<book reader> <book help> [<Windows section reader> <Windows book reader>]\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QStringList sources;
    for (int i = 2; i < argc; ++i)
        sources << QString::fromLocal8Bit(argv[i]);
    QStringList names{QFileInfo(sources[0]).fileName(), QStringLiteral("Section Help.rtf"),
                      QStringLiteral("ReadMe.txt"), QStringLiteral("4"), QStringLiteral("Book Help.rtf")};
    if (sources.size() == 7) names << QFileInfo(sources[5]).fileName() << QStringLiteral("4.exe");
    try {
        const QString part = output + QStringLiteral(".new");
        QFile::remove(part);
        TZipArchive zip;
        zip.SetZipName(part);
        zip.SetPassword(TArchivePasswords::instance().Support);
        zip.BeginUpdate();
        for (qsizetype i = 0; i < sources.size(); ++i) {
            QFile file(sources[i]);
            if (!file.open(QIODevice::ReadOnly))
                throw TFileError(QStringLiteral("%1 cannot be read: %2").arg(sources[i], file.errorString()));
            zip.ZipFromBuffer(file.readAll(), names[i], {.PackLevel = 9});
        }
        zip.EndUpdate();
        QFile::remove(output);
        if (!QFile::rename(part, output))
            throw TFileError(QStringLiteral("%1 cannot be written").arg(output));
    } catch (const TError& error) {
        std::fprintf(stderr, "make_support_archive: %s\n", error.what());
        return 1;
    }
    return 0;
}
