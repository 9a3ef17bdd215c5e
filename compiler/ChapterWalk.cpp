/*
 * Walks a book's chapter lists in order, reporting each chapter through Chapter and each section's
 * close through SectionEnd. WalkBook selects each section in turn so that project.Chapters holds
 * its list, and walkSection turns that list into callbacks. WalkList and CompleteRows serve a
 * single list that is checked apart from the project.
 */
#include "compiler/ChapterWalk.h"

#include "compiler/BookCompiler.h"
#include "platform/Dialogs.h"
#include "project/BookProject.h"

#include <QFileInfo>

// Compares only the last extension, ignoring case: "notes.TXT" is plain text, "notes.txt.rtf" is
// not.
bool IsTextChapter(const QString& file)
{
    return QFileInfo(file).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0;
}

// Checks each row's file before its title, and numbers rows from 1 in the messages.
bool TChapterWalk::CompleteRows(const QList<TChapterEntry>& rows)
{
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].ChapterFile.isEmpty()) {
            ShowError(CompileMessages::RowWithoutFile(i + 1));
            return false;
        }
        if (rows[i].ChapterName.isEmpty()) {
            ShowError(CompileMessages::RowWithoutTitle(i + 1));
            return false;
        }
    }
    return true;
}

void TChapterWalk::WalkList(const QList<TChapterEntry>& rows, const QString& section) const
{
    for (int i = 0; i < rows.size(); ++i)
        if (Chapter) Chapter({section, rows[i].ChapterName, rows[i].ChapterFile, i + 1});
}

bool TChapterWalk::walkSection(const TBookProject& project, const QString& section, bool anonymous,
                               Untitled untitled) const
{
    // A list whose first row names no file counts as empty, for the book as for the save.
    const QList<TChapterEntry>& rows = project.Chapters;
    TSectionEnd end{section, anonymous, !project.IsEmptyForWriting(), {}};
    if (end.added) {
        for (int i = 0; i < rows.size(); ++i) {
            const TChapterEntry& row = rows[i];
            // An untitled row either ends the section quietly, still reporting SectionEnd with the
            // titles gathered so far, or shows its message and returns false with no SectionEnd.
            if (row.ChapterName.isEmpty()) {
                if (untitled == Untitled::EndsSection) break;
                ShowError(anonymous ? CompileMessages::UntitledAnonymous(row.ChapterFile)
                                    : CompileMessages::UntitledInSection(row.ChapterFile, section));
                return false;
            }
            end.titles << row.ChapterName;
            if (Chapter) Chapter({section, row.ChapterName, row.ChapterFile, i + 1, anonymous});
        }
    }
    if (SectionEnd) SectionEnd(end);
    return true;
}

bool TChapterWalk::WalkBook(TBookProject& project, Untitled untitled) const
{
    // Without sections: the list in memory, changes not yet written included.
    if (project.Sections.isEmpty()) return walkSection(project, QString(), true, untitled);
    for (int i = 0; i < project.Sections.size(); ++i) {
        // This must come before walkSection, which reads the selected section's list from
        // project.Chapters, so the project's selection changes as the walk goes.
        project.SelectSection(i);
        if (!walkSection(project, project.Sections[i].Name, false, untitled)) return false;
    }
    return true;
}
