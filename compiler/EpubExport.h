#pragma once

#include "platform/Dialogs.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TBookProject;
class TCompileViews;
class TRichTextBuffer;
struct TChapterEntry;

// EPUB 3 export: the open project as a book for e-readers, from the same chapters and the
// same conversion as Create Book. Sections are the table of contents' top level and their
// chapters its entries (a project without sections: a flat list). The package holds the
// mimetype (first, stored), META-INF/container.xml, the package document, the navigation
// document, an NCX for older readers, one style sheet, a cover and the pictures.
//
// The book's author and identifier are not the project file's: the author is given for each
// export (the windows ask for it and remember it per project), and the identifier is made
// once per project and remembered in the program's settings, so that every export of a
// project is the same book to a reader, until a new one is asked for.
//
// It checks the project as Create Book does (an untitled chapter stops it with Create
// Book's message; a chapter file that cannot be read stops it with the error) and shows
// its progress through the same hooks. Baggage cannot travel in an EPUB: what was left
// out is listed in the closing message.
class TEpubExport
{
public:
    // `views` and `buffer` are not owned; without a buffer the export uses its own.
    TEpubExport(TBookProject& project, TCompileViews* views = nullptr, TRichTextBuffer* buffer = nullptr);
    ~TEpubExport();
    TEpubExport(const TEpubExport&) = delete;
    TEpubExport& operator=(const TEpubExport&) = delete;

    TFileDialog SaveDlg; // "Export EPUB"
    // The help chapter comes out of the support archive (kivarune.dll beside the executable).
    QString SupportArchive;
    QByteArray SupportPassword;
    // The organiser's Open command, run when no project is open (may be empty).
    std::function<void()> OpenProjectCommand;
    // The book's language (a BCP 47 tag such as "en-GB"); empty: the system's.
    QString Language;
    // The help chapter as the last entry of the book.
    bool WithHelp = false;
    // The book's author (its creator); empty: the book names none.
    QString Author;
    // Gives the book a new identifier in place of the project's (kept for the exports after).
    bool NewIdentifier = false;

    // What the windows ask before the save dialog: the author and whether the book gets a
    // new identifier.
    struct TDetails
    {
        QString Author;
        bool NewIdentifier = false;
    };
    // Asks for the details of the export of the project at the path given (when set); false
    // cancels the export. The answer goes into Author and NewIdentifier.
    std::function<bool(const QString& projectPath, TDetails& details)> AskDetails;

    // The whole project, every section as stored in the project archive. `path` empty: the
    // save dialog asks. True when the book was written.
    bool ExportBook(const QString& path = QString());
    // The chapter list the organiser shows (the current section), as a flat book.
    bool ExportSection(const QString& path = QString());
    bool Running() const { return m_running; }

    const QString& BookPath() const { return m_bookPath; }
    // The identifier of the last book written ("urn:uuid:...").
    const QString& Identifier() const { return m_identifier; }
    // The baggage the last export left out ("file NAME", "command button NAME").
    const QStringList& LeftOut() const { return m_leftOut; }

    // The system's language as a tag ("en" when the system names none).
    static QString SystemLanguage();

private:
    struct Chapter;
    struct Package;
    struct Book;
    bool run(bool sectionOnly, const QString& path);
    // The export's steps.
    void describeBook(Book& book) const;
    QString convertChapter(Book& book, const QString& chapterFile);
    void addBookPages(Book& book);
    void addSectionPages(Book& book, const QList<TChapterEntry>& rows);
    void addHelpPage(Book& book);
    void writePackageFiles(Book& book);
    // The package's files of contents and description.
    static QByteArray containerXml();
    static QString navigation(const QList<Chapter>& chapters);
    static QByteArray ncxXml(const Book& book);
    static QByteArray packageXml(const Book& book);
    bool choosePath(const QString& path);
    QByteArray helpChapter(bool sectionOnly);

    TBookProject& m_project;
    TCompileViews* m_views;
    std::unique_ptr<TRichTextBuffer> m_ownBuffer;
    TRichTextBuffer* m_buffer;
    bool m_running = false;
    QString m_bookPath;
    QString m_identifier;
    QStringList m_leftOut;
};

namespace EpubMessages {
inline const QString NotCompleted = QStringLiteral("The EPUB export has not been completed");
inline const QString HelpTitle = QStringLiteral("Help For This Book");
// The closing message: where the book is, and the baggage it could not take along.
QString Completed(const QString& path, const QStringList& leftOut);
} // namespace EpubMessages
