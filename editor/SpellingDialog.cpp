/*
 * Runs the Spelling dialog's walk through the misspelt words. Start picks the first word at or
 * after the caret, and findNext searches forward to the document's end, then wraps to search from
 * the start up to where the walk began. Each word found is selected in the editor, shown in its
 * paragraph and offered with the checker's suggestions. Every button acts on the word through
 * TSpelling and then calls findNext from just past it. When no word remains, the dialog says the
 * check is complete and closes as accepted.
 */
#include "editor/SpellingDialog.h"

#include "platform/Commands.h"
#include "platform/Dialogs.h"
#include "platform/WidgetHints.h"
#include "richtext/RichEdit.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// With 120, a 5-letter word at offset 300 of a 1000-character paragraph shows characters 180 to
// 299 before it and 305 to 424 after it, and each cut side gets an ellipsis.
constexpr int kContextChars = 120; // shown on each side of the word in a long paragraph

} // namespace

TSpellingDlg::TSpellingDlg(TSpelling& spelling, TRichEdit& editor, QWidget* parent)
    : QDialog(parent), m_spelling(spelling), m_editor(editor)
{
    setObjectName(QStringLiteral("SpellingDlg"));
    setWindowTitle(QStringLiteral("Spelling"));
    auto* grid = new QGridLayout(this);

    LanguageLabel = new QLabel(this);
    LanguageLabel->setObjectName(QStringLiteral("LanguageLabel"));
    LanguageLabel->setText(
        QStringLiteral("Language: %1").arg(TSpellChecker::LanguageName(spelling.Language())));
    grid->addWidget(LanguageLabel, 0, 0);

    auto* notFound = new QLabel(QStringLiteral("&Not in dictionary:"), this);
    grid->addWidget(notFound, 1, 0);
    ContextView = new QTextEdit(this);
    ContextView->setObjectName(QStringLiteral("ContextView"));
    ContextView->setReadOnly(true);
    ContextView->setFixedHeight(ContextView->fontMetrics().lineSpacing() * 4 + 12);
    notFound->setBuddy(ContextView);
    grid->addWidget(ContextView, 2, 0);

    auto* changeTo = new QLabel(QStringLiteral("C&hange to:"), this);
    grid->addWidget(changeTo, 3, 0);
    ChangeToEdit = new QLineEdit(this);
    ChangeToEdit->setObjectName(QStringLiteral("ChangeToEdit"));
    changeTo->setBuddy(ChangeToEdit);
    grid->addWidget(ChangeToEdit, 4, 0);

    auto* suggestions = new QLabel(QStringLiteral("Su&ggestions:"), this);
    grid->addWidget(suggestions, 5, 0);
    SuggestionsList = new QListWidget(this);
    SuggestionsList->setObjectName(QStringLiteral("SuggestionsList"));
    suggestions->setBuddy(SuggestionsList);
    grid->addWidget(SuggestionsList, 6, 0);

    auto* buttons = new QVBoxLayout;
    auto button = [&](const QString& name, const QString& caption, auto handler) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        // No button becomes the default when it takes focus, so Enter goes to Change, which is
        // made the default below.
        b->setAutoDefault(false);
        Commands::connect(b, &QPushButton::clicked, this, handler);
        buttons->addWidget(b);
        return b;
    };
    ChangeBtn = button(QStringLiteral("ChangeBtn"), QStringLiteral("&Change"), [this] { ChangeBtnClick(); });
    ChangeAllBtn = button(QStringLiteral("ChangeAllBtn"), QStringLiteral("Change A&ll"),
                          [this] { ChangeAllBtnClick(); });
    IgnoreBtn = button(QStringLiteral("IgnoreBtn"), QStringLiteral("&Ignore"), [this] { IgnoreBtnClick(); });
    IgnoreAllBtn = button(QStringLiteral("IgnoreAllBtn"), QStringLiteral("Ignore &All"),
                          [this] { IgnoreAllBtnClick(); });
    AddWordBtn = button(QStringLiteral("AddWordBtn"), QStringLiteral("A&dd to Dictionary"),
                        [this] { AddWordBtnClick(); });
    buttons->addStretch();
    CloseBtn = button(QStringLiteral("CloseBtn"), QStringLiteral("Close"), [this] { reject(); });
    ChangeBtn->setDefault(true);
    grid->addLayout(buttons, 1, 1, 6, 1);

    Commands::connect(SuggestionsList, &QListWidget::currentTextChanged, this, [this](const QString& text) {
        // An empty text, such as when the list loses its current item, is ignored so the
        // replacement box is not wiped.
        if (!text.isEmpty()) ChangeToEdit->setText(text);
    });
    Commands::connect(SuggestionsList, &QListWidget::itemDoubleClicked, this, [this] { ChangeBtnClick(); });
    resize(520, 360);
}

