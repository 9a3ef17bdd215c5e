#include "compiler/EpubExport.h"

#include "archive/ArchivePasswords.h"
#include "archive/ZipArchive.h"
#include "compiler/BookCompiler.h"
#include "compiler/CompileViews.h"
#include "compiler/XhtmlWriter.h"
#include "platform/BusyCursor.h"
#include "platform/Errors.h"
#include "project/BookProject.h"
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
#include <QRegularExpression>
#include <QTextDocument>
#include <QUuid>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <list>

namespace {

struct Ended
{
};

TCompileViews g_noViews;

QString esc(const QString& text)
{
    return TXhtmlWriter::Escaped(text);
}

bool isTextFile(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0;
}

} // namespace

namespace EpubMessages {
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
    ~Package()
    {
        if (za) zip_discard(za);
        QFile::remove(partial);
    }

    void add(const QString& name, const QByteArray& data, bool stored = false)
    {
        held.push_back(data);
        const QByteArray& bytes = held.back();
        zip_source_t* source = zip_source_buffer(za, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!source) fail(name);
        const zip_int64_t index = zip_file_add(za, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            fail(name);
        }
        if (zip_set_file_compression(za, zip_uint64_t(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     stored ? 0 : 9) < 0)
            fail(name);
        zip_file_set_mtime(za, zip_uint64_t(index), time(nullptr), 0);
    }

    void close()
    {
        if (zip_close(za) < 0) fail(QString());
        za = nullptr;
        if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0)
            throw TFileError(
                QStringLiteral("%1 cannot be replaced: %2")
                    .arg(QDir::toNativeSeparators(target), QString::fromLocal8Bit(std::strerror(errno))));
    }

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
    QImage cover(600, 900, QImage::Format_RGB32);
    cover.fill(QColor(0x24, 0x3b, 0x55));
    QPainter p(&cover);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QColor(0xd8, 0xc0, 0x7a));
    p.drawRect(30, 30, 540, 840);
    int top = 170;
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
    cover.save(&buffer, "PNG");
    return png;
}

} // namespace

