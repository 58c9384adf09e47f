#pragma once

#include <QLabel>

// A text label that reports clicks, for the maker's web address. One that
// takes the focus from the Tab key shows it, and Space or Enter on it counts
// as a click.
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget *parent = nullptr);

    // The hand pointer over the control. It is decoded when the mouse first enters, so
    // that start-up does not pay for a picture it does not show.
    void setHandPointer() { m_handPointer = true; }

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_handPointer = false;
};
