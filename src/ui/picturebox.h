#pragma once

#include <QLabel>

// A picture that takes clicks, and the keyboard focus in the window's tab
// order; Space or Enter on it counts as a click.
class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);

    // The hand pointer over the control. It is decoded when the mouse first enters, so
    // that start-up does not pay for a picture it does not show.
    void setHandPointer() { m_handPointer = true; }

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_handPointer = false;
    bool m_pressed = false;
};
