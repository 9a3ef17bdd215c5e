#include "platform/GuiDialogs.h"

#include "platform/Commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QSpacerItem>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// A message box is only as wide as its text, and the window manager cuts a title that does
// not fit (with the program's name the desktop adds to it): the box is made wide enough for
// the whole title and the title bar's buttons.
void fitTitle(QMessageBox& box)
{
    QString title = box.windowTitle();
    const QString program = QGuiApplication::applicationDisplayName();
    if (!program.isEmpty() && !title.contains(program)) title += QStringLiteral(" \u2014 ") + program;
    QFont font = box.font();
    font.setBold(true);
    const int needed = QFontMetrics(font).horizontalAdvance(title) * 11 / 10 + 160;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace

QWidget* TGuiDialogs::parentWindow()
{
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    return QApplication::activeWindow();
}

TMsgDlgBtn TGuiDialogs::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    QMessageBox box(parentWindow());
    switch (type) {
    case TMsgDlgType::mtError:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("Error"));
        break;
    case TMsgDlgType::mtWarning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("Warning"));
        break;
    case TMsgDlgType::mtInformation:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Information"));
        break;
    case TMsgDlgType::mtConfirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QStringLiteral("Confirm"));
        break;
    }
    box.setText(text);
    static const std::pair<TMsgDlgBtn, QMessageBox::StandardButton> map[] = {
        {mbYes, QMessageBox::Yes},       {mbNo, QMessageBox::No},       {mbOK, QMessageBox::Ok},
        {mbCancel, QMessageBox::Cancel}, {mbAbort, QMessageBox::Abort}, {mbRetry, QMessageBox::Retry},
        {mbIgnore, QMessageBox::Ignore},
    };
    QMessageBox::StandardButtons standard;
    for (const auto& [ours, theirs] : map)
        if (buttons & ours) standard |= theirs;
    if (!standard) standard = QMessageBox::Ok;
    box.setStandardButtons(standard);
    if (buttons & mbCancel) box.setEscapeButton(QMessageBox::Cancel);
    fitTitle(box);
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const auto& [ours, theirs] : map)
        if (pressed == theirs) return ours;
    return (buttons & mbCancel) ? mbCancel : mbOK;
}

std::optional<int> TGuiDialogs::AskChoice(const QString& caption, const QString& text,
                                          const QStringList& buttons)
{
    QMessageBox box(parentWindow());
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(caption);
    box.setText(text);
    QList<QAbstractButton*> pressable;
    for (const QString& label : buttons)
        pressable << box.addButton(label, QMessageBox::ActionRole);
    if (!pressable.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(pressable.first()));
        box.setEscapeButton(pressable.last());
    }
    fitTitle(box);
    box.exec();
    const qsizetype index = pressable.indexOf(box.clickedButton());
    if (index < 0) return std::nullopt;
    return int(index);
}

QStringList TGuiDialogs::QtNameFilters(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(u'|');
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(trailingPatterns);
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
            for (const QString& variant : {pattern, pattern.toLower(), pattern.toUpper()})
                if (!patterns.contains(variant)) patterns << variant;
        }
        result << QStringLiteral("%1 (%2)").arg(description.trimmed(), patterns.join(u' '));
    }
    return result;
}

bool TGuiDialogs::ExecuteFileDialog(TFileDialog& dialog, TFileDialogKind kind)
{
    QFileDialog box(parentWindow(), dialog.Title);
    box.setOption(QFileDialog::DontUseNativeDialog, true);
    box.setAcceptMode(kind == TFileDialogKind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (kind == TFileDialogKind::Open)
        box.setFileMode((dialog.Options & ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                              : QFileDialog::ExistingFile);
    else
        box.setFileMode(QFileDialog::AnyFile);
    box.setOption(QFileDialog::DontConfirmOverwrite, !(dialog.Options & ofOverwritePrompt));
    const QStringList filters = QtNameFilters(dialog.Filter);
    if (!filters.isEmpty()) {
        box.setNameFilters(filters);
        const int index = std::clamp(dialog.FilterIndex, 1, int(filters.size()));
        box.selectNameFilter(filters[index - 1]);
    }
    if (!dialog.DefaultExt.isEmpty()) box.setDefaultSuffix(dialog.DefaultExt);
    if (!dialog.InitialDir.isEmpty()) box.setDirectory(dialog.InitialDir);
    if (!dialog.FileName.isEmpty()) box.selectFile(dialog.FileName);
    if (box.exec() != QDialog::Accepted) return false;
    dialog.Files = box.selectedFiles();
    dialog.FileName = dialog.Files.value(0);
    dialog.FilterIndex = int(filters.indexOf(box.selectedNameFilter())) + 1;
    return !dialog.FileName.isEmpty();
}

std::optional<QString> TGuiDialogs::InputQuery(const QString& caption, const QString& prompt,
                                               const QString& value)
{
    if (InputHandler) return InputHandler(caption, prompt, value);
    bool ok = false;
    const QString text =
        QInputDialog::getText(parentWindow(), caption, prompt, QLineEdit::Normal, value, &ok);
    if (!ok) return std::nullopt;
    return text;
}

std::optional<QColor> TGuiDialogs::PickColour(const QColor& initial)
{
    const QColor colour = QColorDialog::getColor(initial, parentWindow());
    if (!colour.isValid()) return std::nullopt;
    return colour;
}

std::optional<QFont> TGuiDialogs::PickFont(const QFont& initial)
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, initial, parentWindow());
    if (!ok) return std::nullopt;
    return font;
}

