/*
 * Counts the words of every chapter in a book, section by section. Each chapter gets its own entry
 * in Chapters, and a chapter that cannot be read gets a Problem instead of stopping the count. To
 * reach each section, CountBook selects it in the project and then puts back the section and list
 * that were current. SectionTotal, BookTotal and Unread only read the Chapters list that CountBook
 * last filled.
 */
#include "compiler/BookWordCount.h"

#include "compiler/ChapterWalk.h"
#include "project/BookProject.h"
#include "richtext/RichTextBuffer.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

TTextCount CountChapterFile(const QString& file, bool plainText)
{
    TRichTextBuffer buffer;
    // CountBook catches any std::exception raised while the file is loaded or counted.
    buffer.SetPlainText(plainText || IsTextChapter(file));
    buffer.LoadFromFile(file);
    return RichText::countDocument(*buffer.Document());
}

namespace {

// The chapters one list adds to the book: the walk of a book without sections over the
// rows, so that the list in memory follows the book's rule too.
QList<TWalkedChapter> walkRows(const QList<TChapterEntry>& rows)
{
    // A scratch project with only these rows and no sections, so the walk treats them as a whole
    // book.
    TBookProject list{QByteArray()};
    list.Chapters = rows;
    QList<TWalkedChapter> chapters;
    TChapterWalk walk;
    walk.Chapter = [&](const TWalkedChapter& c) { chapters << c; };
    walk.WalkBook(list, TChapterWalk::Untitled::EndsSection);
    return chapters;
}

} // namespace

void TBookWordCount::CountBook(TBookProject& project)
{
    Chapters.clear();
    Sections.clear();
    SectionProblems.clear();

    // Which chapters, section by section; then the project is back as it was.
    QList<std::pair<QString, QList<TWalkedChapter>>> lists;
    // A negative value means no section is current.
    const int remembered = project.CurrentSection;
    if (project.Sections.isEmpty()) {
        lists.append({QString(), walkRows(project.Chapters)});
    } else {
        const QList<TChapterEntry> keptRows = project.Chapters;
        const QStringList keptTitles = project.ColumnTitles;
        const bool keptModified = project.SectionModified;
        // The current list of an untitled project, or one changed since read, is only in memory.
        const bool keep = remembered >= 0 && (keptModified || project.FileName.isEmpty());
        for (int i = 0; i < project.Sections.size(); ++i) {
            const QString name = project.Sections[i].Name;
            Sections << name;
            if (keep && i == remembered) {
                lists.append({name, walkRows(keptRows)});
                continue;
            }
            try {
                // If a section fails to load, it is noted in SectionProblems and left out of
                // lists, so none of its chapters are counted. The loop still goes on to the next
                // section.
                project.SelectSection(i);
                lists.append({name, walkRows(project.Chapters)});
            } catch (const std::exception& e) {
                SectionProblems << QStringLiteral("%1: %2").arg(name, QString::fromUtf8(e.what()));
            }
        }
        if (keep) {
            project.RestoreList(remembered, keptRows, keptTitles);
        } else if (project.CurrentSection != remembered) {
            // With no section current before the count, the first section is left selected.
            project.SelectSection(std::max(remembered, 0));
        }
        // Selecting sections may change this flag, so its earlier value is put back.
        project.SectionModified = keptModified;
    }

    const bool asText = project.Prefs.CompileAsText;
    for (const auto& [section, chapters] : lists) {
        for (const TWalkedChapter& c : chapters) {
            TChapterCount counted{section, c.title, c.file, {}, {}};
            // OpenChapter is asked first, so a chapter it can count from memory is counted even
            // when its file is missing.
            const std::optional<TTextCount> open = OpenChapter ? OpenChapter(c.file) : std::nullopt;
            if (open) {
                counted.Count = *open;
            } else if (!QFileInfo(c.file).isFile()) {
                counted.Problem = QStringLiteral("not found");
            } else {
                try {
                    counted.Count = CountChapterFile(c.file, asText);
                } catch (const std::exception& e) {
                    counted.Problem = QString::fromUtf8(e.what());
                }
            }
            // Chapters with a problem are kept as well, so that Unread can list them.
            Chapters << counted;
        }
    }
}

TTextCount TBookWordCount::SectionTotal(const QString& section) const
{
    TTextCount total;
    for (const TChapterCount& c : Chapters)
        if (c.Section.compare(section, Qt::CaseInsensitive) == 0) total += c.Count;
    return total;
}

TTextCount TBookWordCount::BookTotal() const
{
    TTextCount total;
    for (const TChapterCount& c : Chapters)
        total += c.Count;
    return total;
}

QList<TChapterCount> TBookWordCount::Unread() const
{
    QList<TChapterCount> unread;
    for (const TChapterCount& c : Chapters)
        if (!c.Problem.isEmpty()) unread << c;
    return unread;
}
