#include "fileservices.h"
#include "formfixture.h"
#include "noteeditor.h"
#include "picturebox.h"
#include "tabstrip.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList captions(const TabStrip *strip) {
    QStringList list;
    for (int i = 1; i <= strip->count(); ++i)
        list.append(strip->caption(i));
    return list;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void firstStartWithNoFiles();
    void loadsUserNotesThenHomeNote();
    void skipsWhatIsNoNoteWithoutAsking();
    void unreadableHomeNoteIsKeptAndSaid();
    void filesLeftAloneAreNamed_data();
    void filesLeftAloneAreNamed();
    void readOnlyNoteIsShownReadOnly();
    void linkOutOfTheFolderIsShownReadOnlyAndNamed();
    void secondInstanceIsRefused();
    void lockThatCannotBeMadeRefusesTheStart();
    void restoresSizeAndDockState_data();
    void restoresSizeAndDockState();
    void leftoverTemporaryFileIsRemoved();
    void storedSizeIsBroughtWithinReason_data();
    void storedSizeIsBroughtWithinReason();
    void noteLeftIsShownAgain_data();
    void noteLeftIsShownAgain();
};

void TestStartup::firstStartWithNoFiles() {
    FormFixture f;
    Form1 &form = f.start();
    QVERIFY(f.loaded);
    QCOMPARE(captions(form.TabStrip1),
             (QStringList{QStringLiteral("Inicio"), QStringLiteral("Ajustes")}));
    QCOMPARE(form.TabStrip1->key(1), QStringLiteral("kinicio"));
    QCOMPARE(form.TabStrip1->key(2), QStringLiteral("kconfig"));
    QCOMPARE(form.TabStrip1->image(1), 2);
    QCOMPARE(form.TabStrip1->image(2), 3);
    QCOMPARE(form.notes().CurrentTab, qint16(1));
    QCOMPARE(form.notes().Collapsed, qint16(0));
    QCOMPARE(form.Text1->text(), QString());
    QCOMPARE(form.Command3->text(), QStringLiteral(">"));
    // Docked at the top-right corner for the design width.
    QCOMPARE(form.windowLeft(), 1280 * 15.0f - 9375.0f);
    QCOMPARE(form.windowTop(), 0.0f);
    QCOMPARE(form.windowWidth(), 9375.0f);
    QVERIFY(form.Frame1->isHidden());
    for (QWidget *w :
         std::initializer_list<QWidget *>{form.Text2, form.Command1, form.Combo1, form.Command2})
        QVERIFY(!w->isEnabled());
    QVERIFY(f.messages.requests.isEmpty());
    QVERIFY(form.loadProblems().isEmpty());
    // Start-up writes nothing.
    QVERIFY(f.files().isEmpty());
}

void TestStartup::loadsUserNotesThenHomeNote() {
    FormFixture f;
    f.put(QStringLiteral("notes"), "inicio\r\n");
    f.put(QStringLiteral("b.txt"), "be\r\n");
    f.put(QStringLiteral("A.txt"), "a\r\nmayúscula\r\n");
    f.put(QStringLiteral("c.txt"), "ce");
    f.put(QStringLiteral("notes.ini"), " 9375  8850  0 \r\n");
    Form1 &form = f.start();
    QCOMPARE(captions(form.TabStrip1),
             (QStringList{QStringLiteral("Inicio"), QStringLiteral("Ajustes"), QStringLiteral("A"),
                          QStringLiteral("b"), QStringLiteral("c")}));
    QCOMPARE(form.TabStrip1->key(3), QString());
    QCOMPARE(form.TabStrip1->image(5), 2);
    QCOMPARE(form.noteText(1), QStringLiteral("inicio"));
    QCOMPARE(form.noteText(2), QString());
    QCOMPARE(form.noteText(3), QStringLiteral("a\r\nmayúscula"));
    QCOMPARE(form.noteText(4), QStringLiteral("be"));
    QCOMPARE(form.noteText(5), QStringLiteral("ce"));
    QCOMPARE(form.session().count(), 4);
    QCOMPARE(form.Text1->text(), QStringLiteral("inicio"));
    QCOMPARE(form.notes().CurrentTab, qint16(1));
    // Opens showing the saved indicator although loading changed the editor.
    QVERIFY(form.Picture1->isHidden());
    QVERIFY(!form.Picture2->isHidden());
    QVERIFY(!form.Text1->isReadOnly());
}

