/*
 * Carries out one copy, delete or move of a path with std::filesystem, and each step reports
 * failure through fail(), which stores the message for LastError() and returns false. Execute
 * clears the last error and picks the step from Operation. Copy and move ask before replacing an
 * existing destination, through the platform's message dialog, unless foNoConfirmation is set.
 * Paths go to the standard library in the local file-name encoding and appear in messages with
 * native separators.
 */
#include "compiler/FileOperator.h"

#include "platform/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Converts through QFile::encodeName, so the path reaches the standard library in the encoding the
// platform uses for file names.
fs::path toPath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString why(const std::error_code& ec)
{
    return QString::fromLocal8Bit(ec.message().c_str());
}

} // namespace

bool TFileOperator::fail(const QString& message)
{
    m_lastError = message;
    return false;
}

bool TFileOperator::Execute()
{
    m_lastError.clear();
    // An empty Source fails every operation before any file is touched.
    if (Source.isEmpty()) return fail(QStringLiteral("No file was named for the file operation."));
    switch (Operation) {
    case foCopy:
        return copy();
    case foDelete:
        return remove();
    case foMove:
    // Rename is the same step as move: both go through fs::rename, with its fallback for different
    // file systems.
    case foRename:
        return move();
    }
    return false;
}

bool TFileOperator::copy()
{
    const fs::path from = toPath(Source);
    const fs::path to = toPath(Destination);
    std::error_code ec;
    if (!fs::is_regular_file(from, ec))
        return fail(
            QStringLiteral("%1 cannot be copied: it is not a file that can be read.").arg(shown(Source)));
    if (fs::exists(to, ec)) {
        // A destination that is the source itself counts as a finished copy, and nothing is
        // written.
        if (fs::equivalent(from, to, ec)) return true;
        if (fs::is_directory(to, ec))
            return fail(QStringLiteral("%1 cannot be copied to %2: that is a folder.")
                            .arg(shown(Source), shown(Destination)));
        if (!(Flags & foNoConfirmation) &&
            Dialogs().MessageDlg(
                QStringLiteral("%1 already exists.\r\nDo you want to replace it?").arg(shown(Destination)),
                TMsgDlgType::mtConfirmation, mbYes | mbNo) != mbYes)
            return fail(QStringLiteral("The copy to %1 was not made.").arg(shown(Destination)));
    }
    const fs::path folder = to.parent_path();
    if (!folder.empty() && !fs::exists(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec)
            return fail(QStringLiteral("The folder %1 cannot be created: %2.")
                            .arg(shown(QString::fromStdString(folder.string())), why(ec)));
    }
    // Write beside the destination and rename into place: never a half-written file.
    fs::path part = to;
    part += ".part";
    // overwrite_existing lets a .part file left by an earlier copy be replaced.
    fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(part, to, ec);
    if (ec) {
        std::error_code ignored;
        // The .part file is removed after a failed copy or rename; an error from that removal is
        // not reported.
        fs::remove(part, ignored);
        return fail(
            QStringLiteral("%1 cannot be copied to %2: %3.").arg(shown(Source), shown(Destination), why(ec)));
    }
    return true;
}

bool TFileOperator::remove()
{
    const fs::path target = toPath(Source);
    std::error_code ec;
    // symlink_status looks at a link itself, so a link whose target is missing still counts as
    // present and is deleted.
    const fs::file_status status = fs::symlink_status(target, ec);
    if (!fs::exists(status)) return true;
    // remove_all deletes symbolic links themselves and never descends through them.
    fs::remove_all(target, ec);
    if (ec) return fail(QStringLiteral("%1 cannot be deleted: %2.").arg(shown(Source), why(ec)));
    return true;
}

bool TFileOperator::move()
{
    std::error_code ec;
    const fs::path from = toPath(Source);
    const fs::path to = toPath(Destination);
    if (!fs::exists(fs::symlink_status(from, ec)))
        return fail(QStringLiteral("%1 cannot be moved: it does not exist.").arg(shown(Source)));
    if (fs::exists(to, ec) && !(Flags & foNoConfirmation) &&
        Dialogs().MessageDlg(
            QStringLiteral("%1 already exists.\r\nDo you want to replace it?").arg(shown(Destination)),
            TMsgDlgType::mtConfirmation, mbYes | mbNo) != mbYes)
        return fail(QStringLiteral("%1 was not moved.").arg(shown(Source)));
    fs::rename(from, to, ec);
    // rename cannot cross file systems; in that case the tree is copied with links kept as links,
    // and the source is removed only after the whole copy has succeeded.
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        fs::copy(from, to,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing |
                     fs::copy_options::copy_symlinks,
                 ec);
        if (!ec) fs::remove_all(from, ec);
    }
    if (ec)
        return fail(
            QStringLiteral("%1 cannot be moved to %2: %3.").arg(shown(Source), shown(Destination), why(ec)));
    return true;
}
