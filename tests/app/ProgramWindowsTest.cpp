#include "app/ProgramWindows.h"

#include "archive/ArchivePasswords.h"

#include "baggage/BaggageForm.h"
#include "compiler/PrintForm.h"
#include "editor/Autosave.h"
#include "organiser/ChapterForm.h"
#include "organiser/TXTPreviewForm.h"
#include "platform/GuiDialogs.h"
#include "platform/Registry.h"
#include "project/BookProject.h"
#include "project/Recovery.h"
#include "richtext/RichEdit.h"
#include "tests/project/ProjectTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QTextBlock>
#include <QTimer>

#include <deque>
#include <functional>

namespace {

using test::kProjectPassword;

// Answers the real modal dialogs as they open, in order: each step gets the dialog.
class TAnswerer
{
public:
    using TStep = std::function<void(QWidget*)>;
    TAnswerer()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    void then(TStep step) { m_steps.push_back(std::move(step)); }
    std::size_t left() const { return m_steps.size(); }
    QStringList seen;

    // A message box: the button whose caption (without "&") is `caption`.
    static TStep press(const QString& caption)
    {
        return [caption](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr) << "expected a message box";
            for (QAbstractButton* button : box->buttons())
                if (button->text().remove(u'&') == caption) {
                    button->click();
                    return;
                }
            FAIL() << "no button " << caption.toStdString();
        };
    }
    static TStep chooseFile(const QString& file)
    {
        return [file](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr) << "expected a file dialog";
            dialog->selectFile(file);
            QMetaObject::invokeMethod(dialog, "accept");
        };
    }
    static TStep closeIt()
    {
        return [](QWidget* modal) { modal->close(); };
    }
    // Every message box that comes with no step of its own gets its first button.
    bool anyMessage = false;

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // A box can take the place (and the address) of the one before: each is marked.
        if (!modal || modal->property("tw_answered").toBool()) return;
        // The progress window is the program's own while it works: nobody answers it.
        if (modal->inherits("TProgressForm")) return;
        modal->setProperty("tw_answered", true);
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box) seen << box->text();
        if (m_steps.empty()) {
            if (box && anyMessage && !box->buttons().isEmpty()) {
                box->buttons().first()->click();
                return;
            }
            // Never left hanging: the test fails on what it did not expect.
            seen << QStringLiteral("unexpected: ") + modal->metaObject()->className();
            modal->close();
            ADD_FAILURE() << "an unexpected dialog: " << seen.last().toStdString();
            return;
        }
        TStep step = std::move(m_steps.front());
        m_steps.pop_front();
        step(modal);
    }

    QTimer m_timer;
    std::deque<TStep> m_steps;
};

// Counts the requests to end the event loop that the toolkit makes by itself.
class TQuitWatch : public QObject
{
public:
    TQuitWatch() { qApp->installEventFilter(this); }
    ~TQuitWatch() override { qApp->removeEventFilter(this); }
    int quits = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == qApp && event->type() == QEvent::Quit) ++quits;
        return false;
    }
};

class ProgramWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        context.Project = &project;
        context.Registry = &registry;
        context.IniPath = path("config/TarnwickPro.INI");
        context.DataFolder = path("data");
        context.ConfigFolder = path("config");
        // The real support archive and passwords beside the built programs.
        context.ProgramPath = QStringLiteral(TW_BIN_DIR "/TarnwickPro");
        context.StartFolder = tmp.path();
    }

    QString path(const QString& name) const { return tmp.filePath(name); }

    // A saved project of one section whose chapter file is `chapterFile`.
    QString saveProject(const QString& name, const QString& chapterFile)
    {
        TBookProject p(kProjectPassword);
        p.Sections = {TSectionEntry{QStringLiteral("Part")}};
        p.CurrentSection = 0;
        p.Chapters = {test::row(chapterFile, QStringLiteral("One"))};
        const QString file = path(name);
        p.SaveProjectAs(file);
        return file;
    }

    // Runs `scenario` inside the application's own event loop (where a window's close can
    // end it) and says whether the loop was still running at its end.
    bool survives(const std::function<void(TProgramWindows&)>& scenario, TProgramWindows& windows)
    {
        TQuitWatch watch;
        constexpr int kStillRunning = 77;
        QTimer::singleShot(0, qApp, [&] {
            scenario(windows);
            QCoreApplication::processEvents();
            QCoreApplication::exit(kStillRunning);
        });
        const int result = QCoreApplication::exec();
        return result == kStillRunning && watch.quits == 0;
    }

    QTemporaryDir tmp;
    TBookProject project{kProjectPassword};
    TRegistry registry{tmp.filePath(QStringLiteral("registry"))};
    TMainFormContext context;
};

} // namespace

