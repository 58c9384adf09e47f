#include "label.h"

#include "pictures.h"

#include <QMouseEvent>

Label::Label(QWidget *parent)
    : QLabel(parent) {
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void Label::enterEvent(QEnterEvent *event) {
    if (m_handPointer && !testAttribute(Qt::WA_SetCursor))
        setCursor(Pictures::handCursor());
    QLabel::enterEvent(event);
}

void Label::mouseReleaseEvent(QMouseEvent *event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
