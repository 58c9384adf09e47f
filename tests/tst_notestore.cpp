#include "notestore.h"

#include "fileservices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

namespace {

void put(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray get(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

QStringList entries(const QString &dir) {
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

struct Dir {
    QTemporaryDir tmp;
    QString operator/(const char *name) const {
        return tmp.path() + QLatin1Char('/') + QString::fromUtf8(name);
    }
};

// What loading the user notes of `directory` gives, as "unreadable: ...;
// notes: ...". Permissions do not stop root, so as root the store runs in a
// child that has given up its privileges; nothing when that child cannot
// reach the directory at all.
std::optional<QString> loadAsUnprivileged(const QString &directory) {
    const auto load = [&directory] {
        NoteStore store(directory);
        const NoteStore::Loading loading = store.loadUserNotes(100);
        QStringList names;
        for (const NoteStore::UserNote &note : loading.notes)
            names.append(note.name);
        return QStringLiteral("unreadable: %1; notes: %2")
            .arg(loading.unreadable.join(QLatin1Char(',')), names.join(QLatin1Char(',')));
    };
    if (::geteuid() != 0)
        return load();

    constexpr uid_t nobody = 65534;
    constexpr int Unreachable = 3;
    if (::chmod(QFile::encodeName(directory).constData(), 0777) != 0)
        return std::nullopt;
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
            ::_exit(1);
        if (::access(QFile::encodeName(directory).constData(), R_OK | X_OK) != 0)
            ::_exit(Unreachable);
        const QByteArray said = load().toUtf8();
        const bool written =
            ::write(channel[1], said.constData(), static_cast<size_t>(said.size())) == said.size();
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    QByteArray said;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return QStringLiteral("the unprivileged child did not finish");
    if (WEXITSTATUS(status) == Unreachable)
        return std::nullopt;
    if (WEXITSTATUS(status) != 0)
        return QStringLiteral("the unprivileged child failed");
    return QString::fromUtf8(said);
}

} // namespace

class TestNoteStore : public QObject {
    Q_OBJECT
private slots:
    void loadsNotesInListingOrder();
    void skipsWhatCannotBeANote();
    void unreadableNoteIsReportedAndLeftAlone();
    void notesPastCapacityAreLeftAlone();
    void homeNoteStates_data();
    void homeNoteStates();
    void unreadableHomeNoteIsNeverWritten();
    void saveWithFixedTabsOnly();
    void saveTakesEditorTextIntoCurrentTab_data();
    void saveTakesEditorTextIntoCurrentTab();
    void failingNoteDoesNotStopTheOthers();
    void unchangedFilesAreNotRewritten();
    void changedOrTouchedFilesAreRewritten_data();
    void changedOrTouchedFilesAreRewritten();
    void sameCaptionTwiceKeepsTheLaterText();
    void windows1252NoteStaysWindows1252();
    void settingsRead();
};

void TestNoteStore::loadsNotesInListingOrder() {
    Dir d;
    put(d / "notes", "inicio\r\n");
    put(d / "Compras.txt", "leche\r\npan\r\n");
    put(d / "a.b.txt", "punto\r\n");
    put(d / "zeta.txt", "\r\n");
    NoteStore store(d.tmp.path());
    const NoteStore::Loading loading = store.loadUserNotes(100);
    QCOMPARE(loading.notes.size(), std::size_t(3));
    QCOMPARE(loading.notes[0].name, QStringLiteral("a.b"));
    QCOMPARE(loading.notes[1].name, QStringLiteral("Compras"));
    QCOMPARE(loading.notes[1].text, QStringLiteral("leche\r\npan"));
    QCOMPARE(loading.notes[2].text, QString());
    QVERIFY(loading.unreadable.isEmpty());
    const NoteStore::HomeNote home = store.loadHomeNote();
    QCOMPARE(home.state, NoteStore::HomeState::Read);
    QCOMPARE(home.text, QStringLiteral("inicio"));
}

void TestNoteStore::skipsWhatCannotBeANote() {
    Dir d;
    QVERIFY(QDir(d.tmp.path()).mkdir(QStringLiteral("carpeta.txt")));
    QCOMPARE(::mkfifo(QFile::encodeName(d / "tuberia.txt").constData(), 0600), 0);
    QVERIFY(QFile::link(d / "nada", d / "rota.txt"));
    put(d / ".txt", "sin nombre\r\n");
    put(d / FileServices::temporaryNameFor(QStringLiteral("x.txt")).toUtf8().constData(),
        "a medias");
    put(d / "real.txt", "real\r\n");
    NoteStore store(d.tmp.path());
    const NoteStore::Loading loading = store.loadUserNotes(100);
    QCOMPARE(loading.notes.size(), std::size_t(1));
    QCOMPARE(loading.notes[0].name, QStringLiteral("real"));
    // Skipped quietly: none of them is a note the user could have lost.
    QVERIFY(loading.unreadable.isEmpty());
    QVERIFY(
        !entries(d.tmp.path()).contains(FileServices::temporaryNameFor(QStringLiteral("x.txt"))));
    QVERIFY(QFileInfo(d / "carpeta.txt").isDir());
}

void TestNoteStore::unreadableNoteIsReportedAndLeftAlone() {
    Dir d;
    put(d / "secreto.txt", "no tocar\r\n");
    put(d / "libre.txt", "libre\r\n");
    QVERIFY(QFile::setPermissions(d / "secreto.txt", QFileDevice::WriteOwner));
    const std::optional<QString> seen = loadAsUnprivileged(d.tmp.path());
    if (!seen)
        QSKIP("no unprivileged user can reach the temporary directory");
    QCOMPARE(*seen, QStringLiteral("unreadable: secreto.txt; notes: libre"));
    QFile::setPermissions(d / "secreto.txt", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(get(d / "secreto.txt"), QByteArray("no tocar\r\n"));
}

void TestNoteStore::notesPastCapacityAreLeftAlone() {
    Dir d;
    put(d / "a.txt", "a\r\n");
    put(d / "b.txt", "b\r\n");
    put(d / "c.txt", "c\r\n");
    NoteStore store(d.tmp.path());
    const NoteStore::Loading loading = store.loadUserNotes(2);
    QCOMPARE(loading.notes.size(), std::size_t(2));
    QCOMPARE(loading.notes[1].name, QStringLiteral("b"));
    QCOMPARE(loading.notLoaded, 1);
}

void TestNoteStore::homeNoteStates_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<NoteStore::HomeState>("state");
    QTest::newRow("missing-is-first-start") << "missing" << NoteStore::HomeState::Missing;
    QTest::newRow("file") << "file" << NoteStore::HomeState::Read;
    QTest::newRow("directory") << "directory" << NoteStore::HomeState::Unreadable;
    QTest::newRow("fifo") << "fifo" << NoteStore::HomeState::Unreadable;
    QTest::newRow("broken-link") << "broken-link" << NoteStore::HomeState::Unreadable;
}

void TestNoteStore::homeNoteStates() {
    QFETCH(QString, setup);
    QFETCH(NoteStore::HomeState, state);
    Dir d;
    if (setup == QLatin1String("file"))
        put(d / "notes", "hola\r\n");
    else if (setup == QLatin1String("directory"))
        QVERIFY(QDir(d.tmp.path()).mkdir(QStringLiteral("notes")));
    else if (setup == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(d / "notes").constData(), 0600), 0);
    else if (setup == QLatin1String("broken-link"))
        QVERIFY(QFile::link(d / "en-otra-parte", d / "notes"));
    NoteStore store(d.tmp.path());
    QCOMPARE(store.loadHomeNote().state, state);
    QCOMPARE(store.homeNoteProtected(), state == NoteStore::HomeState::Unreadable);
}

void TestNoteStore::unreadableHomeNoteIsNeverWritten() {
    Dir d;
    QVERIFY(QFile::link(d / "disco-no-montado/notes", d / "notes"));
    NoteStore store(d.tmp.path());
    QCOMPARE(store.loadHomeNote().state, NoteStore::HomeState::Unreadable);
    NoteModel model;
    model.CurrentTab = 1;
    const NoteStore::SaveReport report = store.saveAll(model, QString(), {}, 9375, 8850);
    QVERIFY(report.ok());
    QVERIFY(QFileInfo(d / "notes").isSymLink());
    QVERIFY(!QFileInfo::exists(d / "disco-no-montado"));
    QCOMPARE(get(d / "notes.ini"), QByteArray(" 9375  8850  0 \r\n"));
}

void TestNoteStore::saveWithFixedTabsOnly() {
    Dir d;
    NoteStore store(d.tmp.path());
    NoteModel model;
    model.CurrentTab = 1;
    const NoteStore::SaveReport report = store.saveAll(model, QString(), {}, 9375, 8850);
    QVERIFY(report.ok());
    QCOMPARE(entries(d.tmp.path()),
             (QStringList{QStringLiteral("notes"), QStringLiteral("notes.ini")}));
    QCOMPARE(get(d / "notes"), QByteArray("\r\n"));
    QCOMPARE(get(d / "notes.ini"), QByteArray(" 9375  8850  0 \r\n"));
}

void TestNoteStore::saveTakesEditorTextIntoCurrentTab_data() {
    QTest::addColumn<int>("currentTab");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QByteArray>("compras");
    QTest::newRow("home-note") << 1 << QByteArray("escrito\r\n") << QByteArray("leche\r\n");
    QTest::newRow("settings-tab-has-no-file")
        << 2 << QByteArray("inicio\r\n") << QByteArray("leche\r\n");
    QTest::newRow("user-note") << 3 << QByteArray("inicio\r\n") << QByteArray("escrito\r\n");
}

void TestNoteStore::saveTakesEditorTextIntoCurrentTab() {
    QFETCH(int, currentTab);
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, compras);
    Dir d;
    NoteStore store(d.tmp.path());
    NoteModel model;
    model.NoteBuffer.setText(1, QStringLiteral("inicio"));
    model.NoteBuffer.setText(3, QStringLiteral("leche"));
    model.CurrentTab = qint16(currentTab);
    model.Collapsed = 1;
    QVERIFY(store.saveAll(model, QStringLiteral("escrito"), {QStringLiteral("Compras")}, 6000, 4500)
                .ok());
    QCOMPARE(model.NoteBuffer.text(currentTab), QStringLiteral("escrito"));
    QCOMPARE(get(d / "notes"), home);
    QCOMPARE(get(d / "Compras.txt"), compras);
    QCOMPARE(get(d / "notes.ini"), QByteArray(" 6000  4500  1 \r\n"));
    QCOMPARE(entries(d.tmp.path()).size(), 3);
}

void TestNoteStore::failingNoteDoesNotStopTheOthers() {
    Dir d;
    QVERIFY(QDir(d.tmp.path()).mkdir(QStringLiteral("mala.txt")));
    NoteStore store(d.tmp.path());
    NoteModel model;
    model.CurrentTab = 1;
    model.NoteBuffer.setText(3, QStringLiteral("no cabe"));
    model.NoteBuffer.setText(4, QStringLiteral("después"));
    const QString tooLong = QString(300, QLatin1Char('x'));
    model.NoteBuffer.setText(5, QStringLiteral("nombre largo"));
    const NoteStore::SaveReport report =
        store.saveAll(model, QStringLiteral("inicio"),
                      {QStringLiteral("mala"), QStringLiteral("buena"), tooLong}, 9375, 8850);
    QVERIFY(!report.ok());
    QCOMPARE(report.failed,
             (QStringList{QStringLiteral("mala.txt"), tooLong + QStringLiteral(".txt")}));
    QCOMPARE(get(d / "buena.txt"), QByteArray("despu\xc3\xa9s\r\n"));
    QCOMPARE(get(d / "notes"), QByteArray("inicio\r\n"));
    QCOMPARE(get(d / "notes.ini"), QByteArray(" 9375  8850  0 \r\n"));
    QVERIFY(QFileInfo(d / "mala.txt").isDir());
}

void TestNoteStore::unchangedFilesAreNotRewritten() {
    Dir d;
    put(d / "notes", "inicio\r\n");
    put(d / "a.txt", "a\r\n");
    NoteStore store(d.tmp.path());
    NoteModel model;
    const NoteStore::Loading loading = store.loadUserNotes(10);
    model.NoteBuffer.setText(3, loading.notes[0].text);
    model.NoteBuffer.setText(1, store.loadHomeNote().text);
    model.CurrentTab = 1;
    const QStringList captions{QStringLiteral("a")};
    QVERIFY(store.saveAll(model, QStringLiteral("inicio"), captions, 9375, 8850).ok());
    // Only the settings file was new; the notes were already as they would be written.
    QCOMPARE(store.writes(), 1);
    QVERIFY(store.saveAll(model, QStringLiteral("inicio"), captions, 9375, 8850).ok());
    QCOMPARE(store.writes(), 1);
    QCOMPARE(store.skips(), 5);
}

void TestNoteStore::changedOrTouchedFilesAreRewritten_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("text-edited") << "edit";
    QTest::newRow("file-changed-outside") << "outside";
    QTest::newRow("file-deleted-outside") << "deleted";
    QTest::newRow("file-replaced-by-same-bytes") << "replaced";
}

