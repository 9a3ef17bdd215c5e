#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;
class QUrl;

// A chapter as a document: loaded from the bytes the book stores (RTF, or Windows-1252
// plain text), its web addresses made into links, and its visible text.

// Replaces the document's content with the chapter. Throws TFormatError for damaged RTF.
void LoadChapterDocument(QTextDocument& document, const QByteArray& data);

// The visible text of a chapter: paragraphs end in "\n", formatting, pictures and hidden
// text are left out.
QString ChapterPlainText(const QByteArray& data);

// Makes every web address in the text a link: addresses beginning "http://", "https://",
// "ftp://", "mailto:" or "www." (which gets "http://"), up to a blank, without the
// punctuation that ends a sentence. Text that is a link already stays as it is. Returns
// the number of addresses found.
int MarkWebAddresses(QTextDocument& document);

// The links a reader may follow out of a book: web and mail addresses.
bool IsWebLink(const QUrl& url);

// Draws the document `factor` times its size: every font size, the default font and every
// picture. The text and its positions stay as they are.
void ScaleDocument(QTextDocument& document, double factor);
