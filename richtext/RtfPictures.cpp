/*
 * Holds one picture at a time, from startPicture to takePicture: readHex and appendData fill its
 * data, and apply sets its kind, its sizes and the words it keeps for writing back. Objects are
 * numbered as they open and remember where their group starts. The first picture of an object's
 * result becomes the object's own. finishObject then turns the object into a picture run that
 * carries that whole group. Shapes get an index and a flag that finishPicture sets.
 */
#include "richtext/RtfPictures.h"

#include "richtext/RtfReaderState.h"

#include <algorithm>

namespace Rtf::detail {

using RichText::TPicture;
using RichText::TPictureKind;

void TPictures::startPicture()
{
    // One TPictures reads every picture in turn, so a digit left waiting in m_nibble would
    // otherwise pair with the next picture's first digit.
    m_picture = TPicture();
    m_kindSet = false;
    m_nibble = -1;
}

void TPictures::readHex(const char*& p, const char* end)
{
    QByteArray& data = m_picture.Data;
    while (p < end) {
        const char c = *p;
        if (c == '\\' || c == '{' || c == '}') break;
        ++p;
        if (!isHex(c)) continue;
        // Two hex digits make one byte, the first being the high half. m_nibble keeps a lone digit
        // across calls, so "8" before a control word and "9" after it still give 0x89. Characters
        // that are not hex digits, such as line breaks, are passed over.
        if (m_nibble < 0) {
            m_nibble = hexValue(c);
        } else {
            data.append(char(m_nibble << 4 | hexValue(c)));
            m_nibble = -1;
        }
    }
}

bool TPictures::apply(Kw kw, std::string_view name, int value, bool inPicture)
{
    switch (kw) {
    case Kw::k_pngblip:
        setKind(inPicture, TPictureKind::Png, 0);
        return true;
    case Kw::k_jpegblip:
        setKind(inPicture, TPictureKind::Jpeg, 0);
        return true;
    case Kw::k_emfblip:
        setKind(inPicture, TPictureKind::Emf, 0);
        return true;
    case Kw::k_wmetafile:
        // Metafile and bitmap words keep their parameter as KindParam, while the blip words store
        // 0.
        setKind(inPicture, TPictureKind::Wmf, value);
        return true;
    case Kw::k_dibitmap:
        setKind(inPicture, TPictureKind::Dib, value);
        return true;
    case Kw::k_wbitmap:
        setKind(inPicture, TPictureKind::Ddb, value);
        return true;
    case Kw::k_macpict:
        setKind(inPicture, TPictureKind::MacPict, 0);
        return true;
    case Kw::k_pmmetafile:
        setKind(inPicture, TPictureKind::OS2Metafile, value);
        return true;
    case Kw::k_picw:
        m_picture.Size.setWidth(std::clamp(value, 0, 1000000));
        return true;
    case Kw::k_pich:
        m_picture.Size.setHeight(std::clamp(value, 0, 1000000));
        return true;
    case Kw::k_picwgoal:
        m_picture.Goal.setWidth(std::clamp(value, 0, 10 * kMaxTwips));
        return true;
    case Kw::k_pichgoal:
        m_picture.Goal.setHeight(std::clamp(value, 0, 10 * kMaxTwips));
        return true;
    case Kw::k_picscalex:
        m_picture.Scale.setWidth(std::clamp(value, 1, 10000));
        return true;
    case Kw::k_picscaley:
        m_picture.Scale.setHeight(std::clamp(value, 1, 10000));
        return true;
    case Kw::k_piccropl:
    case Kw::k_piccropr:
    case Kw::k_piccropt:
    case Kw::k_piccropb:
    case Kw::k_picbpp:
    case Kw::k_wbmbitspixel:
    case Kw::k_wbmplanes:
    case Kw::k_wbmwidthbytes:
        // Cropping and bitmap words are not acted on; they are kept in Extra as written, e.g.
        // "\piccropl120", for writing the picture back.
        if (inPicture) addWord(name, value);
        return true;
    case Kw::k_picbmp:
        if (inPicture) m_picture.Extra += "\\picbmp";
        return true;
    default:
        return false;
    }
}

void TPictures::setKind(bool inPicture, TPictureKind kind, int param)
{
    // Outside a picture's group the word changes nothing, though apply still reports it as
    // handled.
    if (!inPicture) return;
    m_picture.Kind = kind;
    m_picture.KindParam = param;
    m_kindSet = true;
}

// A property kept as it was written, for writing the picture back.
void TPictures::addWord(std::string_view word, int value)
{
    m_picture.Extra += '\\';
    m_picture.Extra += QByteArray(word.data(), qsizetype(word.size()));
    m_picture.Extra += QByteArray::number(value);
}

TPicture TPictures::takePicture()
{
    TPicture picture = std::move(m_picture);
    m_picture = TPicture();
    // With no kind word read, the PNG or JPEG signature at the start of the data decides, and
    // anything else is taken as Wmf.
    if (!m_kindSet) {
        if (picture.Data.startsWith("\x89PNG"))
            picture.Kind = TPictureKind::Png;
        else if (picture.Data.startsWith("\xFF\xD8\xFF"))
            picture.Kind = TPictureKind::Jpeg;
        else
            picture.Kind = TPictureKind::Wmf;
    }
    return picture;
}

int TPictures::openObject(qsizetype start)
{
    m_objects.push_back(TObject{start, false, TPicture(), 0, 0, 100, 100});
    return int(m_objects.size()) - 1;
}

bool TPictures::applyObjectWord(Kw kw, int value, int object)
{
    switch (kw) {
    case Kw::k_objw:
        if (object >= 0) m_objects[size_t(object)].width = std::clamp(value, 0, kMaxTwips);
        return true;
    case Kw::k_objh:
        if (object >= 0) m_objects[size_t(object)].height = std::clamp(value, 0, kMaxTwips);
        return true;
    default:
        return false;
    }
}

void TPictures::offerResultPicture(int object, TPicture&& picture)
{
    TObject& o = m_objects[size_t(object)];
    // Only the first result picture is kept; later ones are dropped.
    if (!o.hasPicture) {
        o.picture = std::move(picture);
        o.hasPicture = true;
    }
}

std::shared_ptr<TPictureRun> TPictures::finishObject(int index, QByteArrayView data, qsizetype end)
{
    if (index < 0 || size_t(index) >= m_objects.size()) return nullptr;
    TObject& object = m_objects[size_t(index)];
    auto run = std::make_shared<TPictureRun>();
    if (object.hasPicture) {
        run->picture = std::move(object.picture);
    } else {
        // With no picture, only a goal size remains, the object's size scaled by percent: a width
        // of 2880 at scale 100 gives 2880 twips, clamped to kMaxTwips.
        run->picture.Goal = QSize(std::clamp(object.width * object.scaleX / 100, 0, kMaxTwips),
                                  std::clamp(object.height * object.scaleY / 100, 0, kMaxTwips));
    }
    // cutShort moves start to the data's end, so an object cut short keeps no group.
    if (end > object.start) run->objectGroup = data.sliced(object.start, end - object.start).toByteArray();
    return run;
}

int TPictures::openShape()
{
    m_shapePictures.push_back(false);
    return int(m_shapePictures.size()) - 1;
}

} // namespace Rtf::detail
