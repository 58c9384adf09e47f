#include "settingsformat.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace SettingsFormat {

namespace {

const QByteArray PlaceTag = "nota";

QByteArray printed(qint64 value) {
    QByteArray text = value < 0 ? QByteArray("-") : QByteArray(" ");
    text += QByteArray::number(value < 0 ? -value : value);
    text += ' ';
    return text;
}

// Window sizes are whole numbers of twips; a fraction left by an odd pixel
// density is rounded off rather than printed. Rounding a value beyond the
// integer range is undefined, so a size that is no number is written as 0
// and one beyond 32 bits as the largest that fits; reading brings either
// back within the screen.
qint64 wholeTwips(float size) {
    constexpr double Largest = std::numeric_limits<qint32>::max();
    if (std::isnan(size))
        return 0;
    return std::llround(std::clamp(double(size), -Largest, Largest));
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

std::optional<double> toNumber(const QString &value) {
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace

QByteArray format(float width, float height, qint16 dockState) {
    return printed(wholeTwips(width)) + printed(wholeTwips(height)) + printed(dockState) + "\r\n";
}

QByteArray format(const Window &window, const std::optional<Place> &place) {
    QByteArray bytes = format(window.width, window.height, window.collapsed);
    if (!place || place->fileName.isEmpty())
        return bytes;
    bytes += PlaceTag + ' ' + place->fileName.toUtf8().toPercentEncoding() + ' ' +
             QByteArray::number(std::max(0, place->cursor)) + ' ' +
             QByteArray::number(std::max(0, place->firstLine)) + "\r\n";
    return bytes;
}

// A place line: the tag, the file name and two counts, nothing else.
std::optional<Place> placeOf(const QByteArray &line) {
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() != 4 || words[0] != PlaceTag)
        return std::nullopt;
    const QString fileName = QString::fromUtf8(QByteArray::fromPercentEncoding(words[1]));
    bool cursorOk = false;
    bool lineOk = false;
    const int cursor = words[2].toInt(&cursorOk);
    const int firstLine = words[3].toInt(&lineOk);
    // The name is a note file's, or the file is damaged: a note's file
    // never holds a "/" or a NUL, nor starts with a dot.
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QChar(0)) ||
        fileName.startsWith(QLatin1Char('.')) || !cursorOk || !lineOk || cursor < 0 ||
        firstLine < 0)
        return std::nullopt;
    return Place{fileName, cursor, firstLine};
}

std::optional<Values> parse(const QByteArray &bytes) {
    QStringList values;
    qsizetype pos = 0;
    const qsizetype size = bytes.size();
    while (values.size() < 3) {
        while (pos < size && (isBlank(bytes[pos]) || isLineEnd(bytes[pos])))
            ++pos;
        if (pos >= size)
            break;
        const qsizetype start = pos;
        while (pos < size && bytes[pos] != ',' && !isBlank(bytes[pos]) && !isLineEnd(bytes[pos]))
            ++pos;
        values.append(QString::fromLatin1(bytes.mid(start, pos - start)));
        // Blanks around a comma belong to the one separator.
        while (pos < size && isBlank(bytes[pos]))
            ++pos;
        if (pos < size && bytes[pos] == ',')
            ++pos;
    }
    if (values.size() < 3)
        return std::nullopt;
    // What follows the third value on its own line belongs to it; the place
    // stands on a later line.
    while (pos < size && !isLineEnd(bytes[pos]))
        ++pos;
    std::optional<Place> place;
    for (const QByteArray &line : bytes.mid(pos).split('\n')) {
        if (!place)
            place = placeOf(line);
    }
    return Values{values[0], values[1], values[2], place};
}

std::optional<float> toSize(const QString &value) {
    const std::optional<double> number = toNumber(value);
    if (!number || std::fabs(*number) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float>(*number);
}

std::optional<qint16> toDockState(const QString &value) {
    const std::optional<double> number = toNumber(value);
    if (!number)
        return std::nullopt;
    // nearbyint rounds halves to the even integer in the default rounding mode.
    const double rounded = std::nearbyint(*number);
    if (rounded < std::numeric_limits<qint16>::min() ||
        rounded > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return static_cast<qint16>(rounded);
}

} // namespace SettingsFormat
