#include "spellchecker.h"
#include "spellingwords.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A dictionary of a few words, so that what is right does not depend on
// the dictionaries a machine has.
void writeDictionary(const QString &folder, const QString &name) {
    writeBytes(folder + QLatin1Char('/') + name + QStringLiteral(".aff"),
               "SET UTF-8\nTRY aeiouónmlcsrtdh\n");
    writeBytes(folder + QLatin1Char('/') + name + QStringLiteral(".dic"),
               "6\nhola\nmundo\ncanción\nes\nuna\nfrase\n");
}

QStringList wordsOf(const QString &line, const std::vector<SpellingWords::Word> &words) {
    QStringList found;
    for (const SpellingWords::Word &word : words)
        found.append(line.mid(word.start, word.length));
    return found;
}

} // namespace

class TestSpelling : public QObject {
    Q_OBJECT
private slots:
    void wordsToCheck_data();
    void wordsToCheck();
    void dictionaryFromTheLocale_data();
    void dictionaryFromTheLocale();
    void misspeltWords_data();
    void misspeltWords();
    void wordBeingTypedIsLeftAlone();
    void withoutDictionaryEveryWordIsRight();
    void personalWordsLastIgnoredOnesDoNot();
    void damagedPersonalListIsReadSafely();
    void checkingChoiceIsRemembered();
    void realSpanishDictionary_data();
    void realSpanishDictionary();
};

void TestSpelling::wordsToCheck_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("plain-words") << "hola mundo" << QStringList{"hola", "mundo"};
    QTest::newRow("accented-letters-are-part-of-the-word")
        << "canción pingüino año" << QStringList{"canción", "pingüino", "año"};
    QTest::newRow("punctuation-is-no-part-of-it")
        << "¿Qué? ¡Sí!, (dijo)." << QStringList{"Qué", "Sí", "dijo"};
    QTest::newRow("hyphen-parts-are-words") << "franco-alemán" << QStringList{"franco", "alemán"};
    QTest::newRow("numbers-are-not-checked") << "2027 3,5 12:30" << QStringList{};
    QTest::newRow("words-with-digits-are-not-checked") << "h2o 3º 1a mp3" << QStringList{};
    QTest::newRow("capitals-alone-are-not-checked")
        << "la ONU y la OTAN, EEUU" << QStringList{"la", "y", "la"};
    QTest::newRow("capital-first-letter-is-checked")
        << "Hola Mundo" << QStringList{"Hola", "Mundo"};
    QTest::newRow("web-addresses-are-not-checked")
        << "mira https://ejemplo.es/página?x=1 y www.sitio.com/cosa" << QStringList{"mira", "y"};
    QTest::newRow("mail-addresses-are-not-checked")
        << "escribe a ana.lopez@correo.es hoy" << QStringList{"escribe", "a", "hoy"};
    QTest::newRow("address-in-brackets-is-still-one") << "(https://x.es)" << QStringList{};
    QTest::newRow("empty-line") << "" << QStringList{};
}

void TestSpelling::wordsToCheck() {
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    QCOMPARE(wordsOf(line, SpellingWords::toCheck(line)), words);
}

void TestSpelling::dictionaryFromTheLocale_data() {
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("chosen"); // empty: none
    const QStringList many{"en_US", "es_ES", "es_MX"};
    QTest::newRow("locale-spanish-installed") << many << "es_MX.UTF-8"
                                              << "es_MX";
    QTest::newRow("locale-with-modifier") << many << "es_MX@euro"
                                          << "es_MX";
    QTest::newRow("spanish-locale-not-installed-takes-spain") << many << "es_AR.UTF-8"
                                                              << "es_ES";
    QTest::newRow("other-language-takes-spanish") << many << "en_US.UTF-8"
                                                  << "es_ES";
    QTest::newRow("c-locale-takes-spanish") << many << "C"
                                            << "es_ES";
    QTest::newRow("without-spain-any-spanish-one") << QStringList{"en_US", "es_VE", "es_CL"} << "C"
                                                   << "es_CL";
    QTest::newRow("no-spanish-dictionary-none") << QStringList{"en_US"} << "es_ES.UTF-8"
                                                << "";
    QTest::newRow("nothing-installed-none") << QStringList{} << "es_ES.UTF-8"
                                            << "";
}