void TestNoteStore::changedOrTouchedFilesAreRewritten() {
    QFETCH(QString, change);
    Dir d;
    NoteStore store(d.tmp.path());
    NoteModel model;
    model.CurrentTab = 3;
    const QStringList captions{QStringLiteral("a")};
    QVERIFY(store.saveAll(model, QStringLiteral("uno"), captions, 9375, 8850).ok());
    QString editor = QStringLiteral("uno");
    if (change == QLatin1String("edit")) {
        editor = QStringLiteral("dos");
    } else if (change == QLatin1String("outside")) {
        put(d / "a.txt", "otra cosa y más larga\r\n");
    } else if (change == QLatin1String("deleted")) {
        QVERIFY(QFile::remove(d / "a.txt"));
    } else {
        // Another file under the same name, as an editor that saves by
        // rename makes; made before the old one goes, so it cannot reuse
        // its inode.
        put(d / "a.txt.nuevo", "uno\r\n");
        QCOMPARE(::rename(QFile::encodeName(d / "a.txt.nuevo").constData(),
                          QFile::encodeName(d / "a.txt").constData()),
                 0);
    }
    const int before = store.writes();
    QVERIFY(store.saveAll(model, editor, captions, 9375, 8850).ok());
    QCOMPARE(get(d / "a.txt"), editor.toUtf8() + "\r\n");
    QCOMPARE(store.writes(), before + 1);
}

