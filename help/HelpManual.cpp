/*
 * Loads a folder of XHTML help pages into memory and answers questions about them: which pages and
 * ids exist, where a topic number or window class leads, whether a link resolves, and which parts
 * of the text match a query. The constructor reads the contents page first and then the other
 * pages in name order, each through readPage, and reads the topics file last. All the public
 * queries only read the tables that this reading built. readPage streams each page with
 * QXmlStreamReader and cuts its text into sections at every element with an id. It also records
 * the page's anchors and links, and on the contents page feeds TContentsReader to build the
 * contents tree. Reading never throws: anything unreadable or malformed is added as text to the
 * problems list.
 */
#include "help/HelpManual.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>

namespace {

bool isHeading(QStringView name)
{
    return name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6';
}

// Elements whose start and end tags each add a blank to the section text, so that words in
// neighbouring blocks stay apart: "<p>one</p><p>two</p>" becomes "one two" after simplification
// rather than "onetwo".
bool isBlock(QStringView name)
{
    static const QStringList blocks = {
        QStringLiteral("p"),      QStringLiteral("li"), QStringLiteral("div"),   QStringLiteral("tr"),
        QStringLiteral("td"),     QStringLiteral("th"), QStringLiteral("dt"),    QStringLiteral("dd"),
        QStringLiteral("pre"),    QStringLiteral("br"), QStringLiteral("table"), QStringLiteral("blockquote"),
        QStringLiteral("section")};
    return isHeading(name) || blocks.contains(name.toString());
}

// The form Search compares in: lowercase, with runs of whitespace collapsed to one blank and the
// ends trimmed, so "  Does\nNOT  exist " becomes "does not exist".
QString normalised(const QString& text)
{
    return text.simplified().toLower();
}

using TContentsEntries = QList<THelpManual::TContentsEntry>;

// The contents list of the contents page, read element by element: nested lists of links,
// the outermost one of class "contents".
class TContentsReader
{
public:
    explicit TContentsReader(TContentsEntries& contents) : m_contents(contents) {}

    // The outer <ul class="contents"> opens the tree at m_contents and records its depth. A nested
    // <ul> opens the Children of the newest entry, but only once the current list has an entry.
    // Each <li> appends an empty entry, and <a> gives that entry its href and starts collecting
    // its title. Everything else is ignored while m_depth is -1.
    void Start(QStringView element, const QXmlStreamAttributes& attributes, int depth)
    {
        if (element == u"ul" && m_depth < 0 && attributes.value(QStringLiteral("class")) == u"contents") {
            m_depth = depth;
            m_lists << &m_contents;
        } else if (m_depth >= 0 && element == u"ul" && !m_lists.isEmpty() && !m_lists.last()->isEmpty()) {
            m_lists << &m_lists.last()->last().Children;
        } else if (m_depth >= 0 && element == u"li" && !m_lists.isEmpty()) {
            m_lists.last()->append(THelpManual::TContentsEntry{});
        } else if (m_depth >= 0 && element == u"a" && !m_lists.isEmpty() && !m_lists.last()->isEmpty()) {
            m_lists.last()->last().Target = attributes.value(QStringLiteral("href")).toString();
            m_inLink = true;
        }
    }

    // Each </ul> drops one list. The </ul> at the recorded depth ends the tree, so the rest of the
    // page is ignored. depth is the element's own depth, because readPage lowers it only after
    // this call.
    void End(QStringView element, int depth)
    {
        if (m_depth < 0) return;
        if (element == u"a") m_inLink = false;
        if (element == u"ul") {
            m_lists.removeLast();
            if (depth == m_depth) m_depth = -1;
        }
    }

    // Text is added raw, links split over several lines included; simplifyTitles tidies it
    // afterwards.
    void Text(QStringView text)
    {
        if (m_inLink && !m_lists.isEmpty() && !m_lists.last()->isEmpty())
            m_lists.last()->last().Title += text;
    }

private:
    TContentsEntries& m_contents;
    // Stack of the lists being filled, with the innermost open <ul> last; it points into
    // m_contents and into the Children of its entries.
    QList<TContentsEntries*> m_lists;
    int m_depth = -1; // depth of the outermost list, -1 outside it
    bool m_inLink = false;
};

// Runs after every page; simplified() gives the same result when applied again, so the repeats
// change nothing.
void simplifyTitles(TContentsEntries& entries)
{
    for (THelpManual::TContentsEntry& entry : entries) {
        entry.Title = entry.Title.simplified();
        simplifyTitles(entry.Children);
    }
}

} // namespace

