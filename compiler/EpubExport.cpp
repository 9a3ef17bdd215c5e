/*
 * Writes a project's chapters as an EPUB package. run checks the project, asks for details and a
 * path, then builds a Book holding a Package (a libzip archive written to a ".part" file beside
 * the target), an XHTML writer and the list of pages. Pages come from the chapter walk, each
 * converted through the rich-text buffer and added to the archive at once, followed by an optional
 * help page. The cover, pictures, style sheet, navigation document, NCX and package document are
 * then written from the collected pages. The book's identifier is remembered for the project only
 * after the archive is closed and renamed, and m_running refuses a second run while one is going.
 */
#include "compiler/EpubExport.h"

#include "archive/ArchivePasswords.h"
#include "archive/ZipArchive.h"
#include "compiler/BookCompiler.h"
#include "compiler/ChapterWalk.h"
#include "compiler/CompileViews.h"
#include "compiler/XhtmlWriter.h"
#include "platform/BusyCursor.h"
#include "platform/Errors.h"
#include "project/BookProject.h"
#include "project/EpubDetails.h"
#include "richtext/RichTextBuffer.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QTextDocument>
#include <QUuid>
#include <QXmlStreamWriter>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <list>

namespace {

// Thrown by addBookPages when the chapter walk stops, so that run ends quietly with false instead
// of reporting an error.
struct Ended
{
};

// Used by the constructor whenever no views are given, so that m_views is never null.
TCompileViews g_noViews;

QString esc(const QString& text)
{
    return TXhtmlWriter::Escaped(text);
}

// Makes a name-based (version 5) UUID from the section name, within a namespace taken from the
// project identifier, so the same project and section give the same identifier at every export.
// When the part after the prefix does not parse as a UUID, the namespace is itself a version 5
// UUID of the whole project string under the null UUID.
QString sectionIdentifier(const QString& project, const QString& section)
{
    QUuid space = QUuid::fromString(QStringView(project).mid(9)); // after "urn:uuid:"
    if (space.isNull()) space = QUuid::createUuidV5(QUuid(), project);
    return QStringLiteral("urn:uuid:") + QUuid::createUuidV5(space, section).toString(QUuid::WithoutBraces);
}

} // namespace

namespace EpubMessages {
// The left-out baggage is listed below the path, one per line, only when there is any. Lines are
// broken with CR LF.
QString Completed(const QString& path, const QStringList& leftOut)
{
    QString text = QStringLiteral("The EPUB book has been exported to\r\n") + QDir::toNativeSeparators(path);
    if (!leftOut.isEmpty())
        text += QStringLiteral("\r\n\r\nAn EPUB cannot carry baggage; left out:\r\n") +
                leftOut.join(QStringLiteral("\r\n"));
    return text;
}
} // namespace EpubMessages

// One page of the book.
struct TEpubExport::Chapter
{
    QString section; // null for a book without sections
    QString title;
    QString file; // the page's file name in the package
};

