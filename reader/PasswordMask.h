#pragma once

// The mask over the book archive password that the reader carries, so that the password
// does not stand in the program as readable text. It hides; it does not protect: anyone
// with the program can recover the password, as with any built-in key.
inline constexpr unsigned char BookPasswordMask(int i)
{
    return static_cast<unsigned char>(0x5A + 37 * i + 11 * i * i);
}
