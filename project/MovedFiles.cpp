/*
 * Builds candidate paths for a stored file path by joining its trailing parts to the project
 * folder, longest first, then checks them on disk. The finder caches each stored path's result and
 * whether each candidate's parent folder exists, so repeated lookups and shared folders skip disk
 * checks. A lookup ends as untouched, missing, found, or ambiguous.
 */
#include "project/MovedFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace {

// The components of a stored path, either separator, without empty and "." components
// and without a leading drive; `first` is where the longest usable suffix begins (after
// the last "..", and no more than MaxMovedPathComponents from the end).
QStringList components(const QString& stored, qsizetype& first)
{
    QStringList parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= stored.size(); ++i) {
        if (i < stored.size() && stored[i] != u'/' && stored[i] != u'\\') continue;
        const QString part = stored.mid(start, i - start);
        if (!part.isEmpty() && part != QLatin1String(".")) parts.append(part);
        start = i + 1;
    }
    // "C:\Book\a.rtf" splits into "C:", "Book", "a.rtf" and loses "C:"; "C:name" keeps "name".
    if (!parts.isEmpty() && parts.first().size() >= 2 && parts.first()[0].isLetter() &&
        parts.first()[1] == u':') {
        parts.first().remove(0, 2); // "C:" alone, or the drive of a drive-relative "C:name"
        if (parts.first().isEmpty()) parts.removeFirst();
    }
    // lastIndexOf gives -1 without "..", so the bound is 0. With 20 parts, first is 4, keeping 16.
    // For "a/../b/c", first is 2, leaving "b/c" and "c".
    first = std::max<qsizetype>(parts.lastIndexOf(QStringLiteral("..")) + 1,
                                parts.size() - MaxMovedPathComponents);
    return parts;
}

QString folderPrefix(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    // cleanPath drops a trailing slash except for the root, so "/" stays "/" and "/media/Book/"
    // becomes "/media/Book/".
    return clean.endsWith(u'/') ? clean : clean + u'/';
}

} // namespace

QStringList MovedFileCandidates(const QString& stored, const QString& folder)
{
    // An empty folder gives no candidates at all.
    if (folder.isEmpty()) return {};
    qsizetype first = 0;
    const QStringList parts = components(stored, first);
    const QString prefix = folderPrefix(folder);
    QStringList candidates;
    for (qsizetype i = first; i < parts.size(); ++i)
        candidates.append(prefix + parts.sliced(i).join(u'/'));
    return candidates;
}

TMovedFileSearch FindMovedFile(const QString& stored, const QString& folder)
{
    TMovedFileFinder finder(folder);
    return finder.Find(stored);
}

TMovedFileFinder::TMovedFileFinder(const QString& folder) : m_folder(folder) {}

bool TMovedFileFinder::isFolder(const QString& path)
{
    const auto known = m_folders.constFind(path);
    if (known != m_folders.constEnd()) return *known;
    // insert returns an iterator to the new entry, so a miss costs one QFileInfo check and is then
    // remembered.
    return *m_folders.insert(path, QFileInfo(path).isDir());
}

const TMovedFileSearch& TMovedFileFinder::Find(const QString& stored)
{
    const auto known = m_results.constFind(stored);
    // A result is computed once per stored path and is not refreshed by later changes on disk.
    if (known != m_results.constEnd()) return *known;

    TMovedFileSearch result;
    // An empty stored path, or one that exists, stays Untouched.
    if (!stored.isEmpty() && !m_folder.isEmpty() && !QFileInfo::exists(stored)) {
        result.Outcome = TMovedFileSearch::Missing;
        QStringList found;
        QSet<QString> files; // one file under two names is one candidate
        for (const QString& candidate : MovedFileCandidates(stored, m_folder)) {
            const qsizetype slash = candidate.lastIndexOf(u'/');
            // A candidate whose parent folder is not a directory is skipped without checking the
            // file; slash at 0 means the parent is the root.
            if (!isFolder(slash == 0 ? QStringLiteral("/") : candidate.left(slash))) continue;
            const QFileInfo info(candidate);
            if (!info.isFile()) continue;
            // Canonical paths resolve links, so two names for one file count once, and the longer
            // name, met first, is kept.
            const QString file = info.canonicalFilePath();
            if (files.contains(file)) continue;
            files.insert(file);
            found.append(candidate);
        }
        if (found.size() == 1) {
            result.Outcome = TMovedFileSearch::Found;
            result.Path = found.first();
        } else if (found.size() > 1) {
            result.Outcome = TMovedFileSearch::Ambiguous;
            result.Candidates = found;
        }
    }
    return *m_results.insert(stored, result);
}