bool TEpubExport::run(bool sectionOnly, const QString& path)
{
    if (m_running) {
        Dialogs().MessageDlg(CompileMessages::AlreadyRunning, TMsgDlgType::mtInformation, mbOK);
        return false;
    }
    m_running = true;
    struct Reset
    {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_running};
    m_leftOut.clear();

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
    if (sectionOnly) {
        for (int i = 0; i < shownList.size(); ++i) {
            if (shownList[i].ChapterFile.isEmpty()) {
                ShowError(CompileMessages::RowWithoutFile(i + 1));
                return false;
            }
            if (shownList[i].ChapterName.isEmpty()) {
                ShowError(CompileMessages::RowWithoutTitle(i + 1));
                return false;
            }
        }
    }
    if (!choosePath(path)) return false;

    const TProjectPrefs& prefs = m_project.Prefs;
    const int rememberedSection = m_project.CurrentSection;
    const bool hasSections = !m_project.Sections.isEmpty() && !sectionOnly;
    bool completed = false;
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

        const QString language = Language.isEmpty() ? SystemLanguage() : Language;
        QString title = prefs.BookTitle.trimmed();
        if (title.isEmpty()) title = QFileInfo(m_project.FileName).completeBaseName();
        const QString author =
            prefs.AuthorText.section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0).trimmed();

        Package package(m_bookPath);
        package.add(QStringLiteral("mimetype"), "application/epub+zip", true);
        package.add(
            QStringLiteral("META-INF/container.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
            "<rootfiles>\n"
            "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n"
            "</rootfiles>\n</container>\n");

        TXhtmlStyles styles;
        TXhtmlWriter writer(styles);
        QList<Chapter> chapters;
        auto addPage = [&](const QString& section, const QString& pageTitle, const QString& body) {
            const QString file =
                QStringLiteral("chapter%1.xhtml").arg(chapters.size() + 1, 4, 10, QLatin1Char('0'));
            package.add(QStringLiteral("OEBPS/") + file,
                        TXhtmlWriter::Page(pageTitle, language, QStringLiteral("style.css"), body));
            chapters.append({section, pageTitle, file});
        };
        auto convert = [&](const QString& chapterFile) {
            // The same conversion as Create Book's, always as rich text: a .txt chapter is
            // read as plain text by its extension.
            m_buffer->SetPlainText(isTextFile(chapterFile) || prefs.CompileAsText);
            m_buffer->LoadFromFile(chapterFile);
            const QString body = writer.Body(*m_buffer->Document());
            m_buffer->Clear();
            return body;
        };

        int gauge1 = 0;
        if (hasSections) {
            const int step = 100 / int(m_project.Sections.size());
            for (int i = 0; i < m_project.Sections.size(); ++i) {
                m_project.SelectSection(i);
                const QString section = m_project.Sections[i].Name;
                if (!m_project.Chapters.isEmpty() && !m_project.Chapters.first().ChapterFile.isEmpty()) {
                    for (const TChapterEntry& row : m_project.Chapters) {
                        if (row.ChapterName.isEmpty()) {
                            ShowError(CompileMessages::UntitledInSection(row.ChapterFile, section));
                            throw Ended{};
                        }
                        addPage(section, row.ChapterName, convert(row.ChapterFile));
                    }
                }
                m_views->SetGauge1(gauge1 += step);
            }
        } else {
            const QList<TChapterEntry>& rows = sectionOnly ? shownList : m_project.Chapters;
            const int step = rows.isEmpty() ? 100 : 100 / int(rows.size());
            if (!rows.isEmpty() && !rows.first().ChapterFile.isEmpty()) {
                for (const TChapterEntry& row : rows) {
                    if (row.ChapterName.isEmpty()) {
                        ShowError(CompileMessages::UntitledAnonymous(row.ChapterFile));
                        throw Ended{};
                    }
                    addPage(QString(), row.ChapterName, convert(row.ChapterFile));
                    m_views->SetGauge1(gauge1 += step);
                }
            }
        }
        if (WithHelp) {
            QByteArray help = helpChapter(sectionOnly);
            // The help chapters are RTF; one that is not is read as plain text.
            m_buffer->SetPlainText(!help.trimmed().startsWith("{\\rtf"));
            QBuffer stream(&help);
            stream.open(QIODevice::ReadOnly);
            m_buffer->LoadFromStream(stream);
            addPage(QString(), EpubMessages::HelpTitle, writer.Body(*m_buffer->Document()));
            m_buffer->Clear();
        }
        if (chapters.isEmpty()) {
            // An empty book is still a valid one: one page saying so.
            addPage(QString(), title, QStringLiteral("<p>") + esc(title) + QStringLiteral("</p>\n"));
        }

        // Baggage stays behind.
        if (!sectionOnly) {
            for (const TBaggageEntry& entry : m_project.Baggage) {
                const bool command = entry.Options.startsWith(u'5');
                m_leftOut << (command ? QStringLiteral("command button ") : QStringLiteral("file ")) +
                                 entry.Name;
            }
        }

        m_views->SetAction(QStringLiteral("Writing the EPUB Package"));
        m_views->SetGauge1(0);

        // The cover, the pictures and the style sheet.
        package.add(QStringLiteral("OEBPS/images/cover.png"), drawCover(title, author, m_project.IconBytes));
        package.add(
            QStringLiteral("OEBPS/cover.xhtml"),
            TXhtmlWriter::Page(title, language, QStringLiteral("style.css"),
                               QStringLiteral("<div class=\"cover\"><img src=\"images/cover.png\" alt=\"") +
                                   esc(title) + QStringLiteral("\"/></div>\n")));
        for (const TXhtmlPicture& picture : writer.Pictures())
            package.add(QStringLiteral("OEBPS/") + picture.FileName, picture.Data);
        package.add(QStringLiteral("OEBPS/style.css"), styles.StyleSheet());

        // The table of contents: the navigation document and the NCX.
        QString nav = QStringLiteral("<nav epub:type=\"toc\" id=\"toc\">\n<h1>Contents</h1>\n<ol>\n");
        QString ncxPoints;
        int playOrder = 0;
        auto navPoint = [&](const QString& label, const QString& file, int order) {
            return QStringLiteral(
                       "<navPoint id=\"nav%1\" playOrder=\"%2\"><navLabel><text>%3</text></navLabel>"
                       "<content src=\"%4\"/>")
                .arg(++playOrder)
                .arg(order)
                .arg(esc(label), file);
        };
        int order = 0;
        for (qsizetype i = 0; i < chapters.size();) {
            const Chapter& first = chapters[i];
            if (first.section.isNull()) {
                nav += QStringLiteral("<li><a href=\"") + first.file + QStringLiteral("\">") +
                       esc(first.title) + QStringLiteral("</a></li>\n");
                ncxPoints += navPoint(first.title, first.file, ++order) + QStringLiteral("</navPoint>\n");
                ++i;
                continue;
            }
            // A section links to its first chapter and holds its chapters.
            const int sectionOrder = ++order;
            nav += QStringLiteral("<li><a href=\"") + first.file + QStringLiteral("\">") +
                   esc(first.section) + QStringLiteral("</a>\n<ol>\n");
            ncxPoints += navPoint(first.section, first.file, sectionOrder) + u'\n';
            bool firstOfSection = true;
            for (;
                 i < chapters.size() && chapters[i].section == first.section && !chapters[i].section.isNull();
                 ++i) {
                const Chapter& c = chapters[i];
                nav += QStringLiteral("<li><a href=\"") + c.file + QStringLiteral("\">") + esc(c.title) +
                       QStringLiteral("</a></li>\n");
                ncxPoints += navPoint(c.title, c.file, firstOfSection ? sectionOrder : ++order) +
                             QStringLiteral("</navPoint>\n");
                firstOfSection = false;
            }
            nav += QStringLiteral("</ol>\n</li>\n");
            ncxPoints += QStringLiteral("</navPoint>\n");
        }
        nav += QStringLiteral("</ol>\n</nav>\n");
        package.add(QStringLiteral("OEBPS/nav.xhtml"),
                    TXhtmlWriter::Page(title, language, QStringLiteral("style.css"), nav));

        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        package.add(
            QStringLiteral("OEBPS/toc.ncx"),
            (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">\n"
                            "<head>\n<meta name=\"dtb:uid\" content=\"urn:uuid:") +
             uuid +
             QStringLiteral("\"/>\n<meta name=\"dtb:depth\" content=\"%1\"/>\n"
                            "<meta name=\"dtb:totalPageCount\" content=\"0\"/>\n"
                            "<meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n</head>\n"
                            "<docTitle><text>")
                 .arg(hasSections ? 2 : 1) +
             esc(title) + QStringLiteral("</text></docTitle>\n<navMap>\n") + ncxPoints +
             QStringLiteral("</navMap>\n</ncx>\n"))
                .toUtf8());

        // The package document.
        QString opf = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
                                     "unique-identifier=\"bookid\" xml:lang=\"") +
                      esc(language) +
                      QStringLiteral("\">\n<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                                     "<dc:identifier id=\"bookid\">urn:uuid:") +
                      uuid + QStringLiteral("</dc:identifier>\n<dc:title>") + esc(title) +
                      QStringLiteral("</dc:title>\n");
        if (!author.isEmpty())
            opf += QStringLiteral("<dc:creator>") + esc(author) + QStringLiteral("</dc:creator>\n");
        opf += QStringLiteral("<dc:language>") + esc(language) + QStringLiteral("</dc:language>\n") +
               QStringLiteral("<meta property=\"dcterms:modified\">") +
               QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")) +
               QStringLiteral(
                   "</meta>\n<meta name=\"cover\" content=\"cover-image\"/>\n</metadata>\n<manifest>\n"
                   "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
                   "properties=\"nav\"/>\n"
                   "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
                   "<item id=\"css\" href=\"style.css\" media-type=\"text/css\"/>\n"
                   "<item id=\"cover-image\" href=\"images/cover.png\" media-type=\"image/png\" "
                   "properties=\"cover-image\"/>\n"
                   "<item id=\"cover\" href=\"cover.xhtml\" media-type=\"application/xhtml+xml\"/>\n");
        for (qsizetype i = 0; i < chapters.size(); ++i)
            opf += QStringLiteral("<item id=\"c%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>\n")
                       .arg(i + 1)
                       .arg(chapters[i].file);
        for (qsizetype i = 0; i < writer.Pictures().size(); ++i)
            opf += QStringLiteral("<item id=\"p%1\" href=\"%2\" media-type=\"%3\"/>\n")
                       .arg(i + 1)
                       .arg(writer.Pictures()[i].FileName, writer.Pictures()[i].MediaType);
        opf += QStringLiteral(
            "</manifest>\n<spine toc=\"ncx\">\n<itemref idref=\"cover\"/>\n<itemref idref=\"nav\"/>\n");
        for (qsizetype i = 0; i < chapters.size(); ++i)
            opf += QStringLiteral("<itemref idref=\"c%1\"/>\n").arg(i + 1);
        opf += QStringLiteral("</spine>\n</package>\n");
        package.add(QStringLiteral("OEBPS/content.opf"), opf.toUtf8());

        package.close();
        m_views->SetGauge1(100);
        completed = true;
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
