#include "noteeditor.h"
#include "spellmarker.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <memory>

namespace {

using Marks = QList<std::pair<int, int>>;

void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// An editor shown with a marker over a small dictionary of its own, or
// none, and the user's folder in the test's directory.
struct MarkerFixture {
    explicit MarkerFixture(bool dictionary = true) {
        if (dictionary) {
            writeBytes(dir.filePath(QStringLiteral("es_ES.aff")), "SET UTF-8\nTRY aeiounmdlcs\n");
            writeBytes(dir.filePath(QStringLiteral("es_ES.dic")),
                       "7\nhola\nmundo\nes\nuna\nfrase\nmundial\nmonda\n");
        }
        editor.resize(400, 300);
        make();
    }
    void make() {
        marker = std::make_unique<SpellMarker>(&editor, places(), QStringLiteral("C"),
                                               SpellMarker::Timings{10});
    }
    SpellChecker::Places places() const {
        return {{dir.path()}, dir.filePath(QStringLiteral("config"))};
    }
    // Shown, painted, and the dictionary read.
    bool showAndLoad() {
        editor.show();
        if (!QTest::qWaitForWindowExposed(&editor))
            return false;
        marker->loadDictionary();
        return QTest::qWaitFor([this] { return marker->loaded(); }, 5000);
    }
    QString wordAt(const std::pair<int, int> &mark) const {
        return editor.document()->toPlainText().mid(mark.first, mark.second);
    }
    QStringList markedWords() const {
        QStringList words;
        for (const auto &mark : marker->marks())
            words.append(wordAt(mark));
        return words;
    }
    QTemporaryDir dir;
    NoteEditor editor;
    std::unique_ptr<SpellMarker> marker;
};

QStringList texts(const QMenu *menu) {
    QStringList found;
    for (const QAction *action : menu->actions())
        found.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return found;
}

QAction *actionOf(const QMenu *menu, const QString &text) {
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The point of the viewport over the middle of the character at `position`.
QPoint pointAt(const QPlainTextEdit &editor, int position) {
    QTextCursor cursor(editor.document());
    cursor.setPosition(position);
    return editor.cursorRect(cursor).center() + QPoint(3, 0);
}

// How many red pixels the editor's text area shows: the wave is thin, and
// smoothed into the background.
int redPixels(QPlainTextEdit &editor) {
    const QImage image = editor.viewport()->grab().toImage();
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            red += c.red() > 150 && c.red() - c.green() > 60 && c.red() - c.blue() > 60;
        }
    }
    return red;
}

} // namespace

class TestSpellMarker : public QObject {
    Q_OBJECT
private slots:
    void marksMisspeltWordsOfTheLinesShown_data();
    void marksMisspeltWordsOfTheLinesShown();
    void wordBeingTypedIsMarkedOnceDone();
    void dictionaryIsReadAtTheFirstKeyTyped();
    void noteShownIsPaintedWithItsMarks_data();
    void noteShownIsPaintedWithItsMarks();
    void menuOffersSuggestionsThenTheWordsChoices();
    void menuChoicesActOnTheWord_data();
    void menuChoicesActOnTheWord();
    void checkingTurnedOffIsRemembered();
    void withoutDictionaryNothingIsMarked();
    void onlyTheLinesShownAreLookedAt();
};

void TestSpellMarker::marksMisspeltWordsOfTheLinesShown_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("right-sentence-has-no-mark") << "Hola mundo, es una frase." << QStringList{};
    QTest::newRow("misspelt-word-is-marked") << "hola mumdo es una frase" << QStringList{"mumdo"};
    QTest::newRow("on-every-line") << "hola qzx\r\nuna qzy" << QStringList{"qzx", "qzy"};
    QTest::newRow("capitals-numbers-addresses-are-not")
        << "QZX 2027 qzx@qzx.es https://qzx.es" << QStringList{};
}

void TestSpellMarker::marksMisspeltWordsOfTheLinesShown() {
    QFETCH(QString, text);
    QFETCH(QStringList, marked);
    MarkerFixture f;
    QVERIFY(f.showAndLoad());
    f.editor.setText(text);
    f.editor.moveCursor(QTextCursor::Start);
    QTRY_COMPARE(f.markedWords(), marked);
    // What the user sees: red under a misspelt word, none under right ones.
    if (marked.isEmpty())
        QCOMPARE(redPixels(f.editor), 0);
    else
        QTRY_VERIFY(redPixels(f.editor) > 10);
}

