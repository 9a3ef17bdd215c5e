#pragma once

// Standard output and standard error of a program that has no console of its own (the
// reader is a windowed program): the handles it was given when its output goes to a file
// or a pipe, else the console of the program that started it.

#include <string_view>

namespace winreader {

enum class TStream
{
    Out,
    Err
};

// Writes UTF-8 text; on a console it shows as Unicode, elsewhere it goes as UTF-8 bytes.
// Returns false when there is nowhere to write or the writing failed.
bool WriteText(TStream stream, std::string_view utf8);

} // namespace winreader
