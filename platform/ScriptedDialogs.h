#pragma once

#include "platform/Dialogs.h"

#include <deque>
#include <functional>
#include <variant>
#include <vector>

// A responder for tests and unattended runs: every question is answered from a queue
// of scripted answers, and every call is recorded. A call whose answer is missing, or
// whose next answer is of another kind, is a fault (by default an exception).
class TScriptedDialogs : public TDialogs
{
public:
    enum class Kind
    {
        Message,
        OpenFile,
        SaveFile,
        Input,
        Colour,
        Font,
        Print,
        Error
    };

    struct Call
    {
        Kind kind = Kind::Message;
        QString text; // message text, dialog title, prompt caption or error message
        TMsgDlgType type = TMsgDlgType::mtInformation;
        TMsgDlgButtons buttons = mbNone;
        TFileDialog dialog;             // file dialogs: the settings as shown
        QString details;                // error dialog details; input prompt
        QString value;                  // input: the preset value; print: the PDF file offered
        TDialogs::TFontParts mixed = 0; // text font: the parts shown undecided
    };

    // Queue answers, in the order the questions will come.
    TScriptedDialogs& answer(TMsgDlgBtn button);
    TScriptedDialogs& answerFile(const QString& path); // an empty path cancels
    TScriptedDialogs& answerFiles(const QStringList& paths);
    TScriptedDialogs& answerInput(std::optional<QString> text);
    TScriptedDialogs& answerColour(std::optional<QColor> colour);
    TScriptedDialogs& answerFont(std::optional<QFont> font);
    TScriptedDialogs& answerPrint(const QString& pdfPath); // empty cancels
    // The index of the button pressed in AskChoice, or nothing for a box closed another way.
    TScriptedDialogs& answerChoice(std::optional<int> index);
    // The error dialog needs no answer; it is only recorded.

    const std::vector<Call>& calls() const { return m_calls; }
    // Texts of the message boxes shown, in order.
    QStringList messages() const;
    std::size_t pending() const { return m_answers.size(); }
    void clear();

    // Called for a question with no fitting answer. The default throws std::logic_error.
    std::function<void(const QString& problem)> onUnexpected;

    TMsgDlgBtn MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    std::optional<QString> InputQuery(const QString& caption, const QString& prompt,
                                      const QString& value) override;
    std::optional<QColor> PickColour(const QColor& initial) override;
    std::optional<QFont> PickFont(const QFont& initial) override;
    // Recorded as a font call whose details hold the colour's name (empty: automatic);
    // answered by answerFont (the colour stays) or answerTextFont. A choice that does not
    // state what the author changed changes the parts that differ from the initial ones.
    std::optional<TFontChoice> PickTextFont(const TFontChoice& initial) override;
    TScriptedDialogs& answerTextFont(std::optional<TFontChoice> choice);
    std::unique_ptr<QPagedPaintDevice> PickPrinter(const QString& documentTitle,
                                                   const QString& pdfFile) override;
    void ShowError(const QString& message, const QString& details) override;
    // Recorded as a message (text, the caption in `details`, the buttons joined by "|" in
    // `value`).
    std::optional<int> AskChoice(const QString& caption, const QString& text,
                                 const QStringList& buttons) override;

protected:
    bool ExecuteFileDialog(TFileDialog& dialog, TFileDialogKind kind) override;

private:
    struct FileAnswer
    {
        QStringList paths;
    };
    struct PrintAnswer
    {
        QString path;
    };
    struct ChoiceAnswer
    {
        std::optional<int> index;
    };
    using Answer = std::variant<TMsgDlgBtn, FileAnswer, std::optional<QString>, std::optional<QColor>,
                                std::optional<QFont>, PrintAnswer, std::optional<TFontChoice>, ChoiceAnswer>;

    template <typename T> bool take(T& out, const QString& what);
    Call& record(Kind kind, const QString& text);
    void unexpected(const QString& problem);

    std::deque<Answer> m_answers;
    std::vector<Call> m_calls;
};
