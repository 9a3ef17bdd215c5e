#pragma once

#include <QString>

// What an EPUB of a project says about the book beyond the project itself: its author and
// its identifier. Both are the author's, per project, and kept in the program's own settings
// (keyed by the project archive's path), not in the project file, whose bytes other readers
// rely on. `iniPath` empty means the program's settings file.

// The author remembered for the project at `projectPath` (empty when none is).
QString RememberedEpubAuthor(const QString& projectPath, const QString& iniPath = QString());
void RememberEpubAuthor(const QString& projectPath, const QString& author,
                        const QString& iniPath = QString());

// The identifier remembered for the project ("urn:uuid:..."), empty when it has none yet.
QString RememberedEpubIdentifier(const QString& projectPath, const QString& iniPath = QString());
void RememberEpubIdentifier(const QString& projectPath, const QString& identifier,
                            const QString& iniPath = QString());
// A new identifier: "urn:uuid:" and a random UUID.
QString NewEpubIdentifier();

// Save As: the project at `to` is the book of the project at `from`, and keeps its author
// and identifier. From an untitled project (`from` empty), `to` is a new book: what was
// remembered for a project that was there before is forgotten.
void CarryEpubDetails(const QString& from, const QString& to, const QString& iniPath = QString());