std::optional<TDialogs::TFontChoice> TGuiDialogs::PickTextFont(const TFontChoice& initial)
{
    QDialog dialog(parentWindow());
    dialog.setObjectName(QStringLiteral("FontDialog"));
    dialog.setWindowTitle(QStringLiteral("Font"));
    auto* column = new QVBoxLayout(&dialog);
    auto* fonts = new QFontDialog(initial.Font, &dialog);
    fonts->setWindowFlags(Qt::Widget);
    fonts->setOptions(QFontDialog::NoButtons);
    column->addWidget(fonts);

    // The colour: a swatch button that opens the colour dialog, or the automatic colour.
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("&Colour:"), &dialog);
    auto* swatch = new QPushButton(&dialog);
    swatch->setObjectName(QStringLiteral("ColourBtn"));
    auto* automatic = new QCheckBox(QStringLiteral("&Automatic"), &dialog);
    automatic->setObjectName(QStringLiteral("AutomaticCb"));
    label->setBuddy(swatch);
    QColor colour = initial.Colour.isValid() ? initial.Colour : QApplication::palette().color(QPalette::Text);
    auto showColour = [&] {
        QPixmap pixmap(QSize(40, 14) * dialog.devicePixelRatio());
        pixmap.setDevicePixelRatio(dialog.devicePixelRatio());
        pixmap.fill(colour);
        swatch->setIcon(QIcon(pixmap));
        swatch->setIconSize(QSize(40, 14));
        swatch->setEnabled(!automatic->isChecked());
        swatch->setToolTip(automatic->isChecked() ? QStringLiteral("The text has the automatic colour")
                                                  : colour.name());
    };
    automatic->setChecked(!initial.Colour.isValid());
    Commands::connect(automatic, &QCheckBox::toggled, &dialog, showColour);
    Commands::connect(swatch, &QPushButton::clicked, &dialog, [&] {
        const QColor chosen = QColorDialog::getColor(colour, &dialog);
        if (chosen.isValid()) {
            colour = chosen;
            showColour();
        }
    });
    showColour();
    row->addWidget(label);
    row->addWidget(swatch);
    row->addWidget(automatic);
    row->addStretch();
    column->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return TFontChoice{fonts->currentFont(), automatic->isChecked() ? QColor() : colour};
}

std::unique_ptr<QPagedPaintDevice> TGuiDialogs::PickPrinter(const QString& documentTitle,
                                                            const QString& pdfFile)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(documentTitle);
    if (!pdfFile.isEmpty()) {
        // The dialog offers this file for printing to PDF; a real printer stays the
        // first choice when there is one (choosing it clears the file again).
        const QPrinter::OutputFormat format = printer->outputFormat();
        printer->setOutputFileName(pdfFile);
        printer->setOutputFormat(format);
    }
    QPrintDialog dialog(printer.get(), parentWindow());
    if (dialog.exec() != QDialog::Accepted) return nullptr;
    return printer;
}

void TGuiDialogs::ShowError(const QString& message, const QString& details)
{
    QMessageBox box(parentWindow());
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(QStringLiteral("Tarnwick Pro"));
    box.setText(message);
    if (!details.isEmpty()) box.setDetailedText(details);
    box.setStandardButtons(QMessageBox::Ok);
    fitTitle(box);
    box.exec();
}
