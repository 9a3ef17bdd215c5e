/*
 * Reads and writes the seventeen-field preferences record and converts the colour values it
 * stores. SetUpPrefs walks the record with a TRecordReader that holds a view of the unread text.
 * Each read checks its field and throws TFormatError naming the field's number and name. The
 * fields go into a local TProjectPrefs that is moved into *this only at the end, so a failed read
 * leaves the object as it was. RecordText first runs the three text checks and only then builds
 * the text, which EntryBytes encodes and shortens by one byte. Colour values pack RGB in the low
 * three bytes or mark a system colour index with the high byte 0x80.
 */
#include "project/ProjectPrefs.h"

#include <algorithm>
#include <limits>

#include "platform/Errors.h"
#include "platform/TextLines.h"
#include "platform/Win1252.h"
#include "project/ChapterList.h"

namespace {

// kAuthorMark opens the author block, and kAuthorEndMark with "###" after a kAuthorMark closes it.
constexpr QChar kAuthorMark = QChar(0x00E5);
constexpr QChar kAuthorEndMark = QChar(0x00BF);

// Built once, on the first call, and shared by the reader and by AuthorTextProblem, so both look
// for the same closing sequence.
const QString& authorEnd()
{
    static const QString end = QString(kAuthorMark) + kAuthorEndMark + QStringLiteral("###");
    return end;
}

// The reader treats only "1" as true, so these two strings are all a boolean field needs.
QString bit(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Reads a record from left to right.
class TRecordReader
{
public:
    // m_rest is a view into `record`, so the record must outlive the reader, as it does inside
    // SetUpPrefs.
    TRecordReader(const QString& record, const QString& source) : m_rest(record), m_source(source) {}

    // Returns the error rather than throwing it, so callers write `throw fail(...)`. Example:
    // source "x.twk" and cause "it ends before field 9 (book title)" give "The preferences record
    // x.twk cannot be read: it ends before field 9 (book title).".
    TFormatError fail(const QString& cause) const
    {
        const QString owner = m_source.isEmpty() ? QStringLiteral("The preferences record")
                                                 : QStringLiteral("The preferences record %1").arg(m_source);
        return TFormatError(QStringLiteral("%1 cannot be read: %2.").arg(owner, cause));
    }

    // The first character as a digit, then on after the next separator.
    int digit(int field, const char* name)
    {
        // Only the first character is checked, and skip then drops the rest of the field unread.
        // "12" followed by a separator therefore reads as 1.
        if (m_rest.isEmpty())
            throw fail(QStringLiteral("it ends before field %1 (%2)")
                           .arg(QString::number(field), QLatin1String(name)));
        const QChar c = m_rest.front();
        if (c < u'0' || c > u'9')
            throw fail(QStringLiteral("field %1 (%2) holds %3, not a digit")
                           .arg(QString::number(field), QLatin1String(name), QuotedValue(QString(c))));
        skip(field, name);
        return c.unicode() - u'0';
    }

    // The text before the next separator, then on after it.
    QString text(int field, const char* name)
    {
        // A separator as the first character gives an empty value, which is valid for the title
        // and the path.
        const qsizetype at = m_rest.indexOf(FieldSeparator);
        if (at < 0)
            throw fail(QStringLiteral("it ends before field %1 (%2)")
                           .arg(QString::number(field), QLatin1String(name)));
        const QString value = m_rest.first(at).toString();
        m_rest = m_rest.sliced(at + 1);
        return value;
    }

    // toInt fails both for text that is not a number and for numbers that do not fit in 32 bits.
    // The second look decides which message the error carries. Example: "3000000000" parses with
    // toLongLong, so it is reported as outside the range. "99999999999999999999" is too long even
    // for that, but it is all digits, so it gets the same message. "12a" is "not a number".
    qint32 number(int field, const char* name)
    {
        const QString value = text(field, name);
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok) {
            bool digits = false;
            value.toLongLong(&digits);
            const bool longDigits =
                !value.isEmpty() &&
                std::all_of(value.begin() + (value.front() == u'-' || value.front() == u'+'), value.end(),
                            [](QChar c) { return c.isDigit(); });
            throw fail((digits || longDigits)
                           ? QStringLiteral("field %1 (%2) holds %3, a number outside %4 to %5")
                                 .arg(QString::number(field), QLatin1String(name), QuotedValue(value))
                                 .arg(std::numeric_limits<qint32>::min())
                                 .arg(std::numeric_limits<qint32>::max())
                           : QStringLiteral("field %1 (%2) holds %3, not a number")
                                 .arg(QString::number(field), QLatin1String(name), QuotedValue(value)));
        }
        return n;
    }

    // Moves past the next separator without looking at the field. It throws when no separator is
    // left.
    void skip(int field, const char* name)
    {
        const qsizetype at = m_rest.indexOf(FieldSeparator);
        if (at < 0)
            throw fail(QStringLiteral("field %1 (%2) is not closed by a separator")
                           .arg(QString::number(field), QLatin1String(name)));
        m_rest = m_rest.sliced(at + 1);
    }

    // Does not throw on an empty rest. The skip of field 17 that follows is what reports a missing
    // field.
    bool startsWithOne() const { return !m_rest.isEmpty() && m_rest.front() == u'1'; }
    QStringView rest() const { return m_rest; }

private:
    // The unread part of the record. Every successful read moves it past one separator.
    QStringView m_rest;
    QString m_source;
};

} // namespace

