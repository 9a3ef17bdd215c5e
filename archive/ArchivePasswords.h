#pragma once

#include <QByteArray>
#include <QString>

// The three archive passwords, read from the settings file "passwords.ini" that is
// installed beside the executables. Each is used as its Windows-1252 bytes.
struct TArchivePasswords
{
    QByteArray Project; // project archives (.twk)
    QByteArray Support; // the support archive beside the executable
    QByteArray Book;    // the archive inside every compiled book

    // Reads and checks the file; throws TSettingsError naming the file and the key.
    static TArchivePasswords load(const QString& path);

    // "passwords.ini" in the folder of the running executable.
    static QString defaultPath();

    // The passwords of this process: read from defaultPath() on first use, once.
    static const TArchivePasswords& instance();
    // Replaces the passwords of this process (tests, and programs given another file).
    static void setInstance(const TArchivePasswords& passwords);
};