// The files of the package, in the order they are written, and the libzip archive that
// takes them. The archive is written beside the book and renamed into place when complete.
struct TEpubExport::Package
{
    // A stale .part file is removed and the archive created empty. A libzip failure becomes a
    // TZipError carrying libzip's message for the returned code.
    explicit Package(const QString& target) : target(target)
    {
        partial = target + QStringLiteral(".part");
        QFile::remove(partial);
        int error = 0;
        za = zip_open(QFile::encodeName(partial).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!za) {
            zip_error_t e;
            zip_error_init_with_code(&e, error);
            const QString cause = QString::fromLocal8Bit(zip_error_strerror(&e));
            zip_error_fini(&e);
            throw TZipError(
                QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(partial), cause));
        }
    }
    // After a successful close, za is null and the file is already renamed away. This therefore
    // only cleans up an export that failed or was left early: the unfinished archive is discarded
    // and the .part file deleted.
    ~Package()
    {
        if (za) zip_discard(za);
        QFile::remove(partial);
    }

    // The data is copied into held, and libzip gets a pointer to that copy without taking
    // ownership. held is a std::list so that later additions never move bytes already given.
    // Entries are deflated at level 9 unless stored, and each gets the current time as its
    // modification time.
    void add(const QString& name, const QByteArray& data, bool stored = false)
    {
        held.push_back(data);
        const QByteArray& bytes = held.back();
        zip_source_t* source = zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!source) fail(name);
        const zip_int64_t index = zip_file_add(za, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // When zip_file_add fails, the source still belongs to the caller and is freed here;
            // on success the archive owns it.
            zip_source_free(source);
            fail(name);
        }
        if (zip_set_file_compression(za, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     stored ? 0 : 9) < 0)
            fail(name);
        zip_file_set_mtime(za, zip_uint64_t(index), time(nullptr), 0);
    }

    // libzip writes the whole archive only here. On failure za is kept, so the destructor discards
    // it. The .part file is renamed over the target only once it is complete.
    void close()
    {
        if (zip_close(za) < 0) fail(QString());
        za = nullptr;
        if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0)
            throw TFileError(
                QStringLiteral("%1 cannot be replaced: %2")
                    .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(std::strerror(errno))));
    }

    // Reports the archive's last libzip error, naming the entry when one is given; with an empty
    // name the message is about the archive as a whole.
    [[noreturn]] void fail(const QString& entry)
    {
        const QString cause = QString::fromLocal8Bit(zip_strerror(za));
        throw TZipError(
            entry.isEmpty()
                ? QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(partial), cause)
                : QStringLiteral("%1: the entry \"%2\" cannot be added: %3")
                      .arg(QDir::toNativeSeparators(partial), entry, cause));
    }

    QString target;
    QString partial;
    zip_t* za = nullptr;
    std::list<QByteArray> held; // the bytes stay until the archive is written
};

// Without a buffer, the export creates its own and keeps it in m_ownBuffer for its lifetime.
TEpubExport::TEpubExport(TBookProject& project, TCompileViews* views, TRichTextBuffer* buffer)
    : m_project(project), m_views(views ? views : &g_noViews), m_buffer(buffer)
{
    if (!m_buffer) {
        m_ownBuffer = std::make_unique<TRichTextBuffer>();
        m_buffer = m_ownBuffer.get();
    }
    SaveDlg.Title = QStringLiteral("Export EPUB");
    SaveDlg.Filter = QStringLiteral("EPUB Book (*.epub)|*.epub");
    SaveDlg.DefaultExt = QStringLiteral("epub");
    SaveDlg.Options = ofOverwritePrompt | ofPathMustExist;
    SupportArchive = TBookCompiler::DefaultSupportArchive();
}

TEpubExport::~TEpubExport() = default;

// Falls back to "en" when the system locale names no real language (C or any); otherwise returns
// its BCP 47 name.
QString TEpubExport::SystemLanguage()
{
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C || system.language() == QLocale::AnyLanguage)
        return QStringLiteral("en");
    return system.bcp47Name();
}

bool TEpubExport::ExportBook(const QString& path)
{
    return run(false, path);
}

bool TEpubExport::ExportSection(const QString& path)
{
    return run(true, path);
}

// A path given by the caller skips the save dialog. Otherwise the dialog proposes the project's
// file name with .epub unless it already holds an .epub name. It starts in the project's folder
// the first time and later where the last book was saved.
bool TEpubExport::choosePath(const QString& path)
{
    if (!path.isEmpty()) {
        m_bookPath = path;
        return true;
    }
    if (SaveDlg.FileName.isEmpty() || !SaveDlg.FileName.endsWith(QLatin1String(".epub"), Qt::CaseInsensitive))
        SaveDlg.FileName =
            TBookCompiler::ChangeFileExt(QFileInfo(m_project.FileName).fileName(), QStringLiteral(".epub"));
    if (SaveDlg.InitialDir.isEmpty()) SaveDlg.InitialDir = QFileInfo(m_project.FileName).absolutePath();
    if (!Dialogs().Execute(SaveDlg, TFileDialogKind::Save)) return false;
    SaveDlg.InitialDir = QFileInfo(SaveDlg.FileName).absolutePath();
    m_bookPath = SaveDlg.FileName;
    return true;
}