// Whichever window is the last one on screen when it closes, the program goes on: only its
// main window ends it.
TEST_F(ProgramWindowsTest, NoLastWindowButTheMainOneEndsTheProgram)
{
    test::writeFile(path("ch/one.txt"), "Chapter one\r\n");
    const QString first = saveProject(QStringLiteral("First.twk"), path("ch/one.txt"));
    const QString other = saveProject(QStringLiteral("Other.twk"), path("ch/one.txt"));
    const QString broken = saveProject(QStringLiteral("Broken.twk"), path("ch/gone.txt"));
    test::writeFile(path("book/Old.exe"), "old book");

    struct Case
    {
        const char* name;
        std::function<void(TProgramWindows&, TAnswerer&)> run;
    };
    const Case cases[] = {
        {"Open answered Cancel, a project picked, Cancel again",
         [&](TProgramWindows& w, TAnswerer& answers) {
             w.ChapterForm->SectionBox->setFocus();
             project.SectionModified = true;
             answers.then(TAnswerer::press(QStringLiteral("Cancel")));
             answers.then(TAnswerer::chooseFile(other));
             answers.then(TAnswerer::press(QStringLiteral("Cancel")));
             w.ChapterForm->OpenMi->trigger();
             EXPECT_EQ(project.FileName, other);
         }},
        {"a failed Create Book and its messages",
         [&](TProgramWindows& w, TAnswerer& answers) {
             project.LoadProject(broken);
             project.Prefs.CompiledBookPath = path("book/Old.exe");
             answers.anyMessage = true;
             w.ChapterForm->CreateBookMi->trigger();
             EXPECT_TRUE(answers.seen.contains(QStringLiteral("Compilation has not been completed")))
                 << answers.seen.join(QStringLiteral(" / ")).toStdString();
             EXPECT_EQ(test::readFile(path("book/Old.exe")), QByteArray("old book"));
         }},
        {"a failed section compile and its messages",
         [&](TProgramWindows& w, TAnswerer& answers) {
             project.LoadProject(broken);
             answers.then(TAnswerer::chooseFile(path("book/Part.exe")));
             answers.anyMessage = true;
             w.ChapterForm->CompileSectionMi->trigger();
             EXPECT_FALSE(QFile::exists(path("book/Part.exe")));
         }},
        {"the baggage editor opened from the organiser, then closed",
         [&](TProgramWindows& w, TAnswerer&) {
             w.ChapterForm->EditBaggageMiClick();
             QCoreApplication::processEvents();
             EXPECT_TRUE(w.BaggageForm->isVisible());
             EXPECT_FALSE(w.ChapterForm->isVisible());
             w.BaggageForm->close();
             QCoreApplication::processEvents();
             EXPECT_TRUE(w.ChapterForm->isVisible());
         }},
        {"a preview closed",
         [&](TProgramWindows& w, TAnswerer& answers) {
             answers.then(TAnswerer::closeIt());
             PreviewChapterFile(path("ch/one.txt"), w.ChapterForm.get());
         }},
        {"the external files report closed, nothing else on screen",
         [&](TProgramWindows& w, TAnswerer& answers) {
             w.ChapterForm->hide();
             answers.then(TAnswerer::closeIt());
             w.MainForm->ShowExternalReport(QStringLiteral("External Files"), {QStringLiteral("a.pdf")},
                                            QStringLiteral("ExtFiles.txt"), path("book/Old.exe"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project.NewProject();
        TGuiDialogs gui;
        TDialogsScope installed(gui);
        TProgramWindows windows(context, &gui);
        const TArchivePasswords& passwords = TArchivePasswords::instance();
        windows.MainForm->Compiler->SupportPassword = passwords.Support;
        windows.MainForm->Compiler->BookPassword = passwords.Book;
        project.LoadProject(first);
        TAnswerer answers;
        EXPECT_TRUE(survives(
            [&](TProgramWindows& w) {
                w.MainForm->show();
                w.MainForm->ArrangeChaptersMiClick();
                QCoreApplication::processEvents();
                c.run(w, answers);
            },
            windows))
            << "the program ended";
        EXPECT_EQ(answers.left(), 0u) << answers.seen.join(QStringLiteral(" / ")).toStdString();
        windows.MainForm->Editor->SetModified(false);
        windows.ChapterForm->hide();
        windows.MainForm->hide();
    }

    // The main window's close is the one way out, with its own exit code.
    TGuiDialogs gui;
    TDialogsScope installed(gui);
    TProgramWindows windows(context, &gui);
    QTimer::singleShot(0, qApp, [&] {
        windows.MainForm->show();
        windows.MainForm->close();
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(windows.MainForm->ClosedByAuthor());
}

// Ending the program asks about the project's unsaved changes too, and any Cancel (or a
// cancelled save) keeps it running.
TEST_F(ProgramWindowsTest, EndingTheProgramAsksAboutTheUnsavedProject)
{
    const QString sectionChanged =
        QStringLiteral("This current section has changed, do you wish to save it first?");
    TScriptedDialogs dialogs;
    TDialogsScope installed(dialogs);
    TProgramWindows windows(context);
    project.Chapters = {test::row(path("one.rtf"), QStringLiteral("One"))};
    project.SectionModified = true;

    dialogs.answer(mbCancel);
    EXPECT_FALSE(windows.MainForm->FormCloseQuery());
    // OK on an untitled project asks for a name; cancelling that keeps the program too.
    dialogs.answer(mbOK).answerFile(QString());
    EXPECT_FALSE(windows.MainForm->FormCloseQuery());
    EXPECT_TRUE(project.SectionModified);
    dialogs.answer(mbNo);
    EXPECT_TRUE(windows.MainForm->FormCloseQuery());
    EXPECT_EQ(dialogs.messages(), QStringList({sectionChanged, sectionChanged, sectionChanged}));
    EXPECT_EQ(dialogs.calls()[0].buttons, mbOK | mbNo | mbCancel);
}

// An editor killed with unsaved text and a changed chapter list: the next start offers
// both, and Recover puts back the text with its formatting and the list.
TEST_F(ProgramWindowsTest, KilledProgramsWorkIsRecovered)
{
    const test::ProcessResult killed =
        test::run(QStringLiteral(TW_BIN_DIR "/tw_recovery_driver"), {path("data"), path("driver-config")});
    EXPECT_NE(killed.exitCode, 3) << killed.err.toStdString();
    const QString root = TRecoveryStore::DefaultRoot(path("data"));
    ASSERT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1) << killed.err.toStdString();

    TScriptedDialogs dialogs;
    TDialogsScope installed(dialogs);
    {
        // "Later" keeps it for the next start.
        TProgramWindows windows(context);
        dialogs.answerChoice(2);
        windows.MainForm->FormShow({});
        EXPECT_FALSE(windows.MainForm->Editor->Modified());
        windows.MainForm->FormClose();
    }
    ASSERT_EQ(dialogs.calls().size(), 1u);
    EXPECT_TRUE(dialogs.calls()[0].text.contains(QStringLiteral("a new chapter that was never saved")));
    EXPECT_TRUE(dialogs.calls()[0].text.contains(QStringLiteral("changes to the chapter list")));
    EXPECT_EQ(dialogs.calls()[0].value, QStringLiteral("&Recover|&Discard|&Later"));

    TProgramWindows windows(context);
    dialogs.answerChoice(0);
    windows.MainForm->FormShow({});
    TRichEdit* editor = windows.MainForm->Editor;
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Unsaved bold\nSecond paragraph \u00e9\u20ac"));
    EXPECT_TRUE(editor->Modified());
    const QTextBlock first = editor->document()->firstBlock();
    bool boldFound = false;
    for (auto it = first.begin(); !it.atEnd(); ++it)
        if (it.fragment().text() == QStringLiteral("bold"))
            boldFound = it.fragment().charFormat().fontWeight() == QFont::Bold;
    EXPECT_TRUE(boldFound);
    EXPECT_TRUE(first.next().begin().fragment().charFormat().fontItalic());
    ASSERT_EQ(project.Chapters.size(), 1);
    EXPECT_EQ(project.Chapters[0].ChapterFile, QStringLiteral("/home/ann/one.rtf"));
    EXPECT_TRUE(project.SectionModified);

    // The work now lives in this program's own recovery folder; the dead one is gone.
    const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1);
    EXPECT_TRUE(QFile::exists(QDir(root).filePath(folders[0] + QStringLiteral("/editor.rtf"))));
    EXPECT_TRUE(TRecoveryStore::FindLeftWork(root).isEmpty()) << "a running program's work is not offered";

    // A normal end removes it.
    windows.EndNormally();
    EXPECT_TRUE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// The autosave writes nothing while nothing changed, and a long document in slices between
// events.
TEST_F(ProgramWindowsTest, AutosaveWritesOnlyWhatChangedInShortSlices)
{
    TScriptedDialogs dialogs;
    TDialogsScope installed(dialogs);
    TProgramWindows windows(context);
    TAutosave& autosave = *windows.Autosave;
    const QString root = TRecoveryStore::DefaultRoot(path("data"));
    autosave.Tick();
    autosave.Flush();
    EXPECT_FALSE(windows.Recovery->HasEditor());
    EXPECT_FALSE(windows.Recovery->HasProject());

    QString paragraph;
    for (int i = 0; i < 40; ++i)
        paragraph += QStringLiteral("A line of prose that goes on for a while. ");
    QStringList paragraphs;
    for (int i = 0; i < 2000; ++i)
        paragraphs << paragraph;
    windows.MainForm->Editor->setPlainText(paragraphs.join(u'\n'));
    windows.MainForm->Editor->SetModified(true);
    autosave.Tick();
    EXPECT_TRUE(autosave.Writing()) << "a long chapter is written in slices between events";
    // A keystroke during the slices drops them; after a pause in the typing (not a whole
    // interval) the write starts again and completes.
    windows.MainForm->Editor->textCursor().insertText(QStringLiteral("x"));
    EXPECT_FALSE(autosave.Writing());
    autosave.Flush();
    EXPECT_FALSE(windows.Recovery->HasEditor());
    QElapsedTimer waited;
    waited.start();
    while (!windows.Recovery->HasEditor() && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        autosave.Flush();
    }
    ASSERT_TRUE(windows.Recovery->HasEditor());
    const QList<TRecoveredWork> none = TRecoveryStore::FindLeftWork(root);
    EXPECT_TRUE(none.isEmpty());

    // Saved: the recovery file goes.
    windows.MainForm->Editor->SetModified(false);
    autosave.Tick();
    autosave.Flush();
    EXPECT_FALSE(windows.Recovery->HasEditor());
    windows.EndNormally();
    EXPECT_TRUE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}
