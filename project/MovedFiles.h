#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// Files of a project whose folder was moved or copied. A project stores the full path of
// each chapter and baggage file; when such a path no longer exists, the file is looked for
// under the project's own folder by the stored path's trailing parts: for the stored
// "/home/ann/Book/ch/one.rtf" and the folder "/media/usb/Book", the candidates are
// "/media/usb/Book/home/ann/Book/ch/one.rtf", ..., "/media/usb/Book/ch/one.rtf",
// "/media/usb/Book/one.rtf", longest first. Stored paths split at "/" and "\", and a
// leading drive ("C:") is dropped, so a project written on Windows finds its files too.

// The most trailing components of a stored path that are tried.
inline constexpr int MaxMovedPathComponents = 16;

struct TMovedFileSearch
{
    enum TOutcome
    {
        Untouched, // an empty stored path, or one that exists: nothing was looked for
        Missing,   // no candidate is an existing file
        Found,     // exactly one file: Path
        Ambiguous, // two or more files: Candidates; the stored path stands
    };
    TOutcome Outcome = Untouched;
    QString Path;           // the file found
    QStringList Candidates; // every existing candidate, longest first, when ambiguous

    bool operator==(const TMovedFileSearch&) const = default;
};

// The candidate paths for `stored` under `folder`, longest first, without looking at the
// disk. A suffix that climbs out of the folder ("..") is left out, and so is every suffix
// longer than MaxMovedPathComponents.
QStringList MovedFileCandidates(const QString& stored, const QString& folder);

// Looks for the file that `stored` stood for under `folder` (see above). Candidates that
// are one file under two names (a link) count once. An empty folder looks for nothing.
TMovedFileSearch FindMovedFile(const QString& stored, const QString& folder);

// FindMovedFile for many stored paths under one folder: each stored path is looked for
// once, and each candidate's folder is checked once, so a list of thousands of chapters in
// a few folders costs about one check per chapter and candidate that could exist.
class TMovedFileFinder
{
public:
    explicit TMovedFileFinder(const QString& folder = QString());

    const QString& Folder() const { return m_folder; }
    // The result for `stored`, from the cache after the first time; the reference holds
    // until the next call.
    const TMovedFileSearch& Find(const QString& stored);

private:
    bool isFolder(const QString& path);

    QString m_folder;
    QHash<QString, TMovedFileSearch> m_results;
    QHash<QString, bool> m_folders;
};
