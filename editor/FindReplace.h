#pragma once

#include <QObject>

#include <functional>

class QWidget;
class TFindDialog;
class TRichEdit;

// Find and replace in the chapter editor: the two non-modal dialogs, the searches they
// ask for, and the search that Find Next repeats.
class TFindReplace : public QObject
{
public:
    // The dialogs belong to `window`; `focusEditor` gives the editor the keyboard back.
    TFindReplace(QWidget& window, TRichEdit& editor, std::function<void()> focusEditor);

    TFindDialog* FindDialog;
    TFindDialog* ReplaceDialog;

    // Shows the find dialog (the replace dialog) over the selected text.
    void ShowFind();
    void ShowReplace();
    // One search from the selection with the find dialog's settings (or the replace
    // dialog's); selects what it finds. At the end of the text (the start, searching up)
    // it asks whether to go on from the other end; the not-found warning comes only when
    // the text has no match at all.
    bool FindNext(const TFindDialog& dialog);
    // Repeats the last search; beeps when there is none or it finds nothing.
    void FindAgain();
    // Replaces the selection when it is a match (protected text is refused, with a word
    // why) and finds the next one.
    void ReplaceOne();
    // Replaces every unprotected match as one undo step and says how many it replaced and
    // how many it left alone.
    void ReplaceAll();
    // The message after Replace All.
    static QString ReplaceAllReport(int replaced, int kept);

private:
    enum class TSearch
    {
        Found,
        NotFound,
        Declined // the author did not want to go on from the other end
    };
    TSearch Search(const TFindDialog& dialog);
    // Moves the dialog off the words just found when it covers them.
    void KeepClear(QWidget* dialog);

    TRichEdit& m_editor;
    std::function<void()> m_focusEditor;
    const TFindDialog* m_lastSearch = nullptr;
};