void TestNoteStore::sameCaptionTwiceKeepsTheLaterText() {
    Dir d;
    NoteStore store(d.tmp.path());
    NoteModel model;
    model.CurrentTab = 1;
    model.NoteBuffer.setText(3, QStringLiteral("primera"));
    model.NoteBuffer.setText(4, QStringLiteral("segunda"));
    QVERIFY(store.saveAll(model, QString(), {QStringLiteral("x"), QStringLiteral("x")}, 1, 1).ok());
    QCOMPARE(get(d / "x.txt"), QByteArray("segunda\r\n"));
}

void TestNoteStore::windows1252NoteStaysWindows1252() {
    Dir d;
    put(d / "viejo.txt", "a\xf1o\r\n");
    NoteStore store(d.tmp.path());
    NoteModel model;
    const NoteStore::Loading loading = store.loadUserNotes(10);
    QCOMPARE(loading.notes[0].text, QStringLiteral("año"));
    model.CurrentTab = 3;
    QVERIFY(
        store.saveAll(model, QStringLiteral("año nuevo"), {QStringLiteral("viejo")}, 1, 1).ok());
    QCOMPARE(get(d / "viejo.txt"), QByteArray("a\xf1o nuevo\r\n"));
    QVERIFY(store.saveAll(model, QStringLiteral("año ✓"), {QStringLiteral("viejo")}, 1, 1).ok());
    QCOMPARE(get(d / "viejo.txt"), QString::fromUtf8("año ✓\r\n").toUtf8());
}

void TestNoteStore::settingsRead() {
    Dir d;
    NoteStore store(d.tmp.path());
    QVERIFY(!store.loadSettings());
    put(d / "notes.ini", " 6000  4500  1 \r\n");
    const std::optional<SettingsFormat::Values> values = store.loadSettings();
    QVERIFY(values);
    QCOMPARE(values->width, QStringLiteral("6000"));
    QCOMPARE(values->dockState, QStringLiteral("1"));
}

QTEST_APPLESS_MAIN(TestNoteStore)
#include "tst_notestore.moc"
