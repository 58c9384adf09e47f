#include "settingsformat.h"

#include <QTest>

#include <limits>

class TestSettingsFormat : public QObject {
    Q_OBJECT
private slots:
    void format_data();
    void format();
    void parse_data();
    void parse();
    void sizeConversion_data();
    void sizeConversion();
    void dockStateConversion_data();
    void dockStateConversion();
    void formatWithPlace_data();
    void formatWithPlace();
    void parsePlace_data();
    void parsePlace();
};

void TestSettingsFormat::format_data() {
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<qint16>("dock");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("docked") << 9375.0f << 8850.0f << qint16(0) << QByteArray(" 9375  8850  0 \r\n");
    QTest::newRow("collapsed") << 6000.0f << 4500.0f << qint16(1)
                               << QByteArray(" 6000  4500  1 \r\n");
    QTest::newRow("negative-has-minus-in-sign-place")
        << -15.0f << 0.0f << qint16(-1) << QByteArray("-15  0 -1 \r\n");
    QTest::newRow("fraction-rounded-to-whole-twips")
        << 9374.6f << 8850.4f << qint16(0) << QByteArray(" 9375  8850  0 \r\n");
    QTest::newRow("beyond-16-bits-printed-whole")
        << 57600.0f << 70000.0f << qint16(0) << QByteArray(" 57600  70000  0 \r\n");
    QTest::newRow("not-a-number-written-as-zero")
        << std::numeric_limits<float>::quiet_NaN() << 8850.0f << qint16(0)
        << QByteArray(" 0  8850  0 \r\n");
    QTest::newRow("infinities-capped-at-32-bits")
        << std::numeric_limits<float>::infinity() << -std::numeric_limits<float>::infinity()
        << qint16(0) << QByteArray(" 2147483647 -2147483647  0 \r\n");
    QTest::newRow("1e30-capped-at-32-bits")
        << 1e30f << -1e30f << qint16(1) << QByteArray(" 2147483647 -2147483647  1 \r\n");
    QTest::newRow("zero-size") << 0.0f << 0.0f << qint16(0) << QByteArray(" 0  0  0 \r\n");
}

void TestSettingsFormat::format() {
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(qint16, dock);
    QFETCH(QByteArray, bytes);
    QCOMPARE(SettingsFormat::format(width, height, dock), bytes);
}

void TestSettingsFormat::parse_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("values");
    const QStringList standard{QStringLiteral("9375"), QStringLiteral("8850"), QStringLiteral("0")};
    QTest::newRow("as-written") << QByteArray(" 9375  8850  0 \r\n") << true << standard;
    QTest::newRow("commas") << QByteArray("9375,8850,0") << true << standard;
    QTest::newRow("comma-with-blanks") << QByteArray("9375 , 8850 ,0\r\n") << true << standard;
    QTest::newRow("three-lines") << QByteArray("9375\r\n8850\r\n0\r\n") << true << standard;
    QTest::newRow("unix-lines") << QByteArray("9375\n8850\n0") << true << standard;
    QTest::newRow("print-zones") << QByteArray(" 9375         8850          0 \r\n") << true
                                 << standard;
    QTest::newRow("rest-ignored") << QByteArray(" 9375  8850  0  77 basura\r\n") << true
                                  << standard;
    QTest::newRow("word-kept-for-conversion")
        << QByteArray("9375 8850 hola") << true
        << QStringList{QStringLiteral("9375"), QStringLiteral("8850"), QStringLiteral("hola")};
    QTest::newRow("too-few-values") << QByteArray(" 9375  8850 \r\n") << false << QStringList();
    QTest::newRow("empty-file") << QByteArray() << false << QStringList();
    QTest::newRow("only-blank-lines") << QByteArray("\r\n  \r\n") << false << QStringList();
}

void TestSettingsFormat::parse() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    QFETCH(QStringList, values);
    const std::optional<SettingsFormat::Values> parsed = SettingsFormat::parse(bytes);
    QCOMPARE(parsed.has_value(), ok);
    if (ok)
        QCOMPARE((QStringList{parsed->width, parsed->height, parsed->dockState}), values);
}