void TestStartup::skipsWhatIsNoNoteWithoutAsking() {
    FormFixture f;
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("carpeta.txt")));
    QCOMPARE(::mkfifo(QFile::encodeName(f.path(QStringLiteral("tuberia.txt"))).constData(), 0600),
             0);
    f.put(QStringLiteral(".txt"), "x\r\n");
    f.put(QStringLiteral("nota.txt"), "n\r\n");
    f.put(QStringLiteral("notes"), "h\r\n");
    Form1 &form = f.start();
    QCOMPARE(captions(form.TabStrip1).mid(2), QStringList{QStringLiteral("nota")});
    QCOMPARE(form.noteText(3), QStringLiteral("n"));
    QVERIFY(form.loadProblems().isEmpty());
}

void TestStartup::unreadableHomeNoteIsKeptAndSaid() {
    FormFixture f;
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("notes")));
    f.put(QStringLiteral("nota.txt"), "n\r\n");
    f.put(QStringLiteral("notes.ini"), " 6000  4500  0 \r\n");
    Form1 &form = f.start();
    QVERIFY(f.loaded);
    QCOMPARE(form.TabStrip1->count(), 3);
    QVERIFY(form.Text1->isReadOnly());
    QVERIFY(form.loadProblems().contains(QStringLiteral("«notes»")));
    // The settings still load.
    QCOMPARE(form.windowWidth(), 6000.0f);

    form.show();
    QTRY_VERIFY(!barText(form).isEmpty());
    QCOMPARE(form.messageBar()->kind(), MessageBar::Kind::Warning);
    QVERIFY(barText(form).contains(QStringLiteral("sin cambios")));
    QVERIFY(f.messages.requests.isEmpty());
    QVERIFY(form.SaveAll());
    QVERIFY(QFileInfo(f.path(QStringLiteral("notes"))).isDir());
    QCOMPARE(f.get(QStringLiteral("nota.txt")), QByteArray("n\r\n"));
}

void TestStartup::filesLeftAloneAreNamed_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("named");
    QTest::addColumn<int>("tabs");
    QTest::newRow("name-not-valid-in-the-locale") << "undecodable"
                                                  << "caf\\xe9.txt" << 3;
    QTest::newRow("link-to-a-note") << "link"
                                    << "b.txt" << 3;
    QTest::newRow("hard-link-to-a-note") << "hard-link"
                                         << "b.txt" << 3;
    QTest::newRow("home-note-links-to-a-note") << "home-link"
                                               << "«notes»" << 3;
}

