#pragma once

#include "platform/Dialogs.h"

#include <functional>

class QWidget;

// The dialogs of the windowed program: Qt's message boxes, file, colour, font and
// print dialogs. The only place in the program that opens them.
class TGuiDialogs : public TDialogs
{
public:
    TMsgDlgBtn MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    std::optional<QString> InputQuery(const QString& caption, const QString& prompt,
                                      const QString& value) override;
    std::optional<QColor> PickColour(const QColor& initial) override;
    std::optional<QFont> PickFont(const QFont& initial) override;
    std::optional<TFontChoice> PickTextFont(const TFontChoice& initial) override;
    std::unique_ptr<QPagedPaintDevice> PickPrinter(const QString& documentTitle,
                                                   const QString& pdfFile) override;
    void ShowError(const QString& message, const QString& details) override;
    std::optional<int> AskChoice(const QString& caption, const QString& text,
                                 const QStringList& buttons) override;

    // The Qt form of a "description|pattern|..." filter: one entry per pair, each
    // pattern offered in both letter cases (file names on Linux are case-sensitive).
    static QStringList QtNameFilters(const QString& filter);

    // The program's own one-line prompt answers InputQuery when it is set.
    std::function<std::optional<QString>(const QString& caption, const QString& prompt, const QString& value)>
        InputHandler;

protected:
    bool ExecuteFileDialog(TFileDialog& dialog, TFileDialogKind kind) override;

private:
    static QWidget* parentWindow();
};
