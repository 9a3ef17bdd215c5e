/*
 * Checks the chapter editor's spelling. It adds the Spelling, Check Spelling as You Type and
 * language items to the Tools menu, chooses a language for each chapter from the ini file, and
 * underlines misspelt words with marked extra selections. Results are cached per block in m_blocks
 * by block number; contentsChange keeps that cache lined up with the document, and resultFor
 * rechecks a block whose revision or length changed. dropStale discards every result whenever the
 * checker's Generation changes. After edits, scrolls, resizes and language changes, a single-shot
 * timer runs checkVisible for the blocks on screen, and a zero-interval timer then runs idleSlice
 * over the rest in 10 ms slices.
 */
#include "editor/Spelling.h"

#include "editor/MainForm.h"
#include "editor/MenuPictures.h"
#include "editor/SpellingDialog.h"
#include "platform/Commands.h"
#include "platform/FormStorage.h"
#include "project/BookProject.h"
#include "richtext/RichEdit.h"
#include "richtext/RichText.h"

#include <QAbstractTextDocumentLayout>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("Spelling");
const QString kLanguages = QStringLiteral("SpellingLanguages");
const QString kAsYouTypeKey = QStringLiteral("AsYouType");
const QString kLastLanguageKey = QStringLiteral("LastLanguage");
const QString kNoDictionary =
    QStringLiteral("No spelling dictionary is installed (for example the hunspell-en-us package).");

// Marks the editor's extra selections that are spelling underlines.
constexpr int kSpellingMark = QTextFormat::UserProperty + 0x5e11;

constexpr int kVisibleDelay = 150;  // milliseconds after a scroll or an edit
constexpr qint64 kSliceBudget = 10; // milliseconds of idle work at a time
// Caps how many blocks one checkVisible pass walks, starting from the first visible block.
constexpr int kMostVisibleBlocks = 1000;

// The parts of a block's text in hidden characters, as [start, end) ranges.
std::vector<std::pair<int, int>> hiddenRanges(const QTextBlock& block)
{
    std::vector<std::pair<int, int>> ranges;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // Invalid fragments and fragments without the Hidden property are skipped.
        if (!fragment.isValid() || !fragment.charFormat().boolProperty(RichText::Hidden)) continue;
        // A fragment's position is in document coordinates; subtracting the block's position gives
        // an offset into block.text(), the same base as a word's Start.
        const int start = fragment.position() - block.position();
        ranges.emplace_back(start, start + fragment.length());
    }
    return ranges;
}

} // namespace

TSpelling::TSpelling(TMainForm& form, const TSetup& setup)
    : QObject(&form), m_form(form), m_editor(*form.Editor), m_setup(setup),
      m_checker(setup.DictionaryFolder,
                setup.DataFolder.isEmpty() ? QString() : TSpellChecker::PersonalListPath(setup.DataFolder))
{
    setObjectName(QStringLiteral("Spelling"));
    // An empty ini path in the setup falls back to the form storage's own path.
    if (m_setup.IniPath.isEmpty()) m_setup.IniPath = TFormStorage::IniPath();
    m_visibleTimer = new QTimer(this);
    // Each start() restarts a running single-shot timer, so a burst of typing gives one check 150
    // ms after the last change.
    m_visibleTimer->setSingleShot(true);
    m_visibleTimer->setInterval(kVisibleDelay);
    Commands::connect(m_visibleTimer, &QTimer::timeout, this, [this] { checkVisible(); });
    m_idleTimer = new QTimer(this);
    // A zero interval fires whenever the event loop has no other work, and the timer repeats until
    // idleSlice or SetAsYouType stops it.
    m_idleTimer->setInterval(0);
    Commands::connect(m_idleTimer, &QTimer::timeout, this, [this] { idleSlice(); });

    const TFormStorage ini(kSection, m_setup.IniPath);
    // Spelling as you type is on unless the ini file says otherwise.
    m_asYouType = ini.Read(kAsYouTypeKey, true).toBool();
    buildMenus();

    QTextDocument* document = m_editor.document();
    // The starting block count is what contentsChange compares against to find how many blocks a
    // change added or removed.
    m_blockCount = document->blockCount();
    Commands::connect(
        document, &QTextDocument::contentsChange, this,
        [this](int position, int removed, int added) { contentsChange(position, removed, added); });
    Commands::connect(m_editor.verticalScrollBar(), &QScrollBar::valueChanged, this,
                      [this] { scheduleVisible(); });
    Commands::connect(m_editor.horizontalScrollBar(), &QScrollBar::valueChanged, this,
                      [this] { scheduleVisible(); });
    // The window shows another file: its chapter's language.
    Commands::connect(&m_form, &QWidget::windowTitleChanged, this, [this] { syncChapter(); });
    // Syncing when Tools opens keeps the checked language item in step with the chapter on show.
    Commands::connect(m_form.ToolsMi, &QMenu::aboutToShow, this, [this] { syncChapter(); });
    // Kept apart: while the editor is being destroyed its viewport still sends events, and
    // the editor can no longer be asked for it.
    m_viewport = m_editor.viewport();
    m_viewport->installEventFilter(this);
    // The first sync applies the current chapter's language and schedules the first check.
    syncChapter();
}

