#include "accessibleroles.h"

#include "clickablelabel.h"

#include <QAccessibleWidget>

namespace {

constexpr char RoleProperty[] = "quilletAccessibleRole";

class ClickableAccessible : public QAccessibleWidget {
public:
    ClickableAccessible(QWidget *widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override {
        if (actionName != pressAction() || !widget()->isEnabled()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        if (auto *control = qobject_cast<ClickableLabel *>(widget()))
            emit control->clicked();
    }
};

QAccessibleInterface *clickableControl(const QString &className, QObject *object) {
    if (className != QLatin1String("PictureBox") && className != QLatin1String("Label"))
        return nullptr;
    const QVariant role = object ? object->property(RoleProperty) : QVariant();
    if (!role.isValid() || !object->isWidgetType())
        return nullptr;
    return new ClickableAccessible(static_cast<QWidget *>(object),
                                   static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

void AccessibleRoles::present(QWidget *control, QAccessible::Role role) {
    static const bool installed = [] {
        QAccessible::installFactory(clickableControl);
        return true;
    }();
    Q_UNUSED(installed)
    control->setProperty(RoleProperty, int(role));
    // A change told before (a label's text) made and kept the toolkit's own
    // interface; it goes, and the next query makes this one.
    if (QAccessibleInterface *made = QAccessible::queryAccessibleInterface(control);
        made && made->role() != role)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}
