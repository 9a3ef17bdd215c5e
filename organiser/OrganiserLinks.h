#pragma once

#include <QString>

#include <functional>

class QTreeWidget;
class QWidget;
class TBookCompiler;
class TEpubExport;
class TBookProject;
struct TFileDialog;

// What the organiser uses of the windows above it: the compiler and the EPUB export of the
// book (core objects the main window owns), the chapter editor and the baggage editor.
// Filled in by whoever makes every window; a hook left empty does nothing.
struct TOrganiserLinks
{
    TBookCompiler& Compiler;
    TEpubExport& EpubExporter;
    // The editor's open dialog: Browse For File shares its folder and choice.
    TFileDialog& ChapterOpenDialog;
    // The editor's question about its unsaved document; false when the author cancelled.
    std::function<bool()> CheckEditorSave;
    // Opens a chapter file in the editor.
    std::function<void(const QString& path)> LoadIntoEditor;
    // Shows the editor's window.
    std::function<void()> ShowEditor;
    // Shows the editor's window in front, active.
    std::function<void()> BringEditorForward;
    // Opens the baggage editor over the project, not modal; `tree` is the organiser's
    // overview, `opener` the window that hides while it is open.
    std::function<void(TBookProject& project, const QTreeWidget* tree, QWidget* opener)> EditBaggage;
};
