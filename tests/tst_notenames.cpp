#include "notenames.h"

#include <QTest>

class TestNoteNames : public QObject {
    Q_OBJECT
private slots:
    void cleaned_data();
    void cleaned();
    void withoutMark_data();
    void withoutMark();
};

void TestNoteNames::cleaned_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("clean");
    QTest::newRow("plain-name-kept") << "Ideas de año"
                                     << "Ideas de año";
    QTest::newRow("slash-becomes-space") << "a/b"
                                         << "a b";
    QTest::newRow("climbing-path-loses-its-dots") << "../../fuera"
                                                  << "fuera";
    QTest::newRow("leading-dot-dropped") << ".oculta"
                                         << "oculta";
    QTest::newRow("inner-dots-kept") << "v1.2..3"
                                     << "v1.2..3";
    QTest::newRow("nul-and-controls-become-spaces")
        << QStringLiteral("a") + QChar(0) + QStringLiteral("b\tc\nd") << "a b c d";
    QTest::newRow("dots-alone-get-a-name") << ".."
                                           << "Nota";
    QTest::newRow("empty-gets-a-name") << ""
                                       << "Nota";
    QTest::newRow("spaces-around-trimmed") << "  Compras  "
                                           << "Compras";
}

void TestNoteNames::cleaned() {
    QFETCH(QString, name);
    QFETCH(QString, clean);
    QCOMPARE(NoteNames::cleaned(name), clean);
}

void TestNoteNames::withoutMark_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("plain");
    QTest::newRow("unmarked-kept") << "Compras"
                                   << "Compras";
    QTest::newRow("mark-dropped") << "Compras (rescate 2026-12-24 21.05)"
                                  << "Compras";
    QTest::newRow("numbered-mark-dropped") << "Compras (rescate 2026-12-24 21.05) 3"
                                           << "Compras";
    QTest::newRow("nested-marks-all-dropped")
        << "Compras (rescate 2026-12-24 21.05) (rescate 2026-12-25 08.00)"
        << "Compras";
    QTest::newRow("other-mark-kept") << "Compras (conflicto 2026-12-24 21.05)"
                                     << "Compras (conflicto 2026-12-24 21.05)";
    QTest::newRow("mark-in-the-middle-kept") << "A (rescate 2026-12-24 21.05) B"
                                             << "A (rescate 2026-12-24 21.05) B";
    QTest::newRow("user-parenthesis-kept") << "Compras (rescate)"
                                           << "Compras (rescate)";
    QTest::newRow("mark-alone-kept") << " (rescate 2026-12-24 21.05)"
                                     << " (rescate 2026-12-24 21.05)";
}

void TestNoteNames::withoutMark() {
    QFETCH(QString, name);
    QFETCH(QString, plain);
    QCOMPARE(NoteNames::withoutMark(name, QStringLiteral("rescate")), plain);
}

QTEST_APPLESS_MAIN(TestNoteNames)
#include "tst_notenames.moc"
