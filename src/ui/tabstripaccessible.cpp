#include "tabstripaccessible.h"

#include "tabstrip.h"

#include <QAccessible>
#include <QMetaObject>
#include <QWindow>

#include <utility>
#include <vector>

namespace {

QAccessibleInterface *createInterface(const QString &className, QObject *object) {
    // Qt asks once per class up the object's hierarchy, so subclasses of the strip land here too.
    if (className == QLatin1String("TabStrip")) {
        if (auto *strip = qobject_cast<TabStrip *>(object)) {
            return new TabStripAccessible(strip);
        }
    }
    return nullptr;
}

void retarget(QAccessible::Id id, int index) {
    if (QAccessibleInterface *iface = QAccessible::accessibleInterface(id)) {
        static_cast<TabStripAccessible::Tab *>(iface)->setIndex(index);
    }
}

} // namespace

void installTabStripAccessibility() {
    // A local static is set up once, however many strips and callers come along.
    static const bool installed = [] {
        QAccessible::installFactory(createInterface);
        return true;
    }();
    Q_UNUSED(installed)
}

TabStripAccessible::TabStripAccessible(TabStrip *strip)
    : QAccessibleWidget(strip, QAccessible::PageTabList) {}

int TabStripAccessible::childCount() const {
    return strip()->count();
}

QAccessibleInterface *TabStripAccessible::child(int index) const {
    return tabInterface(strip(), index + 1);
}

int TabStripAccessible::indexOfChild(const QAccessibleInterface *child) const {
    // Only this list's own tabs have it as parent, have no object and are page tabs.
    if (!child || child->object() || child->role() != QAccessible::PageTab ||
        child->parent() != this) {
        return -1;
    }
    const auto *tab = static_cast<const Tab *>(child);
    return tab->isValid() ? tab->index() - 1 : -1;
}

QAccessibleInterface *TabStripAccessible::childAt(int x, int y) const {
    const int index = strip()->tabAt(strip()->mapFromGlobal(QPoint(x, y)));
    return index > 0 ? child(index - 1) : nullptr;
}

QAccessibleInterface *TabStripAccessible::focusChild() const {
    if (strip()->hasFocus() && strip()->selectedIndex() > 0) {
        return child(strip()->selectedIndex() - 1);
    }
    return nullptr;
}

QString TabStripAccessible::text(QAccessible::Text t) const {
    QString value = QAccessibleWidget::text(t);
    // Without a name of its own the list is called after its current tab, as QTabBar is.
    if (t == QAccessible::Name && value.isEmpty()) {
        value = strip()->caption(strip()->selectedIndex());
    }
    return value;
}

void TabStripAccessible::tabInserted(TabStrip *strip, int index) {
    auto &ids = strip->m_tabInterfaces;
    const auto from = ids.lower_bound(index);
    if (from != ids.end()) {
        const std::vector<std::pair<int, QAccessible::Id>> moved(from, ids.end());
        ids.erase(from, ids.end());
        for (const auto &[oldIndex, id] : moved) {
            retarget(id, oldIndex + 1);
            ids.emplace(oldIndex + 1, id);
        }
    }
    notifyChild(strip, index, QAccessible::ObjectCreated);
}

void TabStripAccessible::tabAboutToBeRemoved(TabStrip *strip, int index) {
    notifyChild(strip, index, QAccessible::ObjectDestroyed);
}

void TabStripAccessible::tabRemoved(TabStrip *strip, int index) {
    auto &ids = strip->m_tabInterfaces;
    if (const auto gone = ids.find(index); gone != ids.end()) {
        const QAccessible::Id id = gone->second;
        ids.erase(gone);
        QAccessible::deleteAccessibleInterface(id);
    }
    const auto from = ids.upper_bound(index);
    if (from != ids.end()) {
        const std::vector<std::pair<int, QAccessible::Id>> moved(from, ids.end());
        ids.erase(from, ids.end());
        for (const auto &[oldIndex, id] : moved) {
            retarget(id, oldIndex - 1);
            ids.emplace(oldIndex - 1, id);
        }
    }
}

void TabStripAccessible::tabsAboutToBeCleared(TabStrip *strip) {
    if (!QAccessible::isActive()) {
        return;
    }
    // Only the tabs a client has asked about: it knows nothing of the others.
    for (const auto &[index, id] : strip->m_tabInterfaces) {
        if (QAccessibleInterface *iface = QAccessible::accessibleInterface(id)) {
            QAccessibleEvent event(iface, QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&event);
        }
    }
}

