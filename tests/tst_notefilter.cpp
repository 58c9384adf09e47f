#include "notefilter.h"

#include <QTest>

namespace {

// Inicio, Compras, Ñandú and Trabajo at tabs 1, 3, 4 and 5.
std::vector<NoteFilter::Note> sample() {
    return {
        {1, QStringLiteral("Inicio"), QStringLiteral("lista de la compra")},
        {3, QStringLiteral("Compras"), QStringLiteral("leche\r\npan")},
        {4, QStringLiteral("Ñandú"), QStringLiteral("ave corredora")},
        {5, QStringLiteral("Trabajo"), QStringLiteral("llamar a COMPRAS Sur\r\nárbol")},
    };
}

QList<int> tabsOf(const NoteFilter &filter, const std::vector<NoteFilter::Match> &matches) {
    QList<int> tabs;
    for (const NoteFilter::Match &match : matches)
        tabs.append(filter.notes()[static_cast<std::size_t>(match.note)].tab);
    return tabs;
}

} // namespace

class TestNoteFilter : public QObject {
    Q_OBJECT
private slots:
    void fold_data();
    void fold();
    void filter_data();
    void filter();
    void typingNarrowsAndDeletingWidens();
    void textMatchKnowsWhere();
    void excerpt_data();
    void excerpt();
};

void TestNoteFilter::fold_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("capitals-lowered")
        << QStringLiteral("ÁRBOL Casa") << QStringLiteral("arbol casa");
    QTest::newRow("spanish-accents-dropped")
        << QStringLiteral("ñandú pingüino acción") << QStringLiteral("nandu pinguino accion");
    QTest::newRow("line-breaks-kept") << QStringLiteral("a\r\nb") << QStringLiteral("a\r\nb");
    QTest::newRow("signs-kept") << QStringLiteral("¿Qué? ¡Sí!") << QStringLiteral("¿que? ¡si!");
    QTest::newRow("outside-the-bmp-kept")
        << QStringLiteral("nota 😀 fin") << QStringLiteral("nota 😀 fin");
}

void TestNoteFilter::fold() {
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(NoteFilter::fold(text), folded);
    // One character for one, so a position found in the fold is one in the text.
    QCOMPARE(NoteFilter::fold(text).size(), text.size());
}

void TestNoteFilter::filter_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QList<int>>("tabs");
    QTest::newRow("empty-lists-every-note-in-tab-order") << QString() << QList<int>{1, 3, 4, 5};
    QTest::newRow("names-first-then-texts-in-tab-order")
        << QStringLiteral("compra") << QList<int>{3, 1, 5};
    QTest::newRow("name-without-its-accents") << QStringLiteral("nandu") << QList<int>{4};
    QTest::newRow("accents-typed-match-plain-letters") << QStringLiteral("Árbol") << QList<int>{5};
    QTest::newRow("case-ignored") << QStringLiteral("LECHE") << QList<int>{3};
    QTest::newRow("part-of-a-word") << QStringLiteral("orred") << QList<int>{4};
    QTest::newRow("spaces-count") << QStringLiteral("a c") << QList<int>{1, 5};
    QTest::newRow("nothing-matches") << QStringLiteral("zanahoria") << QList<int>{};
}

void TestNoteFilter::filter() {
    QFETCH(QString, query);
    QFETCH(QList<int>, tabs);
    NoteFilter filter(sample());
    QCOMPARE(tabsOf(filter, filter.filter(query)), tabs);
}

void TestNoteFilter::typingNarrowsAndDeletingWidens() {
    NoteFilter filter(sample());
    // Typed one key at a time, then taken back, then replaced.
    const std::pair<const char *, QList<int>> steps[] = {
        {"a", {3, 4, 5, 1}}, {"ar", {5}},      {"arb", {5}}, {"ar", {5}},  {"a", {3, 4, 5, 1}},
        {"", {1, 3, 4, 5}},  {"p", {3, 1, 5}}, {"pa", {3}},  {"pan", {3}}, {"pana", {}},
        {"pan", {3}},        {"ave", {4}},     {"lave", {}},
    };
    for (const auto &[query, tabs] : steps)
        QCOMPARE(tabsOf(filter, filter.filter(QString::fromUtf8(query))), tabs);
}

void TestNoteFilter::textMatchKnowsWhere() {
    NoteFilter filter(sample());
    const std::vector<NoteFilter::Match> &matches = filter.filter(QStringLiteral("sur"));
    QCOMPARE(matches.size(), std::size_t(1));
    QCOMPARE(matches[0].inText, qsizetype(17));
    const std::vector<NoteFilter::Match> &byName = filter.filter(QStringLiteral("trab"));
    QCOMPARE(byName[0].inText, qsizetype(-1));
}

void TestNoteFilter::excerpt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("shown");
    QTest::newRow("short-line-whole") << QStringLiteral("primera\r\nleche y pan\r\ntercera") << 17
                                      << 3 << QStringLiteral("leche y pan");
    QTest::newRow("long-line-cut-around-the-match")
        << QStringLiteral("uno dos tres cuatro cinco seis siete ocho nueve diez once doce trece "
                          "catorce quince dieciséis")
        << 63 << 5 << QStringLiteral("…diez once doce trece catorce quince dieciséis");
    QTest::newRow("long-tail-cut")
        << QStringLiteral("pan ") + QString(80, QLatin1Char('x')) << 0 << 3
        << QStringLiteral("pan ") + QString(56, QLatin1Char('x')) + QStringLiteral("…");
    QTest::newRow("match-at-the-start") << QStringLiteral("pan") << 0 << 3 << QStringLiteral("pan");
}

void TestNoteFilter::excerpt() {
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(int, length);
    QFETCH(QString, shown);
    QCOMPARE(NoteFilter::excerpt(text, position, length), shown);
}

QTEST_APPLESS_MAIN(TestNoteFilter)
#include "tst_notefilter.moc"
