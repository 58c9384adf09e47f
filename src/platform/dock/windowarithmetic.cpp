#include "windowarithmetic.h"

#include <algorithm>

namespace WindowArithmetic {

namespace {

// Pixel allowances of the layout.
constexpr float ButtonHeightAllowance = 26.0f;   // Command3 and TabStrip1 against the outer height
constexpr float StripRightAllowance = 8.0f;      // TabStrip1's right edge inside the outer width
constexpr float IndicatorRightAllowance = 21.0f; // clear of Text1's vertical scroll bar
constexpr float IndicatorBottomAllowance = 4.0f;
// The collapsed window.
constexpr float CollapsedAbove = 32.0f;
constexpr float CollapsedExtra = 4.0f;

float single(double value) {
    return static_cast<float>(value);
}

std::optional<float> ifPositive(float value) {
    if (value > 0.0f)
        return value;
    return std::nullopt;
}

} // namespace

ButtonAndStrip buttonAndStrip(float windowWidth, float windowHeight, float buttonWidth,
                              Factors factors) {
    ButtonAndStrip r;
    r.buttonLeft = 0.0f;
    r.buttonTop = 0.0f;
    r.buttonHeight = ifPositive(single(windowHeight - ButtonHeightAllowance * factors.y));
    // The strip starts at the button's right edge, read after the button's
    // left was set.
    r.stripLeft = single(buttonWidth + r.buttonLeft);
    r.stripTop = 0.0f;
    r.stripWidth = ifPositive(
        single(windowWidth - StripRightAllowance * factors.x - buttonWidth - r.buttonLeft));
    r.stripHeight = ifPositive(single(windowHeight - ButtonHeightAllowance * factors.y));
    return r;
}

QSizeF layoutSize(const QSizeF &outer, const QSizeF &client, bool referenceFramed,
                  Factors factors) {
    if (referenceFramed)
        return outer;
    return QSizeF(single(float(client.width()) + StripRightAllowance * factors.x),
                  single(float(client.height()) + ButtonHeightAllowance * factors.y));
}

Cover cover(const QRectF &stripClientArea) {
    return {single(stripClientArea.left()), single(stripClientArea.top()),
            ifPositive(single(stripClientArea.width())),
            ifPositive(single(stripClientArea.height()))};
}

QPointF indicatorPosition(const QRectF &editor, float indicatorWidth, float indicatorHeight,
                          Factors factors) {
    const float left = single(float(editor.width()) + float(editor.left()) - indicatorWidth -
                              IndicatorRightAllowance * factors.x);
    const float top = single(float(editor.height()) + float(editor.top()) - indicatorHeight -
                             IndicatorBottomAllowance * factors.y);
    return QPointF(left, top);
}

QPointF dockedPosition(float windowWidth, const QRectF &workArea) {
    const float right = single(workArea.left() + workArea.width());
    return QPointF(single(right - windowWidth), single(workArea.top()));
}

QPointF collapsedPosition(float windowWidth, float stripWidth, const QRectF &workArea,
                          Factors factors) {
    const float right = single(workArea.left() + workArea.width());
    const float top = single(float(workArea.top()) - CollapsedAbove * factors.y);
    const float left = single(stripWidth + (right - windowWidth) + CollapsedExtra * factors.x);
    return QPointF(left, top);
}

QSizeF smallestWindow(float buttonWidth, const QSizeF &stripFrame, const QSizeF &indicator,
                      Factors factors) {
    const float width =
        single(buttonWidth + StripRightAllowance * factors.x + float(stripFrame.width()) +
               float(indicator.width()) + IndicatorRightAllowance * factors.x);
    const float height = single(ButtonHeightAllowance * factors.y + float(stripFrame.height()) +
                                float(indicator.height()) + IndicatorBottomAllowance * factors.y);
    return QSizeF(width, height);
}

float restoredSize(float stored, float smallest, float largest) {
    return std::max(smallest, std::min(stored, largest));
}

bool onAScreen(const QRect &outer, const QList<QRect> &monitors) {
    for (const QRect &monitor : monitors) {
        if (monitor.intersects(outer))
            return true;
    }
    return false;
}

} // namespace WindowArithmetic
