#pragma once

#include <QIcon>

class QPainter;

// The format bar's and the edit commands' pictures, drawn at 1x and 2x so that they stay
// sharp on high-resolution screens.
enum class TGlyph
{
    Bold,
    Italic,
    Underline,
    Colour,
    Background,
    Left,
    Centre,
    Right,
    Bullets,
    Superscript,
    Subscript,
    Cut,
    Copy,
    Paste,
    Undo,
    Redo,
    Find,
    Picture
};

// Draws `glyph` into a 24 x 24 cell.
void drawGlyph(QPainter& p, TGlyph glyph);

// The glyph as an icon of 24 x 24 pixels at both scales.
QIcon glyphIcon(TGlyph glyph);