void TestSpelling::dictionaryFromTheLocale() {
    QFETCH(QStringList, installed);
    QFETCH(QString, locale);
    QFETCH(QString, chosen);
    QTemporaryDir dir;
    for (const QString &name : installed)
        writeDictionary(dir.path(), name);
    // An .aff without its .dic is no dictionary.
    writeBytes(dir.filePath(QStringLiteral("es_AR.aff")), "SET UTF-8\n");
    const std::optional<QString> found =
        SpellChecker::dictionaryFor({dir.filePath(QStringLiteral("nada")), dir.path()}, locale);
    QCOMPARE(found.value_or(QString()), chosen.isEmpty() ? QString() : dir.filePath(chosen));
}

void TestSpelling::misspeltWords_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("misspelt");
    QTest::newRow("right-sentence") << "Hola mundo, es una frase." << QStringList{};
    QTest::newRow("misspelt-word") << "hola mumdo" << QStringList{"mumdo"};
    QTest::newRow("accented-word-right") << "una canción" << QStringList{};
    QTest::newRow("accent-missing-is-misspelt") << "una cancion" << QStringList{"cancion"};
    QTest::newRow("capitals-numbers-addresses-left-alone")
        << "XYZW 2027 ana@qwrt.es https://qwrt.es" << QStringList{};
    QTest::newRow("each-misspelt-word-once-each-place")
        << "holq mundo holq" << QStringList{"holq", "holq"};
}

void TestSpelling::misspeltWords() {
    QFETCH(QString, line);
    QFETCH(QStringList, misspelt);
    QTemporaryDir dir;
    writeDictionary(dir.path(), QStringLiteral("es_ES"));
    SpellChecker checker;
    QVERIFY(checker.load({{dir.path()}, dir.filePath(QStringLiteral("config"))}, "C"));
    QVERIFY(checker.available());
    QCOMPARE(checker.dictionaryName(), QStringLiteral("es_ES"));
    QCOMPARE(wordsOf(line, checker.misspelt(line)), misspelt);
}

void TestSpelling::wordBeingTypedIsLeftAlone() {
    QTemporaryDir dir;
    writeDictionary(dir.path(), QStringLiteral("es_ES"));
    SpellChecker checker;
    QVERIFY(checker.load({{dir.path()}, dir.path()}, "C"));
    const QString line = QStringLiteral("mumdo holq");
    // The cursor at the end of a word still typing it, or inside it.
    QCOMPARE(wordsOf(line, checker.misspelt(line, 10)), QStringList{"mumdo"});
    QCOMPARE(wordsOf(line, checker.misspelt(line, 2)), QStringList{"holq"});
    QCOMPARE(wordsOf(line, checker.misspelt(line, -1)), (QStringList{"mumdo", "holq"}));
}

void TestSpelling::withoutDictionaryEveryWordIsRight() {
    QTemporaryDir dir;
    SpellChecker checker;
    QVERIFY(!checker.load({{dir.path()}, dir.path()}, "es_ES.UTF-8"));
    QVERIFY(!checker.available());
    QVERIFY(checker.isRight(QStringLiteral("mumdo")));
    QVERIFY(checker.misspelt(QStringLiteral("mumdo holq")).empty());
    QVERIFY(checker.suggestions(QStringLiteral("mumdo")).isEmpty());
}