// Assigning a default-constructed value resets every member, AuthorText and PaperColour included.
void TProjectPrefs::NewPrefs()
{
    *this = TProjectPrefs();
}

void TProjectPrefs::SetUpPrefs(const QString& record, const QString& source)
{
    // Every field is read into p. A throw anywhere below leaves *this untouched.
    TProjectPrefs p;
    TRecordReader r(record, source);
    p.AllowCopy = r.digit(1, "allow copy") == 1;
    p.AllowPrint = r.digit(2, "allow print") == 1;
    p.AllowFind = r.digit(3, "allow find") == 1;
    p.AllowSave = r.digit(4, "allow save") == 1;
    p.RecogniseURLs = r.digit(5, "recognise URLs") == 1;
    // Whatever fields 6 and 7 hold is dropped, and RecordText writes FixedFieldValue back.
    r.skip(6, "fixed field");
    r.skip(7, "fixed field");
    // A reader knows 0, 1 and 2 only: any other digit means no help chapter.
    p.HelpChapter = r.digit(8, "help chapter");
    if (p.HelpChapter > HelpLastChapter) p.HelpChapter = HelpNone;
    p.BookTitle = r.text(9, "book title");
    p.CompiledBookPath = r.text(10, "compiled book");
    p.SeparateDataFile = r.digit(11, "separate data file") == 1;
    p.PromptOverwrite = r.digit(12, "prompt overwrite") == 1;
    p.CompileAsText = r.digit(13, "compile as text") == 1;
    p.UseCustomIcon = r.digit(14, "use custom icon") == 1;
    // The spin edit that shows the size keeps it within its range.
    p.MaxBookSize = std::clamp(int(r.number(15, "maximum book size")), MinBookSize, MaxBookSizeLimit);
    // No range check here: whether the value is an RGB or a system colour is decided only when it
    // is shown.
    p.PaperColour = r.number(16, "paper colour");
    // Read before the skip, because the skip consumes field 17.
    p.ShowAbout = r.startsWithOne();
    r.skip(17, "show about");

    // The author block. A record without one gives an empty author text: the text held
    // for the previous project must not stay with this one.
    const QStringView rest = r.rest();
    // Example: a rest of "åHiå¿#######" gives start 0 and end 3, and the slice from 1 of length 2
    // is "Hi". Without any U+00E5, start is -1 and AuthorText keeps the empty default.
    const qsizetype start = rest.indexOf(kAuthorMark);
    const qsizetype end = rest.indexOf(authorEnd());
    // With an empty author text, the rest "åå¿###…" gives start 0 and end 1, and the slice has
    // length 0.
    if (start >= 0 && end > start) p.AuthorText = rest.sliced(start + 1, end - start - 1).toString();
    *this = std::move(p);
}

