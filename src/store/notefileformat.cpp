#include "notefileformat.h"

#include <QStringDecoder>
#include <QUtf8StringView>

#include <array>
#include <cstring>

namespace NoteFileFormat {

namespace {

constexpr QByteArrayView ByteOrderMark("\xEF\xBB\xBF");

// Windows-1252 differs from Latin-1 only in 0x80-0x9F. The five bytes it
// leaves undefined map to the C1 controls of the same value, as Windows does,
// so every byte comes back as it was.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::optional<char> windows1252Byte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (std::size_t i = 0; i < HighControls.size(); ++i) {
        if (HighControls[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

} // namespace

QString fromWindows1252(const QByteArray &bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        *out++ = (b >= 0x80 && b <= 0x9F) ? QChar(HighControls[b - 0x80]) : QChar(b);
    }
    return text;
}

std::optional<QByteArray> toWindows1252(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar c : text) {
        const std::optional<char> byte = windows1252Byte(c.unicode());
        if (!byte)
            return std::nullopt;
        bytes.append(*byte);
    }
    return bytes;
}

QString joinLines(QStringView content) {
    QString text;
    text.reserve(content.size());
    const qsizetype size = content.size();
    qsizetype pos = 0;
    while (pos < size) {
        qsizetype end = content.indexOf(QLatin1Char('\r'), pos);
        if (end < 0)
            end = size;
        const QStringView line = content.sliced(pos, end - pos);
        // Until some text has been taken, an empty line adds nothing, not
        // even a separator.
        if (!text.isEmpty())
            text.append(QStringLiteral("\r\n"));
        text.append(line);
        pos = end + 1;
        if (end < size && pos < size && content[pos] == QLatin1Char('\n'))
            ++pos;
    }
    return text;
}

namespace {

// A file in the program's own form (CR LF between lines and at the end, no
// empty line first) holds its text as it is: the text is the content less
// its last line end, with no second copy made.
bool inOwnForm(QStringView content) {
    const qsizetype size = content.size();
    if (size < 2 || content[size - 2] != QLatin1Char('\r') ||
        content[size - 1] != QLatin1Char('\n'))
        return false;
    if (content[0] == QLatin1Char('\r'))
        return false;
    for (qsizetype pos = content.indexOf(QLatin1Char('\r')); pos >= 0;
         pos = content.indexOf(QLatin1Char('\r'), pos + 2)) {
        if (pos + 1 >= size || content[pos + 1] != QLatin1Char('\n'))
            return false;
    }
    // Two line ends at the very end are a text that ends in CR LF: also as it is.
    return true;
}

} // namespace

Decoded decode(const QByteArray &bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString content = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (inOwnForm(content)) {
            content.chop(2);
            return {std::move(content), Encoding::Utf8};
        }
        return {joinLines(content), Encoding::Utf8};
    }
    return {joinLines(fromWindows1252(bytes)), Encoding::Windows1252};
}

namespace {

// inOwnForm() on the bytes: the line ends are ASCII, whatever the rest.
bool inOwnForm(QByteArrayView bytes) {
    const qsizetype size = bytes.size();
    if (size < 2 || bytes[size - 2] != '\r' || bytes[size - 1] != '\n' || bytes[0] == '\r')
        return false;
    const char *data = bytes.data();
    const char *end = data + size;
    for (const char *cr = data;
         (cr = static_cast<const char *>(std::memchr(cr, '\r', static_cast<size_t>(end - cr))));
         cr += 2) {
        if (cr + 1 >= end || cr[1] != '\n')
            return false;
    }
    return true;
}

} // namespace

DecodedUtf8 decodeToUtf8(QByteArray bytes) {
    // A byte order mark is no part of the text (decode() drops it), so such
    // a file takes the long way, as does any other that is not in the form.
    const bool bom = bytes.startsWith(ByteOrderMark);
    if (!bom && inOwnForm(bytes) && QUtf8StringView(bytes).isValidUtf8()) {
        bytes.chop(2);
        return {std::move(bytes), Encoding::Utf8};
    }
    Decoded decoded = decode(bytes);
    return {decoded.text.toUtf8(), decoded.encoding};
}

QByteArray encodeUtf8(const QByteArray &text, Encoding encoding) {
    if (encoding == Encoding::Windows1252) {
        // The text's own U+FEFF at its start is a character, not a mark.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return encode(utf8.decode(text), encoding);
    }
    QByteArray bytes;
    bytes.reserve(text.size() + 5);
    if (text.startsWith(ByteOrderMark))
        bytes.append(ByteOrderMark);
    bytes.append(text);
    bytes.append("\r\n", 2);
    return bytes;
}

QByteArray encode(const QString &text, Encoding encoding) {
    QByteArray bytes;
    if (encoding == Encoding::Windows1252) {
        if (std::optional<QByteArray> narrow = toWindows1252(text))
            bytes = std::move(*narrow);
        else
            bytes = text.toUtf8();
    } else {
        bytes = text.toUtf8();
    }
    // The reader drops a byte order mark: a text that begins with U+FEFF
    // (which only UTF-8 holds) is written after one, so that its own comes
    // back as text.
    if (text.startsWith(QChar(0xFEFF)))
        bytes.prepend(ByteOrderMark);
    bytes.append("\r\n", 2);
    return bytes;
}

} // namespace NoteFileFormat
