#include "textwidths.h"

namespace {

// The first captions are shaped: for a few, shaping them costs less than looking up
// their letters' and pairs' widths. Then the first sums, and one in so many later, are
// checked against the shaped width, so that a font that does more than kern pairs of
// letters is caught.
constexpr int kShapedFirst = 32;
constexpr int kCheckedFirst = 16;
constexpr int kCheckEvery = 64;

bool latin(char16_t c) {
    return (c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff);
}

} // namespace

TextWidths::TextWidths(const QFont &font)
    : m_metrics(font)
    , m_exact(font) {
    m_advances.fill(-1);
}

int TextWidths::horizontalAdvance(const QString &line) {
    if (!m_trusted || !byLetters(line))
        return m_metrics.horizontalAdvance(line);
    ++m_measured;
    if (m_measured <= kShapedFirst)
        return m_metrics.horizontalAdvance(line);
    qreal width = 0;
    char16_t previous = 0;
    for (const QChar c : line) {
        const char16_t letter = c.unicode();
        width += advance(letter);
        if (previous != 0)
            width += kerning(previous, letter);
        previous = letter;
    }
    // Shaping adds the same 1/64 pixel steps, so the sum is exact; rounded as
    // QFontMetrics rounds.
    const int sum = qRound(width);
    if (m_measured <= kShapedFirst + kCheckedFirst || m_measured % kCheckEvery == 0) {
        const int shaped = m_metrics.horizontalAdvance(line);
        if (shaped != sum) {
            m_trusted = false;
            return shaped;
        }
    }
    return sum;
}

bool TextWidths::byLetters(const QString &line) const {
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line.at(i).unicode();
        if (!latin(c))
            return false;
        // Fonts commonly join f with the letter after it into one glyph.
        if ((c == u'f' || c == u'F') && i + 1 < line.size()) {
            const char16_t next = line.at(i + 1).toLower().unicode();
            if (next == u'f' || next == u'i' || next == u'l' || next == u'j' || next == u't')
                return false;
        }
    }
    return true;
}

qreal TextWidths::advance(char16_t c) {
    qreal &known = m_advances[c];
    if (known < 0)
        known = m_exact.horizontalAdvance(QString(QChar(c)));
    return known;
}

qreal TextWidths::kerning(char16_t left, char16_t right) {
    // Kept as floats: the widths are whole 1/64 pixels, which a float holds
    // exactly.
    std::unique_ptr<std::array<float, 256>> &row = m_kerning[left];
    if (!row) {
        row = std::make_unique<std::array<float, 256>>();
        row->fill(qQNaN());
    }
    float &known = (*row)[right];
    if (qIsNaN(known)) {
        const QChar pair[] = {QChar(left), QChar(right)};
        known = float(m_exact.horizontalAdvance(QString(pair, 2)) - advance(left) - advance(right));
    }
    return known;
}