QString TProjectPrefs::RecordText() const
{
    // Every check runs before any text is built. The first non-empty message, in the order title,
    // path, author, is thrown.
    for (const QString& problem : {BookTitleProblem(BookTitle), CompiledBookPathProblem(CompiledBookPath),
                                   AuthorTextProblem(AuthorText)})
        if (!problem.isEmpty()) throw TEncodingError(problem);
    const QChar sep = FieldSeparator;
    QString text;
    // Fields 1 to 5, each followed by the separator.
    for (bool b : {AllowCopy, AllowPrint, AllowFind, AllowSave, RecogniseURLs})
        text += bit(b) + sep;
    // Fields 6 and 7 are always FixedFieldValue, whatever the record read held.
    text += QLatin1String(FixedFieldValue) + sep + QLatin1String(FixedFieldValue) + sep;
    text += QString::number(HelpChapter) + sep;
    // Fields 9 and 10 are written as they stand. The checks above ensure that neither contains the
    // separator or a line break.
    text += BookTitle + sep + CompiledBookPath + sep;
    for (bool b : {SeparateDataFile, PromptOverwrite, CompileAsText, UseCustomIcon})
        text += bit(b) + sep;
    // Fields 15, 16 and 17. The two numbers are written in signed decimal, and the last field is a
    // bit.
    text += QString::number(MaxBookSize) + sep + QString::number(PaperColour) + sep + bit(ShowAbout) + sep;
    // Example: AuthorText "Hi" adds "åHiå¿####". The final "####" below follows it, and SetUpPrefs
    // finds the closing sequence inside that.
    if (!AuthorText.isEmpty())
        text += kAuthorMark + AuthorText + kAuthorMark + kAuthorEndMark + QStringLiteral("####");
    text += QStringLiteral("####");
    return text;
}

QByteArray TProjectPrefs::EntryBytes() const
{
    // chop removes exactly one "#", because "#" takes one byte in Windows-1252, so the entry ends
    // with "###".
    QByteArray bytes = Win1252::encode(RecordText());
    bytes.chop(1);
    return bytes;
}

namespace {

// At most one message: the separator is looked for only when no line break or NUL is found. A
// separator inside the value would split the field on reading and shift every later field.
QString oneLineFieldProblem(const char* kind, const QString& value)
{
    const QString what = QStringLiteral("The %1 %2").arg(QLatin1String(kind), QuotedValue(value));
    QString problem = TextProblem(what, value, LineBreakAndNulCharacters,
                                  QStringLiteral("cannot stand in a one-line field of the preferences"));
    if (problem.isEmpty() && value.contains(FieldSeparator))
        problem = QStringLiteral("%1 contains %2, which separates the fields of the preferences record.")
                      .arg(what, DescribeCharacter(FieldSeparator.unicode()));
    return problem;
}

} // namespace

QString BookTitleProblem(const QString& title)
{
    return oneLineFieldProblem("book title", title);
}

QString CompiledBookPathProblem(const QString& path)
{
    return oneLineFieldProblem("compiled book path", path);
}

// Only NUL is refused here. The author text may hold CR LF, since its block is found by marks and
// not by separators.
QString AuthorTextProblem(const QString& text)
{
    const QString what = QStringLiteral("The author text");
    QString problem =
        TextProblem(what, text, QStringView(u"\0", 1), QStringLiteral("cannot be stored in a record"));
    // The block ends at the first U+00E5 U+00BF "###" after its opening U+00E5.
    if (problem.isEmpty() && (QString(kAuthorMark) + text).contains(authorEnd())) {
        // The prepended mark stands for the opening U+00E5 the record puts before the text.
        // Example: a text "¿###x" becomes "å¿###x", which contains the closing sequence, and would
        // close the block at once.
        const QString closing = QString(kAuthorMark) + kAuthorEndMark + QStringLiteral("###");
        // Chooses the message: the whole closing sequence lies inside the text, or the text only
        // begins with its last four characters.
        problem = text.contains(closing)
                      ? QStringLiteral("%1 contains the characters %2, which close the author text in the "
                                       "preferences record.")
                            .arg(what, QuotedValue(closing))
                      : QStringLiteral("%1 begins with the characters %2, which together with the character "
                                       "before the text would close it in the preferences record.")
                            .arg(what, QuotedValue(closing.mid(1)));
    }
    return problem;
}

