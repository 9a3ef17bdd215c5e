#pragma once

#include <QString>
#include <QStringList>

// The windows a compilation talks to, as the pipelines see them. The progress window
// and the report window implement it; the command-line compiler draws a progress bar;
// tests record the calls. Every hook has a harmless default.
class TCompileViews
{
public:
    virtual ~TCompileViews() = default;

    // The progress window: shown (not modal) while a compilation runs.
    virtual void ShowProgress() {}
    virtual void CloseProgress() {}
    virtual void SetAction(const QString& phase) { (void)phase; } // ActionLbl
    virtual void SetGauge1(int percent) { (void)percent; }        // chapters, then baggage
    virtual void SetGauge2(int percent) { (void)percent; }        // the steps of the run
    virtual void SetGauge3(int percent) { (void)percent; }        // the entry being read or written
    // True once the author has asked to stop the run (the progress window's Cancel); the
    // run ends as not completed at the next entry.
    virtual bool CancelRequested() { return false; }

    // A chapter converted to plain text held characters that plain text cannot hold; they
    // became "?". `section` is empty in a book without sections. The windows ask nothing.
    virtual void CharactersLost(const QString& section, const QString& chapter, const QString& file,
                                int count)
    {
        (void)section, (void)chapter, (void)file, (void)count;
    }

    // The report of externally referenced files, shown modally; the run goes on when it
    // closes. `saveFileName` presets the report's save dialog; `bookPath` is the data path.
    virtual void ShowExternalReport(const QString& caption, const QStringList& names,
                                    const QString& saveFileName, const QString& bookPath)
    {
        (void)caption, (void)names, (void)saveFileName, (void)bookPath;
    }
};
