#pragma once

#include <string>

namespace winreader {

// The book archive password, built into the reader when it is built: a book carries no
// settings file of its own.
std::string BuiltInBookPassword();

} // namespace winreader
