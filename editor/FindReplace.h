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
    // dialog's); selects what it finds, else shows the not-found warning.
    bool FindNext(const TFindDialog& dialog);
    // Repeats the last search; beeps when there is none or it finds nothing.
    void FindAgain();
    void ReplaceOne();
    void ReplaceAll();

private:
    TRichEdit& m_editor;
    std::function<void()> m_focusEditor;
    const TFindDialog* m_lastSearch = nullptr;
};