// Reads the supporting library with the given password, or else the stored one, and takes the
// entry at position 1 for a section or 4 for the whole book. A book export therefore needs at
// least 5 entries; with fewer, a TFormatError is thrown.
QByteArray TEpubExport::helpChapter(bool sectionOnly)
{
    TZipArchive support;
    support.SetZipName(SupportArchive);
    support.SetPassword(SupportPassword.isEmpty() ? TArchivePasswords::instance().Support : SupportPassword);
    support.ReadZip();
    const int index = sectionOnly ? 1 : 4;
    if (support.Count() <= index)
        throw TFormatError(QStringLiteral("The supporting library %1 holds no help chapter at position %2.")
                               .arg(QDir::toNativeSeparators(SupportArchive))
                               .arg(index));
    QByteArray help;
    support.UnZipIndexToBuffer(index, help);
    return help;
}

namespace {

// A cover drawn from the title and the author, with the custom icon above the title.
QByteArray drawCover(const QString& title, const QString& author, const QByteArray& iconBytes)
{
    // The cover is 600 by 900 pixels, with a frame 30 pixels in from each edge.
    QImage cover(600, 900, QImage::Format_RGB32);
    cover.fill(QColor(0x24, 0x3b, 0x55));
    QPainter p(&cover);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QColor(0xd8, 0xc0, 0x7a));
    p.drawRect(30, 30, 540, 840);
    // Without an icon, the title box starts at 170. With one, the icon is fitted into 192 by 192,
    // drawn centred at y 90, and the title starts 20 pixels below it: 302 for a full-height icon.
    int top = 170;
    // Icon bytes that do not decode as ICO give a null image, and the cover is drawn without an
    // icon.
    const QImage icon = QImage::fromData(iconBytes, "ICO");
    if (!icon.isNull()) {
        const QImage big = icon.scaled(192, 192, Qt::KeepAspectRatio, Qt::FastTransformation);
        p.drawImage(QPoint((600 - big.width()) / 2, 90), big);
        top = 110 + big.height();
    }
    QFont titleFont(QStringLiteral("DejaVu Serif"));
    titleFont.setPixelSize(52);
    titleFont.setBold(true);
    p.setFont(titleFont);
    p.setPen(Qt::white);
    // The box always ends at y 680, leaving 700 to 820 for the author. With top 170 it is 510
    // high; with top 302 it is 378.
    const QRect titleBox(60, top, 480, 900 - top - 220);
    p.drawText(titleBox, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, title);
    if (!author.isEmpty()) {
        QFont authorFont(QStringLiteral("DejaVu Serif"));
        authorFont.setPixelSize(30);
        authorFont.setItalic(true);
        p.setFont(authorFont);
        p.setPen(QColor(0xd8, 0xc0, 0x7a));
        p.drawText(QRect(60, 900 - 200, 480, 120), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap,
                   author);
    }
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Encoded as PNG into memory; these bytes become images/cover.png.
    cover.save(&buffer, "PNG");
    return png;
}

// An XML file of the package: UTF-8 with its declaration, one element a line.
class TPackageXml
{
public:
    // bytes is declared before xml, so it exists when xml takes its address. Auto-formatting with
    // indent 0 puts each element on its own line without indentation.
    TPackageXml() : xml(&bytes)
    {
        xml.setAutoFormatting(true);
        xml.setAutoFormattingIndent(0);
        xml.writeStartDocument();
    }
    // writeEndDocument closes every element still open. containerXml, ncxXml and packageXml rely
    // on this for their outer elements.
    QByteArray finish()
    {
        xml.writeEndDocument();
        return bytes;
    }
    void element(const QString& name, const QString& text, const QXmlStreamAttributes& attributes = {})
    {
        xml.writeStartElement(name);
        xml.writeAttributes(attributes);
        xml.writeCharacters(text);
        xml.writeEndElement();
    }
    void empty(const QString& name, const QXmlStreamAttributes& attributes)
    {
        xml.writeEmptyElement(name);
        xml.writeAttributes(attributes);
    }

    QByteArray bytes;
    QXmlStreamWriter xml;
};

// Attributes keep the order given, which is the order they are written.
QXmlStreamAttributes attributes(std::initializer_list<std::pair<QString, QString>> pairs)
{
    QXmlStreamAttributes result;
    for (const auto& [name, value] : pairs)
        result.append(name, value);
    return result;
}

} // namespace

