#pragma once

#include <QByteArray>
#include <QColor>
#include <QPalette>
#include <QString>

#include <optional>

// The preferences record of a project: seventeen positional fields and the author text.
// Stored as the entry "[@@]Preferences" of the project archive.
//
// Record text (Windows-1252): fields 1 to 17 in order, each followed by U+00A4; booleans
// "1" or "0", numbers in signed decimal, the title and the path as they stand. When the
// author text is not empty, U+00E5, the text, U+00E5 U+00BF and "####" follow (whether or
// not ShowAbout is set). Last comes "####". The entry holds the text without its last
// character, so it ends with "###".
struct TProjectPrefs
{
    bool AllowCopy = false;                  // 1
    bool AllowPrint = false;                 // 2
    bool AllowFind = false;                  // 3
    bool AllowSave = false;                  // 4
    bool RecogniseURLs = false;              // 5
                                             // 6, 7: fixed fields (FixedFieldValue), skipped when read
    int HelpChapter = HelpNone;              // 8: 0 none, 1 first chapter, 2 last chapter
    QString BookTitle;                       // 9
    QString CompiledBookPath;                // 10: empty means the compiler asks
    bool SeparateDataFile = false;           // 11
    bool PromptOverwrite = false;            // 12
    bool CompileAsText = false;              // 13
    bool UseCustomIcon = false;              // 14
    int MaxBookSize = 5;                     // 15: megabytes, 1-20
    qint32 PaperColour = DefaultPaperColour; // 16
    bool ShowAbout = false;                  // 17
    QString AuthorText;                      // lines separated by CR LF

    static constexpr int HelpNone = 0;
    static constexpr int HelpFirstChapter = 1;
    static constexpr int HelpLastChapter = 2;
    static constexpr int MinBookSize = 1;
    static constexpr int MaxBookSizeLimit = 20;
    // The system window colour (system colour index 5), written -2147483643.
    static constexpr qint32 DefaultPaperColour = qint32(-2147483643);
    // What this program writes into fields 6 and 7.
    static constexpr char FixedFieldValue[] = "0";

    // Every field at its default. The author text is emptied too, so that one project's
    // author text never travels into the next project.
    void NewPrefs();

    // Applies a record text. Fields 1-5, 8 and 11-14 are the first character of what
    // remains, read as a digit (booleans true only for "1"); 6 and 7 are skipped; 9, 10, 15
    // and 16 are the text before the next separator, the last two as signed decimal
    // numbers; 17 is set when the first character is "1". The author text lies between the
    // first U+00E5 of the rest and the first U+00E5 U+00BF "###"; a record without an
    // author block leaves it empty. MaxBookSize is brought into 1-20.
    // A record that lacks fields or whose numeric fields are not numbers throws
    // TFormatError naming `source` (for example the entry and its archive); nothing is
    // changed then.
    void SetUpPrefs(const QString& record, const QString& source = QString());

    // The record text, ending with "####". Throws TEncodingError when the title, the path
    // or the author text cannot be written so that the record reads back.
    QString RecordText() const;
    // The entry's bytes: the record text in Windows-1252 without its last character.
    QByteArray EntryBytes() const;

    bool operator==(const TProjectPrefs&) const = default;
};

// Checks for the values the preferences dialogs take in: a message naming the value and
// the character that cannot be stored, or an empty string.
QString BookTitleProblem(const QString& title);
QString CompiledBookPathProblem(const QString& path);
QString AuthorTextProblem(const QString& text);

// A custom icon file must be exactly this long: one 32 x 32 image of 16 colours.
inline constexpr qint64 IconFileSize = 766;

// The message shown when a chosen icon file has another size.
QString IconSizeMessage(const QString& fileName, qint64 size);

// Colour values: an RGB colour (red in the lowest byte, then green, then blue, highest
// byte 0) or a system colour (highest byte 0x80, lowest byte the system colour index).
qint32 ColourValue(const QColor& colour);
bool IsSystemColour(qint32 value);
// The RGB colour of a value, or nothing for a system colour.
std::optional<QColor> RgbColour(qint32 value);
// The colour a value shows as: RGB values as they are, system colours from the desktop's
// palette (window background: Base, window text: Text, button face: Button...).
QColor PageColour(qint32 value, const QPalette& palette);
// The palette role that stands for a system colour index (unknown indices: Base).
QPalette::ColorRole SystemColourRole(int index);
