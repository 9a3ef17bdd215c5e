#pragma once

// The baggage lists of a book as the Linux reader reads them: the option string of an entry,
// the two parallel lists of names and option strings.

#include "WinBook.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace winbook {

// Storage types and actions, as the option string numbers them.
enum : int
{
    kStoreInBook = 0,
    kStoreInDll = 1,
    kHideInBook = 2,
    kHideInDll = 3,
    kDoNotStore = 4,
    kCommandString = 5,
};
enum : int
{
    kActionNone = -1,
    kRunFile = 0,
    kRunWithArguments = 1,
    kPassToBaggageProgram = 2,
    kPassToExternalProgram = 3,
};

// The most entries a baggage list may hold.
constexpr std::size_t MaxBaggageEntries = 10000;

// Reads an option string (UTF-8). Throws TBookError (Format) naming the entry `entryName`.
TBaggageOptions ParseBaggageOptions(const std::string& options, const std::string& entryName);

// Pairs the name and option lists (Windows-1252 bytes) line by line into (name, options) in
// UTF-8. Throws TBookError (Format) naming `source` when they do not belong together.
std::vector<std::pair<std::string, std::string>>
BaggageFromText(std::string_view names, std::string_view options, const std::string& source);

// The name part of a full path name: after the last "\", "/" or ":".
std::string EntryFileNamePart(const std::string& fullName);

} // namespace winbook
