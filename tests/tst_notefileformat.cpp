#include "notefileformat.h"

#include <QTest>

using NoteFileFormat::Encoding;
Q_DECLARE_METATYPE(NoteFileFormat::Encoding)

class TestNoteFileFormat : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void encode_data();
    void encode();
    void windows1252RoundTripsEveryByte();
};

void TestNoteFileFormat::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Encoding>("encoding");

    const auto u = [](const char *s) { return QString::fromUtf8(s); };
    QTest::newRow("crlf-ends-line")
        << QByteArray("uno\r\ndos\r\n") << u("uno\r\ndos") << Encoding::Utf8;
    QTest::newRow("lone-cr-ends-line")
        << QByteArray("uno\rdos\r\n") << u("uno\r\ndos") << Encoding::Utf8;
    QTest::newRow("lone-lf-is-ordinary")
        << QByteArray("uno\ndos\n") << u("uno\ndos\n") << Encoding::Utf8;
    QTest::newRow("leading-empty-lines-dropped")
        << QByteArray("\r\n\r\nuno\r\n") << u("uno") << Encoding::Utf8;
    QTest::newRow("inner-empty-lines-kept")
        << QByteArray("uno\r\n\r\n\r\ndos\r\n") << u("uno\r\n\r\n\r\ndos") << Encoding::Utf8;
    QTest::newRow("final-crlf-adds-no-line") << QByteArray("uno\r\n") << u("uno") << Encoding::Utf8;
    QTest::newRow("text-ending-in-crlf-keeps-it")
        << QByteArray("uno\r\n\r\n") << u("uno\r\n") << Encoding::Utf8;
    QTest::newRow("three-letters-no-line-end") << QByteArray("abc") << u("abc") << Encoding::Utf8;
    QTest::newRow("empty-file") << QByteArray() << QString() << Encoding::Utf8;
    QTest::newRow("empty-note") << QByteArray("\r\n") << QString() << Encoding::Utf8;
    QTest::newRow("only-empty-lines") << QByteArray("\r\n\r\n\r") << QString() << Encoding::Utf8;
    QTest::newRow("cr-at-end-of-file") << QByteArray("abc\r") << u("abc") << Encoding::Utf8;
    QTest::newRow("utf8-spanish") << QByteArray("ñandú ¿sí?\r\n") << u("ñandú ¿sí?")
                                  << Encoding::Utf8;
    QTest::newRow("windows-1252-enye")
        << QByteArray("a\xf1o \x80\r\n") << u("año €") << Encoding::Windows1252;
    QTest::newRow("truncated-utf8-is-1252")
        << QByteArray("caf\xc3") << u("cafÃ") << Encoding::Windows1252;
    QTest::newRow("truncated-utf8-in-own-form-is-1252")
        << QByteArray("caf\xc3\r\n") << u("cafÃ") << Encoding::Windows1252;
    QTest::newRow("encoded-surrogate-is-1252")
        << QByteArray("a\xed\xa0\x80\r\n") << u("aí\u00a0€") << Encoding::Windows1252;
    QTest::newRow("byte-order-mark-is-no-text")
        << QByteArray("\xef\xbb\xbfuno\r\n") << u("uno") << Encoding::Utf8;
    QTest::newRow("nul-is-a-character")
        << QByteArray("a\0b\r\n", 5)
        << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << Encoding::Utf8;
}

void TestNoteFileFormat::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(Encoding, encoding);
    const NoteFileFormat::Decoded decoded = NoteFileFormat::decode(bytes);
    QCOMPARE(decoded.text, text);
    QCOMPARE(decoded.encoding, encoding);
    // The texts kept as UTF-8 follow the same rules, bytes for characters.
    const NoteFileFormat::DecodedUtf8 utf8 = NoteFileFormat::decodeToUtf8(bytes);
    QCOMPARE(utf8.text, text.toUtf8());
    QCOMPARE(utf8.encoding, encoding);
}

void TestNoteFileFormat::encode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<QByteArray>("bytes");

    const auto u = [](const char *s) { return QString::fromUtf8(s); };
    QTest::newRow("empty-note-is-crlf") << QString() << Encoding::Utf8 << QByteArray("\r\n");
    QTest::newRow("crlf-always-appended")
        << u("uno\r\ndos") << Encoding::Utf8 << QByteArray("uno\r\ndos\r\n");
    QTest::newRow("after-final-crlf-too")
        << u("uno\r\n") << Encoding::Utf8 << QByteArray("uno\r\n\r\n");
    QTest::newRow("utf8-no-bom") << u("ñ") << Encoding::Utf8 << QByteArray("\xc3\xb1\r\n");
    QTest::newRow("1252-kept-while-it-fits")
        << u("año €") << Encoding::Windows1252 << QByteArray("a\xf1o \x80\r\n");
    QTest::newRow("1252-becomes-utf8-when-not")
        << u("año ✓") << Encoding::Windows1252 << QByteArray("a\xc3\xb1o \xe2\x9c\x93\r\n");
    // A text that begins with U+FEFF would lose it to the reader, which takes
    // it for a byte order mark (and then the empty lines after it as the
    // file's first): a mark of its own goes first.
    QTest::newRow("text-beginning-with-u-feff-keeps-it")
        << QChar(0xFEFF) + u("\r\n\r\nuno") << Encoding::Utf8
        << QByteArray("\xef\xbb\xbf\xef\xbb\xbf\r\n\r\nuno\r\n");
    QTest::newRow("u-feff-in-1252-keeps-it-as-utf8")
        << QChar(0xFEFF) + u("a") << Encoding::Windows1252
        << QByteArray("\xef\xbb\xbf\xef\xbb\xbf") + 'a' + "\r\n";
    QTest::newRow("1252-that-looks-like-a-mark-gets-none")
        << u("\xc3\xaf\xc2\xbb\xc2\xbf\xe2\x82\xac") << Encoding::Windows1252
        << QByteArray("\xef\xbb\xbf\x80\r\n");
    QTest::newRow("u-feff-later-needs-no-mark")
        << u("a\xef\xbb\xbf") << Encoding::Utf8 << QByteArray("a\xef\xbb\xbf\r\n");
}

void TestNoteFileFormat::encode() {
    QFETCH(QString, text);
    QFETCH(Encoding, encoding);
    QFETCH(QByteArray, bytes);
    QCOMPARE(NoteFileFormat::encode(text, encoding), bytes);
    QCOMPARE(NoteFileFormat::encodeUtf8(text.toUtf8(), encoding), bytes);
    // And what is written reads back as the text.
    QCOMPARE(NoteFileFormat::decode(bytes).text, text);
}

void TestNoteFileFormat::windows1252RoundTripsEveryByte() {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = NoteFileFormat::fromWindows1252(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(text[0x80], QChar(0x20AC));
    QCOMPARE(NoteFileFormat::toWindows1252(text), std::optional<QByteArray>(all));
}

QTEST_APPLESS_MAIN(TestNoteFileFormat)
#include "tst_notefileformat.moc"