TSpelling::~TSpelling() = default;

// --- commands ------------------------------------------------------------------------------

void TSpelling::buildMenus()
{
    QMenu* tools = m_form.ToolsMi;
    SpellingMi = Commands::action(this, QStringLiteral("SpellingMi"), QStringLiteral("&Spelling..."),
                                  [this] { SpellingMiClick(); });
    SpellingMi->setShortcut(QKeySequence(Qt::Key_F7));
    // WindowShortcut lets F7 work anywhere in the main window.
    SpellingMi->setShortcutContext(Qt::WindowShortcut);
    SpellingMi->setStatusTip(QStringLiteral("Check the spelling of the chapter from the caret"));
    SpellAsYouTypeMi = Commands::action(this, QStringLiteral("SpellAsYouTypeMi"),
                                        QStringLiteral("Check Spelling as You &Type"),
                                        [this] { SetAsYouType(SpellAsYouTypeMi->isChecked()); });
    SpellAsYouTypeMi->setCheckable(true);
    SpellAsYouTypeMi->setChecked(m_asYouType);
    SpellAsYouTypeMi->setStatusTip(QStringLiteral("Underline misspelt words while you type"));
    SpellLanguageMi = new QMenu(QStringLiteral("Spelling &Language"), &m_form);
    SpellLanguageMi->setObjectName(QStringLiteral("SpellLanguageMi"));
    SpellLanguageMi->menuAction()->setObjectName(QStringLiteral("SpellLanguageMiItem"));
    buildLanguageMenu();

    // After the project's commands, before Create Book.
    QAction* before = m_form.CreateBookMi;
    tools->insertActions(before, {SpellingMi, SpellAsYouTypeMi, SpellLanguageMi->menuAction()});
    tools->insertSeparator(before);
    tools->setToolTipsVisible(true);
    m_form.addAction(SpellingMi); // F7 works while the menu is closed
    // MenuPictures may be absent; without it the items keep no tags.
    if (m_form.MenuPictures) {
        m_form.MenuPictures->SetTag(SpellingMi, TMenuPictures::kNone);
        m_form.MenuPictures->SetTag(SpellAsYouTypeMi, TMenuPictures::kCheckItem);
        m_form.MenuPictures->SetTag(SpellLanguageMi->menuAction(), TMenuPictures::kNone);
    }
    // Each time the editor's pop-up menu opens, the spelling items for the word under the click
    // are rebuilt.
    Commands::connect(m_form.EditPopupMenu, &QMenu::aboutToShow, this,
                      [this] { prepareMenu(m_form.EditPopupMenu); });
    updateCommands();
}

