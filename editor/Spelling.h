#pragma once

#include "richtext/SpellChecker.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QTextBlock;
class QTimer;
class TBookProject;
class TMainForm;
class TRichEdit;
class TSpellingDlg;

// Spelling in the chapter editor: misspelt words underlined as the author types (drawn over
// the text with the editor's extra selections, never put into the document), their
// suggestions at the top of the editor's pop-up menu, the language of each chapter, and the
// Spelling dialog of the Tools menu.
//
// A long chapter is checked in parts: the blocks on the screen a moment after a scroll or an
// edit, the rest in short slices while the program is idle. Results are kept per block until
// the block changes.
class TSpelling : public QObject
{
    Q_OBJECT
public:
    struct TSetup
    {
        TBookProject* Project = nullptr;
        QString IniPath;    // the settings file: the choices and the chapters' languages
        QString DataFolder; // the personal word list lives here
        QString DictionaryFolder = TSpellChecker::DefaultDictionaryFolder();
    };
    // Adds the spelling commands to the form's Tools menu and to the editor's pop-up menu.
    TSpelling(TMainForm& form, const TSetup& setup);
    ~TSpelling() override;

    TSpellChecker& Checker() { return m_checker; }

    // --- commands ------------------------------------------------------------------------
    QAction* SpellingMi;       // Tools > Spelling... (F7)
    QAction* SpellAsYouTypeMi; // Tools > Check Spelling as You Type
    QMenu* SpellLanguageMi;    // Tools > Spelling Language, one item per dictionary
    void SpellingMiClick();
    // Runs the Spelling dialog modally (tests answer it).
    std::function<int(TSpellingDlg&)> SpellingDialogExec;

    bool AsYouType() const { return m_asYouType; }
    void SetAsYouType(bool on);
    // The chapter's language; choosing one remembers it for the chapter in its project and
    // as the last choice.
    QString Language();
    void SetLanguage(const QString& code);

    // --- words of the document ------------------------------------------------------------
    // A misspelt word: its document position and length.
    struct TMisspelt
    {
        int Start = 0;
        int Length = 0;
    };
    // The misspelt word at or touching a document position.
    std::optional<TMisspelt> MisspeltAt(int position);
    // The first misspelt word that starts in [from, to).
    std::optional<TMisspelt> NextMisspelt(int from, int to);
    QString WordText(const TMisspelt& word) const;
    // Puts `text` in place of the word as one undo step, in the word's format.
    void Replace(const TMisspelt& word, const QString& text);
    // Puts `text` in place of every misspelt `word` outside protected text, as one undo
    // step; returns how many.
    int ReplaceAll(const QString& word, const QString& text);
    void IgnoreAll(const QString& word);
    void AddToDictionary(const QString& word);
    // Checks the blocks on the screen and draws their underlines now (otherwise a moment
    // after a change).
    void RefreshNow();
    // True while blocks remain unchecked by the idle work.
    bool IdleWorkPending() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TBlockResult
    {
        bool Checked = false;
        int Revision = -1;
        int Length = -1;
        std::vector<TSpellWord> Wrong;
    };
    void buildMenus();
    void buildLanguageMenu();
    void updateCommands();
    void syncChapter();
    void chapterChanged();
    void applyLanguage(const QString& code);
    QString languageKey() const;
    void contentsChange(int position, int removed, int added);
    void scheduleVisible();
    void checkVisible();
    QTextBlock firstVisibleBlock(int top) const;
    void idleSlice();
    void clearUnderlines();
    const std::vector<TSpellWord>& resultFor(const QTextBlock& block);
    std::vector<TSpellWord> check(const QTextBlock& block);
    void dropStale();
    void prepareMenu(QMenu* menu);

    TMainForm& m_form;
    TRichEdit& m_editor;
    TSetup m_setup;
    TSpellChecker m_checker;
    bool m_asYouType = true;
    QActionGroup* m_languageGroup = nullptr;
    QTimer* m_visibleTimer;
    QTimer* m_idleTimer;
    std::vector<TBlockResult> m_blocks; // by block number
    int m_blockCount = 0;
    int m_generation = -1;
    int m_idleBlock = 0;  // the idle work has checked the blocks before this one
    QString m_chapterKey; // the chapter whose language is set
    QPoint m_menuPoint;
    bool m_menuPointSet = false;
    QPointer<QWidget> m_viewport;               // the editor's viewport, whose events are watched
    std::vector<QPointer<QAction>> m_menuItems; // the spelling items now in the pop-up menu
};
