#pragma once

#include "nativewindow.h"

#include <QMargins>
#include <QRect>
#include <QSizeF>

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
    // The client area stays that size when the real frame turns out to be
    // another, until a width or height is set.
    void setClientSize(float widthTwips, float heightTwips);

    // The client area in twips, and whether the frame the figures count is
    // the reference one (60 twips at the sides and bottom, 330 at the top)
    // that the layout was made for.
    QSizeF clientTwips() const;
    bool referenceFramed() const;

    // Takes over a position or size that no longer matches the figures held,
    // after the user moved or resized the window.
    void sync();

    // Once the window manager has told the real frame, the window's figures
    // follow it: a new window keeps its client area and grows or shrinks
    // outside, a window of a given size keeps its outer size. Returns whether
    // the frame had changed; the caller then places the window again.
    // A window manager announces the frame a moment after it maps the
    // window; only once `missingMeansNone` does its silence mean no frame.
    bool adoptFrame(bool missingMeansNone);

    // Whether the window stands where left and top put it, and a renewed
    // request to put it there, for a window manager that placed the window
    // by its own rules when it was mapped.
    // Judged by Qt's figures and, on X11, by where the X server says the
    // window stands.
    bool standsWhereSet() const;
    // Qt believes the window stands where left and top put it, and the X
    // server says it stands elsewhere: the window manager places windows by
    // itself and tells no move (weston places X windows so).
    bool heldElsewhereUntold() const;
    void placeAgain();
    // Scaled by a fraction, the window is placed by device pixels, which
    // Qt's figures cannot tell apart: standsWhereSet() is then too coarse.
    bool devicePlaced() const;

    // Slid off the edge: the window stands undecorated, as a dock, where
    // ordinary windows may not go. Its figures keep the decorated frame, so
    // the size comes back unchanged when it is decorated again.
    bool slidOff() const { return m_slidOff; }

    // A window manager reads a window's kind when the window is mapped, so
    // a slide unmaps the window, gives it its kind for the new dock state,
    // places it and maps it again: one blink, no stop on the way. Mapping it
    // anew also ends a shaded state. The steps come in this order, each
    // once the window manager has answered the one before; a step that
    // returns true sent a request whose answer is worth waiting for.
    // 1. Ends Qt's own minimised or maximised state: Qt ends a minimised one
    //    by mapping the window at once, so that comes before the window is
    //    placed, and the window manager shows it again (shownNormally())
    //    before it is unmapped: unmapped while the window manager still
    //    counts it minimised, some (fluxbox) keep it so.
    bool endOwnState();
    // 2. Asks the window manager out of its minimised, shaded and maximised
    //    states (normalStatesLeft()).
    bool askNormalState();
    // 3. Unmaps the window (released()).
    bool unmap();
    // 4. Gives the withdrawn window the kind for `slidOff`.
    void retype(bool slidOff);
    // 5. Places the window where left and top put it and maps it again
    //    when it was unmapped; returns whether it was.
    bool finishSliding();
    // Maximised by the window manager, the window had its size: it gets its
    // own back.
    void takeOwnSize() { applySize(); }
    const NativeWindow &native() const { return m_native; }

    // The window manager minimised, shaded or maximised the window.
    bool outOfNormalState() const;

    // Frame and caption in pixels: the window manager's once the window is
    // on screen (none when it announces none), before that the reference
    // frame of 60 twips at the left, right and bottom and 330 twips at the
    // top.
    QMargins frameMarginsPixels() const;

private:
    QMargins referenceFramePixels() const;
    bool qtBelievesWhereSet() const;
    bool serverSaysWhereSet() const;
    QMargins realFrame() const;
    QMargins positionFrame() const;
    QRect outerPixels() const;
    void applyPosition();
    void applyNativePosition();
    void applySize();
    bool slideUnmaps() const;

    QWidget *m_window;
    const ScreenMetrics *m_metrics;
    NativeWindow m_native;
    QMargins m_frameUsed;
    bool m_keepClient = false;
    bool m_slidOff = false;
    bool m_mapPending = false;
    float m_left = 0.0f;
    float m_top = 0.0f;
    float m_width = 0.0f;
    float m_height = 0.0f;
};