void TSpelling::buildLanguageMenu()
{
    m_languageGroup = new QActionGroup(this);
    m_languageGroup->setExclusive(true);
    // Each language gets a checkable item in an exclusive group; its code is captured by value for
    // SetLanguage.
    for (const QString& code : m_checker.Languages()) {
        QAction* item = SpellLanguageMi->addAction(TSpellChecker::LanguageName(code));
        item->setObjectName(QStringLiteral("SpellLanguage_") + code);
        item->setData(code);
        item->setCheckable(true);
        m_languageGroup->addAction(item);
        Commands::connect(item, &QAction::triggered, this, [this, code] { SetLanguage(code); });
    }
}

void TSpelling::updateCommands()
{
    const bool available = m_checker.HasDictionaries();
    // Without dictionaries all three commands are disabled, and their tooltips and status tips say
    // why.
    for (QAction* item : {SpellingMi, SpellAsYouTypeMi, SpellLanguageMi->menuAction()}) {
        item->setEnabled(available);
        item->setToolTip(available ? QString() : kNoDictionary);
        if (!available) item->setStatusTip(kNoDictionary);
    }
    // Only the item of the checker's current language is checked; with no current language none
    // is.
    for (QAction* item : m_languageGroup->actions())
        item->setChecked(item->data().toString() == m_checker.Language());
}

void TSpelling::SetAsYouType(bool on)
{
    m_asYouType = on;
    SpellAsYouTypeMi->setChecked(on);
    // The choice is written to the ini file at once.
    TFormStorage ini(kSection, m_setup.IniPath);
    ini.Write(kAsYouTypeKey, on);
    ini.Save();
    if (on) {
        scheduleVisible();
    } else {
        // Turning checking off stops both timers and removes the underlines; the cached results
        // stay.
        m_visibleTimer->stop();
        m_idleTimer->stop();
        clearUnderlines();
    }
}

void TSpelling::SpellingMiClick()
{
    if (!m_checker.HasDictionaries()) return;
    syncChapter();
    TSpellingDlg dialog(*this, m_editor, &m_form);
    // The dialog is run only when Start reports something to do; a set SpellingDialogExec runs it
    // in place of exec.
    if (dialog.Start()) SpellingDialogExec ? SpellingDialogExec(dialog) : dialog.exec();
    m_editor.setFocus();
}

// --- the chapter's language -------------------------------------------------------------------

QString TSpelling::languageKey() const
{
    const QString chapter = m_form.FileName();
    // Untitled or relative chapters get no key, so no language is stored or read for them.
    if (chapter.isEmpty() || QFileInfo(chapter).isRelative()) return QString(); // untitled
    const QString project = m_setup.Project ? m_setup.Project->FileName : QString();
    // Within a project the key is the project's path key, '|', then the chapter's path key, so one
    // chapter file can have different languages in different projects.
    return project.isEmpty() ? TFormStorage::PathKey(chapter)
                             : TFormStorage::PathKey(project) + u'|' + TFormStorage::PathKey(chapter);
}

void TSpelling::syncChapter()
{
    // Two chapters of one name in different folders give the window the same title: the
    // file name itself tells.
    const QString key = languageKey() + u'|' + m_form.FileName();
    // An unchanged chapter returns at once, which keeps this cheap for the many callers that sync
    // first.
    if (key == m_chapterKey) return;
    m_chapterKey = key;
    chapterChanged();
}

void TSpelling::chapterChanged()
{
    if (!m_checker.HasDictionaries()) return;
    const QString key = languageKey();
    QString code;
    // Lookup order: the chapter's own language, then the last language chosen anywhere, then the
    // checker's default. Only codes the checker offers are accepted.
    if (!key.isEmpty()) code = TFormStorage(kLanguages, m_setup.IniPath).ReadString(key);
    if (!m_checker.Languages().contains(code))
        code = TFormStorage(kSection, m_setup.IniPath).ReadString(kLastLanguageKey);
    if (!m_checker.Languages().contains(code)) code = m_checker.DefaultLanguage();
    applyLanguage(code);
}

QString TSpelling::Language()
{
    syncChapter();
    return m_checker.Language();
}

