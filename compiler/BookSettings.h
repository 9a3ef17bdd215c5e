#pragma once

#include <QString>

struct TProjectPrefs;

// The settings record written into a compiled book: the full form as "[@@]Settings",
// the section form as "1". Each field is followed by the field separator, the record
// ends with "####" (the full form may add the author block); the entry stores the record
// without its last character.
enum class TBookSettingsForm
{
    Full,
    Section
};

// The record text before the last character is dropped. `randomNumber` is the book's
// RandomNumber (0 to 2147483646), drawn afresh for every compilation; the section form
// has none. Throws TEncodingError for text that Windows-1252 cannot hold.
QString BuildBookSettings(const TProjectPrefs& prefs, TBookSettingsForm form, quint32 randomNumber = 0);

// A random whole number from 0 to 2147483646, from a generator started from the clock.
quint32 NewRandomNumber();

// What every book carries in field 6, and the section form in its field 9.
inline const QString BookSettingsFixedField = QStringLiteral("1");
inline const QString SectionSettingsFixedField = QStringLiteral("00000000");

inline const QString SettingsEntryName = QStringLiteral("[@@]Settings");
inline const QString SectionSettingsEntryName = QStringLiteral("1");
// The book's own icon (the project's custom icon file, unchanged), when it uses one.
inline const QString BookIconEntryName = QStringLiteral("[@@]Icon");
inline const QString HelpEntryName = QStringLiteral("Help For This Book");
inline const QString AnonymousChapterPrefix = QStringLiteral("Anonymous\u00ac");
