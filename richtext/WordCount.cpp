/*
 * Counts words, characters and word-bearing lines of plain text in one pass, and applies that
 * count to a whole document or to a cursor's selection. countText walks the text one code point at
 * a time and asks isWordSeparator where a word ends. countDocument counts the document's visible
 * text, and countSelection either reuses it or first copies the selection into a scratch document.
 */
#include "richtext/WordCount.h"

#include "richtext/RichText.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

TTextCount& TTextCount::operator+=(const TTextCount& other)
{
    Words += other.Words;
    Characters += other.Characters;
    CharactersNoSpaces += other.CharactersNoSpaces;
    Paragraphs += other.Paragraphs;
    return *this;
}

namespace RichText {

bool isWordSeparator(char32_t c)
{
    // What `wc -w` breaks words at: the C white space, and Unicode's spaces of every width,
    // the non-breaking ones and the word joiner included.
    if (c < 0x80) return c == u' ' || (c >= 0x09 && c <= 0x0D);
    return c == 0x2060 || QChar::category(c) == QChar::Separator_Space;
}

TTextCount countText(QStringView text)
{
    TTextCount count;
    bool inWord = false;
    bool lineHasWord = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        // A valid surrogate pair becomes one code point and its low half is skipped, so an emoji
        // counts as one character; a lone surrogate counts as a character of its own.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        // For CR LF, the second line end finds lineHasWord already false, so it adds no paragraph;
        // a blank line adds none either.
        if (c == u'\r' || c == u'\n') {
            if (lineHasWord) ++count.Paragraphs;
            lineHasWord = false;
            inWord = false;
            continue;
        }
        ++count.Characters;
        if (isWordSeparator(c)) {
            inWord = false;
            continue;
        }
        ++count.CharactersNoSpaces;
        if (!inWord) ++count.Words;
        inWord = true;
        lineHasWord = true;
    }
    // The last line needs no line end: "a b" gives 2 words, 3 characters, 2 without spaces and 1
    // paragraph.
    if (lineHasWord) ++count.Paragraphs;
    return count;
}

TTextCount countDocument(const QTextDocument& document)
{
    return countText(visibleText(document));
}

TTextCount countSelection(const QTextCursor& cursor)
{
    if (!cursor.hasSelection() || !cursor.document()) return {};
    const QTextDocument& document = *cursor.document();
    // The whole document needs no copy.
    if (cursor.selectionStart() == 0 && cursor.selectionEnd() >= document.characterCount() - 1)
        return countDocument(document);
    // The selection as "Save Selected" writes it.
    QTextDocument part;
    QTextCursor(&part).insertFragment(cursor.selection());
    return countDocument(part);
}

} // namespace RichText
