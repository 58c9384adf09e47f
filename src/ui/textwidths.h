#pragma once

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QString>

#include <array>
#include <memory>

// The width of one line of text in a font, as QFontMetrics::horizontalAdvance gives it,
// for the thousands of tab captions measured at start-up. Shaping a caption costs
// microseconds; the width of Latin text is the sum of its letters' advances and of the
// kerning between neighbours, which are looked up once each and kept. Text outside that
// case (other scripts, joined letters such as "fi" that a font may draw as one) is
// measured by shaping, and so is every caption for good if a sample ever disagrees.
class TextWidths {
public:
    explicit TextWidths(const QFont &font = QFont());

    int horizontalAdvance(const QString &line);

private:
    bool byLetters(const QString &line) const;
    qreal advance(char16_t c);
    qreal kerning(char16_t left, char16_t right);

    QFontMetrics m_metrics;
    QFontMetricsF m_exact;
    std::array<qreal, 256> m_advances{}; // negative until looked up
    // The kerning after each left letter, by the right one, a row made when a
    // letter is first seen on the left: looked up for every pair of every
    // caption, where a hash costs more than the rest of the sum.
    std::array<std::unique_ptr<std::array<float, 256>>, 256> m_kerning;
    int m_measured = 0;
    bool m_trusted = true;
};
