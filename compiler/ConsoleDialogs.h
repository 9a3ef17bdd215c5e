#pragma once

#include "compiler/CompileViews.h"
#include "platform/Dialogs.h"

#include <cstdio>

// The dialogs of the command-line compiler: every message is printed to standard error
// with its text, and every question is answered as the options say.
class TConsoleDialogs : public TDialogs
{
public:
    enum class TSizeAnswer
    {
        Separate,
        Combined,
        Cancel
    };

    explicit TConsoleDialogs(std::FILE* out = stderr) : m_out(out) {}

    bool Overwrite = false;                       // the "already exists" question: OK or Cancel
    TSizeAnswer SizeAnswer = TSizeAnswer::Cancel; // the size question: OK, Ignore or Cancel
    QString OutputPath;                           // answers a save dialog; empty cancels it
    QStringList Shown;                            // the texts of every message, in order
    // Why a file dialog or an input stays unanswered, in the words of the program that runs.
    QString NoFileReason = QStringLiteral("no file was given for it (use --output)");
    QString NoInputReason = QStringLiteral("no input on the command line");

    TMsgDlgBtn MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    std::optional<QString> InputQuery(const QString& caption, const QString& prompt,
                                      const QString& value) override;
    std::optional<QColor> PickColour(const QColor& initial) override;
    std::optional<QFont> PickFont(const QFont& initial) override;
    std::unique_ptr<QPagedPaintDevice> PickPrinter(const QString& documentTitle,
                                                   const QString& pdfFile) override;
    void ShowError(const QString& message, const QString& details) override;

protected:
    bool ExecuteFileDialog(TFileDialog& dialog, TFileDialogKind kind) override;

private:
    void print(const QString& text);
    std::FILE* m_out;
};

// The progress of a compilation on standard error: a bar redrawn in place on a terminal,
// one line per phase otherwise.
class TConsoleProgress : public TCompileViews
{
public:
    explicit TConsoleProgress(std::FILE* out = stderr);

    void ShowProgress() override;
    void CloseProgress() override;
    void SetAction(const QString& phase) override;
    void SetGauge1(int percent) override;
    void SetGauge2(int percent) override;
    void SetGauge3(int percent) override;
    void ShowExternalReport(const QString& caption, const QStringList& names, const QString& saveFileName,
                            const QString& bookPath) override;
    void CharactersLost(const QString& section, const QString& chapter, const QString& file,
                        int count) override;
    // True once Ctrl+C (or a request to terminate) has come while interrupts are caught.
    bool CancelRequested() override;

    // From here on Ctrl+C and SIGTERM end a compilation as not completed, through its
    // clean-up, instead of killing the process half-way (a second one kills it).
    static void CatchInterrupts();
    // Back to the default handling, the request forgotten.
    static void ReleaseInterrupts();

private:
    void draw();
    void endLine();

    std::FILE* m_out;
    bool m_terminal;
    bool m_drawn = false;
    QString m_phase;
    int m_gauge1 = 0;
    int m_gauge2 = 0;
    int m_gauge3 = 0;
};
