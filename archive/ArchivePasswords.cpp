/*
 * Reads the archive passwords from an INI-style UTF-8 file beside the program and keeps them as
 * one instance that is loaded when first asked for. load collects the keys of the [Archives]
 * section, then checks each rule of kRules for presence, length and characters, and stores the
 * Win1252 bytes through the rule's member pointer. Each problem throws TSettingsError naming the
 * file and, where it applies, the line or the key.
 */
#include "archive/ArchivePasswords.h"

#include "platform/Errors.h"
#include "platform/Win1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <optional>

namespace {

struct KeyRule
{
    const char* key;
    int length;
    const char* extra; // characters allowed besides ASCII punctuation
    bool digits;
    // Pointer to the member of TArchivePasswords that takes the encoded value, so one loop fills
    // all three.
    QByteArray TArchivePasswords::*field;
};

const KeyRule kRules[] = {
    {"ProjectPassword", 25, "\u00a3", false, &TArchivePasswords::Project},
    {"SupportPassword", 32, "\u00a3\u00ac", true, &TArchivePasswords::Support},
    {"BookPassword", 26, "\u00a3", false, &TArchivePasswords::Book},
};

bool allowed(QChar c, const KeyRule& rule)
{
    const char16_t u = c.unicode();
    // ASCII punctuation always passes; letters and spaces never do, and digits pass only when the
    // rule allows them, so '7' is accepted for SupportPassword but rejected for ProjectPassword.
    if (u < 0x80 && std::ispunct(static_cast<unsigned char>(u))) return true;
    if (rule.digits && u >= '0' && u <= '9') return true;
    return QString::fromUtf8(rule.extra).contains(c);
}

std::optional<TArchivePasswords> g_instance;

} // namespace

TArchivePasswords TArchivePasswords::load(const QString& path)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.exists())
        throw TSettingsError(QStringLiteral("The settings file %1 is missing: it must stand beside the "
                                            "program and hold the archive passwords.")
                                 .arg(shown));
    if (!file.open(QIODevice::ReadOnly))
        throw TSettingsError(
            QStringLiteral("The settings file %1 cannot be read: %2.").arg(shown, file.errorString()));
    const QByteArray bytes = file.readAll();

    auto toUtf16 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = toUtf16(bytes);
    if (toUtf16.hasError())
        throw TSettingsError(QStringLiteral("The settings file %1 is not UTF-8 text.").arg(shown));

    QString section;
    QHash<QString, QString> values;
    int lineNo = 0;
    for (QString line : text.split(u'\n')) {
        ++lineNo;
        // Dropping a trailing carriage return makes files with CRLF line ends read the same as LF
        // files.
        if (line.endsWith(u'\r')) line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#')) continue;
        if (trimmed.startsWith(u'[')) {
            if (!trimmed.endsWith(u']'))
                throw TSettingsError(QStringLiteral("The settings file %1 is malformed: line %2 opens a "
                                                    "section that is not closed with \"]\".")
                                         .arg(shown)
                                         .arg(lineNo));
            // The section name is trimmed, so "[ Archives ]" also selects the section.
            section = trimmed.mid(1, trimmed.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // A line without '=' is rejected in any section, because this test comes before the
        // section filter; the split is at the first '=', so a value may itself hold '='.
        if (eq < 0)
            throw TSettingsError(QStringLiteral("The settings file %1 is malformed: line %2 is neither a "
                                                "section, a comment nor a key=value line.")
                                     .arg(shown)
                                     .arg(lineNo));
        if (section != QLatin1String("Archives")) continue;
        const QString key = line.left(eq).trimmed();
        // Duplicates are checked only among the keys of [Archives]; keys of other sections are
        // skipped above.
        if (values.contains(key))
            throw TSettingsError(
                QStringLiteral("The settings file %1 names the key %2 twice.").arg(shown, key));
        // The value is trimmed, so leading or trailing spaces can never be part of a password.
        values.insert(key, line.mid(eq + 1).trimmed());
    }

    TArchivePasswords result;
    for (const KeyRule& rule : kRules) {
        const QString key = QString::fromLatin1(rule.key);
        if (!values.contains(key))
            throw TSettingsError(
                QStringLiteral("The settings file %1 has no key %2 in its section [Archives].")
                    .arg(shown, key));
        const QString value = values.value(key);
        // The length counts UTF-16 units: a 24-character ProjectPassword fails with "must be 25
        // characters long, not 24".
        if (value.size() != rule.length)
            throw TSettingsError(
                QStringLiteral("The key %2 of the settings file %1 must be %3 characters long, not %4.")
                    .arg(shown, key)
                    .arg(rule.length)
                    .arg(value.size()));
        for (QChar c : value) {
            if (!allowed(c, rule))
                throw TSettingsError(QStringLiteral("The key %2 of the settings file %1 holds the character "
                                                    "%3, which is not allowed in this password.")
                                         .arg(shown, key, Win1252::describe(c.unicode())));
        }
        result.*(rule.field) = Win1252::encode(value, key);
    }
    return result;
}

QString TArchivePasswords::defaultPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("passwords.ini"));
}

const TArchivePasswords& TArchivePasswords::instance()
{
    // A failed load throws before g_instance is set, so the next call reads the file again.
    if (!g_instance) g_instance = load(defaultPath());
    return *g_instance;
}

void TArchivePasswords::setInstance(const TArchivePasswords& passwords)
{
    // Replaces the stored passwords; instance() then returns these without reading the file.
    g_instance = passwords;
}
