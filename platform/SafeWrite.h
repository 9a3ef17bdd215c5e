#pragma once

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
