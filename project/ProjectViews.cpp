/*
 * Default hook bodies: NewCommand runs NewProject and lets the caller go on, SaveAsCommand reports
 * a cancel, and every other hook does nothing.
 */
#include "project/ProjectViews.h"

#include "project/BookProject.h"

TProjectViews::~TProjectViews() = default;

bool TProjectViews::NewCommand(TBookProject& project)
{
    project.NewProject();
    return true;
}

bool TProjectViews::SaveAsCommand(TBookProject&)
{
    // Returning false makes the caller behave as if the author cancelled the Save As.
    return false;
}

void TProjectViews::ShowProjectName(const QString&) {}
void TProjectViews::AddRecentProject(const QString&) {}
void TProjectViews::SetTree() {}
void TProjectViews::ResetSection(const QString&) {}
void TProjectViews::SectionBoxChanged() {}
void TProjectViews::SetEditorColour(qint32) {}
void TProjectViews::ClearBaggageSelection() {}
void TProjectViews::ClearActionValue() {}
void TProjectViews::ShowPrefsIcon(const QByteArray&) {}
void TProjectViews::BusyShow(const QString&) {}
void TProjectViews::BusyProgress(int) {}
void TProjectViews::BusyClose() {}
