/*
 * Shows a list of file names in a read-only text box and lets it be printed or saved as a report.
 * ShowExternalReport fills in the list, the save dialog's default name and the book path, centres
 * the window and runs it modally. The Save and Print buttons both rebuild the list from the text
 * box and format it with the compiler's report helpers, headed by the book's program name and
 * today's date. Their errors are thrown as TFileError and pass through Commands::connect.
 */
#include "compiler/PrintForm.h"
#include "platform/SafeWrite.h"

#include "compiler/CompilerSupport.h"
#include "platform/Commands.h"
#include "platform/Errors.h"
#include "platform/Win1252.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QVBoxLayout>

namespace {
const int kButtonWidth = 73;
const int kButtonHeight = 28;
const int kMargin = 8;
} // namespace

TPrintForm::TPrintForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("PrintForm"));
    setWindowTitle(QStringLiteral("Externally Referenced Files"));
    resize(435, 326);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FilesMemo = new QPlainTextEdit(this);
    FilesMemo->setObjectName(QStringLiteral("FilesMemo"));
    FilesMemo->setReadOnly(true);
    FilesMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    FilesMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FilesMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(13);
    FilesMemo->setFont(font);
    FilesMemo->setStyleSheet(QStringLiteral("color: black;"));
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Each button is centred in the 38-pixel panel: (38 − 28) / 2 = 5 pixels from its top.
    Panel1->setFixedHeight(38);
    auto makeButton = [this](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption, Panel1);
        b->setObjectName(name);
        b->setGeometry(0, (38 - kButtonHeight) / 2, kButtonWidth, kButtonHeight);
        b->setAutoDefault(false);
        return b;
    };
    PrintBtn = makeButton(QStringLiteral("PrintBtn"), QStringLiteral("&Print"));
    SaveBtn = makeButton(QStringLiteral("SaveBtn"), QStringLiteral("&Save"));
    CloseBtn = makeButton(QStringLiteral("CloseBtn"), QStringLiteral("&Close"));
    // Only Print gets a fixed x here; Save and Close are placed by FormResize from the panel's
    // width, with Close mirroring Print's left margin.
    PrintBtn->move(kMargin, PrintBtn->y());
    layout->addWidget(FilesMemo);
    layout->addWidget(Panel1);
    // A file that cannot be written or a printer that cannot be opened is reported; the
    // window stays open.
    Commands::connect(PrintBtn, &QPushButton::clicked, this, [this] { PrintBtnClick(); });
    Commands::connect(SaveBtn, &QPushButton::clicked, this, [this] { SaveBtnClick(); });
    // Close only rejects the dialog, which ends the exec() in ShowExternalReport.
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);

    SaveDlg.Title = QStringLiteral("Save External References To...");
    SaveDlg.Options = ofOverwritePrompt | ofPathMustExist;
}

void TPrintForm::ShowExternalReport(const QString& caption, const QStringList& names,
                                    const QString& saveFileName, const QString& bookPath)
{
    setWindowTitle(caption);
    FilesMemo->setPlainText(names.join(u'\n'));
    SaveDlg.FileName = saveFileName;
    BookPath = bookPath;
    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    exec();
}

void TPrintForm::FormResize()
{
    const int width = Panel1->width();
    // At the initial width of 435, Close goes to 435 − 73 − 8 = 354 and Save goes to 217 − 36 =
    // 181.
    CloseBtn->move(width - CloseBtn->width() - PrintBtn->x(), CloseBtn->y());
    SaveBtn->move(width / 2 - SaveBtn->width() / 2, SaveBtn->y());
}

void TPrintForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Activating the layout first gives Panel1 its new width before the buttons are placed from
    // that width.
    layout()->activate();
    FormResize();
}

void TPrintForm::SaveBtnClick()
{
    if (!Dialogs().Execute(SaveDlg, TFileDialogKind::Save)) return;
    // An empty text box splits into one empty name, so the empty check below passes an empty list
    // instead and the report lists no files.
    const QStringList names = FilesMemo->toPlainText().split(u'\n');
    const QString text = ExternalReportText(BookExeName(BookPath), QDate::currentDate(),
                                            FilesMemo->toPlainText().isEmpty() ? QStringList{} : names);
    // QSaveFile writes to a temporary file and replaces the chosen file only on commit, so a
    // failed save leaves an earlier report unchanged.
    QSaveFile file(SaveDlg.FileName);
    // The report is written as Windows-1252 bytes.
    const QByteArray bytes = Win1252::encode(text, QStringLiteral("The report"));
    // A short write counts as a failure, just as an open or commit error does.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() ||
        !file.commit())
        throw TFileError(QStringLiteral("The report cannot be saved to %1: %2.")
                             .arg(QDir::toNativeSeparators(SaveDlg.FileName), WriteErrorText(file)));
}

void TPrintForm::PrintBtnClick()
{
    std::unique_ptr<QPagedPaintDevice> device = Dialogs().PickPrinter(windowTitle());
    if (!device) return;
    const QStringList names =
        FilesMemo->toPlainText().isEmpty() ? QStringList{} : FilesMemo->toPlainText().split(u'\n');
    const QStringList lines = ExternalReportPrintLines(BookExeName(BookPath), QDate::currentDate(), names);
    QPainter painter;
    if (!painter.begin(device.get())) throw TFileError(QStringLiteral("The printer cannot be opened."));
    QFont font = FilesMemo->font();
    font.setPointSizeF(10);
    painter.setFont(font);
    // The metrics are taken for the printer device, so the line spacing and ascent are in the same
    // units as device->height().
    const QFontMetrics metrics(painter.font(), device.get());
    const int lineHeight = metrics.lineSpacing();
    const int pageHeight = device->height();
    // y is the baseline of the next line; the first baseline sits one ascent below the top so its
    // letters stay on the page.
    int y = metrics.ascent();
    for (const QString& line : lines) {
        // A new page begins once the baseline has gone past the page's height, and y then starts
        // again at one ascent.
        if (y > pageHeight) {
            device->newPage();
            y = metrics.ascent();
        }
        painter.drawText(0, y, line);
        y += lineHeight;
    }
    painter.end();
}