// What one export carries from step to step: the package being written, the pages so far
// and what the book is called.
struct TEpubExport::Book
{
    // styles is declared before writer, so it is already constructed when it is handed to the
    // writer here.
    Book(const QString& target, bool sectionOnly, bool hasSections)
        : package(target), writer(styles), sectionOnly(sectionOnly), hasSections(hasSections)
    {
    }

    Package package;
    TXhtmlStyles styles;
    TXhtmlWriter writer;
    QList<Chapter> chapters;
    bool sectionOnly;
    bool hasSections;
    QString language;
    QString title;
    QString author;
    QString identifier;        // the book's
    QString projectIdentifier; // the project's, which the book's is made from

    // Page files are numbered from 1 in the order added and padded to four digits, so the third
    // page is chapter0003.xhtml. The page goes into the archive at once, so entries follow reading
    // order. The chapter record keeps the file name for the contents and the manifest.
    void addPage(const QString& section, const QString& pageTitle, const QString& body)
    {
        const QString file =
            QStringLiteral("chapter%1.xhtml").arg(chapters.size() + 1, 4, 10, QLatin1Char('0'));
        package.add(QStringLiteral("OEBPS/") + file,
                    TXhtmlWriter::Page(pageTitle, language, QStringLiteral("style.css"), body));
        chapters.append({section, pageTitle, file});
    }
};

// Returns false when refused, cancelled or stopped by the walk; any other failure propagates after
// cleanup.
bool TEpubExport::run(bool sectionOnly, const QString& path)
{
    if (m_running) {
        Dialogs().MessageDlg(CompileMessages::AlreadyRunning, TMsgDlgType::mtInformation, mbOK);
        return false;
    }
    m_running = true;
    // Reset clears m_running on every way out, including early returns and exceptions.
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_running};
    // Cleared so that the final message lists only this run's left-out baggage.
    m_leftOut.clear();

    // With no open project, the open command gets a chance to open one before the export gives up.
    if (m_project.FileName.isEmpty() && OpenProjectCommand) OpenProjectCommand();
    if (m_project.FileName.isEmpty()) {
        ShowError(CompileMessages::NoProject);
        return false;
    }
    if (WithHelp && !QFileInfo(SupportArchive).isFile()) {
        ShowError(CompileMessages::NoSupportArchive);
        return false;
    }
    // The section alone: every row complete before anything else, as the section compile.
    const QList<TChapterEntry> shownList = m_project.Chapters;
    if (sectionOnly && !TChapterWalk::CompleteRows(shownList)) return false;
    if (AskDetails) {
        // The dialog starts from the previous answers, which are kept for the next export only
        // when it is confirmed.
        TDetails details{Author, NewIdentifier};
        if (!AskDetails(m_project.FileName, details)) return false;
        Author = details.Author;
        NewIdentifier = details.NewIdentifier;
    }
    if (!choosePath(path)) return false;

    // The current section is remembered so that finish can select it again. hasSections is false
    // for a section alone, which is written as a flat book.
    const int rememberedSection = m_project.CurrentSection;
    const bool hasSections = !m_project.Sections.isEmpty() && !sectionOnly;
    bool completed = false;
    // finish runs on success, on Ended and on any other exception. It empties the buffer, resets
    // it to rich text, closes progress and reselects the remembered section, skipping an
    // out-of-range index. A failure in that reselection is held until the not-completed warning is
    // shown, then rethrown.
    auto finish = [&] {
        m_buffer->Clear();
        m_buffer->SetPlainText(false);
        m_views->CloseProgress();
        std::exception_ptr sectionError;
        if (hasSections) {
            try {
                if (rememberedSection >= 0 && rememberedSection < int(m_project.Sections.size()))
                    m_project.SelectSection(rememberedSection);
            } catch (...) {
                sectionError = std::current_exception();
            }
        }
        if (!completed) Dialogs().MessageDlg(EpubMessages::NotCompleted, TMsgDlgType::mtWarning, mbOK);
        if (sectionError) std::rethrow_exception(sectionError);
    };

    try {
        const TBusyCursor cursor;
        m_views->SetAction(QStringLiteral("Exporting Chapters"));
        m_views->ShowProgress();
        m_views->SetGauge1(0);

        // Book opens the .part archive here. If anything below throws, its destruction discards
        // the archive, so the target only ever receives a complete package.
        Book book(m_bookPath, sectionOnly, hasSections);
        describeBook(book);
        // The mimetype entry goes first and uncompressed, as the EPUB container format requires.
        book.package.add(QStringLiteral("mimetype"), "application/epub+zip", true);
        book.package.add(QStringLiteral("META-INF/container.xml"), containerXml());
        if (sectionOnly)
            addSectionPages(book, shownList);
        else
            addBookPages(book);
        addHelpPage(book);
        if (book.chapters.isEmpty()) {
            // An empty book is still a valid one: one page saying so.
            book.addPage(QString(), book.title,
                         QStringLiteral("<p>") + esc(book.title) + QStringLiteral("</p>\n"));
        }
        // Baggage stays behind.
        if (!sectionOnly) {
            for (const TBaggageEntry& entry : m_project.Baggage) {
                // An entry whose options start with '5' is listed as a command button; any other
                // is listed as a file.
                const bool command = entry.Options.startsWith(u'5');
                m_leftOut << (command ? QStringLiteral("command button ") : QStringLiteral("file ")) +
                                 entry.Name;
            }
        }

        m_views->SetAction(QStringLiteral("Writing the EPUB Package"));
        m_views->SetGauge1(0);
        writePackageFiles(book);
        // close renames the archive into place, and only after that does the export count as
        // completed.
        book.package.close();
        m_views->SetGauge1(100);
        completed = true;
        // The identifier is the project's from the first book written with it.
        m_identifier = book.identifier;
        // Written only when it differs, so repeated exports leave the remembered identifier alone.
        // For a section alone, the project's identifier is still the one remembered, while
        // m_identifier holds the section's.
        if (book.projectIdentifier != RememberedEpubIdentifier(m_project.FileName))
            RememberEpubIdentifier(m_project.FileName, book.projectIdentifier);
        // The next export then keeps this identifier unless a new one is asked for again.
        NewIdentifier = false;
    } catch (const Ended&) {
        finish();
        return false;
    } catch (...) {
        finish();
        throw;
    }
    finish();
    ShowInformation(EpubMessages::Completed(m_bookPath, m_leftOut));
    return true;
}

