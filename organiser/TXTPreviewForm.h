#pragma once

#include <QDialog>

#include <memory>

class QPlainTextEdit;
class QPushButton;
class TFormStorage;

// "Chapter Preview" of a plain-text chapter, read-only. Each opening makes a new window,
// shown modally and destroyed after.
class TTXTPreviewForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTXTPreviewForm(const QString& path, QWidget* parent = nullptr);
    ~TTXTPreviewForm() override;

    QPlainTextEdit* Memo;
    QPushButton* OKBtn;

    static void Preview(const QString& path, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_path;
    std::unique_ptr<TFormStorage> m_storage;
};

// Opens the preview that fits the file's extension (".rtf" or ".txt", any letter case);
// other files are not shown. Returns whether a preview was opened.
bool PreviewChapterFile(const QString& path, QWidget* parent = nullptr);
