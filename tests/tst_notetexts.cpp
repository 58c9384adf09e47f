#include "notetexts.h"

#include <QTest>

class TestNoteTexts : public QObject {
    Q_OBJECT
private slots:
    void bounds_data();
    void bounds();
    void slotsReadEmptyUntilWritten();
    void removeSlotShiftsTextsDown();
    void freshModel();
    void changedSlotsAreTold();
};

void TestNoteTexts::bounds_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("valid");
    QTest::newRow("first-slot") << 0 << true;
    QTest::newRow("last-slot") << 99999 << true;
    QTest::newRow("below-first") << -1 << false;
    QTest::newRow("past-last") << 100000 << false;
    QTest::newRow("far-past-last") << 32767 * 4 << false;
}

void TestNoteTexts::bounds() {
    QFETCH(int, slot);
    QFETCH(bool, valid);
    NoteTexts texts;
    QCOMPARE(texts.setText(slot, QStringLiteral("nota")), valid);
    const std::optional<QString> read = texts.text(slot);
    QCOMPARE(read.has_value(), valid);
    if (valid)
        QCOMPARE(*read, QStringLiteral("nota"));
    QCOMPARE(texts.removeSlot(slot), valid);
}

void TestNoteTexts::slotsReadEmptyUntilWritten() {
    NoteTexts texts;
    QVERIFY(texts.setText(7, QStringLiteral("siete")));
    QCOMPARE(texts.text(6), QString());
    QCOMPARE(texts.text(8), QString());
    QCOMPARE(texts.text(99999), QString());
    // An empty text far out must not make the table grow.
    QVERIFY(texts.setText(99999, QString()));
    QCOMPARE(texts.usedSlots(), 8);
}

void TestNoteTexts::removeSlotShiftsTextsDown() {
    NoteTexts texts;
    texts.setText(3, QStringLiteral("tres"));
    texts.setText(4, QStringLiteral("cuatro"));
    texts.setText(5, QStringLiteral("cinco"));
    QVERIFY(texts.removeSlot(4));
    QCOMPARE(texts.text(3), QStringLiteral("tres"));
    QCOMPARE(texts.text(4), QStringLiteral("cinco"));
    QCOMPARE(texts.text(5), QString());
    // A slot beyond every text written is removed without harm.
    QVERIFY(texts.removeSlot(500));
    QCOMPARE(texts.text(4), QStringLiteral("cinco"));
}

void TestNoteTexts::freshModel() {
    const NoteTexts texts;
    QCOMPARE(texts.text(1), QString());
    QCOMPARE(texts.usedSlots(), 0);
}

void TestNoteTexts::changedSlotsAreTold() {
    NoteTexts texts;
    texts.setText(5, QStringLiteral("cinco"));
    texts.setText(3, QStringLiteral("tres"));
    texts.setText(5, QStringLiteral("otra vez"));
    QCOMPARE(texts.takeChanged(), (std::vector<int>{3, 5}));
    QCOMPARE(texts.takeChanged(), std::vector<int>{});
    // The same text again, or an empty one past the end, is no change.
    texts.setText(3, QStringLiteral("tres"));
    texts.setText(900, QString());
    QCOMPARE(texts.takeChanged(), std::vector<int>{});
    // A removal takes the marks along with the texts.
    texts.setText(4, QStringLiteral("cuatro"));
    texts.setText(6, QStringLiteral("seis"));
    texts.removeSlot(4);
    QCOMPARE(texts.takeChanged(), std::vector<int>{5});
}

QTEST_APPLESS_MAIN(TestNoteTexts)
#include "tst_notetexts.moc"
