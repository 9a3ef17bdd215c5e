#pragma once

#include <QByteArray>

namespace ArchiveSamples {

// A password with a byte above 0x7F, as the archive passwords have.
inline const QByteArray kPassword("p\xa3ss;w\"rd$`\\!");

// Text that compresses like prose, with a scatter of random bytes; the same for the same salt.
inline QByteArray sample(int size, int salt)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = 2463534242u + quint32(salt);
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = (i % 7 == 0) ? char(x) : "lorem ipsum "[i % 12];
    }
    return data;
}

} // namespace ArchiveSamples