void TestSpelling::personalWordsLastIgnoredOnesDoNot() {
    QTemporaryDir dir;
    writeDictionary(dir.path(), QStringLiteral("es_ES"));
    const QString config = dir.filePath(QStringLiteral("config/quillet-notes"));
    {
        SpellChecker checker;
        QVERIFY(checker.load({{dir.path()}, config}, "C"));
        QVERIFY(!checker.isRight(QStringLiteral("Quillet")));
        QVERIFY(checker.addToPersonal(QStringLiteral("Quillet")));
        checker.ignore(QStringLiteral("mumdo"));
        QVERIFY(checker.isRight(QStringLiteral("Quillet")));
        QVERIFY(checker.isRight(QStringLiteral("mumdo")));
        // Suggestions come from the dictionary.
        QVERIFY(checker.suggestions(QStringLiteral("mumdp")).contains(QStringLiteral("mundo")));
    }
    // Written whole, with no temporary file left beside it.
    QFile list(config + QLatin1Char('/') + SpellChecker::PersonalFile);
    QVERIFY(list.open(QIODevice::ReadOnly));
    QCOMPARE(list.readAll(), QByteArray("Quillet\n"));
    QCOMPARE(QDir(config).entryList(QDir::Files | QDir::Hidden),
             QStringList{SpellChecker::PersonalFile});
    SpellChecker next;
    QVERIFY(next.load({{dir.path()}, config}, "C"));
    QVERIFY(next.isRight(QStringLiteral("Quillet")));
    QVERIFY(!next.isRight(QStringLiteral("mumdo")));
}

void TestSpelling::damagedPersonalListIsReadSafely() {
    QTemporaryDir dir;
    writeDictionary(dir.path(), QStringLiteral("es_ES"));
    writeBytes(dir.filePath(SpellChecker::PersonalFile),
               "bueno\r\n\n  \ncon espacio\n" + QByteArray(500, 'x') + "\n\xff\xfe\notro\n");
    SpellChecker checker;
    QVERIFY(checker.load({{dir.path()}, dir.path()}, "C"));
    QVERIFY(checker.isRight(QStringLiteral("bueno")));
    QVERIFY(checker.isRight(QStringLiteral("otro")));
    QVERIFY(!checker.isRight(QStringLiteral("espacio")));
    QVERIFY(!checker.isRight(QString(500, QLatin1Char('x'))));
    // A folder in the way of the list: the word is right for the session.
    QTemporaryDir other;
    QVERIFY(QDir().mkdir(other.filePath(SpellChecker::PersonalFile)));
    SpellChecker blocked;
    QVERIFY(blocked.load({{dir.path()}, other.path()}, "C"));
    QVERIFY(!blocked.addToPersonal(QStringLiteral("nuevo")));
    QVERIFY(blocked.isRight(QStringLiteral("nuevo")));
}

void TestSpelling::checkingChoiceIsRemembered() {
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("a/b"));
    QVERIFY(SpellChecker::checkingWanted(config));
    QVERIFY(SpellChecker::rememberChecking(config, false));
    QVERIFY(!SpellChecker::checkingWanted(config));
    QVERIFY(SpellChecker::rememberChecking(config, true));
    QVERIFY(SpellChecker::checkingWanted(config));
}

void TestSpelling::realSpanishDictionary_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("misspelt");
    QTest::newRow("right-sentence-with-accents")
        << "Mañana compraré pan, leche y café en la tienda de la esquina." << QStringList{};
    QTest::newRow("misspelt-words")
        << "Esto ez una frace con errores." << QStringList{"ez", "frace"};
    QTest::newRow("missing-accent") << "La cancion del verano." << QStringList{"cancion"};
}

void TestSpelling::realSpanishDictionary() {
    QFETCH(QString, line);
    QFETCH(QStringList, misspelt);
    const SpellChecker::Places standard = SpellChecker::standardPlaces();
    if (!SpellChecker::dictionaryFor(standard.dictionaryFolders, QStringLiteral("es_ES")))
        QSKIP("no Spanish dictionary installed (hunspell-es)");
    QTemporaryDir dir;
    SpellChecker checker;
    QVERIFY(checker.load({standard.dictionaryFolders, dir.path()}, QStringLiteral("es_ES.UTF-8")));
    QCOMPARE(wordsOf(line, checker.misspelt(line)), misspelt);
}

QTEST_APPLESS_MAIN(TestSpelling)
#include "tst_spelling.moc"