void TestSpellMarker::wordBeingTypedIsMarkedOnceDone() {
    MarkerFixture f;
    QVERIFY(f.showAndLoad());
    f.editor.setFocus();
    QTest::keyClicks(&f.editor, QStringLiteral("hola mumd"));
    // Left alone while the cursor is in it: it may still become "mundo".
    QTest::qWait(50);
    QCOMPARE(f.markedWords(), QStringList{});
    QTest::keyClicks(&f.editor, QStringLiteral("x "));
    QTRY_COMPARE(f.markedWords(), QStringList{"mumdx"});
    // Mended, the mark goes.
    QTest::keyClick(&f.editor, Qt::Key_Backspace);
    QTest::keyClick(&f.editor, Qt::Key_Backspace);
    QTest::keyClick(&f.editor, Qt::Key_Backspace);
    QTest::keyClick(&f.editor, Qt::Key_Backspace);
    QTest::keyClicks(&f.editor, QStringLiteral("ndo "));
    QTRY_COMPARE(f.markedWords(), QStringList{});
}

// A window that only shows its notes never takes the dictionary's memory;
// the first key typed reads it, and the text shown is marked then.
void TestSpellMarker::dictionaryIsReadAtTheFirstKeyTyped() {
    MarkerFixture f;
    f.editor.setText(QStringLiteral("hola mumdo"));
    f.editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
    QCoreApplication::processEvents();
    QVERIFY(!f.marker->loaded());
    f.editor.moveCursor(QTextCursor::Start);
    QTest::keyClick(&f.editor, Qt::Key_Space);
    QTRY_VERIFY(f.marker->loaded());
    QTRY_COMPARE(f.markedWords(), QStringList{"mumdo"});
}

namespace {

// The marks there as each paint of the text area begins.
struct PaintSpy : QObject {
    PaintSpy(QWidget *viewport, SpellMarker *marker)
        : m_marker(marker) {
        viewport->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            seen.append(m_marker->marks().size());
        return false;
    }
    QList<qsizetype> seen;
    SpellMarker *m_marker;
};

} // namespace

void TestSpellMarker::noteShownIsPaintedWithItsMarks_data() {
    QTest::addColumn<bool>("scrolled");
    QTest::newRow("another-text-shown") << false;
    QTest::newRow("lines-scrolled-into-view") << true;
}

void TestSpellMarker::noteShownIsPaintedWithItsMarks() {
    // A note shown (or scrolled to) has its marks in its first paint, not
    // in a second one a moment later.
    QFETCH(bool, scrolled);
    MarkerFixture f;
    QVERIFY(f.showAndLoad());
    QStringList lines(200, QStringLiteral("hola mundo"));
    lines.append(QStringLiteral("hola mumdo"));
    f.editor.setText(scrolled ? lines.join(QStringLiteral("\r\n")) : QStringLiteral("uno"));
    f.editor.moveCursor(QTextCursor::Start);
    QTRY_VERIFY(!f.editor.viewport()->visibleRegion().isEmpty());
    PaintSpy spy(f.editor.viewport(), f.marker.get());
    if (scrolled)
        f.editor.moveCursor(QTextCursor::End);
    else
        f.editor.setText(QStringLiteral("hola mumdo"));
    QTRY_VERIFY(!spy.seen.isEmpty());
    QCOMPARE(spy.seen.first(), qsizetype(1));
}

void TestSpellMarker::menuOffersSuggestionsThenTheWordsChoices() {
    MarkerFixture f;
    QVERIFY(f.showAndLoad());
    f.editor.setText(QStringLiteral("hola mumdo"));
    QTRY_COMPARE(f.markedWords(), QStringList{"mumdo"});
    std::unique_ptr<QMenu> onWord(f.marker->contextMenuAt(pointAt(f.editor, 6)));
    const QStringList items = texts(onWord.get());
    const qsizetype add = items.indexOf(SpellMarker::AddText);
    QVERIFY(add >= 1 && add <= 5);
    QVERIFY(items.mid(0, add).contains(QStringLiteral("mundo")));
    QCOMPARE(items.at(add + 1), SpellMarker::IgnoreText);
    QCOMPARE(items.at(add + 2), QStringLiteral("-"));
    // The editor's own menu follows, and the check item ends it, ticked.
    QVERIFY(items.size() > add + 4);
    QCOMPARE(items.last(), SpellMarker::CheckText);
    QVERIFY(onWord->actions().last()->isCheckable());
    QVERIFY(onWord->actions().last()->isChecked());
    // On a right word, the check item alone is added.
    std::unique_ptr<QMenu> onRight(f.marker->contextMenuAt(pointAt(f.editor, 1)));
    QVERIFY(!texts(onRight.get()).contains(SpellMarker::AddText));
    QCOMPARE(texts(onRight.get()).last(), SpellMarker::CheckText);
}