void TabStripAccessible::tabsCleared(TabStrip *strip) {
    releaseTabs(strip);
    if (QAccessible::isActive()) {
        QAccessibleEvent event(strip, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

void TabStripAccessible::selectionChanged(TabStrip *strip, int previous, int current) {
    if (!QAccessible::isActive()) {
        return;
    }
    if (previous >= 1 && previous <= strip->count() && previous != current) {
        notifyChild(strip, previous, QAccessible::SelectionRemove);
    }
    if (current >= 1) {
        QAccessible::State changed;
        changed.selected = true;
        changed.focused = strip->hasFocus();
        QAccessibleStateChangeEvent state(strip, changed);
        state.setChild(current - 1);
        QAccessible::updateAccessibility(&state);
        notifyChild(strip, current, QAccessible::Selection);
        if (strip->hasFocus()) {
            notifyChild(strip, current, QAccessible::Focus);
        }
    }
}

void TabStripAccessible::focusMoved(TabStrip *strip) {
    if (!QAccessible::isActive()) {
        return;
    }
    // QWidget announces the strip itself once its focus handler has returned; the current
    // tab is announced after that, so that clients end up on the tab, not on the list.
    QMetaObject::invokeMethod(
        strip,
        [strip] {
            if (strip->hasFocus() && strip->selectedIndex() > 0) {
                notifyChild(strip, strip->selectedIndex(), QAccessible::Focus);
            }
        },
        Qt::QueuedConnection);
}

void TabStripAccessible::releaseTabs(TabStrip *strip) {
    auto ids = std::exchange(strip->m_tabInterfaces, {});
    for (const auto &entry : ids) {
        QAccessible::deleteAccessibleInterface(entry.second);
    }
}

void TabStripAccessible::press(TabStrip *strip, int index) {
    strip->pressByUser(index);
}

TabStrip *TabStripAccessible::strip() const {
    return static_cast<TabStrip *>(widget());
}

QAccessibleInterface *TabStripAccessible::tabInterface(TabStrip *strip, int index) {
    if (index < 1 || index > strip->count()) {
        return nullptr;
    }
    auto &ids = strip->m_tabInterfaces;
    if (const auto known = ids.find(index); known != ids.end()) {
        if (QAccessibleInterface *iface = QAccessible::accessibleInterface(known->second)) {
            return iface;
        }
        ids.erase(known);
    }
    auto *tab = new Tab(strip, index);
    ids.emplace(index, QAccessible::registerAccessibleInterface(tab));
    return tab;
}

void TabStripAccessible::nameChanged(TabStrip *strip, int index) {
    notifyChild(strip, index, QAccessible::NameChanged);
}

void TabStripAccessible::notifyChild(TabStrip *strip, int index, QAccessible::Event type) {
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessibleEvent event(strip, type);
    event.setChild(index - 1);
    QAccessible::updateAccessibility(&event);
}

TabStripAccessible::Tab::Tab(TabStrip *strip, int index)
    : m_strip(strip)
    , m_index(index) {}

bool TabStripAccessible::Tab::isValid() const {
    return m_strip && m_index >= 1 && m_index <= m_strip->count();
}

QObject *TabStripAccessible::Tab::object() const {
    return nullptr;
}

QWindow *TabStripAccessible::Tab::window() const {
    QAccessibleInterface *list = parent();
    return list ? list->window() : nullptr;
}

QAccessibleInterface *TabStripAccessible::Tab::parent() const {
    return m_strip ? QAccessible::queryAccessibleInterface(m_strip.data()) : nullptr;
}

QAccessibleInterface *TabStripAccessible::Tab::child(int index) const {
    Q_UNUSED(index)
    return nullptr;
}

int TabStripAccessible::Tab::childCount() const {
    return 0;
}

int TabStripAccessible::Tab::indexOfChild(const QAccessibleInterface *child) const {
    Q_UNUSED(child)
    return -1;
}

QAccessibleInterface *TabStripAccessible::Tab::childAt(int x, int y) const {
    Q_UNUSED(x)
    Q_UNUSED(y)
    return nullptr;
}

QString TabStripAccessible::Tab::text(QAccessible::Text t) const {
    if (!isValid() || t != QAccessible::Name) {
        return QString();
    }
    return m_strip->caption(m_index);
}

void TabStripAccessible::Tab::setText(QAccessible::Text t, const QString &text) {
    // Captions belong to the program; a client cannot rename a note through its tab.
    Q_UNUSED(t)
    Q_UNUSED(text)
}

QRect TabStripAccessible::Tab::rect() const {
    if (!isValid()) {
        return QRect();
    }
    const QRect local = m_strip->tabRect(m_index);
    return QRect(m_strip->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::Role TabStripAccessible::Tab::role() const {
    return QAccessible::PageTab;
}

QAccessible::State TabStripAccessible::Tab::state() const {
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    const bool current = m_strip->selectedIndex() == m_index;
    s.selectable = true;
    s.focusable = true;
    s.selected = current;
    s.focused = current && m_strip->hasFocus();
    s.disabled = !m_strip->isEnabled();
    s.invisible = !m_strip->isVisible();
    // Scrolled out of the row, or under the scroll arrows.
    s.offscreen = m_strip->tabAt(m_strip->tabRect(m_index).center()) != m_index;
    return s;
}

void *TabStripAccessible::Tab::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ActionInterface) {
        return static_cast<QAccessibleActionInterface *>(this);
    }
    return nullptr;
}

QStringList TabStripAccessible::Tab::actionNames() const {
    return {pressAction()};
}

void TabStripAccessible::Tab::doAction(const QString &actionName) {
    // The same as a click on the tab: the program is told, as for a user's own press.
    if (isValid() && actionName == pressAction()) {
        press(m_strip.data(), m_index);
    }
}

QStringList TabStripAccessible::Tab::keyBindingsForAction(const QString &actionName) const {
    Q_UNUSED(actionName)
    return {};
}