// The leading colon makes QDir and QFile read from the compiled-in Qt resources.
QString THelpManual::BundledRoot()
{
    return QStringLiteral(":/manual");
}

// A folder counts only when it exists and holds index.html. An empty name, a file name such as
// "Manual.hlp", or a folder without index.html all give the bundled root.
QString THelpManual::RootFor(const QString& helpFile)
{
    if (!helpFile.isEmpty() && QFileInfo(helpFile).isDir() &&
        QFileInfo::exists(helpFile + QStringLiteral("/index.html")))
        return helpFile;
    return BundledRoot();
}

// m_root must be set before readPage, which builds every file path from it. The contents page
// comes first, so it heads m_pageOrder. Without index.html there is simply no contents tree.
THelpManual::THelpManual(const QString& root) : m_root(root)
{
    QDir dir(root);
    const QStringList pages = dir.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    // The contents page first, the others in name order.
    if (pages.contains(ContentsPage())) readPage(ContentsPage());
    for (const QString& page : pages)
        if (page != ContentsPage()) readPage(page);
    readTopics();
}

// The page's text is collected into sections. The first section has no anchor and holds the text
// before the first id; each id then starts a new section. A section's Heading is the heading that
// closed last before it, unless the id sits on the heading itself.
void THelpManual::readPage(const QString& name)
{
    QFile file(m_root + u'/' + name);
    if (!file.open(QIODevice::ReadOnly)) {
        m_problems << QStringLiteral("%1: %2").arg(name, file.errorString());
        return;
    }
    TPage page;
    page.Source = QString::fromUtf8(file.readAll());

    QXmlStreamReader xml(page.Source);
    QList<TSection> sections{TSection{name, QString(), QString(), QString()}};
    QString lastHeading;
    int headingDepth = -1; // depth of the open heading, -1 when none is open
    QString headingText;
    bool idOnHeading = false; // the open heading starts a section of its own
    bool inTitle = false;
    // A counter rather than a flag, so that a <style> inside <head> does not end the skipping at
    // its own end tag.
    int skipDepth = 0; // inside <head>, <style> or <script>
    // Rises at each start tag and falls only after the end-tag handlers, so both tags of an
    // element see the same depth: 1 for the root element.
    int depth = 0;

    TContentsReader contents(m_contents);

    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QStringView element = xml.name();
            const QXmlStreamAttributes attributes = xml.attributes();
            if (element == u"title") inTitle = true;
            if (element == u"head" || element == u"style" || element == u"script") ++skipDepth;
            if (isBlock(element)) sections.last().Text += u' ';
            const QString id = attributes.value(QStringLiteral("id")).toString();
            // A repeated id is reported but still added, so Anchors may hold it twice and a second
            // section starts.
            if (!id.isEmpty()) {
                if (page.Anchors.contains(id))
                    m_problems << QStringLiteral("%1: the id %2 is given twice").arg(name, id);
                page.Anchors << id;
                sections << TSection{name, id, lastHeading, QString()};
            }
            // Only the outermost open heading is tracked; a heading nested inside it does not
            // restart the text.
            if (isHeading(element) && headingDepth < 0) {
                headingDepth = depth;
                headingText.clear();
                // For <h2 id="install">Installing</h2> the section "install" is headed
                // "Installing" rather than by the heading before it.
                idOnHeading = !id.isEmpty();
            }
            // Every href and src on any element is recorded as written, stylesheet links in <head>
            // included.
            for (const char* attribute : {"href", "src"}) {
                const QString url = attributes.value(QLatin1String(attribute)).toString();
                if (!url.isEmpty()) m_links << TLink{name, url};
            }
            if (name == ContentsPage()) contents.Start(element, attributes, depth);
            break;
        }
        case QXmlStreamReader::EndElement: {
            const QStringView element = xml.name();
            if (element == u"title") inTitle = false;
            if (element == u"head" || element == u"style" || element == u"script") --skipDepth;
            if (isBlock(element)) sections.last().Text += u' ';
            // Matches only the end of the tracked heading, because depth is still the heading's
            // own depth here.
            if (depth == headingDepth) {
                lastHeading = headingText.simplified();
                // sections.last() is the section the heading's id opened, unless an element inside
                // the heading also had an id.
                if (idOnHeading) sections.last().Heading = lastHeading;
                headingDepth = -1;
            }
            contents.End(element, depth);
            --depth;
            break;
        }
        case QXmlStreamReader::Characters:
            // Checked before the skip test because <title> lies inside <head>, whose text is
            // otherwise dropped.
            if (inTitle) page.Title += xml.text();
            if (skipDepth > 0) break;
            sections.last().Text += xml.text();
            if (headingDepth >= 0) headingText += xml.text();
            contents.Text(xml.text());
            break;
        default:
            break;
        }
    }
    // The reader stops at the first error; sections read up to that point are still kept and the
    // page is still listed.
    if (xml.hasError())
        m_problems
            << QStringLiteral("%1, line %2: %3").arg(name).arg(xml.lineNumber()).arg(xml.errorString());

    page.Title = page.Title.simplified();
    for (TSection& section : sections) {
        section.Text = section.Text.simplified();
        if (section.Heading.isEmpty()) section.Heading = page.Title;
        // Only the leading section can lack an anchor, so it alone is dropped, and only when the
        // page has no text before its first id. Sections with an id stay even when empty, because
        // their anchors can still be the target of a hit.
        if (!section.Text.isEmpty() || !section.Anchor.isEmpty()) m_sections << section;
    }
    simplifyTitles(m_contents);
    m_pageOrder << name;
    m_pages.insert(name, page);
}

