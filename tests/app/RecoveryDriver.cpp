// A program with unsaved work that kills itself (SIGKILL) once its autosave has written the
// recovery files: the test then starts the windows again and recovers the work.
//
//   tw_recovery_driver DATA_FOLDER CONFIG_FOLDER
#include "app/ProgramWindows.h"
#include "editor/Autosave.h"
#include "platform/Registry.h"
#include "platform/ScriptedDialogs.h"
#include "project/BookProject.h"
#include "richtext/RichEdit.h"

#include <QApplication>
#include <QDir>
#include <QTextCursor>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tw_recovery_driver DATA_FOLDER CONFIG_FOLDER\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TScriptedDialogs dialogs;
    TDialogsScope installed(dialogs);
    const QString data = QString::fromLocal8Bit(argv[1]);
    const QString config = QString::fromLocal8Bit(argv[2]);
    TRegistry registry(config);
    TBookProject project(QByteArray("{~'[.!`~]'`?|%\xa3>=.'{^]['}"));
    TMainFormContext context;
    context.Project = &project;
    context.Registry = &registry;
    context.IniPath = QDir(config).filePath(QStringLiteral("TarnwickPro.INI"));
    context.DataFolder = data;
    context.ConfigFolder = config;
    context.ProgramPath = QCoreApplication::applicationFilePath();
    TProgramWindows windows(context);

    // A chapter with a bold word and an italic paragraph, never saved.
    TRichEdit* editor = windows.MainForm->Editor;
    QTextCursor cursor(editor->document());
    cursor.insertText(QStringLiteral("Unsaved "));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("bold"), bold);
    cursor.insertBlock();
    QTextCharFormat italic;
    italic.setFontItalic(true);
    cursor.insertText(QStringLiteral("Second paragraph \u00e9\u20ac"), italic);
    // And a project whose current list changed.
    project.Chapters[0].ChapterFile = QStringLiteral("/home/ann/one.rtf");
    project.Chapters[0].ChapterName = QStringLiteral("One");
    project.SectionModified = true;

    windows.Autosave->Tick();
    while (windows.Autosave->Writing())
        QCoreApplication::processEvents();
    windows.Autosave->Flush();
    std::fflush(nullptr);
    std::raise(SIGKILL);
    return 3;
}
