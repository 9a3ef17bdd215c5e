#pragma once

// What the RTF reader keeps of pictures, embedded objects and shapes: the picture being read
// (its properties and data), each object's size and result picture, and for each shape
// whether its picture property or its text box has been read. Internal to the reader.

#include "richtext/RtfModel.h"
#include "richtext/RtfSyntax.h"

#include <QByteArrayView>

#include <memory>
#include <string_view>
#include <vector>

namespace Rtf::detail {

struct TObject
{
    qsizetype start = 0; // offset of its group's "{"
    bool hasPicture = false;
    RichText::TPicture picture;
    int width = 0, height = 0; // twips
    int scaleX = 100, scaleY = 100;
};

class TPictures
{
public:
    // --- the picture being read ---
    void startPicture();
    // Hex digits of the picture's data, from `p` up to the next control word or group.
    void readHex(const char*& p, const char* end);
    // Binary data (\binN).
    void appendData(const char* data, qsizetype size) { m_picture.Data.append(data, size); }
    // Acts on a picture property word (`inPicture`: it stands in a picture's group); false
    // for other words.
    bool apply(Kw kw, std::string_view name, int value, bool inPicture);
    // The picture read, its kind told by its data when no word gave it.
    RichText::TPicture takePicture();

    // --- objects ---
    // A new object whose group starts at `start`; its index.
    int openObject(qsizetype start);
    // Acts on an object's size word for the object `object` is (-1: none); false for other
    // words.
    bool applyObjectWord(Kw kw, int value, int object);
    // The first picture of an object's result is the object's.
    void offerResultPicture(int object, RichText::TPicture&& picture);
    // An object cut short by the end of the data: no whole group to keep.
    void cutShort(int object, qsizetype end) { m_objects[size_t(object)].start = end; }
    // The object's run: its result picture (or its size when it has none) and its whole group,
    // which ends at `end`; null for no object.
    std::shared_ptr<TPictureRun> finishObject(int object, QByteArrayView data, qsizetype end);

    // --- shapes ---
    int openShape();
    bool shapeShown(int shape) const { return m_shapePictures[size_t(shape)]; }
    void setShapeShown(int shape) { m_shapePictures[size_t(shape)] = true; }
    // The name of the shape property being read.
    QString& propertyName() { return m_propertyName; }

private:
    void setKind(bool inPicture, RichText::TPictureKind kind, int param);
    void addWord(std::string_view word, int value);

    RichText::TPicture m_picture;
    bool m_kindSet = false;
    int m_nibble = -1; // the first hex digit of a byte, -1 when none waits
    std::vector<TObject> m_objects;
    std::vector<bool> m_shapePictures; // per shape: whether its picture or its text was read
    QString m_propertyName;
};

} // namespace Rtf::detail
