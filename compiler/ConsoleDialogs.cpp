/*
 * Answers the compiler's dialogs and shows its progress on a console stream. TConsoleDialogs
 * prints every message, records it in Shown and answers questions from its option fields.
 * TConsoleProgress redraws a one-line bar with carriage returns on a terminal, or prints one line
 * per phase elsewhere, and ends the bar's line before any warning or report. Interrupt signals
 * only set a flag that CancelRequested reads, between CatchInterrupts and ReleaseInterrupts.
 */
#include "compiler/ConsoleDialogs.h"

#include "compiler/CompilerSupport.h"

#include <QDir>
#include <QPagedPaintDevice>

#include <csignal>

#include <unistd.h>

namespace {

QString oneLine(const QString& text)
{
    // CR LF is replaced before a lone CR; otherwise "a\r\nb" would end up with two line breaks.
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return t;
}

} // namespace

void TConsoleDialogs::print(const QString& text)
{
    std::fprintf(m_out, "%s\n", oneLine(text).toLocal8Bit().constData());
    std::fflush(m_out);
}

TMsgDlgBtn TConsoleDialogs::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    Shown << text;
    // This is the answer when no rule below applies: OK if offered, else Cancel, else No.
    TMsgDlgBtn answer = (buttons & mbOK) ? mbOK : (buttons & mbCancel) ? mbCancel : mbNo;
    // Only exact button sets match the first two rules: an OK and Cancel question that is not a
    // warning falls to the last rule and is cancelled.
    if (type == TMsgDlgType::mtWarning && buttons == mbOKCancel)
        answer = Overwrite ? mbOK : mbCancel; // the book exists already
    else if (buttons == mbOKCancelIgnore)
        answer = SizeAnswer == TSizeAnswer::Separate   ? mbOK
                 : SizeAnswer == TSizeAnswer::Combined ? mbIgnore
                                                       : mbCancel;
    else if (buttons & mbCancel)
        answer = mbCancel; // any other question is not answered on the user's behalf
    QString line = MsgDlgTypeName(type) + QStringLiteral(": ") + text;
    // A plain OK message prints as one line; a question adds the buttons offered and the answer
    // given.
    if (buttons & ~mbOK)
        line +=
            QStringLiteral("\n  [%1] answered %2").arg(MsgDlgButtonsText(buttons), MsgDlgButtonsText(answer));
    print(line);
    return answer;
}

bool TConsoleDialogs::ExecuteFileDialog(TFileDialog& dialog, TFileDialogKind kind)
{
    // Only a save dialog can be answered, from OutputPath; every open dialog is cancelled.
    if (kind == TFileDialogKind::Save && !OutputPath.isEmpty()) {
        dialog.FileName = OutputPath;
        dialog.Files = {OutputPath};
        return true;
    }
    print(QStringLiteral("%1: %2; cancelled.").arg(dialog.Title, NoFileReason));
    return false;
}

std::optional<QString> TConsoleDialogs::InputQuery(const QString& caption, const QString&, const QString&)
{
    print(caption + QStringLiteral(": cancelled (%1).").arg(NoInputReason));
    return std::nullopt;
}

std::optional<QColor> TConsoleDialogs::PickColour(const QColor&)
{
    return std::nullopt;
}

std::optional<QFont> TConsoleDialogs::PickFont(const QFont&)
{
    return std::nullopt;
}

std::unique_ptr<QPagedPaintDevice> TConsoleDialogs::PickPrinter(const QString&, const QString&)
{
    return nullptr;
}

void TConsoleDialogs::ShowError(const QString& message, const QString& details)
{
    Shown << message;
    print(QStringLiteral("Error: ") + message +
          (details.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(details)));
}

namespace {
// Only the signal handler and the calls below write this; sig_atomic_t is the type a handler may
// set.
volatile std::sig_atomic_t g_interrupted = 0;

void onInterrupt(int signal)
{
    g_interrupted = 1;
    std::signal(signal, SIG_DFL); // a second one ends the process
}
} // namespace

