#pragma once

#include <QString>

class QObject;

// The file operations the compiler needs, in the shape of a shell file operation:
// copy one file, move or rename one, delete a folder tree. Over the standard library;
// nothing goes to a wastebasket, and a deletion never follows a symbolic link out of
// the tree it deletes.
class TFileOperator
{
public:
    enum TFileOperation
    {
        foCopy,
        foDelete,
        foMove,
        foRename
    };
    enum TFileOperationFlag : unsigned
    {
        foAllowUndo = 1u << 0,
        foConfirmMouse = 1u << 1,
        foFilesOnly = 1u << 2,
        foMultiDestFiles = 1u << 3,
        foNoConfirmation = 1u << 4,
        foNoConfirmMkDir = 1u << 5,
        foRenameOnCollision = 1u << 6,
        foSilent = 1u << 7,
        foSimpleProgress = 1u << 8,
    };
    using TFileOperationFlags = unsigned;

    TFileOperation Operation = foCopy;
    TFileOperationFlags Flags = foAllowUndo | foNoConfirmMkDir;
    QString ProgressTitle = QStringLiteral("File  Operation");
    bool WantMappingHandle = false;
    QObject* ParentForm = nullptr;
    QString Source;
    QString Destination;

    // Runs the operation; true on success. On failure LastError() says what and why.
    //  - foCopy: Source (a file) to Destination, replacing an existing file (asking first
    //    unless foNoConfirmation is set); the destination's folder is created when
    //    missing. The copy is written beside the destination and renamed into place, so
    //    a failed copy leaves no half-written file.
    //  - foDelete: Source with everything below it (a missing Source is no failure).
    //  - foMove / foRename: Source to Destination.
    bool Execute();
    const QString& LastError() const { return m_lastError; }

private:
    bool fail(const QString& message);
    bool copy();
    bool remove();
    bool move();

    QString m_lastError;
};
