#include "findbar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// What the bar says when the text is nowhere in the note, and what tells
// that it found nothing.
const QString NoMatch = QStringLiteral("Sin coincidencias");

} // namespace

FindBar::FindBar(QPlainTextEdit *editor)
    : QFrame(editor)
    , m_editor(editor)
    , m_viewport(editor->viewport())
    , m_field(new QLineEdit(this))
    , m_status(new QLabel(NoMatch, this))
    , m_previous(new QToolButton(this))
    , m_next(new QToolButton(this))
    , m_close(new QToolButton(this))
    , m_replaceRow(new QWidget(this))
    , m_replacement(new QLineEdit(m_replaceRow))
    , m_replaceOne(new QPushButton(QStringLiteral("Reemplazar"), m_replaceRow))
    , m_replaceEvery(new QPushButton(QStringLiteral("Reemplazar todo"), m_replaceRow)) {
    setObjectName(QStringLiteral("FindBar"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // The editor's own font and colours would make the bar look like part of
    // the note.
    if (const QWidget *window = editor->window(); window != editor)
        setFont(window->font());
    QPalette looks = palette();
    const QPalette standard = QApplication::palette();
    for (const QPalette::ColorRole role :
         {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text})
        looks.setColor(role, standard.color(role));
    setPalette(looks);
    setBackgroundRole(QPalette::Window);

    m_field->setPlaceholderText(QStringLiteral("Buscar en la nota"));
    m_field->setAccessibleName(QStringLiteral("Texto que se busca"));
    m_field->setClearButtonEnabled(false);
    m_status->setVisible(false);
    m_previous->setArrowType(Qt::UpArrow);
    m_previous->setToolTip(QStringLiteral("Anterior (Mayús+F3)"));
    m_previous->setAccessibleName(QStringLiteral("Anterior"));
    m_next->setArrowType(Qt::DownArrow);
    m_next->setToolTip(QStringLiteral("Siguiente (F3)"));
    m_next->setAccessibleName(QStringLiteral("Siguiente"));
    m_close->setText(QStringLiteral("×"));
    m_close->setToolTip(QStringLiteral("Cerrar (Esc)"));
    m_close->setAccessibleName(QStringLiteral("Cerrar la búsqueda"));
    for (QToolButton *button : {m_previous, m_next, m_close}) {
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
    }

    m_replacement->setPlaceholderText(QStringLiteral("Reemplazar por"));
    m_replacement->setAccessibleName(QStringLiteral("Reemplazar por"));
    m_replaceOne->setToolTip(QStringLiteral("Reemplaza esta coincidencia y busca la siguiente"));
    m_replaceEvery->setToolTip(QStringLiteral("Reemplaza todas las coincidencias de la nota"));
    for (QPushButton *button : {m_replaceOne, m_replaceEvery})
        button->setAutoDefault(false);

    auto *findRow = new QHBoxLayout;
    findRow->setSpacing(2);
    findRow->addWidget(m_field, 1);
    findRow->addWidget(m_status);
    findRow->addWidget(m_previous);
    findRow->addWidget(m_next);
    findRow->addWidget(m_close);
    auto *replaceRow = new QHBoxLayout(m_replaceRow);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    replaceRow->setSpacing(2);
    replaceRow->addWidget(m_replacement, 1);
    replaceRow->addWidget(m_replaceOne);
    replaceRow->addWidget(m_replaceEvery);
    m_replaceRow->setVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 2, 3, 2);
    layout->setSpacing(2);
    layout->addLayout(findRow);
    layout->addWidget(m_replaceRow);

    connect(m_field, &QLineEdit::textEdited, this, [this] { find(false, true); });
    connect(m_previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(m_next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(m_close, &QToolButton::clicked, this, &FindBar::close);
    connect(m_replaceOne, &QPushButton::clicked, this, &FindBar::replace);
    connect(m_replaceEvery, &QPushButton::clicked, this, &FindBar::replaceAll);
    editor->installEventFilter(this);
    // The text's top moves down when a message bar takes the editor's top.
    m_viewport->installEventFilter(this);
    setVisible(false);
}

void FindBar::open(Mode mode) {
    m_replaceRow->setVisible(mode == Mode::Replace);
    m_status->setVisible(false);
    place();
    show();
    raise();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

void FindBar::close() {
    hide();
    m_status->setVisible(false);
    m_editor->setFocus(Qt::OtherFocusReason);
}

bool FindBar::findNext() {
    return find(false, false);
}

bool FindBar::findPrevious() {
    return find(true, false);
}

bool FindBar::replacing() const {
    return !m_replaceRow->isHidden();
}

bool FindBar::notFound() const {
    return !m_status->isHidden() && m_status->text() == NoMatch;
}

QString FindBar::status() const {
    return m_status->isHidden() ? QString() : m_status->text();
}

void FindBar::say(const QString &words) {
    m_status->setText(words);
    m_status->setVisible(true);
    place();
}

bool FindBar::selectionIsMatch() const {
    const QString words = m_field->text();
    const QString selected = m_editor->textCursor().selectedText();
    return !words.isEmpty() && selected.compare(words, Qt::CaseInsensitive) == 0;
}

bool FindBar::replace() {
    if (m_editor->isReadOnly())
        return false;
    const bool replaced = selectionIsMatch();
    if (replaced) {
        QTextCursor match = m_editor->textCursor();
        match.insertText(m_replacement->text());
        m_editor->setTextCursor(match);
    }
    find(false, false);
    return replaced;
}

int FindBar::replaceAll() {
    const QString words = m_field->text();
    if (words.isEmpty() || m_editor->isReadOnly())
        return 0;
    QTextDocument *document = m_editor->document();
    const QString replacement = m_replacement->text();
    // One cursor makes every change inside one edit block, which the
    // document's undo takes back as one step. The search goes on after each
    // replacement, so a replacement that holds the words is not replaced
    // again.
    QTextCursor edit(document);
    int count = 0;
    for (QTextCursor found = document->find(words, 0); !found.isNull();
         found = document->find(words, edit.position())) {
        if (count == 0)
            edit.beginEditBlock();
        edit.setPosition(found.selectionStart());
        edit.setPosition(found.selectionEnd(), QTextCursor::KeepAnchor);
        edit.insertText(replacement);
        ++count;
    }
    if (count == 0) {
        say(NoMatch);
        return 0;
    }
    edit.endEditBlock();
    m_editor->setTextCursor(edit);
    m_editor->ensureCursorVisible();
    say(count == 1 ? QStringLiteral("1 reemplazo") : QStringLiteral("%1 reemplazos").arg(count));
    return count;
}

bool FindBar::find(bool backward, bool fromSelectionStart) {
    const QString words = m_field->text();
    m_status->setVisible(false);
    if (words.isEmpty())
        return false;
    QTextDocument *document = m_editor->document();
    QTextCursor from = m_editor->textCursor();
    // While the words are being typed the match grows where it stands.
    if (fromSelectionStart)
        from.setPosition(from.selectionStart());
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextCursor found = document->find(words, from, flags);
    if (found.isNull()) {
        QTextCursor end(document);
        if (backward)
            end.movePosition(QTextCursor::End);
        found = document->find(words, end, flags);
    }
    if (found.isNull()) {
        say(NoMatch);
        return false;
    }
    m_editor->setTextCursor(found);
    m_editor->ensureCursorVisible();
    return true;
}

void FindBar::place() {
    // Over the top right corner of the text, clear of the scroll bar.
    const QRect text = m_viewport->geometry();
    const int width = std::min(text.width(), std::max(sizeHint().width(), 200));
    resize(width, sizeHint().height());
    move(text.right() + 1 - width, text.top());
}

void FindBar::keyPressEvent(QKeyEvent *event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In the second field Enter replaces, as its first button does.
        if (m_replacement->hasFocus() && !shift)
            replace();
        else
            find(shift, false);
        break;
    default:
        break;
    }
    // Keys the field passed over stop here, so none of them reaches the note
    // underneath.
    event->accept();
}

bool FindBar::eventFilter(QObject *watched, QEvent *event) {
    // The editor and its viewport are told apart by their pointers alone:
    // while the editor is destroyed, the removal of its children comes
    // through here, and nothing of the half-destroyed editor may be called.
    if (watched == m_viewport) {
        if (event->type() == QEvent::Move && isVisible())
            place();
        return QFrame::eventFilter(watched, event);
    }
    if (watched != m_editor || !isVisible())
        return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::Resize)
        place();
    // Escape closes the bar also while the typing goes on in the note.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
        static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        close();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
