#include "win/BookPassword.h"

#include "ReaderPassword.h" // generated in the main build by make_reader_password
#include "reader/PasswordMask.h"

namespace winreader {

std::string BuiltInBookPassword()
{
    std::string password;
    for (int i = 0; i < kBookPasswordLength; ++i)
        password += char(kBookPasswordMasked[i] ^ BookPasswordMask(i));
    return password;
}

} // namespace winreader
