/*
 * Opens the windowed program's dialogs with Qt: message boxes, a choice among labelled buttons,
 * file dialogs filled from and written back to a TFileDialog record, text input, and colour, font
 * and printer pickers. Each dialog is parented to the active modal widget or, failing that, the
 * active window, and runs modally through exec(). Message boxes are widened by fitTitle so their
 * title is not cut. The text font dialog starts from a TFontChoice that may mark parts as mixed,
 * and reports back which parts the author changed, so the caller applies only those.
 */
#include "platform/GuiDialogs.h"

#include "platform/Commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A message box is only as wide as its text, and the window manager cuts a title that does
// not fit (with the program's name the desktop adds to it): the box is made wide enough for
// the whole title and the title bar's buttons.
void fitTitle(QMessageBox& box)
{
    QString title = box.windowTitle();
    const QString program = QGuiApplication::applicationDisplayName();
    // The desktop's suffix is modelled as a dash and the display name, skipped when the title
    // already contains that name.
    if (!program.isEmpty() && !title.contains(program)) title += QStringLiteral(" \u2014 ") + program;
    QFont font = box.font();
    font.setBold(true);
    // Bold text is measured with 10% slack plus 160 pixels for the title-bar buttons: a title 300
    // pixels wide needs 300 * 11 / 10 + 160 = 490.
    const int needed = QFontMetrics(font).horizontalAdvance(title) * 11 / 10 + 160;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    // When the box's layout is not a grid, the box keeps its natural width.
    if (!grid) return;
    // A spacer spanning every column of a new bottom row sets the grid's minimum width without
    // showing anything.
    grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                  1, grid->columnCount());
}

} // namespace

QWidget* TGuiDialogs::parentWindow()
{
    // An open modal dialog comes first, so a message raised from inside it stacks above it rather
    // than behind it.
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
    // Pairs each of our button flags with Qt's; the same table turns the pressed Qt button back
    // into ours below.
    static const std::pair<TMsgDlgBtn, QMessageBox::StandardButton> map[] = {
        {mbYes, QMessageBox::Yes},       {mbNo, QMessageBox::No},       {mbOK, QMessageBox::Ok},
        {mbCancel, QMessageBox::Cancel}, {mbAbort, QMessageBox::Abort}, {mbRetry, QMessageBox::Retry},
        {mbIgnore, QMessageBox::Ignore},
    };
    QMessageBox::StandardButtons standard;
    for (const auto& [ours, theirs] : map)
        if (buttons & ours) standard |= theirs;
    // With no recognised flag the box still gets OK, so it can always be closed.
    if (!standard) standard = QMessageBox::Ok;
    box.setStandardButtons(standard);
    // Escape answers Cancel only when Cancel is offered; otherwise Qt's own choice of escape
    // button applies.
    if (buttons & mbCancel) box.setEscapeButton(QMessageBox::Cancel);
    fitTitle(box);
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const auto& [ours, theirs] : map)
        if (pressed == theirs) return ours;
    // Reached when the box closes without a mapped button: that counts as Cancel when Cancel was
    // offered, else as OK.
    return (buttons & mbCancel) ? mbCancel : mbOK;
}

std::optional<int> TGuiDialogs::AskChoice(const QString& caption, const QString& text,
                                          const QStringList& buttons)
{
    QMessageBox box(parentWindow());
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(caption);
    box.setText(text);
    // Buttons are kept in the order given, so the returned index is the label's position in
    // buttons.
    QList<QAbstractButton*> pressable;
    for (const QString& label : buttons)
        pressable << box.addButton(label, QMessageBox::ActionRole);
    if (!pressable.isEmpty()) {
        // The first label is the default and the last answers Escape: for "Save", "Discard",
        // "Cancel", Enter gives 0 and Escape gives 2.
        box.setDefaultButton(qobject_cast<QPushButton*>(pressable.first()));
        box.setEscapeButton(pressable.last());
    }
    fitTitle(box);
    box.exec();
    const qsizetype index = pressable.indexOf(box.clickedButton());
    // When no given label was clicked, as with an empty list, the result is nullopt.
    if (index < 0) return std::nullopt;
    return int(index);
}