void TestSpellMarker::menuChoicesActOnTheWord_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rightNextTime"); // in a marker made again
    QTest::newRow("suggestion-replaces-the-word") << "mundo"
                                                  << "hola mundo hoy" << false;
    QTest::newRow("added-word-is-right-for-good")
        << SpellMarker::AddText << "hola mumdo hoy" << true;
    QTest::newRow("ignored-word-is-right-for-the-session")
        << SpellMarker::IgnoreText << "hola mumdo hoy" << false;
}

void TestSpellMarker::menuChoicesActOnTheWord() {
    QFETCH(QString, choice);
    QFETCH(QString, text);
    QFETCH(bool, rightNextTime);
    MarkerFixture f;
    QVERIFY(f.showAndLoad());
    f.editor.setText(QStringLiteral("hola mumdo hoy"));
    QTRY_COMPARE(f.markedWords(), (QStringList{"mumdo", "hoy"}));
    std::unique_ptr<QMenu> menu(f.marker->contextMenuAt(pointAt(f.editor, 6)));
    QAction *action = actionOf(menu.get(), choice);
    QVERIFY(action);
    action->trigger();
    QCOMPARE(f.editor.text(), text);
    QTRY_COMPARE(f.markedWords(), QStringList{"hoy"});
    if (choice == QLatin1String("mundo")) {
        // One undo takes the replacement back.
        f.editor.undo();
        QCOMPARE(f.editor.text(), QStringLiteral("hola mumdo hoy"));
        return;
    }
    // The next start, as a marker made again over the same folders.
    f.marker.reset();
    f.make();
    f.marker->loadDictionary();
    QTRY_VERIFY(f.marker->loaded());
    f.editor.setText(QStringLiteral("hola mumdo hoy"));
    const QStringList expected = rightNextTime ? QStringList{"hoy"} : QStringList{"mumdo", "hoy"};
    QTRY_COMPARE(f.markedWords(), expected);
}

void TestSpellMarker::checkingTurnedOffIsRemembered() {
    MarkerFixture f;
    QVERIFY(f.showAndLoad());
    f.editor.setText(QStringLiteral("hola mumdo"));
    QTRY_COMPARE(f.markedWords(), QStringList{"mumdo"});
    std::unique_ptr<QMenu> menu(f.marker->contextMenuAt(pointAt(f.editor, 1)));
    actionOf(menu.get(), SpellMarker::CheckText)->trigger();
    QVERIFY(!f.marker->checking());
    QCOMPARE(f.markedWords(), QStringList{});
    QCOMPARE(redPixels(f.editor), 0);
    // The next start does not check either, nor reads the dictionary.
    f.marker.reset();
    f.make();
    QVERIFY(!f.marker->checking());
    f.editor.update();
    QCoreApplication::processEvents();
    QVERIFY(!f.marker->loaded());
    f.marker->setChecking(true);
    QTRY_COMPARE(f.markedWords(), QStringList{"mumdo"});
}

void TestSpellMarker::withoutDictionaryNothingIsMarked() {
    MarkerFixture f(false);
    QVERIFY(f.showAndLoad());
    f.editor.setText(QStringLiteral("hola mumdo qzx"));
    QTest::qWait(50);
    QCOMPARE(f.markedWords(), QStringList{});
    std::unique_ptr<QMenu> menu(f.marker->contextMenuAt(pointAt(f.editor, 6)));
    QVERIFY(!texts(menu.get()).contains(SpellMarker::AddText));
}

void TestSpellMarker::onlyTheLinesShownAreLookedAt() {
    MarkerFixture f;
    QVERIFY(f.showAndLoad());
    QStringList lines(2000, QStringLiteral("hola qzx mundo"));
    f.editor.setText(lines.join(QStringLiteral("\r\n")));
    f.editor.moveCursor(QTextCursor::Start);
    QTRY_VERIFY(!f.marker->marks().isEmpty());
    const Marks shown = f.marker->marks();
    QVERIFY(shown.size() < 100);
    const int lastShown =
        f.editor.cursorForPosition(f.editor.viewport()->rect().bottomRight()).position();
    for (const auto &mark : shown)
        QVERIFY(mark.first <= lastShown);
    // Scrolled to the end, the marks are those of the lines shown there.
    f.editor.moveCursor(QTextCursor::End);
    QTRY_VERIFY(!f.marker->marks().isEmpty() && f.marker->marks().first().first > lastShown);
}

QTEST_MAIN(TestSpellMarker)
#include "tst_spellmarker.moc"
