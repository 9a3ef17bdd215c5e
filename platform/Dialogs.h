#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QPagedPaintDevice;

// The one way the program talks to the user. The core never opens a window: it asks
// the installed TDialogs. The GUI installs real dialogs; tests install a scripted
// responder; the command-line compiler installs one that prints.

// The four kinds of message box.
enum class TMsgDlgType
{
    mtError,
    mtWarning,
    mtInformation,
    mtConfirmation
};

// Buttons of a message box; a set of them is or-ed together.
enum TMsgDlgBtn : unsigned
{
    mbNone = 0,
    mbOK = 1u << 0,
    mbCancel = 1u << 1,
    mbYes = 1u << 2,
    mbNo = 1u << 3,
    mbIgnore = 1u << 4,
    mbAbort = 1u << 5,
    mbRetry = 1u << 6,
};
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancelIgnore = mbOK | mbCancel | mbIgnore;

// Options of a file dialog.
enum TFileDialogOption : unsigned
{
    ofOverwritePrompt = 1u << 0, // ask before replacing an existing file
    ofPathMustExist = 1u << 1,   // the folder must exist
    ofFileMustExist = 1u << 2,   // the file must exist
    ofAllowMultiSelect = 1u << 3,
};

// A file dialog's settings, kept by the window that owns the dialog between showings.
// Filter is "description|pattern|description|pattern...".
struct TFileDialog
{
    QString Title;
    QString Filter;
    QString DefaultExt; // without the dot; added to a chosen name that has no extension
    QString InitialDir;
    QString FileName;  // preset name; the chosen path after a confirmed showing
    QStringList Files; // every chosen path (multi-selection)
    unsigned Options = 0;
    int FilterIndex = 1; // 1-based, as chosen
};

enum class TFileDialogKind
{
    Open,
    Save
};

// The user's documents folder (the home folder when there is none).
QString DocumentsFolder();

class TDialogs
{
public:
    virtual ~TDialogs();

    // A modal message box; returns the button pressed (mbCancel when the box was closed
    // another way and Cancel is among the buttons).
    virtual TMsgDlgBtn MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;

    // Shows an open or save dialog. False when cancelled. On OK, FileName and Files hold
    // the choice, with DefaultExt added to a name typed without an extension.
    bool Execute(TFileDialog& dialog, TFileDialogKind kind);

    // The one-line prompt: the entered text, or nothing when cancelled.
    virtual std::optional<QString> InputQuery(const QString& caption, const QString& prompt,
                                              const QString& value) = 0;

    virtual std::optional<QColor> PickColour(const QColor& initial) = 0;
    virtual std::optional<QFont> PickFont(const QFont& initial) = 0;
    // The font dialog of text, with its colour (an invalid colour is the automatic one):
    // the choice, or nothing when cancelled. Without a dialog of its own, the font dialog
    // chooses the font and the colour stays.
    // The parts of a text font the dialog sets, one bit each.
    enum TFontPart : unsigned
    {
        fpFamily = 1u << 0,
        fpBold = 1u << 1,
        fpItalic = 1u << 2,
        fpSize = 1u << 3,
        fpUnderline = 1u << 4,
        fpStrikeOut = 1u << 5,
        fpColour = 1u << 6,
    };
    using TFontParts = unsigned;
    static constexpr TFontParts fpAll = 0x7F;
    struct TFontChoice
    {
        QFont Font;
        QColor Colour;
        // Going in: the parts the text does not share (a selection of bold and plain
        // text); the dialog shows them undecided, and Font holds the first character's.
        TFontParts Mixed = 0;
        // Coming out: the parts the author changed; only these are meant to be applied.
        // Not stated: every part that differs from what the dialog opened with.
        std::optional<TFontParts> Changed = std::nullopt;

        // The parts this choice changes against the dialog's `initial` state.
        TFontParts ChangedFrom(const TFontChoice& initial) const
        {
            if (Changed) return *Changed;
            const auto bold = [](const QFont& f) { return f.weight() >= QFont::DemiBold; };
            TFontParts parts = 0;
            if (Font.family() != initial.Font.family()) parts |= fpFamily;
            if (bold(Font) != bold(initial.Font)) parts |= fpBold;
            if (Font.italic() != initial.Font.italic()) parts |= fpItalic;
            if (Font.pointSizeF() != initial.Font.pointSizeF()) parts |= fpSize;
            if (Font.underline() != initial.Font.underline()) parts |= fpUnderline;
            if (Font.strikeOut() != initial.Font.strikeOut()) parts |= fpStrikeOut;
            if (Colour.isValid() != initial.Colour.isValid() ||
                (Colour.isValid() && Colour.rgba() != initial.Colour.rgba()))
                parts |= fpColour;
            return parts;
        }
    };
    virtual std::optional<TFontChoice> PickTextFont(const TFontChoice& initial);

    // The print dialog: a device to paint the document on, or nothing when cancelled.
    // The job is sent when the device is destroyed. `pdfFile` is the file offered when the
    // author prints to a PDF file (empty: the dialog's own choice).
    virtual std::unique_ptr<QPagedPaintDevice> PickPrinter(const QString& documentTitle,
                                                           const QString& pdfFile = QString()) = 0;

    // The error dialog: an error that no command caught, with its details on request.
    virtual void ShowError(const QString& message, const QString& details) = 0;

    // A question whose answers are the program's own words (`buttons`: the first is the
    // default, the last also answers Escape and the close box): the index of the one
    // pressed. Where nobody can answer, nothing.
    virtual std::optional<int> AskChoice(const QString& caption, const QString& text,
                                         const QStringList& buttons);

protected:
    virtual bool ExecuteFileDialog(TFileDialog& dialog, TFileDialogKind kind) = 0;
};

// The installed dialogs. Until something is installed, every call fails loudly.
TDialogs& Dialogs();
// Installs `dialogs` (not owned) and returns the previous one.
TDialogs* SetDialogs(TDialogs* dialogs);

// Installs dialogs for the lifetime of a scope.
class TDialogsScope
{
public:
    explicit TDialogsScope(TDialogs& dialogs) : m_previous(SetDialogs(&dialogs)) {}
    ~TDialogsScope() { SetDialogs(m_previous); }
    TDialogsScope(const TDialogsScope&) = delete;
    TDialogsScope& operator=(const TDialogsScope&) = delete;

private:
    TDialogs* m_previous;
};

// Shorthand for the common message boxes.
inline TMsgDlgBtn ShowError(const QString& text)
{
    return Dialogs().MessageDlg(text, TMsgDlgType::mtError, mbOK);
}
inline TMsgDlgBtn ShowInformation(const QString& text)
{
    return Dialogs().MessageDlg(text, TMsgDlgType::mtInformation, mbOK);
}

// The error dialog for an exception that no command caught.
void ReportException(const std::exception& error);

// Name of a message kind and of a button set, for logs and test output.
QString MsgDlgTypeName(TMsgDlgType type);
QString MsgDlgButtonsText(TMsgDlgButtons buttons);