void TestSettingsFormat::sizeConversion_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<float>("size");
    QTest::newRow("whole") << QStringLiteral("9375") << true << 9375.0f;
    QTest::newRow("fraction") << QStringLiteral("9375.5") << true << 9375.5f;
    QTest::newRow("exponent") << QStringLiteral("1e4") << true << 10000.0f;
    QTest::newRow("word") << QStringLiteral("ancho") << false << 0.0f;
    QTest::newRow("empty") << QString() << false << 0.0f;
    QTest::newRow("infinite") << QStringLiteral("inf") << false << 0.0f;
    QTest::newRow("minus-infinite") << QStringLiteral("-inf") << false << 0.0f;
    QTest::newRow("not-a-number") << QStringLiteral("nan") << false << 0.0f;
    QTest::newRow("beyond-single") << QStringLiteral("1e40") << false << 0.0f;
    // Converted as they are; the window brings them within the screen.
    QTest::newRow("1e30-converts") << QStringLiteral("1e30") << true << 1e30f;
    QTest::newRow("beyond-16-bits-converts") << QStringLiteral("99999999") << true << 1e8f;
    QTest::newRow("negative-converts") << QStringLiteral("-5") << true << -5.0f;
    QTest::newRow("zero-converts") << QStringLiteral("0") << true << 0.0f;
}

void TestSettingsFormat::sizeConversion() {
    QFETCH(QString, value);
    QFETCH(bool, ok);
    QFETCH(float, size);
    const std::optional<float> converted = SettingsFormat::toSize(value);
    QCOMPARE(converted.has_value(), ok);
    if (ok)
        QCOMPARE(*converted, size);
}

void TestSettingsFormat::dockStateConversion_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint16>("state");
    QTest::newRow("collapsed") << QStringLiteral("1") << true << qint16(1);
    QTest::newRow("docked") << QStringLiteral("0") << true << qint16(0);
    QTest::newRow("two") << QStringLiteral("2") << true << qint16(2);
    QTest::newRow("minus-one") << QStringLiteral("-1") << true << qint16(-1);
    QTest::newRow("five") << QStringLiteral("5") << true << qint16(5);
    QTest::newRow("half-rounds-to-even-down") << QStringLiteral("0.5") << true << qint16(0);
    QTest::newRow("half-rounds-to-even-up") << QStringLiteral("1.5") << true << qint16(2);
    QTest::newRow("largest") << QStringLiteral("32767") << true << qint16(32767);
    QTest::newRow("past-16-bits") << QStringLiteral("32768") << false << qint16(0);
    QTest::newRow("1e9") << QStringLiteral("1e9") << false << qint16(0);
    QTest::newRow("word") << QStringLiteral("sí") << false << qint16(0);
}

void TestSettingsFormat::dockStateConversion() {
    QFETCH(QString, value);
    QFETCH(bool, ok);
    QFETCH(qint16, state);
    const std::optional<qint16> converted = SettingsFormat::toDockState(value);
    QCOMPARE(converted.has_value(), ok);
    if (ok)
        QCOMPARE(*converted, state);
}

Q_DECLARE_METATYPE(std::optional<SettingsFormat::Place>)

void TestSettingsFormat::formatWithPlace_data() {
    using Place = SettingsFormat::Place;
    QTest::addColumn<std::optional<Place>>("place");
    QTest::addColumn<QByteArray>("bytes");
    // The first line is what an older version writes, whatever follows.
    QTest::newRow("no-place-is-the-three-values-alone")
        << std::optional<Place>() << QByteArray(" 9375  8850  0 \r\n");
    QTest::newRow("place-on-a-line-of-its-own")
        << std::optional<Place>(Place{QStringLiteral("Compras.txt"), 57, 3})
        << QByteArray(" 9375  8850  0 \r\nnota Compras.txt 57 3\r\n");
    QTest::newRow("home-note-by-its-file")
        << std::optional<Place>(Place{QStringLiteral("notes"), 12, 0})
        << QByteArray(" 9375  8850  0 \r\nnota notes 12 0\r\n");
    // Spaces, commas and letters beyond ASCII would read as other values.
    QTest::newRow("name-percent-encoded-as-utf-8")
        << std::optional<Place>(Place{QStringLiteral("lista, de la ñ.txt"), 0, 0})
        << QByteArray(" 9375  8850  0 \r\nnota lista%2C%20de%20la%20%C3%B1.txt 0 0\r\n");
    QTest::newRow("negative-counts-written-as-zero")
        << std::optional<Place>(Place{QStringLiteral("a.txt"), -4, -1})
        << QByteArray(" 9375  8850  0 \r\nnota a.txt 0 0\r\n");
}

