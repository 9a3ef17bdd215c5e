#include "reader/BookPassword.h"

#include "ReaderPassword.h" // generated in the build folder by make_reader_password
#include "reader/PasswordMask.h"

QByteArray BuiltInBookPassword()
{
    QByteArray password;
    for (int i = 0; i < kBookPasswordLength; ++i)
        password += char(kBookPasswordMasked[i] ^ BookPasswordMask(i));
    return password;
}
