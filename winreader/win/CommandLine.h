#pragma once

// The reader's command line, as the Linux reader reads its own:
//
//   tarnwick-reader [--dump] [book]      -h, -?, --help for the usage
//
// Exit status: 0 when the book was read, 1 when it cannot be found or read, 2 for wrong
// usage.

#include <string>
#include <vector>

namespace winreader {

struct TCommandLine
{
    bool Dump = false;
    bool Help = false;
    std::wstring Book; // empty: the book this program is
    bool BookGiven = false;
    // Wrong usage: the message, without the program's name and "Try --help.".
    std::wstring Error;
};

// Reads the arguments after the program's name.
TCommandLine ParseCommandLine(const std::vector<std::wstring>& arguments);

// The arguments after the program's name of this process's command line.
std::vector<std::wstring> ProcessArguments();

// The usage that --help prints, for the program called `program`.
std::wstring UsageText(const std::wstring& program);

} // namespace winreader
