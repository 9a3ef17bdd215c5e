#pragma once

#include <QIcon>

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
