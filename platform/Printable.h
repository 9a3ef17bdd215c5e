#pragma once

#include <QString>
#include <QTextStream>

// Text from a book or project shown on a terminal: control characters (other than line
// breaks and tabs) and the C1 range are written as \xHH, so that a name cannot move the
// cursor, change colours or send commands to the terminal.
inline QString PrintableText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\n' && u != u'\t') || (u >= 0x7F && u <= 0x9F))
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// A text stream that writes every QString through PrintableText.
class TPrintableStream
{
public:
    explicit TPrintableStream(QTextStream& stream) : m_stream(stream) {}
    TPrintableStream& operator<<(const QString& text)
    {
        m_stream << PrintableText(text);
        return *this;
    }
    template <typename T> TPrintableStream& operator<<(const T& value)
    {
        m_stream << value;
        return *this;
    }
    void flush() { m_stream.flush(); }

private:
    QTextStream& m_stream;
};
