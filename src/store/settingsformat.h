#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// "notes.ini": the window's outer width and height in twips and the dock
// state, as one line of printed numbers: each number has a sign position (a
// space, or "-") before its digits and a space after them, and the line ends
// in CR LF, e.g. " 9375  8850  0 \r\n".
//
// Where the user was comes on a line of its own after those three values,
// which every reader of the file ignores: "nota", the note's file name
// percent-encoded as UTF-8, the cursor's position and the first line shown,
// e.g. "nota Compras.txt 57 3\r\n". The first line stays exactly what an
// older version writes and reads.
namespace SettingsFormat {

// The note shown and where in it: its file name ("notes" for the home note),
// the editor's cursor as a character position and the number of the first
// line the editor shows.
struct Place {
    QString fileName;
    int cursor = 0;
    int firstLine = 0;
    bool operator==(const Place &) const = default;
};

struct Values {
    QString width;
    QString height;
    QString dockState;
    // Nothing when the file does not say, or says it in a form not known.
    std::optional<Place> place;
};

// What the window keeps in the file: its outer size and its dock state.
struct Window {
    float width = 0;
    float height = 0;
    qint16 collapsed = 0; // 1 collapsed, 0 docked
};

QByteArray format(float width, float height, qint16 dockState);
// The three values, then the place when there is one.
QByteArray format(const Window &window, const std::optional<Place> &place);

// The first three values of the file, read as list input: spaces, commas and
// line ends all separate values, so three values on three lines read the
// same as one line. Nothing when the file holds fewer than three. The
// place is looked for on the lines after the third value.
std::optional<Values> parse(const QByteArray &bytes);

// Conversions made when each value is applied. A size is a finite number of
// twips; the dock state is rounded to the nearest integer, halves to even,
// and must fit in 16 bits.
std::optional<float> toSize(const QString &value);
std::optional<qint16> toDockState(const QString &value);

} // namespace SettingsFormat
