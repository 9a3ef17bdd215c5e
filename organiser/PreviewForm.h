#pragma once

#include <QDialog>

#include <memory>

class QPushButton;
class TFormStorage;
class TRichEdit;

// What both chapter previews share: a read-only view of one chapter file above a centred
// OK button, a place and size kept between openings under the form's own name, and the
// file loaded when the window is first shown.
class TChapterPreviewWindow : public QDialog
{
    Q_OBJECT
public:
    ~TChapterPreviewWindow() override;

    QPushButton* OKBtn;

protected:
    TChapterPreviewWindow(const QString& formName, const QString& path, QWidget* parent);
    // Puts the view above the OK bar and restores the kept geometry.
    void setView(QWidget* view);
    // Whether the view still waits for its file: the first showing of a named file.
    virtual bool viewIsEmpty() const = 0;
    virtual void loadView(const QString& path) = 0;
    void showEvent(QShowEvent* event) override;

    QString m_path;

private:
    std::unique_ptr<TFormStorage> m_storage;
};

// "Chapter Preview" of a rich-text chapter: the chapter as the compiler's conversion reads
// it, read-only. Each opening makes a new window, shown modally and destroyed after.
class TPreviewForm : public TChapterPreviewWindow
{
    Q_OBJECT
public:
    explicit TPreviewForm(const QString& path, QWidget* parent = nullptr);

    TRichEdit* Edit;

    // Opens a preview of the file and waits until it is closed.
    static void Preview(const QString& path, QWidget* parent = nullptr);

protected:
    bool viewIsEmpty() const override;
    void loadView(const QString& path) override;
};