void TEpubExport::describeBook(Book& book) const
{
    // An explicit Language takes precedence over the system's.
    book.language = Language.isEmpty() ? SystemLanguage() : Language;
    book.title = m_project.Prefs.BookTitle.trimmed();
    if (book.title.isEmpty()) book.title = QFileInfo(m_project.FileName).completeBaseName();
    // The author is the one given for the export, never the book's about text.
    book.author = Author.simplified();
    // When a new identifier is asked for, or none is remembered, a fresh one is made. It becomes
    // the project's only after a completed export.
    book.projectIdentifier = NewIdentifier ? QString() : RememberedEpubIdentifier(m_project.FileName);
    if (book.projectIdentifier.isEmpty()) book.projectIdentifier = NewEpubIdentifier();
    // A section alone is a book of its own, whose identifier is made from the project's and
    // the section's name: the same at every export, and never the whole book's.
    book.identifier = book.sectionOnly
                          ? sectionIdentifier(book.projectIdentifier, m_project.CurrentEntryName())
                          : book.projectIdentifier;
}

QString TEpubExport::convertChapter(Book& book, const QString& chapterFile)
{
    // The same conversion as Create Book's, always as rich text: a .txt chapter is read as
    // plain text by its extension.
    m_buffer->SetPlainText(IsTextChapter(chapterFile) || m_project.Prefs.CompileAsText);
    m_buffer->LoadFromFile(chapterFile);
    // The body is made by book.writer, whose pictures writePackageFiles writes later. The buffer
    // is cleared after each chapter.
    const QString body = book.writer.Body(*m_buffer->Document());
    m_buffer->Clear();
    return body;
}

