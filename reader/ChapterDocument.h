#pragma once

#include "richtext/DocumentNotes.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QTextDocument;
class QUrl;

// A chapter as a document: loaded from the bytes the book stores (RTF, or Windows-1252
// plain text), its web addresses made into links, and its visible text.

// Replaces the document's content with the chapter. Throws TFormatError for damaged RTF.
void LoadChapterDocument(QTextDocument& document, const QByteArray& data);

// A chapter as the reader's page shows it: loaded as above, its hidden text taken out (so that
// neither a search nor a copy finds it), disabled text greyed, each note's mark a link
// ("note:N", N its index in the list returned) and the notes listed after the text, under a
// rule: "Notes" and each footnote's label and text, then "Endnotes" likewise. Returns the
// notes, their marks where the page shows them.
QList<RichText::TDocumentNote> LoadChapterPage(QTextDocument& document, const QByteArray& data);

// The note a link of the page shows (see LoadChapterPage), or -1.
int NoteLinkIndex(const QUrl& url);

// The visible text of a chapter: paragraphs end in "\n", formatting, pictures and hidden
// text are left out; the notes whose marks it shows are listed after it (NotesListing).
QString ChapterPlainText(const QByteArray& data);

// The notes listed as a dump shows them after a chapter's text: "--- Notes" and a line for
// each footnote (its label and its first paragraph, further paragraphs indented on lines of
// their own), then "--- Endnotes" likewise; every line ends in "\n". Empty without notes.
QString NotesListing(const QList<RichText::TDocumentNote>& notes);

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