QStringList TGuiDialogs::QtNameFilters(const QString& filter)
{
    QStringList result;
    // Parts alternate description and pattern list; an odd trailing part without patterns is
    // dropped. "Text files (*.txt)|*.txt;*.TXT|All|*" gives "Text files (*.txt *.TXT)" and "All
    // (*)".
    const QStringList parts = filter.split(u'|');
    // Matches a parenthesised list at the end of a description, which is removed so the patterns
    // do not show twice.
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(trailingPatterns);
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
            // Each pattern is offered as written, lower-cased and upper-cased, without duplicates,
            // so "*.Rtf" adds "*.Rtf", "*.rtf" and "*.RTF".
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
    // Overwriting is confirmed only when the caller set ofOverwritePrompt.
    box.setOption(QFileDialog::DontConfirmOverwrite, !(dialog.Options & ofOverwritePrompt));
    const QStringList filters = QtNameFilters(dialog.Filter);
    if (!filters.isEmpty()) {
        box.setNameFilters(filters);
        // FilterIndex counts from 1 and is clamped, so 0 selects the first filter and an index
        // past the end selects the last.
        const int index = std::clamp(dialog.FilterIndex, 1, int(filters.size()));
        box.selectNameFilter(filters[index - 1]);
    }
    if (!dialog.DefaultExt.isEmpty()) box.setDefaultSuffix(dialog.DefaultExt);
    if (!dialog.InitialDir.isEmpty()) box.setDirectory(dialog.InitialDir);
    if (!dialog.FileName.isEmpty()) box.selectFile(dialog.FileName);
    // A cancelled dialog leaves the record untouched.
    if (box.exec() != QDialog::Accepted) return false;
    dialog.Files = box.selectedFiles();
    // FileName is the first selected file; with multiple selection the whole list is in Files.
    dialog.FileName = dialog.Files.value(0);
    // The chosen filter is written back counting from 1; with no filters indexOf gives -1, so the
    // index becomes 0.
    dialog.FilterIndex = int(filters.indexOf(box.selectedNameFilter())) + 1;
    return !dialog.FileName.isEmpty();
}

std::optional<QString> TGuiDialogs::InputQuery(const QString& caption, const QString& prompt,
                                               const QString& value)
{
    // When InputHandler is set it answers alone and Qt's input dialog never opens.
    if (InputHandler) return InputHandler(caption, prompt, value);
    bool ok = false;
    const QString text =
        QInputDialog::getText(parentWindow(), caption, prompt, QLineEdit::Normal, value, &ok);
    // Cancel gives nullopt, while OK on an empty box gives an empty string.
    if (!ok) return std::nullopt;
    return text;
}

