#pragma once

#include <QMargins>
#include <QRect>

class QWidget;
class ScreenMetrics;

// The top-level window's position and size in twips. They describe its outer
// rectangle, frame and caption included, as the window's arithmetic expects;
// Qt sizes the client area, so the frame is added and taken off here.
//
// The figures are kept exactly as last set. When the user or the window
// manager moves or resizes the window, sync() takes the new figures over.
class WindowGeometry {
public:
    WindowGeometry(QWidget *window, const ScreenMetrics &metrics);

    float left() const { return m_left; }
    float top() const { return m_top; }
    float width() const { return m_width; }
    float height() const { return m_height; }

    void setLeft(float twips);
    void setTop(float twips);
    void setWidth(float twips);
    void setHeight(float twips);

    // Sets the client area and takes the outer size from it and the frame.
    void setClientSize(float widthTwips, float heightTwips);

    // Takes over a position or size that no longer matches the figures held,
    // after the user moved or resized the window.
    void sync();

    // Once the window manager has told the real frame, the window is sized
    // and placed again so that its outer rectangle is still the one set:
    // a docked window then meets the screen's edge exactly. Returns whether
    // the frame had changed.
    bool adoptFrame();

    // Whether the window stands where left and top put it, and a renewed
    // request to put it there, for a window manager that placed the window
    // by its own rules when it was mapped.
    bool standsWhereSet() const;
    void placeAgain() { applyPosition(); }

    // Frame and caption in pixels: the window manager's once the window is
    // on screen, before that the reference frame of 60 twips at the left,
    // right and bottom and 330 twips at the top.
    QMargins frameMarginsPixels() const;

private:
    QRect outerPixels() const;
    void applyPosition();
    void applySize();

    QWidget *m_window;
    const ScreenMetrics *m_metrics;
    QMargins m_frameUsed;
    float m_left = 0.0f;
    float m_top = 0.0f;
    float m_width = 0.0f;
    float m_height = 0.0f;
};