void TestSettingsFormat::formatWithPlace() {
    QFETCH(std::optional<SettingsFormat::Place>, place);
    QFETCH(QByteArray, bytes);
    const QByteArray written = SettingsFormat::format({9375, 8850, 0}, place);
    QCOMPARE(written, bytes);
    // An older reader takes the same three values from it.
    const std::optional<SettingsFormat::Values> read = SettingsFormat::parse(written);
    QVERIFY(read);
    QCOMPARE((QStringList{read->width, read->height, read->dockState}),
             (QStringList{QStringLiteral("9375"), QStringLiteral("8850"), QStringLiteral("0")}));
    if (place && place->cursor >= 0)
        QCOMPARE(read->place, place);
}

void TestSettingsFormat::parsePlace_data() {
    using Place = SettingsFormat::Place;
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<std::optional<Place>>("place");
    const std::optional<Place> compras = Place{QStringLiteral("Compras.txt"), 57, 3};
    QTest::newRow("as-written") << QByteArray(" 9375  8850  0 \r\nnota Compras.txt 57 3\r\n")
                                << compras;
    QTest::newRow("three-values-alone")
        << QByteArray(" 9375  8850  0 \r\n") << std::optional<Place>();
    QTest::newRow("after-three-lines")
        << QByteArray("9375\r\n8850\r\n0\r\nnota Compras.txt 57 3\r\n") << compras;
    QTest::newRow("unix-lines-without-a-last-end")
        << QByteArray("9375 8850 0\nnota Compras.txt 57 3") << compras;
    QTest::newRow("after-ignored-rest-of-the-line")
        << QByteArray(" 9375  8850  0  77 basura\r\nnota Compras.txt 57 3\r\n") << compras;
    // What follows the third value on its line belongs to it.
    QTest::newRow("on-the-values-line-ignored")
        << QByteArray(" 9375  8850  0 nota Compras.txt 57 3\r\n") << std::optional<Place>();
    QTest::newRow("other-word-ignored")
        << QByteArray(" 9375  8850  0 \r\nsitio Compras.txt 57 3\r\n") << std::optional<Place>();
    QTest::newRow("missing-count-ignored")
        << QByteArray(" 9375  8850  0 \r\nnota Compras.txt 57\r\n") << std::optional<Place>();
    QTest::newRow("negative-cursor-ignored")
        << QByteArray(" 9375  8850  0 \r\nnota Compras.txt -1 3\r\n") << std::optional<Place>();
    QTest::newRow("word-for-a-count-ignored")
        << QByteArray(" 9375  8850  0 \r\nnota Compras.txt mitad 3\r\n") << std::optional<Place>();
    QTest::newRow("name-decoded")
        << QByteArray(" 9375  8850  0 \r\nnota lista%2C%20de%20la%20%C3%B1.txt 0 0\r\n")
        << std::optional<Place>(Place{QStringLiteral("lista, de la ñ.txt"), 0, 0});
    // No note's file has such a name: the file is damaged, the place unused.
    QTest::newRow("name-with-a-slash-ignored")
        << QByteArray(" 9375  8850  0 \r\nnota ..%2F..%2Fx.txt 0 0\r\n") << std::optional<Place>();
    QTest::newRow("name-with-nul-ignored")
        << QByteArray(" 9375  8850  0 \r\nnota a%00b.txt 0 0\r\n") << std::optional<Place>();
    QTest::newRow("hidden-name-ignored")
        << QByteArray(" 9375  8850  0 \r\nnota .x.txt 0 0\r\n") << std::optional<Place>();
}

void TestSettingsFormat::parsePlace() {
    QFETCH(QByteArray, bytes);
    QFETCH(std::optional<SettingsFormat::Place>, place);
    const std::optional<SettingsFormat::Values> read = SettingsFormat::parse(bytes);
    QCOMPARE(read ? read->place : std::optional<SettingsFormat::Place>(), place);
}

QTEST_APPLESS_MAIN(TestSettingsFormat)
#include "tst_settingsformat.moc"
