#pragma once

#include <QAbstractTextDocumentLayout>
#include <QList>
#include <QTextBlock>

#include <vector>

class QPainter;
class QPalette;
class QTextCursor;
class QTextDocument;

// The marks of numbered list paragraphs as RichText::listMark gives them, shown where Qt's
// layout would show its own.
//
// Qt's layout numbers every list from 1 and knows no first number of the list's own: a list
// that starts at 4 would show 1., 2., ... The paragraphs whose marks Qt would show otherwise
// are found (Refresh), Qt's mark is kept from showing by a paint-context selection that
// starts before the paragraph and has no colours (Qt paints a mark in the colours of a
// selection that covers the paragraph's start: without colours, nothing), and Draw paints
// the right mark in its place, in the font, colour and position Qt gives its own. The
// document is never changed, so editing, saving and the undo steps do not see it.
class TListMarks
{
public:
    explicit TListMarks(const QTextDocument& document) : m_document(document) {}

    // Finds the paragraphs again (after the document changed).
    void Refresh();
    // Whether any paragraph's mark is drawn here.
    bool Empty() const { return m_blocks.empty(); }

    // The paint-context selections that keep Qt from showing its marks for those paragraphs;
    // marked with kCoverProperty in their format so that owners of other selections can tell
    // them apart.
    QList<QAbstractTextDocumentLayout::Selection> Covers() const;
    static constexpr int kCoverProperty = QTextFormat::UserProperty + 0x2F0;

    // Draws the marks of the paragraphs that lie in `clip` (document coordinates; the painter
    // draws in document coordinates). A paragraph whose start lies inside `selection` (after
    // its first position) shows its mark in the selection's colours from `palette`, as Qt
    // does; otherwise in its text colour, or the palette's text colour.
    void Draw(QPainter& painter, const QRectF& clip, const QPalette& palette,
              const QTextCursor* selection = nullptr) const;

    // For a document that is only drawn, never edited or written (a copy for printing): Qt's
    // layout is kept from drawing the marks of the paragraphs found by Refresh by taking the
    // numbering style off their lists (the marks found stay as they were). Paint devices that
    // write text as text (PDF) would keep a mark hidden by a cover.
    void HideLayoutMarks(QTextDocument& document) const;

    // The mark Qt's own layout would show for a list paragraph (its number counted from 1).
    static QString QtMark(const QTextBlock& block);
    // Whether a paragraph's mark differs from the one Qt would show.
    static bool Differs(const QTextBlock& block);

private:
    const QTextDocument& m_document;
    std::vector<QTextBlock> m_blocks;
    std::vector<QString> m_texts; // their marks
};
