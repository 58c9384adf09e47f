#pragma once

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

#include <optional>

// The window's arithmetic in twips, as plain functions: the steps of the
// layout, the docked and collapsed positions and whether a window still
// stands on a screen. Form1 reads its controls, calls these and writes the
// results back; nothing here touches a widget.
//
// Every result is rounded to single precision before it is compared with
// zero or returned, as the window's figures are single precision throughout.
namespace WindowArithmetic {

// Twips per pixel of the screen in each direction. The fixed amounts of
// "n screen pixels" are device pixels: at 120 dpi, or with a scale factor of
// 1.25, they are 12 twips each.
struct Factors {
    float x = 15.0f;
    float y = 15.0f;
};

// Where the collapse button and the tab strip go for a window of the given
// outer size. A guarded step (height, width) that comes out zero or
// negative is empty: the control keeps what it had.
struct ButtonAndStrip {
    float buttonLeft = 0.0f;
    float buttonTop = 0.0f;
    std::optional<float> buttonHeight;
    float stripLeft = 0.0f;
    float stripTop = 0.0f;
    std::optional<float> stripWidth;
    std::optional<float> stripHeight;
};
ButtonAndStrip buttonAndStrip(float windowWidth, float windowHeight, float buttonWidth,
                              Factors factors);

// The outer size the layout works from. Its allowances of 8 px and 26 px
// are the reference frame, 4 px at the left, right and bottom and 22 px at
// the top (60 and 330 twips at 15 twips per pixel): a window in that frame
// is laid out for its outer size, and a window in any other frame, or none,
// for its client area grown by the reference frame, so that the tab strip
// fills the client area whatever the window manager draws. Both sizes in
// twips.
QSizeF layoutSize(const QSizeF &outer, const QSizeF &client, bool referenceFramed, Factors factors);

// The editor and the settings panel cover the tab strip's client area,
// given in twips of the window's client coordinates.
struct Cover {
    float left = 0.0f;
    float top = 0.0f;
    std::optional<float> width;
    std::optional<float> height;
};
Cover cover(const QRectF &stripClientArea);

// The save indicators' common top-left corner, in the lower right corner of
// the editor (its left, top, width and height as they stand now).
QPointF indicatorPosition(const QRectF &editor, float indicatorWidth, float indicatorHeight,
                          Factors factors);

// The window's outer top-left corner, docked against the top-right corner
// of the work area (the screen less the desktop's panels).
QPointF dockedPosition(float windowWidth, const QRectF &workArea);

// Collapsed: slid to the right until the collapse button and 4 px are left
// at the work area's right edge, and 32 px above its top, so that the caption
// is hidden.
QPointF collapsedPosition(float windowWidth, float stripWidth, const QRectF &workArea,
                          Factors factors);

// The smallest outer size at which the layout still gives every control
// room: the tab strip right of the collapse button and its allowance, and
// inside the strip's own frame (its borders and the row of tabs) an editor
// that holds the save indicator clear of the scroll bar and the lower edge.
QSizeF smallestWindow(float buttonWidth, const QSizeF &stripFrame, const QSizeF &indicator,
                      Factors factors);

// A width or height read from the settings, brought within reason: at least
// `smallest`, so the layout works and the window cannot vanish, and at most
// `largest`, the work area, so it fits on the screen. The smallest wins on a
// screen smaller than that.
float restoredSize(float stored, float smallest, float largest);

// Whether any part of a window's outer rectangle (in pixels) lies on one of
// the monitors.
bool onAScreen(const QRect &outer, const QList<QRect> &monitors);

} // namespace WindowArithmetic
