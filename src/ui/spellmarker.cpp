#include "spellmarker.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

// A line far longer than the window shows is looked at only around what
// is shown, cut at a space not further than this from it.
constexpr int WordReach = 64;

QTextCharFormat misspeltFormat() {
    QTextCharFormat format;
    format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    format.setUnderlineColor(QColor(0xFF, 0x00, 0x00));
    return format;
}

} // namespace

SpellMarker::SpellMarker(QPlainTextEdit *editor, const SpellChecker::Places &places,
                         const QString &localeName, const Timings &timings, QObject *parent)
    : QObject(parent ? parent : editor)
    , m_editor(editor)
    , m_viewport(editor->viewport())
    , m_window(editor->window())
    , m_places(places)
    , m_localeName(localeName)
    , m_checking(SpellChecker::checkingWanted(places.personalFolder)) {
    m_pause.setSingleShot(true);
    m_pause.setInterval(timings.pauseMs);
    connect(&m_pause, &QTimer::timeout, this, &SpellMarker::mark);
    connect(editor->document(), &QTextDocument::contentsChange, this,
            [this](int position, int removed, int added) {
                m_lastEdit = position + added;
                // A key typed is looked at once typing pauses; a text put
                // there whole (another note shown, a paste) is marked as it
                // is first painted.
                if (added > 1 || removed > 1)
                    m_stale = true;
                else
                    markLater();
            });
    connect(editor, &QPlainTextEdit::cursorPositionChanged, this, &SpellMarker::markLater);
    m_viewport->installEventFilter(this);
    editor->installEventFilter(this);
    m_window->installEventFilter(this);
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor, &QWidget::customContextMenuRequested, this, [this](const QPoint &where) {
        QMenu *menu = contextMenuAt(where);
        menu->exec(m_editor->viewport()->mapToGlobal(where));
        delete menu;
    });
}

SpellMarker::~SpellMarker() {
    if (m_loading.valid())
        m_loading.wait();
}

bool SpellMarker::eventFilter(QObject *watched, QEvent *event) {
    // The dictionary takes more memory than thousands of notes: it is read
    // once the user first types, never for a window that only shows its
    // notes. (The editor may be the window itself.)
    if (watched == m_editor && ((event->type() == QEvent::KeyPress &&
                                 !static_cast<QKeyEvent *>(event)->text().isEmpty()) ||
                                event->type() == QEvent::InputMethod))
        loadDictionary();
    if (watched == m_viewport) {
        if (event->type() == QEvent::Resize) {
            m_stale = true;
        } else if (event->type() == QEvent::Paint && linesShownChanged()) {
            // A scroll paints what it uncovers at once: the marks set now
            // are in that paint, and their own small one follows.
            mark();
        }
    } else if (watched == m_window && event->type() == QEvent::UpdateRequest &&
               linesShownChanged()) {
        // Just before the window paints what changed: the marks of the
        // lines now shown join that paint instead of making one of their own.
        mark();
    }
    return QObject::eventFilter(watched, event);
}

void SpellMarker::loadDictionary() {
    if (m_checking && !m_loading.valid() && !m_checker)
        startLoading();
}

void SpellMarker::startLoading() {
    m_loading = std::async(std::launch::async, [this, places = m_places, locale = m_localeName] {
        auto checker = std::make_unique<SpellChecker>();
        checker->load(places, locale);
        // Handed over on the window's thread; a marker gone by then waited
        // for this thread, and the call is dropped with it.
        QMetaObject::invokeMethod(this, &SpellMarker::takeLoaded, Qt::QueuedConnection);
        return checker;
    });
}

void SpellMarker::takeLoaded() {
    if (!m_loading.valid())
        return;
    m_checker = m_loading.get();
    mark();
}

void SpellMarker::markLater() {
    if (m_checking && m_checker && m_checker->available())
        m_pause.start();
}

void SpellMarker::setChecking(bool on) {
    if (on == m_checking)
        return;
    m_checking = on;
    SpellChecker::rememberChecking(m_places.personalFolder, on);
    loadDictionary();
    mark();
}

bool SpellMarker::linesShownChanged() const {
    return m_stale || m_editor->verticalScrollBar()->value() != m_markedFrom;
}

