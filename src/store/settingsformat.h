#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// "notes.ini": the window's outer width and height in twips and the dock
// state, as one line of printed numbers: each number has a sign position (a
// space, or "-") before its digits and a space after them, and the line ends
// in CR LF, e.g. " 9375  8850  0 \r\n".
namespace SettingsFormat {

struct Values {
    QString width;
    QString height;
    QString dockState;
};

// What the window keeps in the file: its outer size and its dock state.
struct Window {
    float width = 0;
    float height = 0;
    qint16 collapsed = 0; // 1 collapsed, 0 docked
};

QByteArray format(float width, float height, qint16 dockState);

// The first three values of the file, read as list input: spaces, commas and
// line ends all separate values, so three values on three lines read the
// same as one line. Nothing when the file holds fewer than three.
std::optional<Values> parse(const QByteArray &bytes);

// Conversions made when each value is applied. A size is a finite number of
// twips; the dock state is rounded to the nearest integer, halves to even,
// and must fit in 16 bits.
std::optional<float> toSize(const QString &value);
std::optional<qint16> toDockState(const QString &value);

} // namespace SettingsFormat
