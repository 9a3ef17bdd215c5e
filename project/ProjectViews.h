#pragma once

#include <QByteArray>
#include <QString>

class TBookProject;

// The windows that show the project, as the project sees them. Operations of the
// project that must refresh a window, or that run a window's command, call these hooks;
// the organiser and the main window implement them, tests record them. Every hook has a
// harmless default, and a project without views behaves as if it had the defaults.
class TProjectViews
{
public:
    virtual ~TProjectViews();

    // --- commands of the organiser -----------------------------------------------
    // The organiser's "&New" command: its questions about unsaved changes (saving first
    // when the author says so), then project.NewProject(). Returns false when the author
    // cancelled, and the caller then stops. LoadProject begins with it.
    // The default runs NewProject.
    virtual bool NewCommand(TBookProject& project);
    // The organiser's Save As command (its file dialog, then SaveProjectAs). Returns false
    // when the author cancelled. SaveToProject runs it for an untitled project.
    // The default does nothing and returns false.
    virtual bool SaveAsCommand(TBookProject& project);

    // --- what the organiser shows --------------------------------------------------
    // The project's name: the file name part of FileName, or "Untitled.twk".
    virtual void ShowProjectName(const QString& name);
    // Puts a project path at the top of the recent-projects list.
    virtual void AddRecentProject(const QString& path);
    // Rebuilds the whole overview tree (which reads each section's stored list through
    // SelectSection and ends with the current section's list).
    virtual void SetTree();
    // Rebuilds the chapter nodes of one section from the current list; an empty name
    // means the chapters of a project without sections.
    virtual void ResetSection(const QString& name);
    // Sections or CurrentSection were replaced: the section box shows Sections, selects
    // CurrentSection, and is enabled exactly when there are sections.
    virtual void SectionBoxChanged();

    // --- other windows -----------------------------------------------------------
    // The chapter editor's background takes the paper colour (a colour value of the
    // preferences: RGB or system colour).
    virtual void SetEditorColour(qint32 colour);
    // The baggage editor has no current entry.
    virtual void ClearBaggageSelection();
    // The value held for the action-values dialog is emptied.
    virtual void ClearActionValue();
    // The preferences dialog's picture shows the custom icon from these bytes, or the
    // application's own icon when they are empty.
    virtual void ShowPrefsIcon(const QByteArray& iconBytes);

    // --- the busy window of a whole save -------------------------------------------
    // Shown with its label ("Saving Project......") before the save starts; the window
    // should paint itself at once (let pending window messages run once).
    virtual void BusyShow(const QString& label);
    // Per-entry progress of the project archive, 0-100. It is reported for every
    // operation of the archive; only during a save is the window visible. It is called
    // from within the archive's writing and must not throw.
    virtual void BusyProgress(int percent);
    // Closed when the save ends, also after an error.
    virtual void BusyClose();
};
