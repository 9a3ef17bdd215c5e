#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The manual as the help window reads it: a folder of XHTML pages (the bundled one is
// the resource folder ":/manual"), the contents tree from the first page's contents
// list, the topics file that maps context numbers and windows to pages, and an index of
// the text of every part of every page for the search. Free of windows.
class THelpManual
{
public:
    // The bundled manual.
    static QString BundledRoot();
    // The manual a help file setting stands for: a folder that holds the manual's pages
    // is read as it is; any other name ("Manual.hlp") stands for the bundled manual.
    static QString RootFor(const QString& helpFile);

    // One line of the contents: its title, the page (with an anchor, perhaps) it opens.
    struct TContentsEntry
    {
        QString Title;
        QString Target;
        QList<TContentsEntry> Children;
    };

    // One part of a page: from an element with an id to the next one.
    struct TSection
    {
        QString Page;
        QString Anchor; // empty for the part before the first id
        QString Heading;
        QString Text; // plain text, blanks simplified
    };

    struct TSearchHit
    {
        QString Target; // page#anchor
        QString PageTitle;
        QString Heading;
        QString Snippet;
        int Score = 0;
    };

    // A link found in a page, for checking that every link resolves.
    struct TLink
    {
        QString Page; // the page that holds the link
        QString Url;  // as written
    };

    // Reads the manual under `root` (a folder, or ":/manual"). Pages that are not
    // well-formed are listed by Problems().
    explicit THelpManual(const QString& root = BundledRoot());

    bool IsValid() const { return !m_pages.isEmpty(); }
    QString Root() const { return m_root; }
    QStringList Pages() const { return m_pageOrder; }
    QString PageTitle(const QString& page) const;
    QString PageSource(const QString& page) const;
    QStringList Anchors(const QString& page) const;
    QList<TLink> Links() const;
    QStringList Problems() const { return m_problems; }

    const QList<TContentsEntry>& Contents() const { return m_contents; }
    QString ContentsPage() const { return QStringLiteral("index.html"); }
    QString HelpOnHelpPage() const;

    // The page#anchor of a context number or of a window's class; empty when the topics
    // file has none.
    QString TopicTarget(int context) const;
    QString WindowTarget(const QString& windowClass) const;
    QList<int> TopicNumbers() const { return m_topics.keys(); }
    QStringList TopicWindows() const { return m_windows.keys(); }

    // True when `target` (page or page#anchor) names a page of the manual and, with an
    // anchor, an id on that page.
    bool Resolves(const QString& target) const;

    // The parts of the manual that hold every word of `query` (letter case and blanks
    // do not matter), best first: the whole query as a phrase before scattered words, a
    // match in a heading before one in the text.
    QList<TSearchHit> Search(const QString& query, int limit = 50) const;

    // Plain text and sections of every page (for tests and the search).
    const QList<TSection>& Sections() const { return m_sections; }

private:
    struct TPage
    {
        QString Title;
        QString Source;
        QStringList Anchors;
    };

    void readPage(const QString& name);
    void readTopics();
    QString m_root;
    QStringList m_pageOrder;
    QHash<QString, TPage> m_pages;
    QList<TSection> m_sections;
    QList<TLink> m_links;
    QList<TContentsEntry> m_contents;
    QHash<int, QString> m_topics;
    QHash<QString, QString> m_windows;
    QStringList m_problems;
};
