#include "textwidths.h"

#include <QFont>
#include <QTest>

class TestTextWidths : public QObject {
    Q_OBJECT
private slots:
    void sameAsShaped_data();
    void sameAsShaped();
};

void TestTextWidths::sameAsShaped_data() {
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("line");

    QFont sans(QStringLiteral("DejaVu Sans"));
    sans.setPointSizeF(8);
    QFont liberation(QStringLiteral("Liberation Sans"));
    liberation.setPointSizeF(8);
    QFont serif(QStringLiteral("Times New Roman"));
    serif.setPointSizeF(8.25);
    serif.setBold(true);
    QFont large(QStringLiteral("DejaVu Sans"));
    large.setPointSizeF(13.5);

    const std::pair<const char *, QFont> fonts[] = {
        {"sans", sans}, {"liberation", liberation}, {"serif-bold", serif}, {"large", large}};
    const std::pair<const char *, QString> lines[] = {
        {"kerned-pairs", QStringLiteral("AVATAR Tomo Yo LT Wa")},
        {"digits", QStringLiteral("Nota 01234 56789")},
        {"accented", QStringLiteral("Canción número ñandú ÀÉÎÕÜ")},
        {"punctuation", QStringLiteral("¿Qué? (sí), 50% - «hoy» & mañana.")},
        {"joined-letters", QStringLiteral("office fifty fjord after")},
        {"other-scripts", QStringLiteral("Заметка 日本 नोट")},
        {"single-letter", QStringLiteral("W")},
        {"spaces-only", QStringLiteral("   ")},
        {"empty", QString()},
    };
    for (const auto &[fontName, font] : fonts) {
        for (const auto &[lineName, line] : lines)
            QTest::addRow("%s-%s", fontName, lineName) << font << line;
    }
}

void TestTextWidths::sameAsShaped() {
    QFETCH(QFont, font);
    QFETCH(QString, line);
    TextWidths widths(font);
    const QFontMetrics metrics(font);
    // Past the 32 captions that are shaped and the 16 sums after them that are checked
    // against shaping, and not on one of the later samples (every 64th), so that the sum
    // alone gives the width compared.
    for (int i = 0; i < 56; ++i) {
        const QString caption = QStringLiteral("Nota %1").arg(i);
        QCOMPARE(widths.horizontalAdvance(caption), metrics.horizontalAdvance(caption));
    }
    QCOMPARE(widths.horizontalAdvance(line), metrics.horizontalAdvance(line));
}

QTEST_MAIN(TestTextWidths)
#include "tst_textwidths.moc"
