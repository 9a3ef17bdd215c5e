#pragma once

// The two versions that the crash driver writes in turn, and the checks that a file on
// disk is one of them, shared by the driver and the test that kills it.

#include "platform/FormStorage.h"
#include "platform/Registry.h"
#include "project/BookProject.h"

#include <QByteArray>
#include <QString>

namespace CrashContent {

inline QString title(int version)
{
    return version == 0 ? QStringLiteral("Version A") : QStringLiteral("Version B");
}

inline int chapterCount(int version)
{
    return version == 0 ? 40 : 70;
}

// A small project whose save still takes a moment: chapters, baggage, an icon.
inline void fill(TBookProject& project, int version)
{
    project.Prefs.BookTitle = title(version);
    project.IconBytes = QByteArray(int(IconFileSize), char('a' + version));
    project.Chapters.clear();
    for (int i = 0; i < chapterCount(version); ++i) {
        TChapterEntry row;
        row.MenuLabel = NewRowLabel;
        row.ChapterFile = QStringLiteral("/home/author/chapters/chapter-%1.rtf").arg(i);
        row.ChapterName = QStringLiteral("Chapter %1 of %2").arg(i).arg(title(version));
        project.Chapters << row;
    }
    project.Baggage.clear();
    for (int i = 0; i < 20 * (version + 1); ++i)
        project.Baggage << TBaggageEntry{QStringLiteral("/home/author/files/file-%1.txt").arg(i),
                                         DefaultFileOptions};
}

// The chapter list text of a section file.
inline QByteArray sectionText(int version)
{
    TBookProject project(QByteArray{});
    fill(project, version);
    return project.ChaptsText(FieldSeparator);
}

// A value large enough that writing it takes a moment.
inline QString storedValue(int version)
{
    return title(version).repeated(2000);
}

inline const QString kRegistryKey = QStringLiteral("Software\\Tarnwick\\Crash");
inline const QString kIniKey = QStringLiteral("Value");

} // namespace CrashContent