bool TSpellingDlg::Start()
{
    const QTextCursor caret = m_editor.textCursor();
    // The stop point is a cursor rather than a number, so Qt moves it with the text when words
    // before it are replaced, and the wrapped walk still ends at the right place.
    m_stop = QTextCursor(m_editor.document());
    m_stop.setPosition(caret.selectionStart());
    // A misspelt word the caret is in is the first one.
    const std::optional<TSpelling::TMisspelt> at = m_spelling.MisspeltAt(caret.selectionStart());
    // Starting and stopping at the word's start means the wrapped search, bounded by that start,
    // does not find the first word a second time.
    const int from = at ? at->Start : caret.selectionStart();
    m_stop.setPosition(from);
    return findNext(from);
}

bool TSpellingDlg::findNext(int from)
{
    const int end = m_editor.document()->characterCount();
    std::optional<TSpelling::TMisspelt> word;
    // Before the wrap, the search runs from `from` to the end, and finding nothing there restarts
    // it at 0. After the wrap, every search ends at the stop cursor, so the walk ends after one
    // full pass.
    if (!m_wrapped) {
        word = m_spelling.NextMisspelt(from, end);
        if (!word) {
            m_wrapped = true;
            from = 0;
        }
    }
    if (!word && m_wrapped) word = m_spelling.NextMisspelt(from, m_stop.position());
    if (!word) {
        Dialogs().MessageDlg(QStringLiteral("The spelling check is complete."), TMsgDlgType::mtInformation,
                             mbOK);
        accept();
        return false;
    }
    showWord(*word);
    return true;
}

void TSpellingDlg::showWord(const TSpelling::TMisspelt& word)
{
    m_word = word;
    m_text = m_spelling.WordText(word);
    QTextCursor select(m_editor.document());
    select.setPosition(word.Start);
    select.setPosition(word.Start + word.Length, QTextCursor::KeepAnchor);
    m_editor.setTextCursor(select);
    m_editor.ensureCursorVisible();

    // The paragraph around the word, the word in red.
    const QTextBlock block = m_editor.document()->findBlock(word.Start);
    const QString text = block.text();
    const int at = word.Start - block.position();
    const int from = std::max(0, at - kContextChars);
    const int to = std::min(int(text.size()), at + word.Length + kContextChars);
    const QString before = (from > 0 ? QStringLiteral("...") : QString()) + text.mid(from, at - from);
    const QString after = text.mid(at + word.Length, to - at - word.Length) +
                          (to < text.size() ? QStringLiteral("...") : QString());
    // Each part is HTML-escaped so characters in the author's text are shown and not read as
    // markup.
    ContextView->setHtml(QStringLiteral("%1<b><font color=\"red\">%2</font></b>%3")
                             .arg(before.toHtmlEscaped(), m_text.toHtmlEscaped(), after.toHtmlEscaped()));

    // A word in protected text can still be ignored or added to the dictionary, but the four
    // controls that would replace it are disabled with a hint.
    const bool editable = !m_editor.IsProtected(word.Start, word.Start + word.Length);
    SuggestionsList->clear();
    const QStringList suggestions = m_spelling.Checker().Suggestions(m_text);
    SuggestionsList->addItems(suggestions);
    // Without suggestions, the word itself fills the box, so Change without editing leaves the
    // text as it was.
    ChangeToEdit->setText(suggestions.value(0, m_text));
    if (!suggestions.isEmpty()) SuggestionsList->setCurrentRow(0);
    for (QWidget* w : {static_cast<QWidget*>(ChangeBtn), static_cast<QWidget*>(ChangeAllBtn),
                       static_cast<QWidget*>(ChangeToEdit), static_cast<QWidget*>(SuggestionsList)})
        Hints::enable(w, editable, QStringLiteral("The word is in protected text"));
}

void TSpellingDlg::ChangeBtnClick()
{
    const QString text = ChangeToEdit->text();
    m_spelling.Replace(m_word, text);
    // The search resumes after the replacement, whose length may differ from the word's.
    findNext(m_word.Start + int(text.size()));
}

void TSpellingDlg::ChangeAllBtnClick()
{
    const QString text = ChangeToEdit->text();
    // The words before this one move by the change in length.
    const int before = m_word.Start;
    int shift = 0;
    // Sums the length change of each earlier misspelt word with this exact text outside protected
    // text. Replacing "colour" with "color" twice before a word at 100 gives shift -2, so the walk
    // resumes at 100 - 2 + 5 = 103.
    for (std::optional<TSpelling::TMisspelt> w = m_spelling.NextMisspelt(0, before); w;
         w = m_spelling.NextMisspelt(w->Start + w->Length, before))
        if (m_spelling.WordText(*w) == m_text && !m_editor.IsProtected(w->Start, w->Start + w->Length))
            shift += int(text.size()) - w->Length;
    m_spelling.ReplaceAll(m_text, text);
    findNext(before + shift + int(text.size()));
}

void TSpellingDlg::IgnoreBtnClick()
{
    // Skips only this occurrence; later words with the same text are still found.
    findNext(m_word.Start + m_word.Length);
}

void TSpellingDlg::IgnoreAllBtnClick()
{
    m_spelling.IgnoreAll(m_text);
    findNext(m_word.Start + m_word.Length);
}

void TSpellingDlg::AddWordBtnClick()
{
    m_spelling.AddToDictionary(m_text);
    findNext(m_word.Start + m_word.Length);
}
