#pragma once

#include "organiser/PreviewForm.h"

class QPlainTextEdit;

// "Chapter Preview" of a plain-text chapter, read-only. Each opening makes a new window,
// shown modally and destroyed after.
class TTXTPreviewForm : public TChapterPreviewWindow
{
    Q_OBJECT
public:
    explicit TTXTPreviewForm(const QString& path, QWidget* parent = nullptr);

    QPlainTextEdit* Memo;

    static void Preview(const QString& path, QWidget* parent = nullptr);

protected:
    bool viewIsEmpty() const override;
    void loadView(const QString& path) override;
};

// Opens the preview that fits the file's extension (".rtf" or ".txt", any letter case);
// other files are not shown. Returns whether a preview was opened.
bool PreviewChapterFile(const QString& path, QWidget* parent = nullptr);