void TSpelling::SetLanguage(const QString& code)
{
    syncChapter();
    // Unknown codes are ignored. Otherwise the code becomes the last language used and, for a
    // saved chapter, that chapter's language.
    if (!m_checker.Languages().contains(code)) return;
    TFormStorage last(kSection, m_setup.IniPath);
    last.Write(kLastLanguageKey, code);
    last.Save();
    const QString key = languageKey();
    if (!key.isEmpty()) {
        TFormStorage chapters(kLanguages, m_setup.IniPath);
        chapters.Write(key, code);
        chapters.Save();
    }
    applyLanguage(code);
}

void TSpelling::applyLanguage(const QString& code)
{
    // The checker is told only when the language actually differs.
    if (code != m_checker.Language()) m_checker.SetLanguage(code);
    updateCommands();
    scheduleVisible();
}

// --- checking ----------------------------------------------------------------------------------

bool TSpelling::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewport) {
        if (event->type() == QEvent::ContextMenu) {
            // The pop-up menu asks about the word under the point it was called at.
            m_menuPoint = static_cast<QContextMenuEvent*>(event)->pos();
            m_menuPointSet = true;
        } else if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            scheduleVisible();
        }
    }
    // The base filter is consulted, so these events still reach the viewport.
    return QObject::eventFilter(watched, event);
}

void TSpelling::contentsChange(int position, int removed, int added)
{
    Q_UNUSED(removed);
    QTextDocument* document = m_editor.document();
    const int count = document->blockCount();
    const int delta = count - m_blockCount;
    m_blockCount = count;
    // An empty cache is simply sized to the document, with every block unchecked.
    if (m_blocks.empty()) {
        m_blocks.resize(count);
    } else {
        // The blocks from the one the change starts in to the one it ends in are new; those
        // after it move by the change in the number of blocks.
        const int first =
            document->findBlock(position).isValid() ? document->findBlock(position).blockNumber() : count - 1;
        const QTextBlock endBlock = document->findBlock(position + added);
        const int lastNew = std::max(first, endBlock.isValid() ? endBlock.blockNumber() : count - 1);
        const int oldSize = int(m_blocks.size());
        const int from = std::min(first, oldSize);
        // Traces: typing in block 2 of 5 gives delta 0, first = lastNew = 2, erased 1, inserted 1,
        // so block 2 is reset in place. Enter in block 2 gives delta 1 and lastNew 3, so erased is
        // 1 and inserted 2: one entry is reset and one inserted at 3. Merging blocks 2 and 3 gives
        // delta -1 and lastNew 2, so erased is 2 and inserted 1: one entry is reset and the one at
        // 3 erased.
        const int erased = std::clamp(lastNew - delta + 1, from, oldSize) - from;
        const int inserted = lastNew - first + 1;
        // Typing within a paragraph moves nothing: the results are reset in place.
        const int reset = std::min(erased, inserted);
        std::fill(m_blocks.begin() + from, m_blocks.begin() + from + reset, TBlockResult());
        if (erased > reset)
            m_blocks.erase(m_blocks.begin() + from + reset, m_blocks.begin() + from + erased);
        else if (inserted > reset)
            m_blocks.insert(m_blocks.begin() + from + reset, std::size_t(inserted - reset), TBlockResult());
        // The final resize keeps the cache exactly one entry per block whatever the arithmetic
        // gave.
        m_blocks.resize(count);
        // The idle scan moves back to the first changed block so the new blocks are checked again.
        m_idleBlock = std::min(m_idleBlock, first);
    }
    scheduleVisible();
}

void TSpelling::dropStale()
{
    // A new checker generation resets every result and restarts the idle scan from block 0.
    if (m_generation == m_checker.Generation()) return;
    m_generation = m_checker.Generation();
    m_blocks.assign(m_editor.document()->blockCount(), TBlockResult());
    m_blockCount = m_editor.document()->blockCount();
    m_idleBlock = 0;
}

