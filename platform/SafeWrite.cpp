/*
 * Removes the leftover temporary copies beside a file, judging each one by name, type, owner, age
 * and first bytes. The age test needs the process start on the wall clock, computed once from
 * /proc and the boot clock. A mutex-guarded set makes each path swept once per process.
 */
#include "platform/SafeWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// When this process started, in nanoseconds of the wall clock: the start in ticks since
// boot (from /proc), carried over to the wall clock through the time since boot now.
qint64 processStartNs()
{
    static const qint64 start = [] {
        timespec now{}, boot{};
        clock_gettime(CLOCK_REALTIME, &now);
        clock_gettime(CLOCK_BOOTTIME, &boot);
        const qint64 nowNs = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
        std::ifstream stat("/proc/self/stat");
        std::string line;
        std::getline(stat, line);
        // The command name may hold spaces and parentheses: fields count from the last ")".
        const auto close = line.rfind(')');
        // When the line cannot be parsed, the start falls back to the time of this first call.
        if (close == std::string::npos) return nowNs;
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        unsigned long long ticks = 0;
        // Counting the first field after ")" as field 3, field 22 is the start time in clock ticks
        // since boot.
        for (int i = 3; i <= 22 && fields >> field; ++i)
            if (i == 22) ticks = std::stoull(field);
        const long hz = sysconf(_SC_CLK_TCK);
        if (ticks == 0 || hz <= 0) return nowNs;
        const qint64 sinceBootNs = qint64(boot.tv_sec) * 1000000000 + boot.tv_nsec;
        const qint64 startSinceBootNs = qint64(ticks) * (1000000000 / hz);
        // Example: at 100 ticks a second, 500 ticks is 5 s after boot. With the boot clock at 65 s
        // the process has run 60 s, so the start is now minus 60 s.
        return nowNs - (sinceBootNs - startSinceBootNs);
    }();
    return start;
}

bool isTemporarySuffix(QStringView suffix)
{
    if (suffix.size() != 6) return false;
    for (QChar c : suffix)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return false;
    return true;
}

} // namespace

int SweepWriteLeftovers(const QString& path, QByteArrayView signature)
{
    static QMutex mutex;
    static QSet<QString> swept;
    const QFileInfo target(path);
    const QString key = target.absoluteFilePath();
    {
        QMutexLocker lock(&mutex);
        // The path is marked before sweeping, so a sweep that finds or removes nothing is not
        // retried.
        if (swept.contains(key)) return 0;
        swept.insert(key);
    }
    QByteArray begins = signature.toByteArray();
    if (begins.isEmpty()) {
        // Only a regular file is opened: a pipe would wait for a writer.
        struct stat own;
        if (::stat(QFile::encodeName(path).constData(), &own) != 0 || !S_ISREG(own.st_mode)) return 0;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return 0;
        // Up to four bytes of the file serve as the signature; an empty or unreadable file gives
        // none, and nothing is removed.
        begins = file.read(4);
        if (begins.isEmpty()) return 0;
    }
    const QString prefix = target.fileName() + u'.';
    const QDir folder = target.absoluteDir();
    int removed = 0;
    const QStringList names =
        folder.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        // The wildcard matches any six characters, so the suffix is checked again for letters and
        // digits only.
        if (!name.startsWith(prefix) || !isTemporarySuffix(QStringView(name).sliced(prefix.size()))) continue;
        const QString leftover = folder.filePath(name);
        struct stat st;
        // lstat does not follow links, so a symbolic link is not regular and is skipped.
        if (::lstat(QFile::encodeName(leftover).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::getuid())
            continue;
        const qint64 writtenNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        if (writtenNs >= processStartNs()) continue;
        QFile copy(leftover);
        if (!copy.open(QIODevice::ReadOnly)) continue;
        const QByteArray head = copy.read(begins.size());
        copy.close();
        // A head shorter than the signature still matches when it is its beginning, as in a copy
        // cut off early.
        if (!begins.startsWith(head)) continue;
        if (QFile::remove(leftover)) ++removed;
    }
    return removed;
}
