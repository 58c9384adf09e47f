#include "noteannouncer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

QAccessibleInterface *accessibleAnnouncer(const QString &className, QObject *object) {
    if (className == QLatin1String("NoteAnnouncer") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    return nullptr;
}

} // namespace

NoteAnnouncer::NoteAnnouncer(QWidget *parent)
    : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleAnnouncer);
        return true;
    }();
    Q_UNUSED(installed)
    setObjectName(QStringLiteral("NoteAnnouncer"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(0, 0, 1, 1);
    setVisible(false);
}

void NoteAnnouncer::announce(const QString &words) {
    // Only where assistive technology listens: hidden, the pixel costs
    // nothing.
    if (!QAccessible::isActive())
        return;
    hide();
    setAccessibleName(words);
    show();
}