std::vector<TSpellWord> TSpelling::check(const QTextBlock& block)
{
    const QString text = block.text();
    const std::vector<std::pair<int, int>> hidden = hiddenRanges(block);
    std::vector<TSpellWord> wrong;
    for (const TSpellWord& word : TSpellChecker::SplitWords(text)) {
        // A word overlapping hidden text is not checked: with hidden [4, 8), a word at 6 of length
        // 5 overlaps since 6 < 8 and 11 > 4.
        const bool inHidden = std::any_of(hidden.begin(), hidden.end(), [&](const auto& range) {
            return word.Start < range.second && word.Start + word.Length > range.first;
        });
        if (!inHidden && !m_checker.IsCorrect(text.mid(word.Start, word.Length))) wrong.push_back(word);
    }
    return wrong;
}

const std::vector<TSpellWord>& TSpelling::resultFor(const QTextBlock& block)
{
    dropStale();
    const int number = block.blockNumber();
    // The cache is brought to the document's block count before indexing, so a valid block's
    // number always falls inside it.
    if (int(m_blocks.size()) != m_editor.document()->blockCount()) {
        m_blocks.resize(m_editor.document()->blockCount());
        m_blockCount = m_editor.document()->blockCount();
    }
    TBlockResult& result = m_blocks[std::size_t(number)];
    // A block is checked again if it never was, or if its revision or length differs from the ones
    // its result was made for.
    if (!result.Checked || result.Revision != block.revision() || result.Length != block.length()) {
        result.Wrong = check(block);
        result.Checked = true;
        result.Revision = block.revision();
        result.Length = block.length();
    }
    return result.Wrong;
}

void TSpelling::scheduleVisible()
{
    // Nothing is scheduled while checking is off or no dictionary is installed.
    if (m_asYouType && m_checker.HasDictionaries()) m_visibleTimer->start();
}

void TSpelling::RefreshNow()
{
    // The pending delayed check is dropped, since it would only repeat this one.
    m_visibleTimer->stop();
    checkVisible();
}

bool TSpelling::IdleWorkPending() const
{
    return m_idleTimer->isActive();
}

QTextBlock TSpelling::firstVisibleBlock(int top) const
{
    QTextDocument* document = m_editor.document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    // The point is the viewport's top-left corner; top is the scroll value, in document
    // coordinates.
    const QTextBlock hit = m_editor.cursorForPosition(QPoint(0, 0)).block();
    if (!hit.isValid()) return document->firstBlock();
    const QRectF at = layout->blockBoundingRect(hit);
    // A block without a layout yet, or one spanning the top, is taken as it is.
    if (at.isNull() || (at.top() <= top && at.bottom() >= top)) return hit;
    // While a long document is still being laid out the hit test can miss: the first block
    // whose bottom is below the top, by halves.
    int low = at.top() > top ? 0 : hit.blockNumber();
    int high = at.top() > top ? hit.blockNumber() : document->blockCount() - 1;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const QRectF rect = layout->blockBoundingRect(document->findBlockByNumber(middle));
        if (rect.isNull() || rect.bottom() < top)
            low = middle + 1;
        else
            high = middle;
    }
    return document->findBlockByNumber(low);
}

void TSpelling::checkVisible()
{
    syncChapter();
    // Without checking or a language, only the underlines are removed.
    if (!m_asYouType || !m_checker.Language().size()) {
        clearUnderlines();
        return;
    }
    QTextDocument* document = m_editor.document();
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    const int top = m_editor.verticalScrollBar()->value();
    const int bottom = top + m_editor.viewport()->height();
    QList<QTextEdit::ExtraSelection> selections;
    // Extra selections that lack the spelling mark are kept, so only this class's underlines are
    // replaced.
    for (const QTextEdit::ExtraSelection& other : m_editor.extraSelections())
        if (!other.format.hasProperty(kSpellingMark)) selections << other;

    QTextCharFormat underline;
    underline.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    underline.setUnderlineColor(Qt::red);
    underline.setProperty(kSpellingMark, true);
    QTextBlock block = firstVisibleBlock(top);
    // A screen holds a few hundred blocks at most; a document still being laid out may
    // not yet say where its blocks are, and is looked at again in a moment.
    int left = kMostVisibleBlocks;
    for (; block.isValid() && left > 0; block = block.next(), --left) {
        // Hidden blocks are skipped but still count against the block limit.
        if (!block.isVisible()) continue;
        const QRectF rect = layout->blockBoundingRect(block);
        if (rect.isNull()) {
            // An unlaid block stops the pass; a visible editor retries after the delay, once
            // layout has gone further.
            if (m_editor.isVisible()) m_visibleTimer->start();
            break;
        }
        if (rect.top() > bottom) break;
        if (rect.bottom() < top) continue;
        for (const TSpellWord& word : resultFor(block)) {
            QTextEdit::ExtraSelection selection;
            selection.cursor = QTextCursor(document);
            selection.cursor.setPosition(block.position() + word.Start);
            selection.cursor.setPosition(block.position() + word.Start + word.Length,
                                         QTextCursor::KeepAnchor);
            selection.format = underline;
            selections << selection;
        }
    }
    m_editor.setExtraSelections(selections);
    // Once the screen is done, the idle scan resumes if blocks remain past m_idleBlock.
    if (m_idleBlock < document->blockCount()) m_idleTimer->start();
}

