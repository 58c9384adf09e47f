#include "messagebar.h"

#include "noteeditor.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

const QString MessageBar::CloseCaption = QStringLiteral("Cerrar");
const QString MessageBar::CloseName = QStringLiteral("Cerrar el aviso");

namespace {

// Assistive technology meets the bar as a notification: Qt's AT-SPI bridge
// maps the role to ATSPI_ROLE_NOTIFICATION and tells of the bar's showing and
// of each change of its name, which is its text. Orca speaks an object newly
// shown with that role while the keys stay where they were, and says nothing
// of one shown as an alert until the focus reaches it. The bridge passes no
// QAccessible::Alert event on, so the role and the name are what is heard.
QAccessibleInterface *accessibleBar(const QString &className, QObject *object) {
    if (className == QLatin1String("MessageBar") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    return nullptr;
}

void installAccessibleBar() {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleBar);
        return true;
    }();
    Q_UNUSED(installed)
}

// The bar takes at most this part of the editor's height, so that the save
// indicator in the editor's lower corner and some of the note stay in view;
// longer notices scroll inside it.
constexpr int LargestShareOfEditor = 2;

} // namespace

MessageBar::MessageBar(NoteEditor *editor)
    : QFrame(editor)
    , m_editor(editor)
    , m_icon(new QLabel(this))
    , m_scroll(new QScrollArea(this))
    , m_label(new QLabel(m_scroll))
    , m_close(new QPushButton(CloseCaption, this)) {
    installAccessibleBar();
    setObjectName(QStringLiteral("MessageBar"));
    m_label->setObjectName(QStringLiteral("MessageBarText"));
    m_close->setObjectName(QStringLiteral("MessageBarClose"));
    // The editor's own font and colours would make the bar look like part of
    // the note. A font or palette set on a child takes only what was set on
    // it explicitly and inherits the rest from its parent, the editor; so
    // every property is taken as set.
    if (const QWidget *window = editor->window(); window != editor) {
        QFont windowFont = window->font();
        windowFont.setResolveMask(QFont::AllPropertiesResolved);
        setFont(windowFont);
    }
    const QPalette standard = QApplication::palette();
    QPalette looks = standard;
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const auto colourRole = static_cast<QPalette::ColorRole>(role);
            if (colourRole == QPalette::NoRole)
                continue;
            looks.setColor(group, colourRole, standard.color(group, colourRole));
        }
    }
    setPalette(looks);
    // A click on the bar is no click in the note under it.
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);

    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setTextInteractionFlags(Qt::NoTextInteraction);
    m_scroll->setWidget(m_label);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The bar paints its own background under the words.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);
    m_label->setAutoFillBackground(false);

    m_icon->setAlignment(Qt::AlignTop);
    m_icon->setAccessibleName(QString());
    m_close->setAccessibleName(CloseName);
    m_close->setToolTip(QStringLiteral("Cerrar el aviso (Esc)"));
    m_close->setAutoDefault(false);
    // A click on it leaves the keyboard where it was, in the note.
    m_close->setFocusPolicy(Qt::TabFocus);
    connect(m_close, &QPushButton::clicked, this, &MessageBar::dismiss);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 4, 4);
    layout->setSpacing(6);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_close, 0, Qt::AlignTop);

    // Next after the editor in the tab order: a keyboard user reaches the
    // button (and the words, where they can be selected) from the note and
    // goes on past them.
    QWidget::setTabOrder(editor, m_close);

    editor->installEventFilter(this);
    editor->viewport()->installEventFilter(this);
    setVisible(false);
}

void MessageBar::add(const Notice &notice) {
    m_notices.append(notice);
    showNotices();
}

void MessageBar::dismiss() {
    if (m_notices.isEmpty())
        return;
    // The focus goes back to the note before the bar hides, so that Qt does
    // not move it on to the next control in the window.
    if (isAncestorOf(QApplication::focusWidget()) && m_editor->isEnabled())
        m_editor->setFocus(Qt::OtherFocusReason);
    m_notices.clear();
    hide();
    m_label->clear();
    setAccessibleName(QString());
    place();
    emit dismissed();
}

QString MessageBar::text() const {
    QStringList texts;
    for (const Notice &notice : m_notices)
        texts.append(notice.text);
    return texts.join(QStringLiteral("\n\n"));
}

MessageBar::Kind MessageBar::kind() const {
    const bool warning = std::any_of(m_notices.cbegin(), m_notices.cend(),
                                     [](const Notice &n) { return n.kind == Kind::Warning; });
    return warning ? Kind::Warning : Kind::Information;
}

bool MessageBar::selectable() const {
    return std::any_of(m_notices.cbegin(), m_notices.cend(),
                       [](const Notice &n) { return n.selectable; });
}