// Blank lines and lines starting with '#' are skipped. Every other line needs exactly two
// blank-separated fields: a key and a target. A numeric key, negative ones included, maps a
// context number, as in "120 files.html#open"; any other key maps a window class name. A repeated
// key keeps the later line. line counts skipped lines too, so problem messages match the file.
void THelpManual::readTopics()
{
    QFile file(m_root + QStringLiteral("/topics.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        m_problems << QStringLiteral("topics.txt: %1").arg(file.errorString());
        return;
    }
    int line = 0;
    while (!file.atEnd()) {
        ++line;
        const QString text = QString::fromUtf8(file.readLine()).trimmed();
        if (text.isEmpty() || text.startsWith(u'#')) continue;
        const QStringList fields = text.split(u' ', Qt::SkipEmptyParts);
        if (fields.size() != 2) {
            m_problems << QStringLiteral("topics.txt, line %1: a key and a page are expected").arg(line);
            continue;
        }
        bool number = false;
        const int context = fields[0].toInt(&number);
        if (number)
            m_topics.insert(context, fields[1]);
        else
            m_windows.insert(fields[0], fields[1]);
    }
}

// An unknown page gives a default TPage, so the title, source and anchors below are all empty.
QString THelpManual::PageTitle(const QString& page) const
{
    return m_pages.value(page).Title;
}

QString THelpManual::PageSource(const QString& page) const
{
    return m_pages.value(page).Source;
}

QStringList THelpManual::Anchors(const QString& page) const
{
    return m_pages.value(page).Anchors;
}

QList<THelpManual::TLink> THelpManual::Links() const
{
    return m_links;
}

QString THelpManual::HelpOnHelpPage() const
{
    return QStringLiteral("help-window.html");
}

// -1 and -2 always give the contents page and the help page, whatever the topics file says; any
// other unknown number gives an empty target.
QString THelpManual::TopicTarget(int context) const
{
    if (context == -1) return ContentsPage();
    if (context == -2) return HelpOnHelpPage();
    return m_topics.value(context);
}

QString THelpManual::WindowTarget(const QString& windowClass) const
{
    return m_windows.value(windowClass);
}

// The target is split at its first '#'. An empty anchor, as in "a.html#", never resolves, since
// readPage records no empty id. Page names and ids are case-sensitive.
bool THelpManual::Resolves(const QString& target) const
{
    const qsizetype hash = target.indexOf(u'#');
    const QString page = hash < 0 ? target : target.left(hash);
    const auto found = m_pages.constFind(page);
    if (found == m_pages.constEnd()) return false;
    return hash < 0 || found->Anchors.contains(target.mid(hash + 1));
}

QList<THelpManual::TSearchHit> THelpManual::Search(const QString& query, int limit) const
{
    const QString phrase = normalised(query);
    QList<TSearchHit> hits;
    if (phrase.isEmpty()) return hits;
    // A message copied from the screen holds names, paths and numbers that the manual
    // cannot know: those words are left out, and the runs of words between them count
    // as phrases of their own.
    static const QRegularExpression variable(QStringLiteral("[/\\\\0-9\"]|\\.\\w"));
    static const QString punctuation = QStringLiteral("\"'.,:;!?()");
    QStringList words;
    QStringList runs;
    QStringList run;
    auto endRun = [&] {
        // A run needs at least three words to count; trailing punctuation is removed so "does not
        // exist." still matches.
        if (run.size() >= 3) {
            QString text = run.join(u' ');
            while (!text.isEmpty() && punctuation.contains(text.back()))
                text.chop(1);
            runs << text;
        }
        run.clear();
    };
    for (const QString& token : phrase.split(u' ', Qt::SkipEmptyParts)) {
        if (variable.match(token).hasMatch()) {
            endRun();
            continue;
        }
        run << token;
        qsizetype from = 0;
        qsizetype to = token.size();
        while (from < to && punctuation.contains(token[from]))
            ++from;
        while (to > from && punctuation.contains(token[to - 1]))
            --to;
        // A token made only of punctuation, such as "--" or "()", adds no word.
        if (to > from) words << token.mid(from, to - from);
    }
    endRun();
    words.removeDuplicates();

    for (const TSection& section : m_sections) {
        const QString heading = normalised(section.Heading);
        const QString text = normalised(section.Text);
        int score = 0;
        // A section holding the whole query scores 1000, plus 500 when its heading holds it too; a
        // heading-only match therefore scores 1500.
        qsizetype at = text.indexOf(phrase);
        if (at >= 0 || heading.contains(phrase)) {
            score = 1000 + (heading.contains(phrase) ? 500 : 0);
        } else {
            // When every token was a path, number or punctuation, only a whole-query match can
            // hit.
            if (words.isEmpty()) continue;
            qsizetype matched = 0;
            int inHeading = 0;
            for (const QString& word : words) {
                const bool inHead = heading.contains(word);
                // contains() matches inside words too, so "not" counts in "nothing".
                if (inHead || text.contains(word)) ++matched;
                if (inHead) ++inHeading;
            }
            // Every word of a short query, most words of a long one.
            const bool enough = words.size() <= 2 ? matched == words.size() : matched * 4 >= words.size() * 3;
            if (!enough) continue;
            // Example with five words: four found, one of them in the heading, is enough because
            // 16 >= 15. The score is 80 + 20 = 100, plus 150 for each run found, such as "does not
            // exist".
            score = int(100 * matched / words.size()) + 20 * inHeading;
            for (const QString& piece : runs)
                if (text.contains(piece) || heading.contains(piece)) score += 150;
            // The snippet centres on the first word in query order that occurs in the text; when
            // the words are only in the heading, at stays -1 and the snippet starts at 0.
            for (const QString& word : words) {
                at = text.indexOf(word);
                if (at >= 0) break;
            }
        }
        TSearchHit hit;
        hit.Target = section.Anchor.isEmpty() ? section.Page : section.Page + u'#' + section.Anchor;
        hit.PageTitle = PageTitle(section.Page);
        hit.Heading = section.Heading;
        hit.Score = score;
        // Up to 40 characters before the match and 120 in all; "..." marks each cut end. For a
        // match at 100, the snippet spans 60 to 179, with an ellipsis at the end only when the
        // text is longer than 180.
        const qsizetype from = std::max<qsizetype>(0, at - 40);
        hit.Snippet = (from > 0 ? QStringLiteral("...") : QString()) +
                      section.Text.mid(from, 120).simplified() +
                      (from + 120 < section.Text.size() ? QStringLiteral("...") : QString());
        hits << hit;
    }
    // stable_sort keeps equal scores in section order, which is the page reading order, then
    // document order.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const TSearchHit& a, const TSearchHit& b) { return a.Score > b.Score; });
    if (hits.size() > limit) hits.resize(limit);
    return hits;
}