void TestStartup::filesLeftAloneAreNamed() {
    QFETCH(QString, setup);
    QFETCH(QString, named);
    QFETCH(int, tabs);
    FormFixture f;
    f.put(QStringLiteral("a.txt"), "a\r\n");
    if (setup != QLatin1String("home-link"))
        f.put(QStringLiteral("notes"), "inicio\r\n");
    const QByteArray a = QFile::encodeName(f.path(QStringLiteral("a.txt")));
    const QByteArray b = QFile::encodeName(f.path(QStringLiteral("b.txt")));
    const QByteArray odd = QFile::encodeName(f.dir.path()) + "/caf\xe9.txt";
    if (setup == QLatin1String("undecodable")) {
        const int fd = ::open(odd.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    } else if (setup == QLatin1String("link")) {
        QCOMPARE(::symlink(a.constData(), b.constData()), 0);
    } else if (setup == QLatin1String("hard-link")) {
        QCOMPARE(::link(a.constData(), b.constData()), 0);
    } else {
        QCOMPARE(::symlink(a.constData(), QFile::encodeName(f.path(QStringLiteral("notes")))), 0);
    }
    Form1 &form = f.start();
    QCOMPARE(form.TabStrip1->count(), tabs);
    QVERIFY2(form.loadProblems().contains(named), qPrintable(form.loadProblems()));
    QCOMPARE(form.Text1->isReadOnly(), setup == QLatin1String("home-link"));
    QVERIFY(form.SaveAll());
    QCOMPARE(f.get(QStringLiteral("a.txt")), QByteArray("a\r\n"));
    if (setup == QLatin1String("undecodable")) {
        struct stat info {};
        QCOMPARE(::stat(odd.constData(), &info), 0);
        ::unlink(odd.constData());
    }
    if (setup == QLatin1String("home-link"))
        QVERIFY(QFileInfo(f.path(QStringLiteral("notes"))).isSymLink());
}

void TestStartup::readOnlyNoteIsShownReadOnly() {
    FormFixture f;
    f.put(QStringLiteral("notes"), "inicio\r\n");
    f.put(QStringLiteral("fija.txt"), "fija\r\n");
    QCOMPARE(::chmod(QFile::encodeName(f.path(QStringLiteral("fija.txt"))).constData(), 0444), 0);
    Form1 &form = f.start();
    QVERIFY(!form.Text1->isReadOnly());
    QVERIFY(form.TabStrip1->select(3));
    form.TabStrip1_Click();
    QVERIFY(form.Text1->isReadOnly());
    QVERIFY(form.TabStrip1->select(1));
    form.TabStrip1_Click();
    QVERIFY(!form.Text1->isReadOnly());
}

void TestStartup::linkOutOfTheFolderIsShownReadOnlyAndNamed() {
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + QStringLiteral("/.bashrc");
    QFile file(outside);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("export PATH=/usr/bin\n");
    file.close();
    FormFixture f;
    f.put(QStringLiteral("notes"), "inicio\r\n");
    QVERIFY(QFile::link(outside, f.path(QStringLiteral("fuera.txt"))));
    Form1 &form = f.start();
    QVERIFY(form.loadProblems().contains(QStringLiteral("fuera de la carpeta")));
    QVERIFY(form.loadProblems().contains(QStringLiteral("\nfuera")));
    QVERIFY(form.Text1->toolTip().isEmpty());
    userSelects(form, 3);
    QCOMPARE(form.Text1->text(), QStringLiteral("export PATH=/usr/bin\n"));
    QVERIFY(form.Text1->isReadOnly());
    QVERIFY(form.Text1->toolTip().contains(QStringLiteral("fuera de la carpeta")));
    userSelects(form, 1);
    QVERIFY(form.Text1->toolTip().isEmpty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("export PATH=/usr/bin\n"));
}

void TestStartup::secondInstanceIsRefused() {
    FormFixture first;
    first.put(QStringLiteral("notes"), "inicio\r\n");
    first.start();
    QVERIFY(first.loaded);
    first.form->Command3_Click();
    QCOMPARE(first.form->notes().Collapsed, qint16(1));

    // A second start over the same program directory. The running one is
    // in the middle of a save: the second start reads and removes nothing.
    const QString inFlight = FileServices::temporaryNameFor(QStringLiteral("nota.txt"));
    first.put(inFlight, "a medias");
    ScriptedMessageBoxes messages;
    InstanceGuard guard(first.dir.path(), first.locks.path());
    QVERIFY(!StartGate::claim(guard, messages, QStringLiteral("quillet-notes")));
    QCOMPARE(messages.requests.size(), 1);
    const MessageBoxes::Request &box = messages.requests[0];
    QCOMPARE(box.text, QStringLiteral("No puede ejecutar más de una instancia de quillet-notes. "
                                      "La aplicación ya se está ejecutando."));
    QCOMPARE(box.title, QStringLiteral("Quillet Notes"));
    QCOMPARE(box.icon, MessageBoxes::Icon::Critical);
    QCOMPARE(box.buttons, MessageBoxes::Buttons::Ok);
    // The running window comes forward, expanded, and writes nothing.
    QTRY_COMPARE(first.form->notes().Collapsed, qint16(0));
    QCOMPARE(first.form->Command3->text(), QStringLiteral(">"));
    QVERIFY(first.form->isVisible());
    QCOMPARE(first.files(), QStringList({inFlight, QStringLiteral("notes")}));
    QCOMPARE(first.get(QStringLiteral("notes")), QByteArray("inicio\r\n"));
}

void TestStartup::lockThatCannotBeMadeRefusesTheStart() {
    FormFixture f;
    f.put(QStringLiteral("notes"), "inicio\r\n");
    // A directory under the lock's name fails for root as well.
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral(".quillet-notes.lock")));
    QVERIFY(!f.make());
    QCOMPARE(f.messages.requests.size(), 1);
    const MessageBoxes::Request &box = f.messages.requests[0];
    QCOMPARE(box.icon, MessageBoxes::Icon::Critical);
    QCOMPARE(box.buttons, MessageBoxes::Buttons::Ok);
    QVERIFY2(box.text.contains(f.path(QStringLiteral(".quillet-notes.lock"))),
             qPrintable(box.text));
    QVERIFY(box.text.contains(QStringLiteral("el programa no se abrirá")));
    // Nothing was loaded, so nothing can be saved over the notes.
    QCOMPARE(f.files(), QStringList{QStringLiteral("notes")});
    QCOMPARE(f.get(QStringLiteral("notes")), QByteArray("inicio\r\n"));
    QVERIFY(QFileInfo(f.path(QStringLiteral(".quillet-notes.lock"))).isDir());
}

