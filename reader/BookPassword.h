#pragma once

#include <QByteArray>

// The book archive password, built into the reader from passwords.ini when the program is
// built: a stand-alone book carries no settings file of its own.
QByteArray BuiltInBookPassword();
