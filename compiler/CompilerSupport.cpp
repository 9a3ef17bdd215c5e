#include "compiler/CompilerSupport.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString threeDigits(double value)
{
    if (value <= 0)
        return QStringLiteral("0");
    // Round to three significant digits, then write without an exponent.
    const int magnitude = int(std::floor(std::log10(value)));
    const int decimals = std::max(0, 2 - magnitude);
    const double scale = std::pow(10.0, 2 - magnitude);
    const double rounded = std::round(value * scale) / scale;
    QString text = QLocale().toString(rounded, 'f', decimals);
    const QString point = QLocale().decimalPoint();
    if (decimals > 0 && text.contains(point)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

const char* kReportHeading = "List of external files referenced by ";
const char* kReportRemark = "*Remember, the files and paths listed start from your compiled books directory.";

} // namespace

QString SizeText(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" Byte") + (bytes > 1 ? QStringLiteral("s") : QString());
    if (bytes < 1048576)
        return threeDigits(double(bytes) / 1024) + QStringLiteral(" KByte") + (bytes > 1024 ? QStringLiteral("s") : QString());
    const double megabytes = double(bytes) / 1048576;
    return threeDigits(megabytes) + QStringLiteral(" MByte") + (megabytes > 1 ? QStringLiteral("s") : QString());
}

QString TemporaryFolderPath()
{
    return QDir(QDir::tempPath()).filePath(QStringLiteral("TarnwickPro"));
}

QString PrepareTemporaryFolder()
{
    const QString path = TemporaryFolderPath();
    const QByteArray raw = QFile::encodeName(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (::mkdir(raw.constData(), 0700) != 0 && errno != EEXIST)
        throw TFileError(QStringLiteral("The working folder %1 cannot be created: %2.")
                             .arg(shown, QString::fromLocal8Bit(strerror(errno))));
    struct stat st;
    if (::lstat(raw.constData(), &st) != 0)
        throw TFileError(QStringLiteral("The working folder %1 cannot be examined: %2.")
                             .arg(shown, QString::fromLocal8Bit(strerror(errno))));
    if (S_ISLNK(st.st_mode))
        throw TFileError(QStringLiteral("The working folder %1 is a symbolic link; it is not used, so that "
                                        "nobody can redirect the compilation. Remove it and try again.")
                             .arg(shown));
    if (!S_ISDIR(st.st_mode))
        throw TFileError(QStringLiteral("The working folder %1 is not a folder. Remove it and try again.").arg(shown));
    if (st.st_uid != ::geteuid())
        throw TFileError(QStringLiteral("The working folder %1 belongs to another user; it is not used. "
                                        "Set TMPDIR to a folder of your own, or remove it, and try again.")
                             .arg(shown));
    if ((st.st_mode & 0777) != 0700 && ::chmod(raw.constData(), 0700) != 0)
        throw TFileError(QStringLiteral("The working folder %1 cannot be made private: %2.")
                             .arg(shown, QString::fromLocal8Bit(strerror(errno))));
    return path;
}

QString BookExeName(const QString& dataPath)
{
    const QFileInfo info(dataPath);
    return (info.suffix().isEmpty() ? info.fileName() : info.completeBaseName()) + QStringLiteral(".exe");
}

QString ExternalReportCaption(int count)
{
    if (count == 1)
        return QStringLiteral("One Externally Referenced File");
    return QString::number(count) + QStringLiteral(" Externally Referenced Files");
}

QString ExternalReportText(const QString& bookExeName, const QDate& date, const QStringList& names)
{
    QStringList lines;
    lines << QLatin1String(kReportHeading) + bookExeName
          << QStringLiteral("Generated ") + QLocale().toString(date, QLocale::ShortFormat) << QString() << QString();
    lines << names;
    lines << QString() << QString() << QLatin1String(kReportRemark) << QString();
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QStringList ExternalReportPrintLines(const QString& bookExeName, const QDate& date, const QStringList& names)
{
    const QString indent(10, u' ');
    QStringList lines{QString(), QString(), QString(), QString(), QString()};
    lines << indent + QLatin1String(kReportHeading) + bookExeName
          << indent + QStringLiteral("Generated ") + QLocale().toString(date, QLocale::ShortFormat) << QString()
          << QString();
    for (const QString& name : names)
        lines << indent + name;
    lines << QString() << QString() << indent + QLatin1String(kReportRemark) << QString();
    return lines;
}
