#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures of the organiser's overview tree, in the order of its image list.
enum class TTreeImage
{
    Book = 0,
    Section = 1,
    Chapter = 2,
    Baggage = 3,
    BaggageFile = 4
};

QIcon TreeImage(TTreeImage which);

// The 16 x 16 glyphs of the chapter grid's header strip: 0 a folder with a green arrow,
// 1 a list with a mouse pointer, 2 a note pad with a red letter A, 3 an up-and-down
// arrow, 4 a page with a heading, 5 a down arrow.
QPixmap HeaderGlyph(int index);
