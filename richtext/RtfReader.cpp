/*
 * Recognises RTF data by its first bytes and reads it into a QTextDocument. isRtf checks only the
 * start of the data. read first checks the data with isRtf, then runs the parser over the data
 * into a model, then builds the document from that model, in that order.
 */
#include "richtext/RtfReader.h"

#include "platform/Errors.h"
#include "richtext/RtfModel.h"
#include "richtext/RtfParser.h"

namespace Rtf {

bool isRtf(QByteArrayView data)
{
    qsizetype i = 0;
    // A UTF-8 byte order mark before the opening brace is stepped over.
    if (data.startsWith("\xEF\xBB\xBF")) i = 3;
    auto blanks = [&] {
        while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
            ++i;
    };
    blanks();
    if (i >= data.size() || data[i] != '{') return false;
    // "{\rtf1", or a fragment that some programs write: a group that starts with a control word.
    ++i;
    blanks();
    return i + 1 < data.size() && data[i] == '\\' && detail::isLetter(data[i + 1]);
}

void read(QByteArrayView data, QTextDocument& document, const QString& source)
{
    if (!isRtf(data))
        throw TFormatError(QStringLiteral("%1 is not a rich-text (RTF) document.")
                               .arg(source.isEmpty() ? QStringLiteral("The text") : source));
    detail::TModel model;
    detail::TParser(data, model).run();
    detail::build(model, document);
}

} // namespace Rtf
