#pragma once

#include <QByteArrayView>
#include <QFileDevice>
#include <QString>

// Files the programs write go through QSaveFile opened unbuffered
// (QIODevice::WriteOnly | QIODevice::Unbuffered): every write reaches the file at once, so a
// disk that fills up shows as a short write, the save is abandoned and the previous file
// stays. Buffered, the last bytes would only be written by the commit, whose failure to
// write them is not reported, and a truncated file would replace the previous one.

// Why a write stopped, for a message: the file's own error, or a disk that took fewer
// bytes than it was given (which sets no error of its own).
inline QString WriteErrorText(const QFileDevice& file)
{
    if (file.error() == QFileDevice::NoError || file.errorString() == QLatin1String("Unknown error"))
        return QStringLiteral("not every byte could be written; the disk may be full");
    return file.errorString();
}

// Removes the partial copies of `path` that a write killed midway left beside it: files
// named "<file name>.XXXXXX" (six letters or digits, the pattern of the temporary files
// that replace a file when complete), regular, owned by the user, last written before
// this process started (so that no write still running is touched) and beginning as the
// file's kind begins: with `signature`, or, when none is given, with the first bytes of
// the file itself (a copy too short to hold them all holds a part of them). A user's own
// "Book.twk.backup" therefore stays unless it is a copy of the same kind. Each path is
// swept once per process. Returns how many went.
int SweepWriteLeftovers(const QString& path, QByteArrayView signature = {});
