#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QTextBlock;
class QTextCharFormat;
class QTextDocument;
class QTextFrame;
class QTextImageFormat;
class QTextTable;

// The classes of one style sheet shared by every page of a book: each distinct set of
// declarations gets one class, named by its kind ("p" paragraphs, "c" characters, "i"
// pictures, "d" table cells) and a number, so that pages carry no inline style.
class TXhtmlStyles
{
public:
    // The class for `declarations` ("font-weight: bold; font-style: italic"), made on
    // first use. Empty declarations have no class (an empty name).
    QString ClassFor(char kind, const QString& declarations);
    // The whole style sheet: the fixed rules followed by every class in order of making.
    QByteArray StyleSheet() const;

private:
    QHash<QString, QString> m_classes; // kind + declarations -> class name
    QStringList m_rules;
    QHash<char, int> m_counts;
};

// A picture a page shows, as a file of the package.
struct TXhtmlPicture
{
    QString FileName;  // relative to the pages ("images/picture3.png")
    QString MediaType; // "image/png", "image/jpeg", "image/gif"
    QByteArray Data;
};

// Writes a rich-text document as the body of an XHTML page: paragraphs with their
// alignment, indents and spacing, headings, character formats as classes of the shared
// style sheet, lists nested as they are with their numbers, tables (and tables in their
// cells), pictures (PNG, JPEG and GIF kept as they are, every other kind as PNG), web and
// mail links, and footnotes and endnotes as notes a reader shows at their marks. Hidden
// text is left out; disabled text is grey. Pictures are collected across pages; the same
// picture twice is one file.
class TXhtmlWriter
{
public:
    explicit TXhtmlWriter(TXhtmlStyles& styles);

    // The markup between <body> and </body>.
    QString Body(const QTextDocument& document);
    // Every picture written so far, in order of first use.
    const QList<TXhtmlPicture>& Pictures() const { return m_pictures; }

    // A whole XHTML page around `body`; `styleSheet` is the style sheet's path from the page.
    static QByteArray Page(const QString& title, const QString& language, const QString& styleSheet,
                           const QString& body, const QString& extraHead = QString());
    // Text made safe for XML content and attribute values.
    static QString Escaped(const QString& text);
    // A web or mail link as a valid URI, with what must be percent-encoded encoded once;
    // empty when it is no such link or cannot be made valid (its text stays plain).
    static QString LinkUri(const QString& href);

private:
    void writeFrameItems(const QTextFrame* frame);
    void writeTable(const QTextTable* table);
    void writeBlock(const QTextBlock& block);
    void writeInline(const QTextBlock& block);
    void writeNoteMark(const QString& markText, const QTextCharFormat& format);
    void writeNotes();
    void writePicture(const QTextImageFormat& format);
    void closeLists(int keep = 0);

    struct OpenList
    {
        const void* list;
        int depth;
        bool ordered;
        bool itemOpen;
        int number; // the number of the last item written
    };
    // A note whose mark the page has: it is written after the page's text.
    struct Note
    {
        QString mark;
        QString text;
        bool endnote;
    };

    TXhtmlStyles& m_styles;
    const QTextDocument* m_document = nullptr;
    QString m_pageDeclarations; // the character format of most of the page's text
    QString m_out;
    QList<OpenList> m_lists;
    QList<Note> m_notes;
    QList<TXhtmlPicture> m_pictures;
    QHash<QByteArray, QString> m_pictureFiles; // bytes -> file name
};
