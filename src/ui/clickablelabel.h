#pragma once

#include <QLabel>

// A label that acts on a click: the web address and the window's pictures.
// One that has the keyboard focus shows it with a dotted frame, and Space
// or Enter on it counts as a click. What counts as a click of the mouse is
// each kind's own.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget *parent = nullptr);

    // The hand pointer over the control. It is decoded when the mouse first
    // enters, so that start-up does not pay for a picture it does not show.
    void setHandPointer() { m_handPointer = true; }

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_handPointer = false;
};