bool TConsoleProgress::CancelRequested()
{
    return g_interrupted != 0;
}

void TConsoleProgress::CatchInterrupts()
{
    // The flag is cleared first so that a request left over from an earlier run does not cancel
    // the new one.
    g_interrupted = 0;
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

void TConsoleProgress::ReleaseInterrupts()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    g_interrupted = 0;
}

// On a file or a pipe m_terminal is false, and the progress prints phase lines instead of a bar.
TConsoleProgress::TConsoleProgress(std::FILE* out) : m_out(out), m_terminal(::isatty(::fileno(out)) == 1) {}

void TConsoleProgress::endLine()
{
    // m_drawn stops two calls in a row from printing an empty line between them.
    if (m_terminal && m_drawn) {
        std::fputc('\n', m_out);
        m_drawn = false;
    }
}

void TConsoleProgress::draw()
{
    if (!m_terminal) return;
    const int width = 30;
    // Gauge1 at 50 fills 15 of the 30 cells, and at 33 it fills 9. The phase is padded to 44
    // columns so that a shorter one covers what is left of a longer one.
    const int filled = m_gauge1 * width / 100;
    const QString bar = QString(filled, u'#') + QString(width - filled, u'.');
    std::fprintf(m_out, "\r[%s] %3d%% step %3d%% %-44s", bar.toLocal8Bit().constData(), m_gauge1, m_gauge2,
                 m_phase.left(44).toLocal8Bit().constData());
    std::fflush(m_out);
    m_drawn = true;
}

void TConsoleProgress::ShowProgress()
{
    m_gauge1 = m_gauge2 = m_gauge3 = 0;
    draw();
}

void TConsoleProgress::CloseProgress()
{
    endLine();
}

void TConsoleProgress::SetAction(const QString& phase)
{
    if (phase == m_phase) return;
    m_phase = phase;
    if (m_terminal)
        draw();
    else
        std::fprintf(m_out, "%s\n", phase.toLocal8Bit().constData());
}

void TConsoleProgress::SetGauge1(int percent)
{
    if (percent == m_gauge1) return;
    // The value is clamped so the bar never fills more than its 30 cells: 150 draws as 100.
    m_gauge1 = std::clamp(percent, 0, 100);
    draw();
}

void TConsoleProgress::SetGauge2(int percent)
{
    if (percent == m_gauge2) return;
    m_gauge2 = std::clamp(percent, 0, 100);
    draw();
}

void TConsoleProgress::SetGauge3(int percent)
{
    // The value is only stored; the bar shows gauges 1 and 2.
    m_gauge3 = percent;
}

void TConsoleProgress::CharactersLost(const QString& section, const QString& chapter, const QString& file,
                                      int count)
{
    // The bar's line is ended so the warning starts on a line of its own, and the bar is drawn
    // again below it.
    endLine();
    const QString where = section.isEmpty()
                              ? QStringLiteral("chapter \"%1\"").arg(chapter)
                              : QStringLiteral("chapter \"%1\" of section \"%2\"").arg(chapter, section);
    std::fprintf(m_out, "Warning: %s (%s): %d %s that plain text cannot hold became \"?\".\n",
                 where.toLocal8Bit().constData(), QDir::toNativeSeparators(file).toLocal8Bit().constData(),
                 count, count == 1 ? "character" : "characters");
    draw();
}

void TConsoleProgress::ShowExternalReport(const QString& caption, const QStringList& names, const QString&,
                                          const QString& bookPath)
{
    // The bar is not redrawn here; the next call that draws puts it back.
    endLine();
    std::fprintf(m_out, "%s: %s expects them beside itself:\n", caption.toLocal8Bit().constData(),
                 BookExeName(bookPath).toLocal8Bit().constData());
    for (const QString& name : names)
        std::fprintf(m_out, "  %s\n", name.toLocal8Bit().constData());
}
