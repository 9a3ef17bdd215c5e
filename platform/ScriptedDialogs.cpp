/*
 * Stands in for the program's dialogs in tests. Answers are queued in order with the answer
 * methods. Each dialog call records a Call describing what was asked, then takes the front answer,
 * which must have the type that dialog expects. A missing or mismatched answer goes to unexpected,
 * which calls onUnexpected when set and otherwise throws std::logic_error. When onUnexpected
 * returns, the dialog falls back to a default result.
 */
#include "platform/ScriptedDialogs.h"

#include <QPageSize>
#include <QPdfWriter>

#include <stdexcept>

TScriptedDialogs& TScriptedDialogs::answer(TMsgDlgBtn button)
{
    m_answers.emplace_back(button);
    return *this;
}

TScriptedDialogs& TScriptedDialogs::answerFile(const QString& path)
{
    // An empty path queues an empty list, which ExecuteFileDialog treats as a cancelled dialog.
    return answerFiles(path.isEmpty() ? QStringList{} : QStringList{path});
}

TScriptedDialogs& TScriptedDialogs::answerFiles(const QStringList& paths)
{
    m_answers.emplace_back(FileAnswer{paths});
    return *this;
}

TScriptedDialogs& TScriptedDialogs::answerInput(std::optional<QString> text)
{
    // An answer's kind is its type in the queue, so answerInput(std::nullopt) still answers a
    // prompt, as a cancelled one.
    m_answers.emplace_back(std::move(text));
    return *this;
}

TScriptedDialogs& TScriptedDialogs::answerColour(std::optional<QColor> colour)
{
    m_answers.emplace_back(colour);
    return *this;
}

TScriptedDialogs& TScriptedDialogs::answerFont(std::optional<QFont> font)
{
    m_answers.emplace_back(std::move(font));
    return *this;
}

TScriptedDialogs& TScriptedDialogs::answerPrint(const QString& pdfPath)
{
    m_answers.emplace_back(PrintAnswer{pdfPath});
    return *this;
}

TScriptedDialogs& TScriptedDialogs::answerChoice(std::optional<int> index)
{
    m_answers.emplace_back(ChoiceAnswer{index});
    return *this;
}

std::optional<int> TScriptedDialogs::AskChoice(const QString& caption, const QString& text,
                                               const QStringList& buttons)
{
    // It is recorded as a message, so messages() lists the question too; the buttons are kept
    // joined by "|".
    Call& call = record(Kind::Message, text);
    call.details = caption;
    call.value = buttons.join(u'|');
    ChoiceAnswer chosen;
    // If take fails and onUnexpected returns, the result is whatever a default ChoiceAnswer holds.
    take(chosen, QStringLiteral("the question \"%1\"").arg(text));
    return chosen.index;
}

QStringList TScriptedDialogs::messages() const
{
    QStringList out;
    for (const Call& call : m_calls)
        if (call.kind == Kind::Message) out << call.text;
    return out;
}

void TScriptedDialogs::clear()
{
    m_answers.clear();
    m_calls.clear();
}

void TScriptedDialogs::unexpected(const QString& problem)
{
    if (onUnexpected)
        onUnexpected(problem);
    else
        throw std::logic_error(problem.toStdString());
}

template <typename T> bool TScriptedDialogs::take(T& out, const QString& what)
{
    if (m_answers.empty()) {
        unexpected(QStringLiteral("No scripted answer for %1").arg(what));
        return false;
    }
    // On either failure out is left unchanged and the queue is not consumed.
    if (!std::holds_alternative<T>(m_answers.front())) {
        unexpected(QStringLiteral("The next scripted answer is of another kind than %1").arg(what));
        return false;
    }
    out = std::move(std::get<T>(m_answers.front()));
    m_answers.pop_front();
    return true;
}

TScriptedDialogs::Call& TScriptedDialogs::record(Kind kind, const QString& text)
{
    Call call;
    call.kind = kind;
    call.text = text;
    m_calls.push_back(std::move(call));
    return m_calls.back();
}

