#pragma once

#include "richtext/RichText.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// Files embedded in a chapter as objects. An object is kept as its rich-text group: the
// object's class, its data in the OLE 1 form that word processors read, and a result picture
// that every reader can show (the picture itself, or an icon with the file's name).
namespace EmbeddedObject {

// A file packed as the desktop's packager does it: the name shown, the original path and
// the file's bytes.
struct TPackage
{
    QString Label;
    QString SourcePath;
    QByteArray Data;
};

// The largest file that can be embedded.
constexpr qint64 kMaxBytes = 32 * 1024 * 1024;

// The object data of a package: an OLE 1 stream of class "Package" with its native data.
QByteArray packageData(const TPackage& package);
// Reads object data back; nothing when it is no package.
std::optional<TPackage> parsePackage(const QByteArray& objectData);

// The whole object group for a package shown by `result` at `scale` percent.
QByteArray objectGroup(const TPackage& package, const RichText::TPicture& result, int scale = 100);

// The picture an embedded file shows: the file itself when it is a picture (PNG or JPEG keep
// their bytes, other pictures become PNG), else an icon with the file's name.
RichText::TPicture resultFor(const TPackage& package);
// The icon of a file that is no picture, at 1x pixels of 96 per inch.
QImage fileIcon(const QString& label);

// What a group says of its object.
struct TInfo
{
    QString ClassName;               // "Package", "Paint.Picture"...; empty when not given
    std::optional<TPackage> Package; // the embedded file, when it is one
    qint64 DataBytes = 0;            // the size of the object's data
};
TInfo describe(const QByteArray& group);

// The group with the object and its result picture scaled to `percent`.
QByteArray rescaled(const QByteArray& group, int percent);

} // namespace EmbeddedObject
