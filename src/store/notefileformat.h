#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// The bytes of a note file and the text they hold.
//
// A file is read line by line and the lines are joined with CR LF: a line
// ends at a CR, a LF right after it belongs to that line end, and a LF on its
// own is an ordinary character. Empty lines before the first text are
// dropped, and the end of the file after a final line end adds no empty line.
// A note is written as its text followed by one CR LF, always.
//
// Files are UTF-8. A file that is not valid UTF-8 is read as Windows-1252,
// where every byte is a character, so any file reads whole; it is written
// back in Windows-1252 as long as its text fits, so that its encoding does
// not change under the program that wrote it, and as UTF-8 once it does not.
namespace NoteFileFormat {

enum class Encoding { Utf8, Windows1252 };

struct Decoded {
    QString text;
    Encoding encoding = Encoding::Utf8;
};

Decoded decode(const QByteArray &bytes);
QByteArray encode(const QString &text, Encoding encoding);

// The same, with the text as its UTF-8. A file in the program's own form
// already holds its text so: its bytes are the text, less the last line
// end, and no copy is made.
struct DecodedUtf8 {
    QByteArray text;
    Encoding encoding = Encoding::Utf8;
};
DecodedUtf8 decodeToUtf8(QByteArray bytes);
QByteArray encodeUtf8(const QByteArray &text, Encoding encoding);

// The line rule alone, on text already decoded.
QString joinLines(QStringView content);

QString fromWindows1252(const QByteArray &bytes);
// Nothing when a character has no byte in Windows-1252.
std::optional<QByteArray> toWindows1252(QStringView text);

} // namespace NoteFileFormat