void MessageBar::showNotices() {
    const QString words = text();
    m_label->setText(words);
    if (selectable() && m_label->focusPolicy() == Qt::NoFocus) {
        // Words that can be selected take the focus, between the editor and
        // the button; Qt orders only controls that take it.
        m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // QLabel takes the focus only from a click for selectable text.
        m_label->setFocusPolicy(Qt::StrongFocus);
        QWidget::setTabOrder(m_editor, m_label);
        QWidget::setTabOrder(m_label, m_close);
    } else if (!selectable()) {
        m_label->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    m_icon->setPixmap(style()
                          ->standardIcon(kind() == Kind::Warning ? QStyle::SP_MessageBoxWarning
                                                                 : QStyle::SP_MessageBoxInformation,
                                         nullptr, this)
                          .pixmap(iconSize, iconSize));
    // The name is what a screen reader reads of an alert; a change of it is
    // told as one.
    setAccessibleName(words);
    place();
    // Shown without a word to the window: no activation, no focus. The
    // keys go on to wherever the user had them.
    show();
    raise();
    update();
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void MessageBar::place() {
    if (m_placing)
        return;
    m_placing = true;
    if (m_notices.isEmpty()) {
        m_editor->setTopMargin(0);
        m_placing = false;
        return;
    }
    const QMargins margins = layout()->contentsMargins();
    const int spacing = layout()->spacing();
    // The room the editor keeps at its top pushes its text down; the bar
    // stands there, over the width of the text, clear of the scroll bar. A
    // change of the room can change the text's width, so a second round
    // follows it.
    for (int round = 0; round < 2; ++round) {
        const QRect inside = m_editor->contentsRect();
        const QRect text = m_editor->viewport()->geometry();
        const int width = text.width();
        const int wordsWidth =
            std::max(1, width - margins.left() - margins.right() - m_icon->sizeHint().width() -
                            m_close->sizeHint().width() - 2 * spacing);
        int wordsHeight = m_label->heightForWidth(wordsWidth);
        // A path with no space in it is wider than the bar: it scrolls
        // sideways, under a scroll bar of its own.
        if (m_label->minimumSizeHint().width() > wordsWidth)
            wordsHeight += m_scroll->horizontalScrollBar()->sizeHint().height();
        const int wanted =
            std::max({wordsHeight, m_icon->sizeHint().height(), m_close->sizeHint().height()}) +
            margins.top() + margins.bottom();
        const int height = std::min(wanted, inside.height() / LargestShareOfEditor);
        m_editor->setTopMargin(std::max(height, 0));
        setGeometry(text.left(), inside.top(), width, std::max(height, 0));
        if (m_editor->viewport()->width() == width)
            break;
    }
    m_placing = false;
}

QColor MessageBar::accent() const {
    return kind() == Kind::Warning ? QColor(246, 116, 0) : QColor(61, 174, 233);
}

void MessageBar::paintEvent(QPaintEvent *) {
    const QColor edge = accent();
    const QColor window = palette().color(QPalette::Window);
    constexpr float Share = 0.2f;
    const QColor fill =
        QColor::fromRgbF(window.redF() + (edge.redF() - window.redF()) * Share,
                         window.greenF() + (edge.greenF() - window.greenF()) * Share,
                         window.blueF() + (edge.blueF() - window.blueF()) * Share);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(edge, 1.0));
    painter.setBrush(fill);
    // Half a pixel in, so that the straight edges fill whole pixels.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4.0, 4.0);
}

void MessageBar::keyPressEvent(QKeyEvent *event) {
    // The bar lies inside the note editor, which keeps Tab for the text and
    // so passes no focus move on: the bar moves the focus itself, along the
    // window's chain, so that the keys never stay caught on its button.
    if ((event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        moveFocus(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if ((event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) ||
        (enter && m_close->hasFocus()))
        dismiss();
    // Keys the words and the button passed over stop here: the note under
    // the bar is its parent, and must not receive them.
    event->accept();
}

void MessageBar::moveFocus(bool forward) {
    QWidget *from = QApplication::focusWidget();
    if (!from || !isAncestorOf(from))
        return;
    for (QWidget *next = forward ? from->nextInFocusChain() : from->previousInFocusChain();
         next && next != from;
         next = forward ? next->nextInFocusChain() : next->previousInFocusChain()) {
        if (next->window() == window() && (next->focusPolicy() & Qt::TabFocus) &&
            next->isEnabled() && next->isVisibleTo(window()) && !next->focusProxy()) {
            next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

bool MessageBar::eventFilter(QObject *watched, QEvent *event) {
    // Escape in the note closes the bar, as it does on the bar; a find bar
    // over the note, made after this one, sees the key first and closes first.
    if (watched == m_editor && event->type() == QEvent::KeyPress && !m_notices.isEmpty()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            dismiss();
            return true;
        }
    }
    if (event->type() == QEvent::Resize && !m_notices.isEmpty() &&
        (watched == m_editor || watched == m_editor->viewport()))
        place();
    return QFrame::eventFilter(watched, event);
}