void TestStartup::restoresSizeAndDockState_data() {
    QTest::addColumn<float>("factor");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<qint16>("collapsed");
    QTest::addColumn<bool>("savedIndicator");

    for (const float factor : {15.0f, 12.0f}) {
        const auto row = [factor](const char *name) -> QTestData & {
            return QTest::addRow("%s@%g", name, double(factor)) << factor;
        };
        row("stored-collapsed") << QByteArray(" 6000  4500  1 \r\n") << 6000.0f << 4500.0f
                                << qint16(1) << true;
        row("stored-docked") << QByteArray(" 6000  4500  0 \r\n") << 6000.0f << 4500.0f << qint16(0)
                             << true;
        row("two-is-docked") << QByteArray("6000,4500,2") << 6000.0f << 4500.0f << qint16(0)
                             << true;
        row("minus-one-is-docked")
            << QByteArray("6000\r\n4500\r\n-1\r\n") << 6000.0f << 4500.0f << qint16(0) << true;
        row("five-is-docked") << QByteArray(" 6000  4500  5 \r\n") << 6000.0f << 4500.0f
                              << qint16(0) << true;
        row("word-as-third-value")
            << QByteArray(" 6000  4500  si \r\n") << 6000.0f << 4500.0f << qint16(0) << false;
        row("word-as-first-value")
            << QByteArray(" ancho  4500  1 \r\n") << 0.0f << 0.0f << qint16(0) << false;
        row("too-few-values") << QByteArray(" 6000  4500 \r\n") << 0.0f << 0.0f << qint16(0)
                              << false;
        row("no-settings-file") << QByteArray() << 0.0f << 0.0f << qint16(0) << false;
    }
}