void TSpelling::idleSlice()
{
    // The idle scan stops itself when checking is switched off or there is no language.
    if (!m_asYouType || m_checker.Language().isEmpty()) {
        m_idleTimer->stop();
        return;
    }
    dropStale();
    QTextDocument* document = m_editor.document();
    QElapsedTimer clock;
    clock.start();
    QTextBlock block = document->findBlockByNumber(m_idleBlock);
    // Each slice checks blocks until 10 ms have passed. Already checked, unchanged blocks cost
    // only the cache test in resultFor.
    while (block.isValid() && clock.elapsed() < kSliceBudget) {
        resultFor(block);
        block = block.next();
        ++m_idleBlock;
    }
    // The timer stops once the scan passes the last block.
    if (!block.isValid()) m_idleTimer->stop();
}

void TSpelling::clearUnderlines()
{
    QList<QTextEdit::ExtraSelection> selections;
    for (const QTextEdit::ExtraSelection& other : m_editor.extraSelections())
        if (!other.format.hasProperty(kSpellingMark)) selections << other;
    m_editor.setExtraSelections(selections);
}

// --- words of the document -------------------------------------------------------------------

std::optional<TSpelling::TMisspelt> TSpelling::MisspeltAt(int position)
{
    if (m_checker.Language().isEmpty()) return std::nullopt;
    const QTextBlock block = m_editor.document()->findBlock(position);
    if (!block.isValid()) return std::nullopt;
    const int inBlock = position - block.position();
    for (const TSpellWord& word : resultFor(block))
        if (inBlock >= word.Start && inBlock <= word.Start + word.Length)
            return TMisspelt{block.position() + word.Start, word.Length};
    return std::nullopt;
}

std::optional<TSpelling::TMisspelt> TSpelling::NextMisspelt(int from, int to)
{
    if (m_checker.Language().isEmpty()) return std::nullopt;
    // The search starts in the block holding `from` and skips words that start before `from`; `to`
    // is exclusive.
    for (QTextBlock block = m_editor.document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (const TSpellWord& word : resultFor(block)) {
            const int start = block.position() + word.Start;
            if (start >= from && start < to) return TMisspelt{start, word.Length};
        }
    }
    return std::nullopt;
}

