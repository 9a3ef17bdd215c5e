#pragma once

#include "project/BookProject.h"
#include "project/ProjectViews.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include <ostream>

// Readable values in the messages of failed expectations.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const TChapterEntry& row, std::ostream* os)
{
    *os << '[' << row.Cells().join(QStringLiteral("|")).toStdString() << ']';
}

namespace test {

// The project password of the tests: 25 characters with the pound sign as the byte 0xA3.
inline const QByteArray kProjectPassword("{~'[.!`~]'`?|%\xa3>=.'{^]['}");

// Records every call of the window hooks as one line ("SetTree", "ShowProjectName x.twk").
class TViewsRecorder : public TProjectViews
{
public:
    QStringList calls;
    int busyProgressCalls = 0;
    bool newCommandCancels = false;
    std::function<bool(TBookProject&)> onSaveAs;

    bool NewCommand(TBookProject& project) override
    {
        calls << QStringLiteral("NewCommand");
        if (newCommandCancels) return false;
        return TProjectViews::NewCommand(project);
    }
    bool SaveAsCommand(TBookProject& project) override
    {
        calls << QStringLiteral("SaveAsCommand");
        return onSaveAs ? onSaveAs(project) : false;
    }
    void ShowProjectName(const QString& name) override { calls << QStringLiteral("ShowProjectName ") + name; }
    void AddRecentProject(const QString& path) override
    {
        calls << QStringLiteral("AddRecentProject ") + path;
    }
    void SetTree() override { calls << QStringLiteral("SetTree"); }
    void ResetSection(const QString& name) override { calls << QStringLiteral("ResetSection ") + name; }
    void SectionBoxChanged() override { calls << QStringLiteral("SectionBoxChanged"); }
    void SetEditorColour(qint32 colour) override
    {
        calls << QStringLiteral("SetEditorColour %1").arg(colour);
    }
    void ClearBaggageSelection() override { calls << QStringLiteral("ClearBaggageSelection"); }
    void ClearActionValue() override { calls << QStringLiteral("ClearActionValue"); }
    void ShowPrefsIcon(const QByteArray& bytes) override
    {
        calls << QStringLiteral("ShowPrefsIcon %1").arg(bytes.size());
    }
    void BusyShow(const QString& label) override { calls << QStringLiteral("BusyShow ") + label; }
    void BusyProgress(int) override { ++busyProgressCalls; }
    void BusyClose() override { calls << QStringLiteral("BusyClose"); }

    bool saw(const QString& call) const { return calls.contains(call); }
};

// A row of a chapter list.
inline TChapterEntry row(const QString& file, const QString& name,
                         const QString& label = QStringLiteral(" Menu"))
{
    TChapterEntry r;
    r.MenuLabel = label;
    r.ChapterFile = file;
    r.ChapterName = name;
    return r;
}

// Text of this file (UTF-8) as Windows-1252 bytes.
QByteArray cp(const char* utf8);

// A test with scripted dialogs, a temporary folder, a recorder and a project.
class ProjectTest : public DialogsTest
{
protected:
    TViewsRecorder views;
    TBookProject project{kProjectPassword, &views};

    // The archive at `path` as entry name -> bytes, read with the project password.
    QMap<QString, QByteArray> entries(const QString& path);
    // The comment of one entry, or a null string when it has none.
    QString comment(const QString& path, const QString& entry);
    // Sets the current list to `rows` and stores it as the current section's list.
    void storeList(const QList<TChapterEntry>& rows);
};

} // namespace test
