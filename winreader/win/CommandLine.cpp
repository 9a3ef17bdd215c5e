/*
 * Turns the process's arguments into a TCommandLine: ProcessArguments splits the command line and
 * drops the program's name, ParseCommandLine reads the options and at most one book, and UsageText
 * fills the help text with the program's name.
 */
#include "win/CommandLine.h"

#include "win/Text.h"

#include <windows.h>

#include <shellapi.h>

namespace winreader {

TCommandLine ParseCommandLine(const std::vector<std::wstring>& arguments)
{
    TCommandLine line;
    std::vector<std::wstring> books;
    bool options = true;
    for (const std::wstring& argument : arguments) {
        // After "--", and for any argument that does not start with '-' or is just "-", the
        // argument is a book.
        if (!options || argument.size() < 2 || argument[0] != L'-') {
            books.push_back(argument);
            continue;
        }
        if (argument == L"--") {
            options = false;
        } else if (argument == L"--dump") {
            line.Dump = true;
        } else if (argument == L"-h" || argument == L"-?" || argument == L"--help") {
            line.Help = true;
        } else if (argument.rfind(L"--dump=", 0) == 0 || argument.rfind(L"--help=", 0) == 0) {
            line.Error = Fill(L"Unexpected value after '%1'.", {argument.substr(0, argument.find(L'='))});
            // The first wrong option ends parsing, even after -h.
            return line;
        } else {
            // The dashes are dropped from the message: "-x" and "--x" both report 'x'.
            const size_t dashes = argument[1] == L'-' ? 2 : 1;
            line.Error = Fill(L"Unknown option '%1'.", {argument.substr(dashes)});
            return line;
        }
    }
    // Help wins over the book count: "-h a b" shows the usage, not an error.
    if (line.Help) return line;
    if (books.size() > 1) {
        line.Error = L"name at most one book.";
        return line;
    }
    if (!books.empty()) {
        line.Book = books.front();
        line.BookGiven = true;
    }
    return line;
}

std::vector<std::wstring> ProcessArguments()
{
    std::vector<std::wstring> arguments;
    int count = 0;
    // Entry 0 is the program and is skipped; the array must be freed with LocalFree.
    LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!list) return arguments;
    for (int i = 1; i < count; ++i)
        arguments.emplace_back(list[i]);
    LocalFree(list);
    return arguments;
}

std::wstring UsageText(const std::wstring& program)
{
    return Fill(L"Usage: %1 [options] [book]\n"
                L"Shows the book that this program carries (or the book given).\n"
                L"Exit status: 0 when the book was read, 1 when it cannot be found or read, 2 for wrong "
                L"usage.\n"
                L"\n"
                L"Options:\n"
                L"  --dump          Print the book's structure and the text of every chapter,\n"
                L"                  without a window.\n"
                L"  -?, -h, --help  Displays help on commandline options.\n"
                L"\n"
                L"Arguments:\n"
                L"  book            A compiled book (.exe) or its data file (.dat); by default the\n"
                L"                  book this program is.\n",
                {program});
}

} // namespace winreader