TMsgDlgBtn TScriptedDialogs::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    Call& call = record(Kind::Message, text);
    call.type = type;
    call.buttons = buttons;
    const QString what = QStringLiteral("the %1 message \"%2\" [%3]")
                             .arg(MsgDlgTypeName(type), text, MsgDlgButtonsText(buttons));
    TMsgDlgBtn button = mbNone;
    // Without a usable answer the result is mbCancel when that button is offered, else mbOK. A
    // scripted button that is not offered is reported but still returned if onUnexpected returns.
    if (!take(button, what)) return buttons & mbCancel ? mbCancel : mbOK;
    if (!(buttons & button))
        unexpected(QStringLiteral("The scripted button %1 is not offered by %2")
                       .arg(MsgDlgButtonsText(button), what));
    return button;
}

bool TScriptedDialogs::ExecuteFileDialog(TFileDialog& dialog, TFileDialogKind kind)
{
    record(kind == TFileDialogKind::Open ? Kind::OpenFile : Kind::SaveFile, dialog.Title).dialog = dialog;
    FileAnswer chosen;
    if (!take(chosen, QStringLiteral("the file dialog \"%1\"").arg(dialog.Title)) || chosen.paths.isEmpty())
        return false;
    // Files gets every answered path and FileName the first, as a multi-selection would.
    dialog.Files = chosen.paths;
    dialog.FileName = chosen.paths.first();
    return true;
}

std::optional<QString> TScriptedDialogs::InputQuery(const QString& caption, const QString& prompt,
                                                    const QString& value)
{
    Call& call = record(Kind::Input, caption);
    call.details = prompt;
    call.value = value;
    std::optional<QString> text;
    take(text, QStringLiteral("the prompt \"%1\"").arg(caption));
    return text;
}

std::optional<QColor> TScriptedDialogs::PickColour(const QColor& initial)
{
    record(Kind::Colour, QStringLiteral("Colour")).value = initial.name();
    std::optional<QColor> colour;
    take(colour, QStringLiteral("the colour dialog"));
    return colour;
}

std::optional<QFont> TScriptedDialogs::PickFont(const QFont& initial)
{
    record(Kind::Font, QStringLiteral("Font")).value = initial.toString();
    std::optional<QFont> font;
    take(font, QStringLiteral("the font dialog"));
    return font;
}

TScriptedDialogs& TScriptedDialogs::answerTextFont(std::optional<TFontChoice> choice)
{
    m_answers.emplace_back(std::move(choice));
    return *this;
}

std::optional<TDialogs::TFontChoice> TScriptedDialogs::PickTextFont(const TFontChoice& initial)
{
    Call& call = record(Kind::Font, QStringLiteral("Font"));
    call.value = initial.Font.toString();
    call.details = initial.Colour.isValid() ? initial.Colour.name() : QString();
    call.mixed = initial.Mixed;
    // A plain font answer is accepted here too and keeps the initial colour; otherwise a
    // TFontChoice answer is taken.
    if (!m_answers.empty() && std::holds_alternative<std::optional<QFont>>(m_answers.front())) {
        std::optional<QFont> font;
        take(font, QStringLiteral("the font dialog"));
        if (!font) return std::nullopt;
        return TFontChoice{*font, initial.Colour};
    }
    std::optional<TFontChoice> choice;
    take(choice, QStringLiteral("the font dialog"));
    return choice;
}

std::unique_ptr<QPagedPaintDevice> TScriptedDialogs::PickPrinter(const QString& documentTitle,
                                                                 const QString& pdfFile)
{
    record(Kind::Print, documentTitle).value = pdfFile;
    PrintAnswer target;
    // No answer, or an empty path, counts as a cancelled print dialog.
    if (!take(target, QStringLiteral("the print dialog for \"%1\"").arg(documentTitle)) ||
        target.path.isEmpty())
        return nullptr;
    // The output goes to an A4 PDF at the answered path, titled with the document; the pdfFile
    // argument is only recorded.
    auto writer = std::make_unique<QPdfWriter>(target.path);
    writer->setTitle(documentTitle);
    writer->setPageSize(QPageSize(QPageSize::A4));
    return writer;
}

void TScriptedDialogs::ShowError(const QString& message, const QString& details)
{
    // Errors are only recorded and take no answer from the queue.
    record(Kind::Error, message).details = details;
}
