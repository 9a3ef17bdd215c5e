#pragma once

#include <QIcon>
#include <QImage>

// The pictures of the programs and their files, drawn by our own code so that they are sharp
// at every size: the authoring program, the reader of books, and a project file.
enum class TProgramIcon
{
    Author,
    Reader,
    Project
};

// One picture of `size` × `size` pixels on a transparent ground.
QImage DrawProgramIcon(TProgramIcon kind, int size);
// The picture at the sizes a desktop asks for (needs a GUI application).
QIcon ProgramIcon(TProgramIcon kind);
// The freedesktop icon name of each picture, as installed.
QString ProgramIconName(TProgramIcon kind);
