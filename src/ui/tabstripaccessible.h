#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QPointer>

class TabStrip;

// Registers the factory that gives every TabStrip its accessible interface. Safe to call
// more than once; the program calls it at start-up and each strip calls it on creation.
void installTabStripAccessibility();

// The strip as assistive clients see it: a page tab list whose children are its tabs,
// without the scroll arrows (every tab can be reached and pressed through its own child).
class TabStripAccessible : public QAccessibleWidget {
public:
    explicit TabStripAccessible(TabStrip *strip);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    QString text(QAccessible::Text t) const override;

    // The strip reports its changes here, so the tab interfaces follow their tabs and
    // clients hear of selection, focus, insertion and removal. Indices are 1-based.
    static void tabInserted(TabStrip *strip, int index);
    static void tabAboutToBeRemoved(TabStrip *strip, int index);
    static void tabRemoved(TabStrip *strip, int index);
    static void tabsAboutToBeCleared(TabStrip *strip);
    static void tabsCleared(TabStrip *strip);
    static void selectionChanged(TabStrip *strip, int previous, int current);
    static void nameChanged(TabStrip *strip, int index);
    static void focusMoved(TabStrip *strip);
    static void releaseTabs(TabStrip *strip);

    class Tab;

private:
    TabStrip *strip() const;
    static void press(TabStrip *strip, int index);
    static QAccessibleInterface *tabInterface(TabStrip *strip, int index);
    static void notifyChild(TabStrip *strip, int index, QAccessible::Event type);
};

// One tab. It has no QObject of its own, so the strip releases it when the tab goes.
class TabStripAccessible::Tab : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    Tab(TabStrip *strip, int index);

    bool isValid() const override;
    QObject *object() const override;
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString &text) override;
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    TabStrip *strip() const { return m_strip.data(); }

private:
    QPointer<TabStrip> m_strip;
    int m_index; // 1-based, kept current by the strip as tabs come and go before it
};
