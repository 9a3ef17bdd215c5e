#pragma once

#include <QIcon>
#include <QSize>

#include <functional>

class QPainter;

// The pictures of the tool bar, drawn so that they look the same on every desktop.
enum class TToolIcon
{
    New,
    Open,
    Save,
    Print,
    InsertText,
    ArrangeChapters,
    EditBaggage,
    BookPrefs,
    CreateBook,
    Help,
    Object
};

// Each picture is drawn at 1x and 2x.
QIcon ToolIcon(TToolIcon which);

// A picture of `size` (in device-independent pixels) drawn by `paint` at 1x and 2x on a
// transparent ground, so that it stays sharp on high-resolution screens.
QIcon DrawnIcon(QSize size, const std::function<void(QPainter&)>& paint);
