#pragma once

#include <QString>
#include <QStringView>

class QTextCursor;
class QTextDocument;

// How much text there is, counted on a chapter's plain text (what "Save As" writes to a .txt
// file): a word is a run of characters between white space, so the count agrees with
// `wc -w` on that text. Hidden text, pictures and objects are not in the plain text and not
// counted; a list paragraph's mark is, as the plain text carries it.
struct TTextCount
{
    qint64 Words = 0;
    qint64 Characters = 0;         // every character but the line ends
    qint64 CharactersNoSpaces = 0; // and without white space
    qint64 Paragraphs = 0;         // lines that hold a word

    TTextCount& operator+=(const TTextCount& other);
    bool operator==(const TTextCount&) const = default;
};

namespace RichText {

// White space between words, as `wc -w` takes it: tabs, line ends, spaces of every width,
// non-breaking ones too.
bool isWordSeparator(char32_t c);

// The count of plain text (paragraphs end in CR LF, CR or LF). A character outside the Basic
// Multilingual Plane counts once.
TTextCount countText(QStringView text);
// The count of a document's visible text, and of the text a cursor selects.
TTextCount countDocument(const QTextDocument& document);
TTextCount countSelection(const QTextCursor& cursor);

} // namespace RichText
