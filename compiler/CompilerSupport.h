#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

// A byte count for messages: " Byte", " KByte" or " MByte" with a plural "s", the
// number rounded to at most three significant digits (1.5, 12.3, 100) and written with
// the locale's decimal separator.
QString SizeText(qint64 bytes);

// The compiler's working folder: "TarnwickPro" in the user's temporary location
// (TMPDIR, else /tmp). Other users share that location on Linux, so the folder is
// created private (mode 0700) and refused when it is a symbolic link or belongs to
// someone else. Throws TFileError with the reason.
QString TemporaryFolderPath();
QString PrepareTemporaryFolder();

// The saved form of the externally referenced files report: every line ended by CR LF.
QString ExternalReportText(const QString& bookExeName, const QDate& date, const QStringList& names);
// The printed form: the same content, indented by ten blanks, after five empty lines.
QStringList ExternalReportPrintLines(const QString& bookExeName, const QDate& date, const QStringList& names);
// The name shown for a book: the data path's file name with the extension ".exe".
QString BookExeName(const QString& dataPath);
// "One Externally Referenced File", or the count and " Externally Referenced Files".
QString ExternalReportCaption(int count);
