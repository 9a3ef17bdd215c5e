/*
 * Numbers footnotes and endnotes and keeps their marks as runs of the paragraph being read. A note
 * starts with start, which adopts a mark put down earlier by mark, puts one down now, or turns the
 * last character of the text into the mark. finish then stores the note's group, moves an
 * automatic endnote to the endnote count, rewrites an automatic mark's text and rebuilds its
 * character format. A pending mark that start never adopts is emptied by dropPendingMark.
 * TCharFormats calls decorateMark to put a note's data into its mark's format.
 */
#include "richtext/RtfNotes.h"

#include "richtext/RtfFormats.h"

#include <algorithm>
#include <utility>

namespace Rtf::detail {

namespace {

QString numberText(int n, TNumbering style)
{
    switch (style) {
    case TNumbering::Arabic:
        return QString::number(n);
    case TNumbering::LowerAlpha:
    case TNumbering::UpperAlpha: {
        // a..z, then aa..zz, as word processors count notes
        const QChar letter(char16_t((style == TNumbering::LowerAlpha ? u'a' : u'A') + (n - 1) % 26));
        return QString((n - 1) / 26 + 1, letter);
    }
    case TNumbering::LowerRoman:
    case TNumbering::UpperRoman: {
        // Greedy from the largest value down: 14 takes "x", then "iv", giving "xiv". Zero gives an
        // empty string.
        static const std::pair<int, const char*> numerals[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
            {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
        QString out;
        int rest = n;
        for (const auto& [value, text] : numerals)
            for (; rest >= value; rest -= value)
                out += QLatin1String(text);
        return style == TNumbering::UpperRoman ? out.toUpper() : out;
    }
    }
    return QString::number(n);
}

} // namespace

bool TNotes::applyNumberingWord(Kw kw, int value)
{
    switch (kw) {
    case Kw::k_ftnstart:
        // Starting numbers are clamped to 1..32767.
        m_footnoteStart = std::clamp(value, 1, 32767);
        return true;
    case Kw::k_aftnstart:
        m_endnoteStart = std::clamp(value, 1, 32767);
        return true;
    case Kw::k_ftnnar:
        m_footnoteStyle = TNumbering::Arabic;
        return true;
    case Kw::k_ftnnalc:
        m_footnoteStyle = TNumbering::LowerAlpha;
        return true;
    case Kw::k_ftnnauc:
        m_footnoteStyle = TNumbering::UpperAlpha;
        return true;
    case Kw::k_ftnnrlc:
        m_footnoteStyle = TNumbering::LowerRoman;
        return true;
    case Kw::k_ftnnruc:
        m_footnoteStyle = TNumbering::UpperRoman;
        return true;
    case Kw::k_aftnnar:
        m_endnoteStyle = TNumbering::Arabic;
        return true;
    case Kw::k_aftnnalc:
        m_endnoteStyle = TNumbering::LowerAlpha;
        return true;
    case Kw::k_aftnnauc:
        m_endnoteStyle = TNumbering::UpperAlpha;
        return true;
    case Kw::k_aftnnrlc:
        m_endnoteStyle = TNumbering::LowerRoman;
        return true;
    case Kw::k_aftnnruc:
        m_endnoteStyle = TNumbering::UpperRoman;
        return true;
    default:
        return false;
    }
}

// The note numbering as control words.
QByteArray TNotes::numberingWords() const
{
    // Indexed by the numeric value of each style. The result has the form
    // \ftnn<style>\aftnn<style>\ftnstartN\aftnstartN.
    static const char* const styles[] = {"ar", "alc", "auc", "rlc", "ruc"};
    return "\\ftnn" + QByteArray(styles[int(m_footnoteStyle)]) + "\\aftnn" +
           QByteArray(styles[int(m_endnoteStyle)]) + "\\ftnstart" + QByteArray::number(m_footnoteStart) +
           "\\aftnstart" + QByteArray::number(m_endnoteStart);
}

QString TNotes::number(const TNote& note) const
{
    return numberText(note.number, note.endnote ? m_endnoteStyle : m_footnoteStyle);
}

// Whether the note's mark is still the run it was read as, in the paragraph being read.
bool TNotes::markIsInPlace(const TNote& note, const TCurrentParagraph& current) const
{
    const std::vector<TRun>& runs = current.para.runs;
    // The mark counts as in place only if the note is in the same paragraph, its run index is
    // still in range and that run still has the mark's format.
    return note.paragraph == current.number && note.run >= 0 && note.run < qsizetype(runs.size()) &&
           runs[size_t(note.run)].format == note.format;
}

void TNotes::mark(const TCharState& chr, TCurrentParagraph& current, TCharFormats& formats)
{
    // An earlier mark that no note adopted is withdrawn first.
    dropPendingMark(current);
    const int index = int(m_notes.size());
    TNote note;
    // Every automatic mark first takes a footnote number; finish moves endnotes to their own
    // count.
    note.number = m_footnoteStart + m_footnotes++;
    TCharState mark = chr;
    mark.note = index;
    note.run = qsizetype(current.para.runs.size());
    note.paragraph = current.number;
    // Pushed before formats.index, because making the new format calls decorateMark, which reads
    // this entry.
    m_notes.push_back(note);
    note.format = formats.index(mark);
    m_notes.back().format = note.format;
    current.para.runs.push_back(TRun{number(m_notes.back()), note.format, nullptr});
    // The mark stays pending until start adopts it or the next mark withdraws it.
    m_pending = index;
}

void TNotes::dropPendingMark(TCurrentParagraph& current)
{
    if (m_pending < 0) return;
    TNote& note = m_notes[size_t(m_pending)];
    m_pending = -1;
    // Only a mark still in place is emptied, and only then is its number given back.
    if (!markIsInPlace(note, current)) return;
    current.para.runs[size_t(note.run)].text.clear();
    --m_footnotes;
}

int TNotes::start(const TCharState& chr, TCurrentParagraph& current, TCharFormats& formats)
{
    int index = m_pending;
    m_pending = -1;
    if (index >= 0) {
        const TNote& note = m_notes[size_t(index)];
        // A pending mark is adopted only in the same paragraph, while its run still exists, and if
        // no group has been stored for it yet.
        if (note.paragraph != current.number || note.run >= qsizetype(current.para.runs.size()) ||
            !note.group.isEmpty())
            index = -1;
    }
    if (index >= 0) return index;
    const TRun* last = current.para.runs.empty() ? nullptr : &current.para.runs.back();
    const TCharState* lastState = last ? formats.state(last->format) : nullptr;
    // A new automatic mark is made when there is no character to take: no runs, a picture, an
    // empty run, an unknown format, or a last run that is already a note mark.
    if (!last || last->picture || last->text.isEmpty() || !lastState || lastState->note >= 0) {
        mark(chr, current, formats);
        index = m_pending;
        m_pending = -1;
        return index;
    }
    return takeCharacterAsMark(current, formats);
}

// A note without an automatic mark takes the character before it (the author's own mark, "*"
// say) as its mark.
int TNotes::takeCharacterAsMark(TCurrentParagraph& current, TCharFormats& formats)
{
    TRun* last = &current.para.runs.back();
    qsizetype cut = last->text.size() - 1;
    // A surrogate pair is kept whole, so a mark outside the BMP takes two UTF-16 units.
    if (cut > 0 && last->text.at(cut).isLowSurrogate() && last->text.at(cut - 1).isHighSurrogate()) --cut;
    const QString markText = last->text.mid(cut);
    TCharState mark = *formats.state(last->format);
    last->text.truncate(cut);
    // A run left empty is removed, so the mark run becomes the last run.
    if (last->text.isEmpty()) current.para.runs.pop_back();
    const int index = int(m_notes.size());
    TNote note;
    // A non-automatic mark keeps its own text, is not raised to superscript and is never
    // renumbered.
    note.automatic = false;
    note.run = qsizetype(current.para.runs.size());
    note.paragraph = current.number;
    m_notes.push_back(note);
    mark.note = index;
    const int format = formats.index(mark);
    m_notes.back().format = format;
    current.para.runs.push_back(TRun{markText, format, nullptr});
    return index;
}

void TNotes::finish(int index, QByteArrayView data, qsizetype start, qsizetype end,
                    TCurrentParagraph& current, TCharFormats& formats)
{
    if (index < 0 || size_t(index) >= m_notes.size()) return;
    TNote& note = m_notes[size_t(index)];
    // The group is the bytes of data from start up to end, stored only when that span is not
    // empty.
    if (end > start) note.group = data.sliced(start, end - start).toByteArray();
    if (note.endnote && note.automatic) {
        // An automatic endnote returns the footnote number taken in mark and is numbered from the
        // endnote sequence.
        --m_footnotes;
        note.number = m_endnoteStart + m_endnotes++;
    }
    // Only automatic marks get their text rewritten, for example to "iii" for the third endnote in
    // lower roman.
    if (markIsInPlace(note, current) && note.automatic)
        current.para.runs[size_t(note.run)].text = number(note);
    // The format was made before the group existed, so it is rebuilt to carry the note properties.
    formats.refresh(note.format);
}

void TNotes::decorateMark(QTextCharFormat& f, int index) const
{
    const TNote& note = m_notes[size_t(index)];
    if (note.automatic) f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    // Until finish stores the group, the format gets only the superscript.
    if (note.group.isEmpty()) return;
    f.setProperty(RichText::NoteGroup, note.group);
    f.setProperty(RichText::NoteEndnote, note.endnote);
    f.setProperty(RichText::NoteAuto, note.automatic);
    f.setProperty(RichText::NoteNumbering, numberingWords());
    QString tip = note.text;
    tip.replace(QChar::LineSeparator, u'\n');
    tip = tip.trimmed();
    f.setProperty(RichText::NoteText, tip);
    // NoteText keeps the whole trimmed text. The tooltip is cut to kMaxNoteTip characters and ends
    // with an ellipsis.
    if (tip.size() > kMaxNoteTip) tip = tip.left(kMaxNoteTip) + QChar(0x2026);
    f.setToolTip(tip);
}

} // namespace Rtf::detail
