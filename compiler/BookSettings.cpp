/*
 * Builds the text of the settings record written into a compiled book, and draws the book's random
 * number. The permission flags, the fixed field and the help chapter are shared by both forms; the
 * full form adds title, random number and paper colour, and the section form adds title and the
 * section fixed field. Each field is followed by the separator, then "####" closes the record.
 */
#include "compiler/BookSettings.h"

#include "project/ProjectPrefs.h"

#include <QDateTime>

#include <chrono>
#include <random>

namespace {
const QChar kSeparator(0x00A4);
QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

QString BuildBookSettings(const TProjectPrefs& prefs, TBookSettingsForm form, quint32 randomNumber)
{
    QStringList fields{flag(prefs.AllowCopy),
                       flag(prefs.AllowPrint),
                       flag(prefs.AllowFind),
                       flag(prefs.AllowSave),
                       flag(prefs.RecogniseURLs),
                       BookSettingsFixedField,
                       QString::number(prefs.HelpChapter)};
    QString text;
    if (form == TBookSettingsForm::Full) {
        // Full form example: seven shared fields plus these three make ten separated fields. The
        // author block comes after "####" and only when ShowAbout is set.
        fields << (prefs.BookTitle.isEmpty() ? QStringLiteral("Wrenfold Pro") : prefs.BookTitle)
               << QString::number(randomNumber) << QString::number(prefs.PaperColour);
        for (const QString& field : fields)
            text += field + kSeparator;
        text += QStringLiteral("####");
        if (prefs.ShowAbout)
            text += QStringLiteral("\u00e5") + prefs.AuthorText + QStringLiteral("\u00e5\u00bf####");
    } else {
        // Section form example with an empty title: the seven shared fields, "Wrenfold" and
        // "00000000" make nine separated fields, then "####".
        fields << (prefs.BookTitle.isEmpty() ? QStringLiteral("Wrenfold") : prefs.BookTitle)
               << SectionSettingsFixedField;
        for (const QString& field : fields)
            text += field + kSeparator;
        text += QStringLiteral("####");
    }
    return text;
}

quint32 NewRandomNumber()
{
    // The clock count is cut to 32 bits for the seed, so two calls within one clock tick give the
    // same number.
    std::mt19937 generator(quint32(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    // Both bounds are inclusive, so the result is never above 2147483646.
    return std::uniform_int_distribution<quint32>(0, 2147483646u)(generator);
}