void TestStartup::restoresSizeAndDockState() {
    QFETCH(float, factor);
    QFETCH(QByteArray, settings);
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(qint16, collapsed);
    QFETCH(bool, savedIndicator);

    FormFixture f(factor, 1280.0f);
    f.put(QStringLiteral("notes"), "inicio\r\n");
    if (!settings.isEmpty())
        f.put(QStringLiteral("notes.ini"), settings);
    Form1 &form = f.start();
    const float screenWidth = 1280.0f * factor;

    const bool sizeApplied = width > 0.0f;
    if (sizeApplied) {
        QCOMPARE(form.windowWidth(), width);
        QCOMPARE(form.windowHeight(), height);
    } else {
        QCOMPARE(form.windowWidth(),
                 float(qRound(9255 / factor) + 2 * qRound(60 / factor)) * factor);
    }
    QCOMPARE(form.notes().Collapsed, collapsed);
    QCOMPARE(form.Command3->text(), collapsed == 1 ? QStringLiteral("<") : QStringLiteral(">"));
    if (collapsed == 1) {
        QCOMPARE(form.windowTop(), -32.0f * factor);
        QCOMPARE(form.windowLeft(),
                 form.twips(form.TabStrip1).width() + (screenWidth - width) + 4.0f * factor);
    } else if (savedIndicator) {
        QCOMPARE(form.windowTop(), 0.0f);
        QCOMPARE(form.windowLeft(), screenWidth - width);
    } else {
        // The first docking stands, computed for the design width.
        const float designWidth = float(qRound(9255 / factor) + 2 * qRound(60 / factor)) * factor;
        QCOMPARE(form.windowTop(), 0.0f);
        QCOMPARE(form.windowLeft(), screenWidth - designWidth);
    }
    QCOMPARE(form.Picture2->isHidden(), !savedIndicator);
    QCOMPARE(form.Picture1->isHidden(), savedIndicator);
}

void TestStartup::leftoverTemporaryFileIsRemoved() {
    FormFixture f;
    f.put(QStringLiteral(".Compras.txt.quillet-tmp"), "a medias");
    f.put(QStringLiteral("Compras.txt"), "entera\r\n");
    Form1 &form = f.start();
    QCOMPARE(form.TabStrip1->caption(3), QStringLiteral("Compras"));
    QCOMPARE(f.files(), QStringList{QStringLiteral("Compras.txt")});
}

void TestStartup::storedSizeIsBroughtWithinReason_data() {
    QTest::addColumn<QByteArray>("settings");
    // The width or height expected, or 0 for "the smallest the layout
    // allows", which the checks below pin by what the user sees.
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("height");
    QTest::addColumn<QByteArray>("written");
    // The screen is 1280 x 800 pixels of 15 twips: 19200 x 12000 twips.
    QTest::newRow("in-range-unchanged") << QByteArray(" 6000  4500  0 \r\n") << 6000.0f << 4500.0f
                                        << QByteArray(" 6000  4500  0 \r\n");
    QTest::newRow("1e30-fills-the-work-area")
        << QByteArray("1e30 1e30 0") << 19200.0f << 12000.0f << QByteArray(" 19200  12000  0 \r\n");
    QTest::newRow("beyond-16-bits-fills-the-work-area")
        << QByteArray("99999999 99999999 0") << 19200.0f << 12000.0f
        << QByteArray(" 19200  12000  0 \r\n");
    QTest::newRow("zero-gives-the-smallest-window")
        << QByteArray("0 0 0") << 0.0f << 0.0f << QByteArray();
    QTest::newRow("negative-width-gives-the-smallest")
        << QByteArray("-5 7000 0") << 0.0f << 7000.0f << QByteArray();
    QTest::newRow("collapsed-and-too-large")
        << QByteArray("1e30 1e30 1") << 19200.0f << 12000.0f << QByteArray(" 19200  12000  1 \r\n");
}