QString TSpelling::WordText(const TMisspelt& word) const
{
    QTextCursor cursor(m_editor.document());
    cursor.setPosition(word.Start);
    cursor.setPosition(word.Start + word.Length, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

void TSpelling::Replace(const TMisspelt& word, const QString& text)
{
    QTextCursor cursor(m_editor.document());
    // The word's own format: that of its first letter.
    cursor.setPosition(word.Start + 1);
    // charFormat at a position is the format of the character before it, here the word's first
    // letter.
    const QTextCharFormat format = cursor.charFormat();
    cursor.setPosition(word.Start);
    cursor.setPosition(word.Start + word.Length, QTextCursor::KeepAnchor);
    // The edit block makes the replacement a single undo step.
    cursor.beginEditBlock();
    cursor.insertText(text, format);
    cursor.endEditBlock();
    // After insertText the cursor sits just past the new text with nothing selected, and the caret
    // goes there.
    m_editor.setTextCursor(cursor);
}

int TSpelling::ReplaceAll(const QString& word, const QString& text)
{
    std::vector<TMisspelt> found;
    const int end = m_editor.document()->characterCount();
    // Each search resumes just past the previous word; only exact matches outside protected text
    // are collected.
    for (std::optional<TMisspelt> next = NextMisspelt(0, end); next;
         next = NextMisspelt(next->Start + next->Length, end))
        if (WordText(*next) == word && !m_editor.IsProtected(next->Start, next->Start + next->Length))
            found.push_back(*next);
    if (found.empty()) return 0;
    QTextCursor block(m_editor.document());
    // Replace's own edit blocks nest inside this one, so all the replacements undo as one step.
    block.beginEditBlock();
    // From the end, so that the positions before stay true.
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        Replace(*it, text);
    block.endEditBlock();
    return int(found.size());
}

void TSpelling::IgnoreAll(const QString& word)
{
    m_checker.IgnoreAll(word);
    // The underlines are redrawn after the delay, against the checker's updated word lists.
    scheduleVisible();
}

void TSpelling::AddToDictionary(const QString& word)
{
    m_checker.AddToDictionary(word);
    scheduleVisible();
}

// --- the pop-up menu ---------------------------------------------------------------------------

void TSpelling::prepareMenu(QMenu* menu)
{
    // The items of the last time go (deleted later: one of them may be what was chosen).
    for (const QPointer<QAction>& item : m_menuItems)
        if (item) {
            menu->removeAction(item);
            item->deleteLater();
        }
    m_menuItems.clear();
    // The point of the last context-menu event is used once; without one, the caret's centre is
    // used.
    const QPoint point = m_menuPointSet ? m_menuPoint : m_editor.cursorRect().center();
    m_menuPointSet = false;
    syncChapter();
    // With checking off or no language, no items are added, and the old ones are already gone.
    if (!m_asYouType || m_checker.Language().isEmpty()) return;
    const std::optional<TMisspelt> found = MisspeltAt(m_editor.cursorForPosition(point).position());
    if (!found) return;
    const TMisspelt word = *found;
    const QString text = WordText(word);

    QList<QAction*> items;
    // Protected text keeps its words: only the dictionary commands are offered.
    if (!m_editor.IsProtected(word.Start, word.Start + word.Length)) {
        const QStringList suggestions = m_checker.Suggestions(text);
        for (const QString& suggestion : suggestions) {
            QAction* item = Commands::action(menu, QStringLiteral("SpellSuggestionMi"), suggestion,
                                             [this, word, suggestion] { Replace(word, suggestion); });
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
            items << item;
        }
        if (suggestions.isEmpty()) {
            // A disabled placeholder shows that the checker offered nothing.
            QAction* none = new QAction(QStringLiteral("(No suggestions)"), menu);
            none->setObjectName(QStringLiteral("SpellNoSuggestionMi"));
            none->setEnabled(false);
            items << none;
        }
    }
    items << Commands::action(menu, QStringLiteral("SpellIgnoreAllMi"), QStringLiteral("&Ignore All"),
                              [this, text] { IgnoreAll(text); });
    items << Commands::action(menu, QStringLiteral("SpellAddWordMi"), QStringLiteral("&Add to Dictionary"),
                              [this, text] { AddToDictionary(text); });
    QAction* separator = new QAction(menu);
    separator->setSeparator(true);
    items << separator;
    // On an empty menu value(0) is null, and insertAction then appends, so the items keep their
    // order either way.
    QAction* first = menu->actions().value(0);
    for (QAction* item : items) {
        // The kNone tag gives the spelling items no picture in the owner-drawn menu.
        item->setProperty("Tag", TMenuPictures::kNone);
        menu->insertAction(first, item);
        // Held as QPointer, so the next preparation skips items already deleted elsewhere.
        m_menuItems.emplace_back(item);
    }
}