void SpellMarker::mark() {
    m_pause.stop();
    m_stale = false;
    m_markedFrom = m_editor->verticalScrollBar()->value();
    if (!m_checking || !m_checker || !m_checker->available()) {
        showMarks({});
        return;
    }
    QTextDocument *document = m_editor->document();
    const QRect shown = m_editor->viewport()->rect();
    const int first = m_editor->cursorForPosition(shown.topLeft()).position();
    const int last = m_editor->cursorForPosition(shown.bottomRight()).position();
    const QTextCursor cursor = m_editor->textCursor();
    const int typing = cursor.position() == m_lastEdit && !cursor.hasSelection() ? m_lastEdit : -1;
    QList<std::pair<int, int>> marks;
    for (QTextBlock block = document->findBlock(first); block.isValid() && block.position() <= last;
         block = block.next()) {
        const QString text = block.text();
        const int base = block.position();
        // The part of the line that is shown, out to whole words.
        qsizetype from = std::max(0, first - base);
        qsizetype to = std::min<qsizetype>(text.size(), last - base + 1);
        for (int reach = 0; from > 0 && !text.at(from - 1).isSpace() && reach < WordReach; ++reach)
            --from;
        for (int reach = 0; to < text.size() && !text.at(to).isSpace() && reach < WordReach;
             ++reach)
            ++to;
        const QStringView part = QStringView(text).mid(from, to - from);
        const qsizetype typed =
            typing >= base + from && typing <= base + to ? typing - base - from : -1;
        for (const SpellingWords::Word &word : m_checker->misspelt(part, typed))
            marks.append(
                {base + static_cast<int>(from + word.start), static_cast<int>(word.length)});
    }
    showMarks(marks);
}

void SpellMarker::showMarks(const QList<std::pair<int, int>> &marks) {
    // The same marks are not set again: that would repaint the whole text.
    if (marks == this->marks())
        return;
    QList<QTextEdit::ExtraSelection> selections;
    selections.reserve(marks.size());
    const QTextCharFormat format = misspeltFormat();
    for (const auto &[start, length] : marks) {
        QTextCursor word(m_editor->document());
        word.setPosition(start);
        word.setPosition(start + length, QTextCursor::KeepAnchor);
        selections.append({word, format});
    }
    m_editor->setExtraSelections(selections);
}

QList<std::pair<int, int>> SpellMarker::marks() const {
    // The editor's own cursors, which have moved with the text typed since.
    QList<std::pair<int, int>> marks;
    for (const QTextEdit::ExtraSelection &selection : m_editor->extraSelections()) {
        if (selection.format.underlineStyle() == QTextCharFormat::WaveUnderline &&
            selection.cursor.hasSelection())
            marks.append({selection.cursor.selectionStart(),
                          selection.cursor.selectionEnd() - selection.cursor.selectionStart()});
    }
    return marks;
}

QMenu *SpellMarker::contextMenuAt(const QPoint &where) {
    // A menu asked for before anything was typed has no suggestions yet;
    // the next one has.
    loadDictionary();
    QMenu *menu = m_editor->createStandardContextMenu();
    const int at = m_editor->cursorForPosition(where).position();
    const QList<std::pair<int, int>> marked = marks();
    const auto word = std::find_if(marked.begin(), marked.end(), [at](const auto &mark) {
        return at >= mark.first && at <= mark.first + mark.second;
    });
    if (word != marked.end() && m_checker) {
        const auto [start, length] = *word;
        QTextCursor range(m_editor->document());
        range.setPosition(start);
        range.setPosition(start + length, QTextCursor::KeepAnchor);
        const QString text = range.selectedText();
        QAction *before = menu->actions().value(0);
        // A note that cannot be changed offers no replacement.
        const bool editable = !m_editor->isReadOnly();
        const QStringList suggestions = editable ? m_checker->suggestions(text) : QStringList();
        for (const QString &suggestion : suggestions) {
            auto *replace = new QAction(suggestion, menu);
            connect(replace, &QAction::triggered, this, [this, range, suggestion] {
                QTextCursor edit = range;
                edit.insertText(suggestion);
                mark();
            });
            menu->insertAction(before, replace);
        }
        if (editable && suggestions.isEmpty()) {
            auto *none = new QAction(NoSuggestionText, menu);
            none->setEnabled(false);
            menu->insertAction(before, none);
        }
        auto *add = new QAction(AddText, menu);
        connect(add, &QAction::triggered, this, [this, text] {
            m_checker->addToPersonal(text);
            mark();
        });
        auto *ignore = new QAction(IgnoreText, menu);
        connect(ignore, &QAction::triggered, this, [this, text] {
            m_checker->ignore(text);
            mark();
        });
        menu->insertAction(before, add);
        menu->insertAction(before, ignore);
        menu->insertSeparator(before);
    }
    // The editor's own entries (its actions()) after Qt's, as its own menu
    // has them.
    if (!m_editor->actions().isEmpty()) {
        menu->addSeparator();
        menu->addActions(m_editor->actions());
    }
    menu->addSeparator();
    QAction *check = menu->addAction(CheckText);
    check->setCheckable(true);
    check->setChecked(m_checking);
    connect(check, &QAction::toggled, this, &SpellMarker::setChecking);
    return menu;
}