void TestStartup::storedSizeIsBroughtWithinReason() {
    QFETCH(QByteArray, settings);
    QFETCH(float, width);
    QFETCH(float, height);
    QFETCH(QByteArray, written);
    FormFixture f;
    f.put(QStringLiteral("notes"), "inicio\r\n");
    f.put(QStringLiteral("notes.ini"), settings);
    Form1 &form = f.start();
    QVERIFY(f.loaded);
    if (width > 0.0f)
        QCOMPARE(form.windowWidth(), width);
    if (height > 0.0f)
        QCOMPARE(form.windowHeight(), height);
    // However small, the layout holds: the save indicator sits inside the
    // editor, and the window stands on the screen.
    const TwipsGeometry &editor = form.twips(form.Text1);
    const TwipsGeometry &indicator = form.twips(form.Picture1);
    QVERIFY(form.windowWidth() > 0.0f && form.windowHeight() > 0.0f);
    QVERIFY(indicator.left() >= editor.left());
    QVERIFY(indicator.top() >= editor.top());
    QVERIFY(indicator.left() + indicator.width() <= editor.left() + editor.width());
    QVERIFY(indicator.top() + indicator.height() <= editor.top() + editor.height());
    if (form.notes().Collapsed == 0) {
        QCOMPARE(form.windowLeft(), 19200.0f - form.windowWidth());
        QVERIFY(form.windowLeft() >= 0.0f);
    }
    // Saved back within reason, so the next start finds it sane.
    QVERIFY(form.SaveAll());
    if (!written.isEmpty())
        QCOMPARE(f.get(QStringLiteral("notes.ini")), written);
    const std::optional<SettingsFormat::Values> back =
        SettingsFormat::parse(f.get(QStringLiteral("notes.ini")));
    QVERIFY(back);
    QCOMPARE(SettingsFormat::toSize(back->width), form.windowWidth());
    QCOMPARE(SettingsFormat::toSize(back->height), form.windowHeight());
}

void TestStartup::noteLeftIsShownAgain_data() {
    QTest::addColumn<QByteArray>("place");
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("firstLine");
    QTest::addColumn<QByteArray>("savedBack"); // the place a save writes then
    // "larga" has 200 lines of 9 characters and a line end each.
    QTest::newRow("user-note-with-its-cursor-and-lines")
        << QByteArray("nota larga.txt 1322 115\r\n") << 4 << 1322 << 115
        << QByteArray("nota larga.txt 1322 115\r\n");
    QTest::newRow("home-note-with-its-cursor")
        << QByteArray("nota notes 3 0\r\n") << 1 << 3 << 0 << QByteArray("nota notes 3 0\r\n");
    QTest::newRow("note-gone-gives-the-home-note")
        << QByteArray("nota borrada.txt 5 2\r\n") << 1 << 0 << 0 << QByteArray();
    QTest::newRow("cursor-past-the-end-stops-there")
        << QByteArray("nota b.txt 999 0\r\n") << 3 << 1 << 0 << QByteArray("nota b.txt 1 0\r\n");
    QTest::newRow("no-place-gives-the-home-note") << QByteArray() << 1 << 0 << 0 << QByteArray();
}

void TestStartup::noteLeftIsShownAgain() {
    QFETCH(QByteArray, place);
    QFETCH(int, tab);
    QFETCH(int, cursor);
    QFETCH(int, firstLine);
    QFETCH(QByteArray, savedBack);
    FormFixture f;
    f.put(QStringLiteral("notes"), "inicio\r\n");
    f.put(QStringLiteral("b.txt"), "B\r\n");
    QByteArray lines;
    for (int i = 1; i <= 200; ++i)
        lines += QByteArray("línea ").append(QByteArray::number(i).rightJustified(3, '0')) + "\r\n";
    f.put(QStringLiteral("larga.txt"), lines);
    const QByteArray settings = QByteArray(" 9375  8850  0 \r\n") + place;
    f.put(QStringLiteral("notes.ini"), settings);
    Form1 &form = f.start();
    QVERIFY(shown(form));
    QCOMPARE(form.notes().CurrentTab, qint16(tab));
    QCOMPARE(form.TabStrip1->selectedIndex(), tab);
    QCOMPARE(form.Text1->text(), form.noteText(tab));
    QCOMPARE(form.Text1->textCursor().position(), cursor);
    QTRY_COMPARE(form.Text1->place().firstLine, firstLine);
    // Start-up wrote nothing and shows everything saved.
    QVERIFY(!form.Picture2->isHidden());
    QVERIFY(form.Picture1->isHidden());
    QCOMPARE(form.session().writes(), 0);
    // A save before the end leaves "notes.ini" as it is; the close keeps
    // where the editor stands.
    QVERIFY(form.SaveAll());
    QCOMPARE(f.get(QStringLiteral("notes.ini")), settings);
    QVERIFY(form.close());
    QCOMPARE(f.get(QStringLiteral("notes.ini")), QByteArray(" 9375  8850  0 \r\n") + savedBack);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
