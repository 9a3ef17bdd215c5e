// make_icons: writes the programs' and the project file's pictures as PNG files in a
// freedesktop icon theme tree (hicolor/SIZExSIZE/apps|mimetypes/NAME.png), for installing.
#include "platform/ProgramIcons.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

// Takes exactly one argument, the output folder; exit code 2 means wrong usage, 1 means a folder
// or file could not be made, 0 success.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons OUTPUT-FOLDER\n");
        return 2;
    }
    // Set before QGuiApplication is created, so the icons can be drawn without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir root(QString::fromLocal8Bit(argv[1]));
    // Eight sizes times three kinds give 24 files; for example size 48 and Project go to
    // OUTPUT-FOLDER/hicolor/48x48/mimetypes/ with the project icon's name and .png.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        for (TProgramIcon kind : {TProgramIcon::Author, TProgramIcon::Reader, TProgramIcon::Project}) {
            const QString context =
                kind == TProgramIcon::Project ? QStringLiteral("mimetypes") : QStringLiteral("apps");
            const QString folder = root.filePath(QStringLiteral("hicolor/%1x%1/%2").arg(size).arg(context));
            if (!QDir().mkpath(folder)) {
                std::fprintf(stderr, "make_icons: cannot make %s\n", qPrintable(folder));
                return 1;
            }
            const QString file = QDir(folder).filePath(ProgramIconName(kind) + QStringLiteral(".png"));
            if (!DrawProgramIcon(kind, size).save(file, "PNG")) {
                std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    return 0;
}