void TEpubExport::addBookPages(Book& book)
{
    // The chapter gauge rises by section in a book with sections, else by chapter.
    const int step = book.hasSections               ? 100 / int(m_project.Sections.size())
                     : m_project.Chapters.isEmpty() ? 100
                                                    : 100 / int(m_project.Chapters.size());
    // Integer steps can leave the gauge short of 100: three sections advance it by 33 each, ending
    // at 99.
    int gauge1 = 0;
    TChapterWalk walk;
    // A chapter outside any named section gets a null section, so it sits at the top level of the
    // contents and advances the gauge by itself. A named section advances the gauge once, at its
    // end.
    walk.Chapter = [&](const TWalkedChapter& c) {
        book.addPage(c.anonymous ? QString() : c.section, c.title, convertChapter(book, c.file));
        if (c.anonymous) m_views->SetGauge1(gauge1 += step);
    };
    walk.SectionEnd = [&](const TSectionEnd& end) {
        if (!end.anonymous) m_views->SetGauge1(gauge1 += step);
    };
    // A walk that stops ends the export through Ended.
    if (!walk.WalkBook(m_project)) throw Ended{};
}

void TEpubExport::addSectionPages(Book& book, const QList<TChapterEntry>& rows)
{
    // The empty-list case avoids dividing by zero; otherwise each row advances the gauge by an
    // equal integer step.
    const int step = rows.isEmpty() ? 100 : 100 / int(rows.size());
    int gauge1 = 0;
    TChapterWalk walk;
    walk.Chapter = [&](const TWalkedChapter& c) {
        // Pages of a section alone carry no section, so their contents form a flat list.
        book.addPage(QString(), c.title, convertChapter(book, c.file));
        m_views->SetGauge1(gauge1 += step);
    };
    walk.WalkList(rows, QString());
}

void TEpubExport::addHelpPage(Book& book)
{
    if (!WithHelp) return;
    QByteArray help = helpChapter(book.sectionOnly);
    // The help chapters are RTF; one that is not is read as plain text.
    m_buffer->SetPlainText(!help.trimmed().startsWith("{\\rtf"));
    // The help bytes are loaded from memory through a read-only buffer.
    QBuffer stream(&help);
    stream.open(QIODevice::ReadOnly);
    m_buffer->LoadFromStream(stream);
    // The help page comes last and sits at the top level of the contents.
    book.addPage(QString(), EpubMessages::HelpTitle, book.writer.Body(*m_buffer->Document()));
    m_buffer->Clear();
}

void TEpubExport::writePackageFiles(Book& book)
{
    // The cover, the pictures and the style sheet.
    Package& package = book.package;
    package.add(QStringLiteral("OEBPS/images/cover.png"),
                drawCover(book.title, book.author, m_project.IconBytes));
    package.add(
        QStringLiteral("OEBPS/cover.xhtml"),
        TXhtmlWriter::Page(book.title, book.language, QStringLiteral("style.css"),
                           QStringLiteral("<div class=\"cover\"><img src=\"images/cover.png\" alt=\"") +
                               esc(book.title) + QStringLiteral("\"/></div>\n")));
    // These are the pictures the writer collected while converting pages, so this step must follow
    // every addPage. Each is stored under OEBPS with its own file name.
    for (const TXhtmlPicture& picture : book.writer.Pictures())
        package.add(QStringLiteral("OEBPS/") + picture.FileName, picture.Data);
    package.add(QStringLiteral("OEBPS/style.css"), book.styles.StyleSheet());

    // The table of contents for readers (the navigation document) and for older ones (the
    // NCX), then the package document.
    package.add(QStringLiteral("OEBPS/nav.xhtml"),
                TXhtmlWriter::Page(book.title, book.language, QStringLiteral("style.css"),
                                   navigation(book.chapters)));
    package.add(QStringLiteral("OEBPS/toc.ncx"), ncxXml(book));
    package.add(QStringLiteral("OEBPS/content.opf"), packageXml(book));
}

