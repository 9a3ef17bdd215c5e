#pragma once

#include <QDialog>

#include <memory>

class QPushButton;
class TFormStorage;
class TRichEdit;

// "Chapter Preview" of a rich-text chapter: the chapter as the compiler's conversion reads
// it, read-only. Each opening makes a new window, shown modally and destroyed after.
class TPreviewForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPreviewForm(const QString& path, QWidget* parent = nullptr);
    ~TPreviewForm() override;

    TRichEdit* Edit;
    QPushButton* OKBtn;

    // Opens a preview of the file and waits until it is closed.
    static void Preview(const QString& path, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_path;
    std::unique_ptr<TFormStorage> m_storage;
};
