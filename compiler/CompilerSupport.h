#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

// A byte count for messages: " Byte", " KByte" or " MByte" with a plural "s", the
// number rounded to at most three significant digits (1.5, 12.3, 100) and written with
// the locale's decimal separator.
QString SizeText(qint64 bytes);

// The compilers' working folders. Every run gets its own: a fresh folder of a unique
// name ("TarnwickPro-" and six characters) in the user's temporary location (TMPDIR,
// else /tmp), made private (mode 0700). Two runs at the same time, in one process or
// in several, never share one.
QString WorkingFolderLocation();
// Sweeps stale folders first (below), then makes a new folder and remembers it as this
// process's. Throws TFileError with the reason.
QString CreateWorkingFolder();
// Deletes a folder this process made, without following links, and forgets it; a
// folder this process did not make is left alone (false).
bool RemoveWorkingFolder(const QString& path);
// The folders this process made and has not removed (a run that was interrupted).
QStringList OwnWorkingFolders();
void RemoveOwnWorkingFolders();
// Removes what interrupted runs of earlier processes left: only folders with this
// program's names, real folders (not links) owned by the user, unchanged for more than
// a day; never a folder of this process. Returns how many went.
int SweepStaleWorkingFolders(const QDateTime& now = QDateTime::currentDateTime());

// The saved form of the externally referenced files report: every line ended by CR LF.
QString ExternalReportText(const QString& bookExeName, const QDate& date, const QStringList& names);
// The printed form: the same content, indented by ten blanks, after five empty lines.
QStringList ExternalReportPrintLines(const QString& bookExeName, const QDate& date, const QStringList& names);
// The name shown for a book: the data path's file name with the extension ".exe".
QString BookExeName(const QString& dataPath);
// "One Externally Referenced File", or the count and " Externally Referenced Files".
QString ExternalReportCaption(int count);