// The container points readers to the package document at OEBPS/content.opf. rootfiles and
// container are closed by finish.
QByteArray TEpubExport::containerXml()
{
    TPackageXml out;
    out.xml.writeStartElement(QStringLiteral("container"));
    out.xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    out.xml.writeAttribute(QStringLiteral("xmlns"),
                           QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:container"));
    out.xml.writeStartElement(QStringLiteral("rootfiles"));
    out.empty(QStringLiteral("rootfile"),
              attributes({{QStringLiteral("full-path"), QStringLiteral("OEBPS/content.opf")},
                          {QStringLiteral("media-type"), QStringLiteral("application/oebps-package+xml")}}));
    return out.finish();
}

// Runs of consecutive pages with the same non-null section make one nested list. Pages A (none), B
// and C (s1), then D (none) give A, then s1 holding B and C, then D. A section met again after
// other pages opens a second list.
QString TEpubExport::navigation(const QList<Chapter>& chapters)
{
    // A chapter of a section is an entry of its section's list; a section links to its
    // first chapter.
    QString nav = QStringLiteral("<nav epub:type=\"toc\" id=\"toc\">\n<h1>Contents</h1>\n<ol>\n");
    auto link = [](const QString& file, const QString& label) {
        return QStringLiteral("<li><a href=\"") + file + QStringLiteral("\">") + esc(label) +
               QStringLiteral("</a>");
    };
    for (qsizetype i = 0; i < chapters.size();) {
        const Chapter& first = chapters[i];
        if (first.section.isNull()) {
            nav += link(first.file, first.title) + QStringLiteral("</li>\n");
            ++i;
            continue;
        }
        nav += link(first.file, first.section) + QStringLiteral("\n<ol>\n");
        for (; i < chapters.size() && chapters[i].section == first.section && !chapters[i].section.isNull();
             ++i)
            nav += link(chapters[i].file, chapters[i].title) + QStringLiteral("</li>\n");
        nav += QStringLiteral("</ol>\n</li>\n");
    }
    return nav + QStringLiteral("</ol>\n</nav>\n");
}

// dtb:uid and the package document's identifier both come from book.identifier. The depth is 2
// only with sections.
QByteArray TEpubExport::ncxXml(const Book& book)
{
    TPackageXml out;
    QXmlStreamWriter& xml = out.xml;
    xml.writeStartElement(QStringLiteral("ncx"));
    xml.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("http://www.daisy.org/z3986/2005/ncx/"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2005-1"));
    xml.writeStartElement(QStringLiteral("head"));
    auto meta = [&](const QString& name, const QString& content) {
        out.empty(QStringLiteral("meta"),
                  attributes({{QStringLiteral("name"), name}, {QStringLiteral("content"), content}}));
    };
    meta(QStringLiteral("dtb:uid"), book.identifier);
    meta(QStringLiteral("dtb:depth"), QString::number(book.hasSections ? 2 : 1));
    meta(QStringLiteral("dtb:totalPageCount"), QStringLiteral("0"));
    meta(QStringLiteral("dtb:maxPageNumber"), QStringLiteral("0"));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("docTitle"));
    out.element(QStringLiteral("text"), book.title);
    xml.writeEndElement();

    // Every point has its own id; a section and its first chapter share their place in
    // the reading order, since both open the same page.
    xml.writeStartElement(QStringLiteral("navMap"));
    int id = 0, order = 0;
    // Opens a navPoint and leaves it open, so that a section's chapters can nest inside it. Ids
    // count up across all points.
    auto startPoint = [&](const QString& label, const QString& file, int playOrder) {
        xml.writeStartElement(QStringLiteral("navPoint"));
        xml.writeAttribute(QStringLiteral("id"), QStringLiteral("nav%1").arg(++id));
        xml.writeAttribute(QStringLiteral("playOrder"), QString::number(playOrder));
        xml.writeStartElement(QStringLiteral("navLabel"));
        out.element(QStringLiteral("text"), label);
        xml.writeEndElement();
        out.empty(QStringLiteral("content"), attributes({{QStringLiteral("src"), file}}));
    };
    const QList<Chapter>& chapters = book.chapters;
    for (qsizetype i = 0; i < chapters.size();) {
        const Chapter& first = chapters[i];
        if (first.section.isNull()) {
            startPoint(first.title, first.file, ++order);
            xml.writeEndElement();
            ++i;
            continue;
        }
        // For A (none), B and C in s1, then D: A gets 1, s1 and B both get 2, C gets 3 and D gets
        // 4, with ids nav1 to nav5.
        const int sectionOrder = ++order;
        startPoint(first.section, first.file, sectionOrder);
        for (bool firstOfSection = true;
             i < chapters.size() && chapters[i].section == first.section && !chapters[i].section.isNull();
             ++i, firstOfSection = false) {
            startPoint(chapters[i].title, chapters[i].file, firstOfSection ? sectionOrder : ++order);
            xml.writeEndElement();
        }
        // Closes the section's navPoint after its chapters.
        xml.writeEndElement();
    }
    return out.finish();
}

QByteArray TEpubExport::packageXml(const Book& book)
{
    TPackageXml out;
    QXmlStreamWriter& xml = out.xml;
    xml.writeStartElement(QStringLiteral("package"));
    xml.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("http://www.idpf.org/2007/opf"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("3.0"));
    // unique-identifier names the dc:identifier element that carries the id bookid.
    xml.writeAttribute(QStringLiteral("unique-identifier"), QStringLiteral("bookid"));
    xml.writeAttribute(QStringLiteral("xml:lang"), book.language);

    xml.writeStartElement(QStringLiteral("metadata"));
    xml.writeAttribute(QStringLiteral("xmlns:dc"), QStringLiteral("http://purl.org/dc/elements/1.1/"));
    out.element(QStringLiteral("dc:identifier"), book.identifier,
                attributes({{QStringLiteral("id"), QStringLiteral("bookid")}}));
    out.element(QStringLiteral("dc:title"), book.title);
    if (!book.author.isEmpty()) out.element(QStringLiteral("dc:creator"), book.author);
    out.element(QStringLiteral("dc:language"), book.language);
    // The modification time is the export's UTC time, to the second.
    out.element(QStringLiteral("meta"),
                QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")),
                attributes({{QStringLiteral("property"), QStringLiteral("dcterms:modified")}}));
    // This meta names the cover-image manifest item as the cover, for readers that look for it
    // here.
    out.empty(QStringLiteral("meta"),
              attributes({{QStringLiteral("name"), QStringLiteral("cover")},
                          {QStringLiteral("content"), QStringLiteral("cover-image")}}));
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("manifest"));
    const QString xhtml = QStringLiteral("application/xhtml+xml");
    auto item = [&](const QString& id, const QString& href, const QString& type,
                    const QString& properties = {}) {
        QXmlStreamAttributes a = attributes({{QStringLiteral("id"), id},
                                             {QStringLiteral("href"), href},
                                             {QStringLiteral("media-type"), type}});
        if (!properties.isEmpty()) a.append(QStringLiteral("properties"), properties);
        out.empty(QStringLiteral("item"), a);
    };
    // The nav property marks the navigation document, and the cover-image property marks the cover
    // picture.
    item(QStringLiteral("nav"), QStringLiteral("nav.xhtml"), xhtml, QStringLiteral("nav"));
    item(QStringLiteral("ncx"), QStringLiteral("toc.ncx"), QStringLiteral("application/x-dtbncx+xml"));
    item(QStringLiteral("css"), QStringLiteral("style.css"), QStringLiteral("text/css"));
    item(QStringLiteral("cover-image"), QStringLiteral("images/cover.png"), QStringLiteral("image/png"),
         QStringLiteral("cover-image"));
    item(QStringLiteral("cover"), QStringLiteral("cover.xhtml"), xhtml);
    // Chapter ids c1, c2 and so on follow the order of book.chapters, the same numbering the spine
    // uses below. Picture hrefs are relative to OEBPS, where writePackageFiles stored them.
    for (qsizetype i = 0; i < book.chapters.size(); ++i)
        item(QStringLiteral("c%1").arg(i + 1), book.chapters[i].file, xhtml);
    const QList<TXhtmlPicture>& pictures = book.writer.Pictures();
    for (qsizetype i = 0; i < pictures.size(); ++i)
        item(QStringLiteral("p%1").arg(i + 1), pictures[i].FileName, pictures[i].MediaType);
    xml.writeEndElement();

    // The reading order: the cover, the contents, the chapters.
    xml.writeStartElement(QStringLiteral("spine"));
    // The spine's toc attribute names the NCX by its manifest id.
    xml.writeAttribute(QStringLiteral("toc"), QStringLiteral("ncx"));
    auto itemref = [&](const QString& id) {
        out.empty(QStringLiteral("itemref"), attributes({{QStringLiteral("idref"), id}}));
    };
    itemref(QStringLiteral("cover"));
    itemref(QStringLiteral("nav"));
    for (qsizetype i = 0; i < book.chapters.size(); ++i)
        itemref(QStringLiteral("c%1").arg(i + 1));
    // spine and package are closed by finish.
    return out.finish();
}