// The lines are broken with CR LF, and the size is given in decimal bytes.
QString IconSizeMessage(const QString& fileName, qint64 size)
{
    return QStringLiteral(
               "The icon needs to be 32x32 and 16 colours only,\r\nwhich should amount to 766 bytes.\r\n") +
           fileName + QStringLiteral(" is ") + QString::number(size) + QStringLiteral(" bytes.");
}

// Converting to RGB first lets colours given in other specs pack too. The high byte stays 0, so
// the result is never a system colour. Example: red 255, green 128, blue 0 give 0x0080FF.
qint32 ColourValue(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return qint32(quint32(rgb.red()) | quint32(rgb.green()) << 8 | quint32(rgb.blue()) << 16);
}

// Looks only at the high byte. Example: -2147483643 is 0x80000005 as an unsigned value, so it is a
// system colour with index 5.
bool IsSystemColour(qint32 value)
{
    return (quint32(value) >> 24) == 0x80;
}

// Any non-zero high byte gives nothing, not only 0x80.
std::optional<QColor> RgbColour(qint32 value)
{
    const quint32 v = quint32(value);
    if (v >> 24 != 0) return std::nullopt;
    return QColor(int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF));
}

// Negative indices, 25 and indices above 30 take the default, Base.
QPalette::ColorRole SystemColourRole(int index)
{
    // The desktop colours of the system colour indices, by the part of the desktop each
    // one paints.
    switch (index) {
    case 0:
        return QPalette::Midlight; // scroll bar
    case 1:
        return QPalette::Dark; // desktop
    case 2:
        return QPalette::Highlight; // active title bar
    case 3:
        return QPalette::Mid; // inactive title bar
    case 4:
        return QPalette::Window; // menu
    case 5:
        return QPalette::Base; // window background
    case 6:
        return QPalette::Shadow; // window frame
    case 7:
        return QPalette::WindowText; // menu text
    case 8:
        return QPalette::Text; // window text
    case 9:
        return QPalette::HighlightedText; // title bar text
    case 10:
        return QPalette::Window; // active border
    case 11:
        return QPalette::Window; // inactive border
    case 12:
        return QPalette::Mid; // application workspace
    case 13:
        return QPalette::Highlight; // selection
    case 14:
        return QPalette::HighlightedText; // selected text
    case 15:
        return QPalette::Button; // button face
    case 16:
        return QPalette::Dark; // button shadow
    case 17:
        return QPalette::PlaceholderText; // grey text
    case 18:
        return QPalette::ButtonText; // button text
    case 19:
        return QPalette::WindowText; // inactive title bar text
    case 20:
        return QPalette::Light; // button highlight
    case 21:
        return QPalette::Shadow; // dark 3D shadow
    case 22:
        return QPalette::Midlight; // 3D light
    case 23:
        return QPalette::ToolTipText; // tooltip text
    case 24:
        return QPalette::ToolTipBase; // tooltip background
    case 26:
        return QPalette::Link; // hot-tracked item
    case 27:
        return QPalette::Highlight; // active title bar gradient
    case 28:
        return QPalette::Mid; // inactive title bar gradient
    case 29:
        return QPalette::Highlight; // highlighted menu item
    case 30:
        return QPalette::Window; // menu bar
    default:
        return QPalette::Base;
    }
}

// Values whose high byte is neither 0 nor 0x80 are drawn from their low three bytes, whereas
// RgbColour returns nothing for them.
QColor PageColour(qint32 value, const QPalette& palette)
{
    const quint32 v = quint32(value);
    // The low byte is the index, and the colour comes from the palette's Active group.
    if (IsSystemColour(value)) return palette.color(QPalette::Active, SystemColourRole(int(v & 0xFF)));
    return QColor(int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF));
}
