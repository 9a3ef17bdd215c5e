#include "compiler/CompilerSupport.h"

#include "compiler/FileOperator.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString threeDigits(double value)
{
    if (value <= 0) return QStringLiteral("0");
    // Round to three significant digits, then write without an exponent.
    const int magnitude = int(std::floor(std::log10(value)));
    const int decimals = std::max(0, 2 - magnitude);
    const double scale = std::pow(10.0, 2 - magnitude);
    const double rounded = std::round(value * scale) / scale;
    // The locale's decimal separator, never a digit-group separator ("1020", not "1,020").
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    QString text = locale.toString(rounded, 'f', decimals);
    const QString point = locale.decimalPoint();
    if (decimals > 0 && text.contains(point)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text;
}

const char* kReportHeading = "List of external files referenced by ";
const char* kReportRemark = "*Remember, the files and paths listed start from your compiled books directory.";

} // namespace

QString SizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" Byte") +
               (bytes > 1 ? QStringLiteral("s") : QString());
    if (bytes < 1048576)
        return threeDigits(double(bytes) / 1024) + QStringLiteral(" KByte") +
               (bytes > 1024 ? QStringLiteral("s") : QString());
    const double megabytes = double(bytes) / 1048576;
    return threeDigits(megabytes) + QStringLiteral(" MByte") +
           (megabytes > 1 ? QStringLiteral("s") : QString());
}

namespace {

const QString kWorkingPrefix = QStringLiteral("TarnwickPro-");
// The one shared folder that earlier versions of the program used.
const QString kLegacyWorkingName = QStringLiteral("TarnwickPro");

// The working folders this process made and has not removed yet. One user-interface
// thread makes and removes them; the lock only keeps the list sound should that change.
QStringList& ownFolders()
{
    static QStringList folders;
    return folders;
}

std::mutex& ownFoldersLock()
{
    static std::mutex lock;
    return lock;
}

bool deleteTree(const QString& path)
{
    TFileOperator op;
    op.Operation = TFileOperator::foDelete;
    op.Flags = TFileOperator::foNoConfirmation | TFileOperator::foSilent;
    op.Source = path;
    return op.Execute();
}

} // namespace

QString WorkingFolderLocation()
{
    return QDir::tempPath();
}

QString CreateWorkingFolder()
{
    SweepStaleWorkingFolders();
    const QString location = WorkingFolderLocation();
    QByteArray pattern =
        QFile::encodeName(QDir(location).filePath(kWorkingPrefix + QStringLiteral("XXXXXX")));
    // A fresh folder of a unique name, made private (mode 0700) by mkdtemp itself: no
    // other run, process or user can have it, and nothing planted there can be reused.
    if (!::mkdtemp(pattern.data()))
        throw TFileError(
            QStringLiteral("No working folder can be created in %1: %2.")
                .arg(QDir::toNativeSeparators(location), QString::fromLocal8Bit(strerror(errno))));
    const QString path = QFile::decodeName(pattern);
    const std::lock_guard<std::mutex> guard(ownFoldersLock());
    ownFolders() << path;
    return path;
}

bool RemoveWorkingFolder(const QString& path)
{
    {
        const std::lock_guard<std::mutex> guard(ownFoldersLock());
        if (!ownFolders().contains(path)) return false; // not ours: never deleted
    }
    const bool removed = deleteTree(path);
    if (removed) {
        const std::lock_guard<std::mutex> guard(ownFoldersLock());
        ownFolders().removeAll(path);
    }
    return removed;
}

QStringList OwnWorkingFolders()
{
    const std::lock_guard<std::mutex> guard(ownFoldersLock());
    return ownFolders();
}

void RemoveOwnWorkingFolders()
{
    for (const QString& path : OwnWorkingFolders())
        RemoveWorkingFolder(path);
}

int SweepStaleWorkingFolders(const QDateTime& now)
{
    const QString location = WorkingFolderLocation();
    const QStringList own = OwnWorkingFolders();
    const time_t limit = time_t(now.toSecsSinceEpoch()) - 24 * 60 * 60;
    int swept = 0;
    const QStringList names =
        QDir(location).entryList({kWorkingPrefix + QStringLiteral("*"), kLegacyWorkingName},
                                 QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name != kLegacyWorkingName && name.size() != kWorkingPrefix.size() + 6)
            continue; // only names this program makes
        const QString path = QDir(location).filePath(name);
        if (own.contains(path)) continue;
        // A real folder (no link) of this user, untouched for more than a day: what an
        // interrupted run of an earlier process left. Anything else stays as it is.
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid() || st.st_mtime > limit)
            continue;
        if (deleteTree(path)) ++swept;
    }
    return swept;
}

QString BookExeName(const QString& dataPath)
{
    const QFileInfo info(dataPath);
    return (info.suffix().isEmpty() ? info.fileName() : info.completeBaseName()) + QStringLiteral(".exe");
}

QString ExternalReportCaption(int count)
{
    if (count == 1) return QStringLiteral("One Externally Referenced File");
    return QString::number(count) + QStringLiteral(" Externally Referenced Files");
}

QString ExternalReportText(const QString& bookExeName, const QDate& date, const QStringList& names)
{
    QStringList lines;
    lines << QLatin1String(kReportHeading) + bookExeName
          << QStringLiteral("Generated ") + QLocale().toString(date, QLocale::ShortFormat) << QString()
          << QString();
    lines << names;
    lines << QString() << QString() << QLatin1String(kReportRemark) << QString();
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QStringList ExternalReportPrintLines(const QString& bookExeName, const QDate& date, const QStringList& names)
{
    const QString indent(10, u' ');
    QStringList lines{QString(), QString(), QString(), QString(), QString()};
    lines << indent + QLatin1String(kReportHeading) + bookExeName
          << indent + QStringLiteral("Generated ") + QLocale().toString(date, QLocale::ShortFormat)
          << QString() << QString();
    for (const QString& name : names)
        lines << indent + name;
    lines << QString() << QString() << indent + QLatin1String(kReportRemark) << QString();
    return lines;
}
