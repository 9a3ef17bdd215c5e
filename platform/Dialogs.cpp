/*
 * Keeps the installed TDialogs in a file-local pointer that starts at, and falls back to, an
 * object whose overrides all throw std::logic_error, so asking the user before SetDialogs fails
 * loudly. Execute wraps each subclass's ExecuteFileDialog: it fixes the start folder before the
 * showing and evens out Files, FileName and extensions after it. ReportException turns any
 * standard exception into ShowError's message and details, and the rest gives defaults for the
 * optional virtuals and names for logs.
 */
#include "platform/Dialogs.h"

#include "platform/Errors.h"

#include <QDir>
#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QStandardPaths>

#include <typeinfo>

namespace {

// Stands in until real dialogs are installed: any attempt to ask the user is a fault.
class TNoDialogs final : public TDialogs
{
public:
    TMsgDlgBtn MessageDlg(const QString& text, TMsgDlgType, TMsgDlgButtons) override { fail(text); }
    std::optional<QString> InputQuery(const QString& caption, const QString&, const QString&) override
    {
        fail(caption);
    }
    std::optional<QColor> PickColour(const QColor&) override { fail(QStringLiteral("colour dialog")); }
    std::optional<QFont> PickFont(const QFont&) override { fail(QStringLiteral("font dialog")); }
    std::unique_ptr<QPagedPaintDevice> PickPrinter(const QString&, const QString&) override
    {
        fail(QStringLiteral("print dialog"));
    }
    void ShowError(const QString& message, const QString&) override { fail(message); }

protected:
    bool ExecuteFileDialog(TFileDialog& dialog, TFileDialogKind) override { fail(dialog.Title); }

private:
    // [[noreturn]] lets the overrides that return values end without a return statement; the text
    // names what was asked for, such as the message or the dialog's title.
    [[noreturn]] static void fail(const QString& what)
    {
        throw std::logic_error("No dialogs are installed to show: " + what.toStdString());
    }
};

// g_current is never null, since SetDialogs puts this object back when given null.
TNoDialogs g_none;
TDialogs* g_current = &g_none;

} // namespace

TDialogs::~TDialogs() = default;

// The default gives no answer, so every caller must handle nullopt.
std::optional<int> TDialogs::AskChoice(const QString&, const QString&, const QStringList&)
{
    return std::nullopt;
}

// The colour and Mixed are not shown here; the colour comes back unchanged and Changed stays
// unset, so ChangedFrom compares the fonts part by part.
std::optional<TDialogs::TFontChoice> TDialogs::PickTextFont(const TFontChoice& initial)
{
    const std::optional<QFont> font = PickFont(initial.Font);
    if (!font) return std::nullopt;
    return TFontChoice{*font, initial.Colour};
}

QString DocumentsFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

bool TDialogs::Execute(TFileDialog& dialog, TFileDialogKind kind)
{
    // A dialog without a folder of its own yet (or whose folder is gone) starts in the
    // user's documents, never wherever the process happens to stand.
    if (dialog.InitialDir.isEmpty() || !QFileInfo(dialog.InitialDir).isDir())
        dialog.InitialDir = DocumentsFolder();
    if (!ExecuteFileDialog(dialog, kind)) return false;
    // A single-selection dialog may fill only FileName; copying it into Files lets the extension
    // step treat both cases alike.
    if (dialog.Files.isEmpty() && !dialog.FileName.isEmpty()) dialog.Files = QStringList{dialog.FileName};
    if (!dialog.DefaultExt.isEmpty()) {
        for (QString& path : dialog.Files) {
            // With DefaultExt "twk", "/a/report" becomes "/a/report.twk", while "/a/report.txt"
            // and "/a/report." stay as typed, because a trailing dot has an empty suffix.
            if (QFileInfo(path).suffix().isEmpty() && !path.endsWith(u'.')) path += u'.' + dialog.DefaultExt;
        }
    }
    // FileName is set again to the first path, which may now carry the added extension.
    if (!dialog.Files.isEmpty()) dialog.FileName = dialog.Files.first();
    return true;
}

TDialogs& Dialogs()
{
    return *g_current;
}

TDialogs* SetDialogs(TDialogs* dialogs)
{
    // Returns null, not the internal throwing object, so passing the result back, as TDialogsScope
    // does, reinstalls that object through the null branch.
    TDialogs* previous = g_current == &g_none ? nullptr : g_current;
    g_current = dialogs ? dialogs : &g_none;
    return previous;
}

void ReportException(const std::exception& error)
{
    QString details;
    // The project's own errors give their kind as details; others give typeid's
    // implementation-defined type name.
    if (auto* own = dynamic_cast<const TError*>(&error))
        details = QString::fromLatin1(own->kind());
    else
        details = QString::fromLatin1(typeid(error).name());
    const QString message = dynamic_cast<const TError*>(&error) ? static_cast<const TError&>(error).text()
                                                                : QString::fromUtf8(error.what());
    Dialogs().ShowError(message, details);
}

QString MsgDlgTypeName(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtError:
        return QStringLiteral("Error");
    case TMsgDlgType::mtWarning:
        return QStringLiteral("Warning");
    case TMsgDlgType::mtInformation:
        return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation:
        return QStringLiteral("Confirmation");
    }
    // Reached only for a value outside the four enumerators, such as a cast integer.
    return {};
}

QString MsgDlgButtonsText(TMsgDlgButtons buttons)
{
    // This order, not bit order, sets the output: mbYesNoCancel gives "Yes/No/Cancel" and
    // mbOKCancel gives "OK/Cancel"; other bits are ignored and 0 gives an empty string.
    static const std::pair<TMsgDlgBtn, const char*> names[] = {
        {mbYes, "Yes"},     {mbNo, "No"},       {mbOK, "OK"},         {mbCancel, "Cancel"},
        {mbAbort, "Abort"}, {mbRetry, "Retry"}, {mbIgnore, "Ignore"},
    };
    QStringList parts;
    for (const auto& [button, name] : names)
        if (buttons & button) parts << QString::fromLatin1(name);
    return parts.join(u'/');
}
