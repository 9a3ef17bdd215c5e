#pragma once

#include <QByteArray>

// The icon of a Windows book: the reader program's icon resource replaced by the book's
// own icon file, so that the desktop shows the book by its icon.
//
// The program's resources are read whole, the icon and icon-group resources swapped for
// the ones the icon file gives, and the rebuilt resources placed in a new last section of
// the program; the old section stays where it is, unreferenced, so that no offset inside
// the program moves. The program's checksum is made anew.

// `program` with the icon of the .ico file `icon`. Throws TFormatError when the icon file
// is not one, or when the program is not a Windows program whose resources can be rebuilt.
QByteArray WithWindowsIcon(const QByteArray& program, const QByteArray& icon);