std::optional<QColor> TGuiDialogs::PickColour(const QColor& initial)
{
    const QColor colour = QColorDialog::getColor(initial, parentWindow());
    // QColorDialog returns an invalid colour on cancel, which becomes nullopt.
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

namespace {

// The font dialog of text. Every part shows the text's own value: a family this computer
// lacks shows by its name, and a part the selection does not share shows undecided (an
// empty box, a half-checked style). It notes which parts the author touches, so that OK
// sets those and leaves the rest of a mixed selection as it was.
class TTextFontDialog : public QDialog
{
public:
    TTextFontDialog(const TDialogs::TFontChoice& initial, QWidget* parent);
    TDialogs::TFontChoice Choice() const;

private:
    QCheckBox* styleBox(const QString& caption, const QString& name, bool on, TDialogs::TFontPart part);
    void touch(TDialogs::TFontPart part);
    void showColour();
    void showPreview();
    double size() const;

    // The choice the dialog opened with; Choice starts from it so parts left alone keep their
    // values.
    TDialogs::TFontChoice m_initial;
    // Parts the author acted on, set by touch; Choice narrows them further to parts that hold a
    // decided value.
    TDialogs::TFontParts m_touched = 0;
    QComboBox* m_family;
    QComboBox* m_size;
    QCheckBox *m_bold, *m_italic, *m_underline, *m_strikeOut;
    QPushButton* m_swatch;
    QCheckBox* m_automatic;
    QLabel* m_preview;
    // The last explicit colour, kept while Automatic is checked, so unchecking it brings that
    // colour back.
    QColor m_colour;
};

TTextFontDialog::TTextFontDialog(const TDialogs::TFontChoice& initial, QWidget* parent)
    : QDialog(parent), m_initial(initial)
{
    setObjectName(QStringLiteral("FontDialog"));
    setWindowTitle(QStringLiteral("Font"));
    const TDialogs::TFontParts mixed = initial.Mixed;

    m_family = new QComboBox(this);
    m_family->setObjectName(QStringLiteral("FontFamilyCombo"));
    m_family->setEditable(true);
    m_family->setInsertPolicy(QComboBox::NoInsert);
    m_family->addItems(QFontDatabase::families());
    const QString family = initial.Font.family();
    if (!(mixed & TDialogs::fpFamily) && !family.isEmpty() &&
        m_family->findText(family, Qt::MatchFixedString) < 0) {
        // The text keeps the name of a font this computer lacks; it shows as named.
        m_family->insertItem(0, family);
        m_family->setItemData(0, QStringLiteral("Not installed on this computer"), Qt::ToolTipRole);
    }
    // A family the selection does not share shows as an empty editable box, which Choice reads as
    // no family chosen.
    if (mixed & TDialogs::fpFamily) {
        m_family->setCurrentIndex(-1);
        m_family->setEditText(QString());
    } else {
        m_family->setCurrentIndex(m_family->findText(family, Qt::MatchFixedString));
    }

    m_size = new QComboBox(this);
    m_size->setObjectName(QStringLiteral("FontSizeCombo"));
    m_size->setEditable(true);
    m_size->setInsertPolicy(QComboBox::NoInsert);
    for (int points : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
        m_size->addItem(QString::number(points));
    auto* sizes = new QDoubleValidator(1, 1638, 1, m_size);
    sizes->setLocale(QLocale::c());
    sizes->setNotation(QDoubleValidator::StandardNotation);
    m_size->setValidator(sizes);
    const double points = initial.Font.pointSizeF();
    // A mixed size, or a font without a positive point size, leaves the box empty.
    m_size->setEditText(mixed & TDialogs::fpSize || points <= 0 ? QString() : QString::number(points));

    m_bold =
        styleBox(QStringLiteral("&Bold"), QStringLiteral("BoldCb"), initial.Font.bold(), TDialogs::fpBold);
    m_italic = styleBox(QStringLiteral("&Italic"), QStringLiteral("ItalicCb"), initial.Font.italic(),
                        TDialogs::fpItalic);
    m_underline = styleBox(QStringLiteral("&Underline"), QStringLiteral("UnderlineCb"),
                           initial.Font.underline(), TDialogs::fpUnderline);
    m_strikeOut = styleBox(QStringLiteral("Stri&keout"), QStringLiteral("StrikeOutCb"),
                           initial.Font.strikeOut(), TDialogs::fpStrikeOut);

    // The colour: a swatch button that opens the colour dialog, or the automatic colour.
    m_swatch = new QPushButton(this);
    m_swatch->setObjectName(QStringLiteral("ColourBtn"));
    m_automatic = new QCheckBox(QStringLiteral("&Automatic"), this);
    m_automatic->setObjectName(QStringLiteral("AutomaticCb"));
    // With no explicit colour the swatch shows the palette's text colour and Automatic starts
    // checked.
    m_colour = initial.Colour.isValid() ? initial.Colour : QApplication::palette().color(QPalette::Text);
    m_automatic->setChecked(!initial.Colour.isValid());

    m_preview = new QLabel(QStringLiteral("AaBbYyZz"), this);
    m_preview->setObjectName(QStringLiteral("FontPreview"));
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFrameShape(QFrame::StyledPanel);
    m_preview->setMinimumSize(260, 70);

    auto* grid = new QGridLayout;
    auto label = [this](const QString& caption, QWidget* buddy) {
        auto* l = new QLabel(caption, this);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label(QStringLiteral("&Font:"), m_family), 0, 0);
    grid->addWidget(m_family, 0, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("&Size:"), m_size), 1, 0);
    grid->addWidget(m_size, 1, 1);
    grid->addWidget(m_bold, 2, 1);
    grid->addWidget(m_italic, 2, 2);
    grid->addWidget(m_underline, 3, 1);
    grid->addWidget(m_strikeOut, 3, 2);
    grid->addWidget(label(QStringLiteral("&Colour:"), m_swatch), 4, 0);
    grid->addWidget(m_swatch, 4, 1);
    grid->addWidget(m_automatic, 4, 2);
    grid->setColumnStretch(3, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* column = new QVBoxLayout(this);
    column->addLayout(grid);
    column->addWidget(m_preview, 1);
    column->addWidget(buttons);

    // Only the author's own moves count as changes, never the filling above.
    Commands::connect(m_family, &QComboBox::textActivated, this, [this] { touch(TDialogs::fpFamily); });
    Commands::connect(m_family->lineEdit(), &QLineEdit::textEdited, this,
                      [this] { touch(TDialogs::fpFamily); });
    Commands::connect(m_size, &QComboBox::textActivated, this, [this] { touch(TDialogs::fpSize); });
    Commands::connect(m_size->lineEdit(), &QLineEdit::textEdited, this, [this] { touch(TDialogs::fpSize); });
    Commands::connect(m_automatic, &QCheckBox::clicked, this, [this] {
        touch(TDialogs::fpColour);
        showColour();
    });
    Commands::connect(m_swatch, &QPushButton::clicked, this, [this] {
        // A cancelled colour dialog changes nothing and does not count as a touch.
        const QColor chosen = QColorDialog::getColor(m_colour, this);
        if (!chosen.isValid()) return;
        m_colour = chosen;
        // An explicit colour replaces the automatic one, so Automatic is cleared.
        m_automatic->setChecked(false);
        touch(TDialogs::fpColour);
        showColour();
    });
    // Shows the starting colour and preview before the dialog opens.
    showColour();
    showPreview();
    m_family->setFocus();
}

QCheckBox* TTextFontDialog::styleBox(const QString& caption, const QString& name, bool on,
                                     TDialogs::TFontPart part)
{
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(name);
    // A mixed part starts half-checked in a tristate box, so the author can see it is undecided.
    if (m_initial.Mixed & part) {
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
    } else {
        box->setChecked(on);
    }
    // Once clicked, the part is decided: the box no longer goes back to half-checked.
    Commands::connect(box, &QCheckBox::clicked, this, [this, box, part] {
        box->setTristate(false);
        touch(part);
    });
    return box;
}

void TTextFontDialog::touch(TDialogs::TFontPart part)
{
    // Each touch also refreshes the preview, so it follows the author's edits.
    m_touched |= part;
    showPreview();
}

void TTextFontDialog::showColour()
{
    // The pixmap is made in device pixels and tagged with the ratio so the 40 by 14 swatch stays
    // sharp: at ratio 2 it holds 80 by 28 pixels.
    QPixmap pixmap(QSize(40, 14) * devicePixelRatio());
    pixmap.setDevicePixelRatio(devicePixelRatio());
    pixmap.fill(m_colour);
    m_swatch->setIcon(QIcon(pixmap));
    m_swatch->setIconSize(QSize(40, 14));
    m_swatch->setToolTip(m_automatic->isChecked() ? QStringLiteral("The text has the automatic colour")
                                                  : m_colour.name());
}

void TTextFontDialog::showPreview()
{
    const TDialogs::TFontChoice choice = Choice();
    QFont font = choice.Font;
    // The preview clamps the size to 6 to 36 points, so a 72-point choice still fits the label,
    // and a font whose pointSizeF is -1 shows at 6.
    font.setPointSizeF(std::min(std::max(font.pointSizeF(), 6.0), 36.0));
    m_preview->setFont(font);
    QPalette palette = m_preview->palette();
    palette.setColor(QPalette::WindowText,
                     choice.Colour.isValid() ? choice.Colour : QApplication::palette().color(QPalette::Text));
    m_preview->setPalette(palette);
}

double TTextFontDialog::size() const
{
    bool ok = false;
    const double points = m_size->currentText().trimmed().toDouble(&ok);
    // Text that is not a number, or is below 1, gives 0, which Choice reads as no size chosen;
    // "12.5" gives 12.5.
    return ok && points >= 1 ? points : 0;
}

TDialogs::TFontChoice TTextFontDialog::Choice() const
{
    // Starts from the initial font and colour so undecided parts keep the selection's values;
    // Changed ends up naming only parts that were both touched and decided.
    TDialogs::TFontChoice choice{m_initial.Font, m_initial.Colour};
    TDialogs::TFontParts changed = m_touched;
    const QString family = m_family->currentText().trimmed();
    // A touched family box left empty is dropped from Changed and the font keeps its family.
    if (family.isEmpty())
        changed &= ~TDialogs::fpFamily;
    else
        choice.Font.setFamilies({family});
    // A size box left empty or invalid keeps the initial size and drops size from Changed.
    if (size() > 0)
        choice.Font.setPointSizeF(size());
    else
        changed &= ~TDialogs::fpSize;
    const std::pair<QCheckBox*, TDialogs::TFontPart> boxes[] = {
        {m_bold, TDialogs::fpBold},
        {m_italic, TDialogs::fpItalic},
        {m_underline, TDialogs::fpUnderline},
        {m_strikeOut, TDialogs::fpStrikeOut},
    };
    for (const auto& [box, part] : boxes) {
        // A half-checked box keeps the selection's mixed value and leaves its part out of Changed.
        if (box->checkState() == Qt::PartiallyChecked) {
            changed &= ~part;
            continue;
        }
        const bool on = box->isChecked();
        if (part == TDialogs::fpBold) choice.Font.setBold(on);
        if (part == TDialogs::fpItalic) choice.Font.setItalic(on);
        if (part == TDialogs::fpUnderline) choice.Font.setUnderline(on);
        if (part == TDialogs::fpStrikeOut) choice.Font.setStrikeOut(on);
    }
    // Automatic is reported as an invalid QColor, the same form in which it came in; the colour
    // part is not narrowed.
    choice.Colour = m_automatic->isChecked() ? QColor() : m_colour;
    choice.Changed = changed;
    return choice;
}

} // namespace

std::optional<TDialogs::TFontChoice> TGuiDialogs::PickTextFont(const TFontChoice& initial)
{
    TTextFontDialog dialog(initial, parentWindow());
    // Cancel gives nullopt; on OK the caller gets Choice, whose Changed names the parts to apply.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Choice();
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
    // Cancel gives no device; on OK the caller owns the configured printer.
    if (dialog.exec() != QDialog::Accepted) return nullptr;
    return printer;
}

void TGuiDialogs::ShowError(const QString& message, const QString& details)
{
    QMessageBox box(parentWindow());
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(QStringLiteral("Tarnwick Pro"));
    box.setText(message);
    // Details are added, under Qt's details button, only when given.
    if (!details.isEmpty()) box.setDetailedText(details);
    box.setStandardButtons(QMessageBox::Ok);
    fitTitle(box);
    box.exec();
}
