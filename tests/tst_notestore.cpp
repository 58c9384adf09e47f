#include "notestore.h"

#include "fileservices.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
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
std::optional<QString> loadAsUnprivileged(const QString &directory,
                                          NoteStore::Texts texts = NoteStore::Texts::Read) {
    const auto load = [&directory, texts] {
        NoteStore store(directory);
        const NoteStore::Loading loading = store.loadUserNotes(100, texts);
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

// The window's part of a save: the editor's text goes to the note shown.
struct Model {
    NoteTexts texts;
    int current = NoteStore::None;
    qint16 collapsed = 0;
};

NoteStore::SaveReport save(NoteStore &store, Model &model, const QString &editor, float width,
                           float height) {
    if (model.current != NoteStore::None)
        model.texts.setText(model.current, editor);
    return store.saveAll(model.texts, {width, height, model.collapsed});
}

// What loading tells, in one line, for comparing two ways of loading.
QString toldBy(const NoteStore::Loading &loading) {
    QStringList names;
    for (const NoteStore::UserNote &note : loading.notes)
        names.append(note.name);
    return QStringLiteral("notes: %1; unreadable: %2; same file: %3; undecodable: %4; left: %5")
        .arg(names.join(QLatin1Char(',')), loading.unreadable.join(QLatin1Char(',')),
             loading.sameFile.join(QLatin1Char(',')), loading.undecodable.join(QLatin1Char(',')))
        .arg(loading.notLoaded);
}

// Runs a save on the store's own thread, the text of `note` made there, and
// puts it in place; nothing when the store would not save so.
std::optional<NoteStore::SaveReport> saveInTheBackground(NoteStore &store, Model &model, int note,
                                                         const QString &text,
                                                         QByteArray *saved = nullptr) {
    std::atomic<bool> ready = false;
    if (!store.startSave(
            model.texts, note, [text] { return text; }, {1, 1, 0}, std::nullopt,
            [&ready] { ready = true; }))
        return std::nullopt;
    // Waits for the store's thread, which has told it is ready by then.
    std::optional<QByteArray> made;
    NoteStore::SaveReport report = store.finishSave(&made);
    if (!ready)
        return std::nullopt;
    if (saved && made)
        *saved = *made;
    return report;
}

} // namespace

class TestNoteStore : public QObject {
    Q_OBJECT
private slots:
    void renameNeverReplacesAFileThatAppeared();
    void noteNeverReadIsRenamedAndReadUnderItsNewName();
    void loadsNotesInListingOrder();
    void skipsWhatCannotBeANote();
    void unreadableNoteIsReportedAndLeftAlone();
    void notesPastCapacityAreLeftAlone();
    void manyNotesLoadInListingOrderUpToCapacity();
    void homeNoteStates_data();
    void homeNoteStates();
    void unreadableHomeNoteIsNeverWritten();
    void saveWithFixedTabsOnly();
    void saveTakesEditorTextIntoCurrentTab_data();
    void saveTakesEditorTextIntoCurrentTab();
    void failingNoteDoesNotStopTheOthers();
    void unchangedFilesAreNotRewritten();
    void viewedFilesStayAsTheyAre_data();
    void viewedFilesStayAsTheyAre();
    void editUndoneIsNotWritten();
    void outsideChangeMeetsNote_data();
    void outsideChangeMeetsNote();
    void changeFoundOnlyAtTheWrite();
    void outsideChangeAfterAConflict_data();
    void outsideChangeAfterAConflict();
    void noteAddedOutsideGetsATab();
    void linkedFilesLoadOnce();
    void readOnlyNoteIsNeverReplaced();
    void linkOutOfTheFolderIsShownNeverWritten_data();
    void linkOutOfTheFolderIsShownNeverWritten();
    void noteOfA244ByteNameSavesAndKeepsItsConflicts();
    void failedListingIsReported();
    void sameCaptionTwiceKeepsTheLaterText();
    void windows1252NoteStaysWindows1252();
    void settingsRead();
    void textsLeftOnDiskLoadAsTheyWouldBeRead_data();
    void textsLeftOnDiskLoadAsTheyWouldBeRead();
    void unreadableNoteIsToldWhenItsTextWaits();
    void noteNotReadIsReadWhenWanted_data();
    void noteNotReadIsReadWhenWanted();
    void noteNotReadIsNeverWritten();
    void backgroundSaveWritesTheTextMadeThere();
    void backgroundSaveLeavesWhatNeedsALook_data();
    void backgroundSaveLeavesWhatNeedsALook();
    void fileChangedBeforeABackgroundSaveIsKept();
    void flushAfterTheRenameLeavesTheFileInPlace();
    void everyTextIsKeptAsAVersion_data();
    void everyTextIsKeptAsAVersion();
};

void TestNoteStore::renameNeverReplacesAFileThatAppeared() {
    // Another program makes the file between the check of the name and
    // the rename: the rename is refused, and both files stay as they are.
    Dir d;
    put(d / "viejo.txt", "mio\r\n");
    NoteStore store(d.tmp.path());
    QCOMPARE(store.loadUserNotes(100).notes.size(), std::size_t(1));
    put(d / "nuevo.txt", "de otro\r\n");
    const FileError error = store.renameNote(1, QStringLiteral("nuevo"));
    QCOMPARE(error.kind, FileError::Kind::System);
    QCOMPARE(error.errorNumber, EEXIST);
    QCOMPARE(store.nameOf(1), QStringLiteral("viejo"));
    QCOMPARE(get(d / "viejo.txt"), QByteArray("mio\r\n"));
    QCOMPARE(get(d / "nuevo.txt"), QByteArray("de otro\r\n"));
    // The home note has no name to change.
    QVERIFY(store.renameNote(NoteStore::Home, QStringLiteral("otro")).isError());
}

void TestNoteStore::noteNeverReadIsRenamedAndReadUnderItsNewName() {
    Dir d;
    put(d / "viejo.txt", "sin leer\r\n");
    NoteStore store(d.tmp.path());
    QCOMPARE(store.loadUserNotes(100, NoteStore::Texts::Later).notes.size(), std::size_t(1));
    Model model;
    QVERIFY(!store.textRead(1));
    QVERIFY(!store.renameNote(1, QStringLiteral("nuevo")).isError());
    QCOMPARE(entries(d.tmp.path()), QStringList{QStringLiteral("nuevo.txt")});
    QVERIFY(store.readText(model.texts, 1));
    QCOMPARE(model.texts.text(1), std::optional<QString>(QStringLiteral("sin leer")));
    // Nothing to write: the renamed file is the note's as it was.
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(d / "nuevo.txt").constData(), &before), 0);
    QVERIFY(store.saveAll(model.texts, {1, 1, 0}).ok());
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(d / "nuevo.txt").constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(get(d / "nuevo.txt"), QByteArray("sin leer\r\n"));
    QVERIFY(!QFile::exists(d / "viejo.txt"));
}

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

void TestNoteStore::manyNotesLoadInListingOrderUpToCapacity() {
    // More notes than the files read ahead at a time, and a capacity that
    // ends inside such a batch.
    Dir d;
    for (int i = 0; i < 1300; ++i)
        put(d.tmp.path() + QStringLiteral("/n%1.txt").arg(i, 4, 10, QLatin1Char('0')),
            "nota " + QByteArray::number(i) + "\r\n");
    NoteStore store(d.tmp.path());
    const NoteStore::Loading loading = store.loadUserNotes(1100);
    QCOMPARE(loading.notes.size(), std::size_t(1100));
    QCOMPARE(loading.notLoaded, 200);
    for (const int i : {0, 511, 512, 1023, 1024, 1099}) {
        QCOMPARE(loading.notes[static_cast<std::size_t>(i)].name,
                 QStringLiteral("n%1").arg(i, 4, 10, QLatin1Char('0')));
        QCOMPARE(loading.notes[static_cast<std::size_t>(i)].text, QStringLiteral("nota %1").arg(i));
    }
}

void TestNoteStore::homeNoteStates_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<NoteStore::HomeState>("state");
    QTest::newRow("missing-is-first-start") << "missing" << NoteStore::HomeState::Missing;
    QTest::newRow("file") << "file" << NoteStore::HomeState::Read;
    QTest::newRow("directory") << "directory" << NoteStore::HomeState::Unreadable;
    QTest::newRow("fifo") << "fifo" << NoteStore::HomeState::Unreadable;
    QTest::newRow("broken-link") << "broken-link" << NoteStore::HomeState::Unreadable;
    QTest::newRow("link-to-a-user-note-is-that-note")
        << "link-to-note" << NoteStore::HomeState::SameFile;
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
    else if (setup == QLatin1String("link-to-note")) {
        put(d / "a.txt", "a\r\n");
        QVERIFY(QFile::link(d / "a.txt", d / "notes"));
    }
    NoteStore store(d.tmp.path());
    store.loadUserNotes(100);
    QCOMPARE(store.loadHomeNote().state, state);
    QCOMPARE(store.homeNoteProtected(),
             state == NoteStore::HomeState::Unreadable || state == NoteStore::HomeState::SameFile);
}

void TestNoteStore::unreadableHomeNoteIsNeverWritten() {
    Dir d;
    QVERIFY(QFile::link(d / "disco-no-montado/notes", d / "notes"));
    NoteStore store(d.tmp.path());
    QCOMPARE(store.loadHomeNote().state, NoteStore::HomeState::Unreadable);
    Model model;
    model.current = NoteStore::Home;
    const NoteStore::SaveReport report = save(store, model, QString(), 9375, 8850);
    QVERIFY(report.ok());
    QVERIFY(QFileInfo(d / "notes").isSymLink());
    QVERIFY(!QFileInfo::exists(d / "disco-no-montado"));
    QCOMPARE(get(d / "notes.ini"), QByteArray(" 9375  8850  0 \r\n"));
}

void TestNoteStore::saveWithFixedTabsOnly() {
    Dir d;
    NoteStore store(d.tmp.path());
    Model model;
    model.current = NoteStore::Home;
    const NoteStore::SaveReport report = save(store, model, QString(), 9375, 8850);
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
    QTest::newRow("home-note") << NoteStore::Home << QByteArray("escrito\r\n")
                               << QByteArray("leche\r\n");
    QTest::newRow("settings-tab-has-no-file")
        << NoteStore::None << QByteArray("inicio\r\n") << QByteArray("leche\r\n");
    QTest::newRow("user-note") << 1 << QByteArray("inicio\r\n") << QByteArray("escrito\r\n");
}

void TestNoteStore::saveTakesEditorTextIntoCurrentTab() {
    QFETCH(int, currentTab);
    QFETCH(QByteArray, home);
    QFETCH(QByteArray, compras);
    Dir d;
    NoteStore store(d.tmp.path());
    Model model;
    model.texts.setText(NoteStore::Home, QStringLiteral("inicio"));
    model.texts.setText(1, QStringLiteral("leche"));
    model.current = currentTab;
    model.collapsed = 1;
    store.noteAdded(QStringLiteral("Compras"));
    QVERIFY(save(store, model, QStringLiteral("escrito"), 6000, 4500).ok());
    if (currentTab != NoteStore::None)
        QCOMPARE(model.texts.text(currentTab), QStringLiteral("escrito"));
    QCOMPARE(get(d / "notes"), home);
    QCOMPARE(get(d / "Compras.txt"), compras);
    QCOMPARE(get(d / "notes.ini"), QByteArray(" 6000  4500  1 \r\n"));
    QCOMPARE(entries(d.tmp.path()).size(), 3);
}

void TestNoteStore::failingNoteDoesNotStopTheOthers() {
    Dir d;
    QVERIFY(QDir(d.tmp.path()).mkdir(QStringLiteral("mala.txt")));
    NoteStore store(d.tmp.path());
    Model model;
    model.current = NoteStore::Home;
    model.texts.setText(1, QStringLiteral("no cabe"));
    model.texts.setText(2, QStringLiteral("después"));
    const QString tooLong = QString(300, QLatin1Char('x'));
    model.texts.setText(3, QStringLiteral("nombre largo"));
    for (const QString &name : {QStringLiteral("mala"), QStringLiteral("buena"), tooLong})
        store.noteAdded(name);
    const NoteStore::SaveReport report = save(store, model, QStringLiteral("inicio"), 9375, 8850);
    QVERIFY(!report.ok());
    QCOMPARE(report.failedFiles(),
             (QStringList{QStringLiteral("mala.txt"), tooLong + QStringLiteral(".txt")}));
    // Each failure says why, for the close question and the indicator.
    for (const NoteStore::Failure &failure : report.failed) {
        QCOMPARE(failure.reason, NoteStore::Failure::Reason::WriteFailed);
        QVERIFY(failure.error.isError());
        QVERIFY(!failure.error.path.isEmpty());
    }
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
    Model model;
    const NoteStore::Loading loading = store.loadUserNotes(10);
    model.texts.setText(1, loading.notes[0].text);
    model.texts.setText(NoteStore::Home, store.loadHomeNote().text);
    model.current = NoteStore::Home;
    QVERIFY(save(store, model, QStringLiteral("inicio"), 9375, 8850).ok());
    // Only the settings file was new.
    QCOMPARE(store.writes(), 1);
    QVERIFY(save(store, model, QStringLiteral("inicio"), 9375, 8850).ok());
    QCOMPARE(store.writes(), 1);
    // notes.ini is written again only when its bytes change.
    QVERIFY(save(store, model, QStringLiteral("inicio"), 9000, 8850).ok());
    QCOMPARE(store.writes(), 2);
    QCOMPARE(get(d / "notes.ini"), QByteArray(" 9000  8850  0 \r\n"));
    // Deleted outside, it is written again with the same bytes.
    QVERIFY(QFile::remove(d / "notes.ini"));
    store.takeOutsideChanges(model.texts, {QStringLiteral("notes.ini")});
    QVERIFY(save(store, model, QStringLiteral("inicio"), 9000, 8850).ok());
    QCOMPARE(get(d / "notes.ini"), QByteArray(" 9000  8850  0 \r\n"));
}

void TestNoteStore::viewedFilesStayAsTheyAre_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("edited");
    QTest::newRow("no-final-line-end") << QByteArray("abc") << QByteArray("abc!\r\n");
    QTest::newRow("lf-line-ends") << QByteArray("uno\ndos\n") << QByteArray("uno\ndos\n!\r\n");
    QTest::newRow("lone-cr") << QByteArray("uno\rdos") << QByteArray("uno\r\ndos!\r\n");
    QTest::newRow("leading-blank-lines") << QByteArray("\r\n\r\nuno\r\n") << QByteArray("uno!\r\n");
    QTest::newRow("windows-1252") << QByteArray("a\xf1o\r\n") << QByteArray("a\xf1o!\r\n");
    QTest::newRow("invalid-utf8") << QByteArray("caf\xc3") << QByteArray("caf\xc3!\r\n");
}

void TestNoteStore::viewedFilesStayAsTheyAre() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, edited);
    Dir d;
    put(d / "notes", bytes);
    put(d / "a.txt", bytes);
    NoteStore store(d.tmp.path());
    Model model;
    const NoteStore::Loading loading = store.loadUserNotes(10);
    model.texts.setText(1, loading.notes[0].text);
    const QString home = store.loadHomeNote().text;
    model.texts.setText(NoteStore::Home, home);
    model.current = NoteStore::Home;
    // Viewed, switched away from and back, and closed: no byte changes.
    QVERIFY(save(store, model, home, 9375, 8850).ok());
    model.current = 1;
    QVERIFY(save(store, model, loading.notes[0].text, 9375, 8850).ok());
    QCOMPARE(get(d / "notes"), bytes);
    QCOMPARE(get(d / "a.txt"), bytes);
    QCOMPARE(store.writes(), 1);
    // Edited: written in the program's own form.
    QVERIFY(save(store, model, loading.notes[0].text + QLatin1Char('!'), 9375, 8850).ok());
    QCOMPARE(get(d / "a.txt"), edited);
    QCOMPARE(get(d / "notes"), bytes);
    // Saved again unchanged: nothing more to write.
    QVERIFY(save(store, model, loading.notes[0].text + QLatin1Char('!'), 9375, 8850).ok());
    QCOMPARE(store.writes(), 2);
}

void TestNoteStore::editUndoneIsNotWritten() {
    Dir d;
    put(d / "a.txt", "uno\n");
    NoteStore store(d.tmp.path());
    Model model;
    model.texts.setText(1, store.loadUserNotes(10).notes[0].text);
    model.texts.takeChanged();
    model.current = 1;
    // Typed and taken back between two saves: the file keeps its form.
    model.texts.setText(1, QStringLiteral("uno\nx"));
    QVERIFY(save(store, model, QStringLiteral("uno\n"), 1, 1).ok());
    QCOMPARE(get(d / "a.txt"), QByteArray("uno\n"));
    QCOMPARE(store.writes(), 2); // "notes" and notes.ini, both new
}

void TestNoteStore::outsideChangeMeetsNote_data() {
    QTest::addColumn<QString>("outside");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("noteText");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<bool>("tabStays");
    QTest::newRow("viewed-note-takes-changed-file")
        << "change" << false << QByteArray("de fuera\r\n") << "de fuera" << QStringList() << true;
    QTest::newRow("edited-note-is-written-and-outside-text-kept")
        << "change" << true << QByteArray("mio\r\n") << "mio"
        << QStringList{QStringLiteral("a (conflicto 2026-12-24 21.05)")} << true;
    QTest::newRow("viewed-note-goes-with-deleted-file")
        << "delete" << false << QByteArray("<missing>") << "" << QStringList() << false;
    QTest::newRow("edited-note-is-written-again")
        << "delete" << true << QByteArray("mio\r\n") << "mio" << QStringList() << true;
    QTest::newRow("file-replaced-by-same-bytes-is-left-alone")
        << "same-bytes" << false << QByteArray("uno\r\n") << "uno" << QStringList() << true;
    QTest::newRow("edit-meets-same-bytes-is-written")
        << "same-bytes" << true << QByteArray("mio\r\n") << "mio" << QStringList() << true;
}

void TestNoteStore::outsideChangeMeetsNote() {
    QFETCH(QString, outside);
    QFETCH(bool, edited);
    QFETCH(QByteArray, file);
    QFETCH(QString, noteText);
    QFETCH(QStringList, added);
    QFETCH(bool, tabStays);
    Dir d;
    put(d / "notes", "inicio\r\n");
    put(d / "a.txt", "uno\r\n");
    NoteStore store(d.tmp.path());
    store.setClock([] { return QDateTime(QDate(2026, 12, 24), QTime(21, 5, 59)); });
    Model model;
    model.texts.setText(1, store.loadUserNotes(10).notes[0].text);
    model.texts.setText(NoteStore::Home, store.loadHomeNote().text);
    model.texts.takeChanged();
    model.current = 1;
    QVERIFY(save(store, model, QStringLiteral("uno"), 9375, 8850).ok());
    const int writesBefore = store.writes();
    if (outside == QLatin1String("change")) {
        put(d / "a.txt", "de fuera\r\n");
    } else if (outside == QLatin1String("delete")) {
        QVERIFY(QFile::remove(d / "a.txt"));
    } else {
        // Another inode under the same name, as an editor that saves by rename makes.
        const QString other = d / "otro";
        put(other, "uno\r\n");
        QVERIFY(::rename(QFile::encodeName(other).constData(),
                         QFile::encodeName(d / "a.txt").constData()) == 0);
    }
    const QString editor = edited ? QStringLiteral("mio") : QStringLiteral("uno");
    model.texts.setText(1, editor);
    const NoteStore::Changes changes =
        store.takeOutsideChanges(model.texts, {QStringLiteral("a.txt")});
    QVERIFY(save(store, model, model.texts.text(1).value_or(QString()), 9375, 8850).ok());
    QCOMPARE(get(d / "a.txt"), file);
    QCOMPARE(changes.addedNotes, added);
    QCOMPARE(changes.conflicts, added);
    if (tabStays)
        QCOMPARE(model.texts.text(1), noteText);
    if (!added.isEmpty()) {
        // The text from disk is a note of its own, on disk too.
        QCOMPARE(model.texts.text(2), QStringLiteral("de fuera"));
        QCOMPARE(get(d / "a (conflicto 2026-12-24 21.05).txt"), QByteArray("de fuera\r\n"));
    }
    QCOMPARE(changes.removed, tabStays ? std::vector<int>{} : std::vector<int>{1});
    QCOMPARE(changes.deleted, tabStays ? QStringList() : QStringList{QStringLiteral("a")});
    QCOMPARE(changes.replaced.count(1), std::size_t(outside == QLatin1String("change") && !edited));
    // Nothing written for a note that was only viewed, whatever happened outside.
    if (!edited)
        QCOMPARE(store.writes(), writesBefore);
}

void TestNoteStore::changeFoundOnlyAtTheWrite() {
    // No notice of the change came: the save itself finds it before writing.
    Dir d;
    put(d / "a.txt", "uno\r\n");
    NoteStore store(d.tmp.path());
    store.setClock([] { return QDateTime(QDate(2026, 1, 2), QTime(3, 4)); });
    Model model;
    model.texts.setText(1, store.loadUserNotes(10).notes[0].text);
    model.current = 1;
    put(d / "a.txt", "de otro programa, más largo\r\n");
    const NoteStore::SaveReport report = save(store, model, QStringLiteral("mio"), 1, 1);
    QVERIFY(report.ok());
    QCOMPARE(get(d / "a.txt"), QByteArray("mio\r\n"));
    QCOMPARE(report.changes.addedNotes,
             QStringList{QStringLiteral("a (conflicto 2026-01-02 03.04)")});
    QCOMPARE(get(d / "a (conflicto 2026-01-02 03.04).txt"),
             QByteArray("de otro programa, m\xc3\xa1s largo\r\n"));
}

void TestNoteStore::outsideChangeAfterAConflict_data() {
    QTest::addColumn<QByteArray>("between"); // what the other program saves in between, if anything
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QStringList>("conflicts");
    QTest::addColumn<QString>("noteText");
    // An editor that had the file open saves its buffer again: it never read
    // the text this program wrote, and that text stays.
    QTest::newRow("editor-saving-again-is-a-conflict-again")
        << QByteArray() << QByteArray("suyo, otra vez\r\n")
        << QStringList{QStringLiteral("a (conflicto 2026-12-24 21.05) 2")} << "mio";
    QTest::newRow("same-text-saved-again-is-a-conflict-again")
        << QByteArray() << QByteArray("suyo\r\n")
        << QStringList{QStringLiteral("a (conflicto 2026-12-24 21.05) 2")} << "mio";
    // Once the other program has saved this program's text (without the
    // last line end, as some editors do), a change of the other's is an ordinary one.
    QTest::newRow("change-after-the-text-was-taken-is-taken")
        << QByteArray("mio") << QByteArray("suyo, con lo mio\r\n") << QStringList()
        << "suyo, con lo mio";
}

// The user's text, written over the other program's after a conflict, is
// never replaced unseen by that program's next save.
void TestNoteStore::outsideChangeAfterAConflict() {
    QFETCH(QByteArray, between);
    QFETCH(QByteArray, second);
    QFETCH(QStringList, conflicts);
    QFETCH(QString, noteText);
    Dir d;
    put(d / "notes", "inicio\r\n");
    put(d / "a.txt", "uno\r\n");
    NoteStore store(d.tmp.path());
    store.setClock([] { return QDateTime(QDate(2026, 12, 24), QTime(21, 5, 59)); });
    Model model;
    model.texts.setText(1, store.loadUserNotes(10).notes[0].text);
    model.texts.setText(NoteStore::Home, store.loadHomeNote().text);
    model.texts.takeChanged();
    model.current = 1;
    model.texts.setText(1, QStringLiteral("mio"));
    put(d / "a.txt", "suyo\r\n");
    const NoteStore::Changes first =
        store.takeOutsideChanges(model.texts, {QStringLiteral("a.txt")});
    QCOMPARE(first.conflicts, QStringList{QStringLiteral("a (conflicto 2026-12-24 21.05)")});
    QCOMPARE(get(d / "a.txt"), QByteArray("mio\r\n"));
    if (!between.isEmpty()) {
        put(d / "a.txt", between);
        QVERIFY(!store.takeOutsideChanges(model.texts, {QStringLiteral("a.txt")}).any());
    }

    put(d / "a.txt", second);
    const NoteStore::Changes again =
        store.takeOutsideChanges(model.texts, {QStringLiteral("a.txt")});
    QVERIFY(save(store, model, model.texts.text(1).value_or(QString()), 1, 1).ok());
    QCOMPARE(again.conflicts, conflicts);
    QCOMPARE(model.texts.text(1), noteText);
    QCOMPARE(get(d / "a.txt"),
             NoteFileFormat::encodeUtf8(noteText.toUtf8(), NoteFileFormat::Encoding::Utf8));
    if (!conflicts.isEmpty())
        QCOMPARE(get(d / (conflicts[0] + QStringLiteral(".txt")).toUtf8().constData()), second);
}

void TestNoteStore::noteAddedOutsideGetsATab() {
    Dir d;
    put(d / "a.txt", "a\r\n");
    NoteStore store(d.tmp.path());
    Model model;
    model.texts.setText(1, store.loadUserNotes(10).notes[0].text);
    put(d / "nueva.txt", "nueva\r\n");
    put(d / ".oculta.txt", "no\r\n");
    QVERIFY(QFile::link(d / "a.txt", d / "enlace.txt"));
    const NoteStore::Changes changes = store.takeOutsideChanges(
        model.texts, {QStringLiteral("nueva.txt"), QStringLiteral(".oculta.txt"),
                      QStringLiteral("enlace.txt"), QStringLiteral("notes.ini")});
    // A new link to a note already shown is no second tab.
    QCOMPARE(changes.addedNotes, QStringList{QStringLiteral("nueva")});
    QCOMPARE(model.texts.text(2), QStringLiteral("nueva"));
    model.current = NoteStore::Home;
    QVERIFY(save(store, model, QString(), 1, 1).ok());
    QCOMPARE(store.writes(), 2); // "notes" and notes.ini, both new
    QVERIFY(QFileInfo(d / "enlace.txt").isSymLink());
    QCOMPARE(get(d / "nueva.txt"), QByteArray("nueva\r\n"));
}

void TestNoteStore::linkedFilesLoadOnce() {
    Dir d;
    put(d / "a.txt", "a\r\n");
    QVERIFY(QFile::link(d / "a.txt", d / "b.txt"));
    QCOMPARE(::link(QFile::encodeName(d / "a.txt").constData(),
                    QFile::encodeName(d / "c.txt").constData()),
             0);
    NoteStore store(d.tmp.path());
    const NoteStore::Loading loading = store.loadUserNotes(10);
    QCOMPARE(loading.notes.size(), std::size_t(1));
    QCOMPARE(loading.notes[0].name, QStringLiteral("a"));
    QCOMPARE(loading.sameFile, (QStringList{QStringLiteral("b.txt"), QStringLiteral("c.txt")}));
    Model model;
    model.texts.setText(1, loading.notes[0].text);
    model.current = 1;
    QVERIFY(save(store, model, QStringLiteral("nuevo"), 1, 1).ok());
    QCOMPARE(get(d / "a.txt"), QByteArray("nuevo\r\n"));
    // The symbolic link stays one, and shows the new text.
    QVERIFY(QFileInfo(d / "b.txt").isSymLink());
    QCOMPARE(get(d / "b.txt"), QByteArray("nuevo\r\n"));
}

void TestNoteStore::readOnlyNoteIsNeverReplaced() {
    Dir d;
    put(d / "a.txt", "fijo\r\n");
    QVERIFY(QFile::setPermissions(d / "a.txt", QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                   QFileDevice::ReadOther));
    NoteStore store(d.tmp.path());
    Model model;
    model.texts.setText(1, store.loadUserNotes(10).notes[0].text);
    QVERIFY(store.isReadOnly(1));
    model.current = 1;
    // Even as root, whom the permission would not stop.
    const NoteStore::SaveReport report = save(store, model, QStringLiteral("otro"), 1, 1);
    QCOMPARE(report.failedFiles(), QStringList{QStringLiteral("a.txt")});
    QCOMPARE(report.failed[0].reason, NoteStore::Failure::Reason::ReadOnly);
    QCOMPARE(get(d / "a.txt"), QByteArray("fijo\r\n"));
    QVERIFY(!(QFileInfo(d / "a.txt").permissions() & QFileDevice::WriteOwner));
}

void TestNoteStore::linkOutOfTheFolderIsShownNeverWritten_data() {
    QTest::addColumn<bool>("linkedAtStart");
    // The link was there when the notes were read.
    QTest::newRow("link-read-at-start-is-read-only") << true;
    // A sync tool put the link in place of a note being edited: its text
    // must not come into the folder as a conflict note either.
    QTest::newRow("link-put-over-an-edited-note") << false;
}

void TestNoteStore::linkOutOfTheFolderIsShownNeverWritten() {
    QFETCH(bool, linkedAtStart);
    QTemporaryDir base;
    const QString folder = base.path() + QStringLiteral("/notas");
    const QString outside = base.path() + QStringLiteral("/.bashrc");
    QVERIFY(QDir().mkdir(folder));
    put(outside, "export PATH=/usr/bin\n");
    const QString note = folder + QStringLiteral("/a.txt");
    if (linkedAtStart)
        QVERIFY(QFile::link(outside, note));
    else
        put(note, "mio\r\n");
    NoteStore store(folder);
    store.setClock([] { return QDateTime(QDate(2026, 12, 24), QTime(21, 5)); });
    Model model;
    model.texts.setText(1, store.loadUserNotes(10).notes[0].text);
    model.texts.takeChanged();
    model.current = 1;
    QCOMPARE(store.isReadOnly(1), linkedAtStart);
    if (!linkedAtStart) {
        QVERIFY(QFile::remove(note));
        QVERIFY(QFile::link(outside, note));
    }
    const NoteStore::SaveReport report = save(store, model, QStringLiteral("escrito"), 1, 1);
    QCOMPARE(report.failedFiles(), QStringList{QStringLiteral("a.txt")});
    QVERIFY(report.changes.conflicts.isEmpty());
    QCOMPARE(get(outside), QByteArray("export PATH=/usr/bin\n"));
    QVERIFY(QFileInfo(note).isSymLink());
    // Nothing of the outside file came into the folder.
    for (const QString &name : entries(folder)) {
        if (!QFileInfo(folder + QLatin1Char('/') + name).isSymLink())
            QVERIFY2(!get(folder + QLatin1Char('/') + name).contains("PATH"), qPrintable(name));
    }
}

void TestNoteStore::noteOfA244ByteNameSavesAndKeepsItsConflicts() {
    Dir d;
    // 244 bytes, where the temporary file of a save is longer than a name
    // may be.
    const QString name = QString(240, QLatin1Char('n'));
    const QString path = d.tmp.path() + QLatin1Char('/') + name + QStringLiteral(".txt");
    put(path, "uno\r\n");
    NoteStore store(d.tmp.path());
    store.setClock([] { return QDateTime(QDate(2026, 12, 24), QTime(21, 5)); });
    Model model;
    const NoteStore::Loading loading = store.loadUserNotes(10);
    QCOMPARE(loading.notes.size(), std::size_t(1));
    model.texts.setText(1, loading.notes[0].text);
    model.current = 1;
    NoteStore::SaveReport report = save(store, model, QStringLiteral("dos"), 1, 1);
    QVERIFY2(report.ok(), qPrintable(report.failedFiles().join(QLatin1Char('\n'))));
    QCOMPARE(get(path), QByteArray("dos\r\n"));
    // Changed outside while edited: the outside text is a note whose name,
    // cut to fit, makes a file.
    put(path, "de fuera\r\n");
    report = save(store, model, QStringLiteral("tres"), 1, 1);
    QVERIFY2(report.ok(), qPrintable(report.failedFiles().join(QLatin1Char('\n'))));
    QCOMPARE(get(path), QByteArray("tres\r\n"));
    QCOMPARE(report.changes.conflicts.size(), 1);
    const QString conflict = report.changes.conflicts[0] + QStringLiteral(".txt");
    QVERIFY(conflict.endsWith(QStringLiteral(" (conflicto 2026-12-24 21.05).txt")));
    QCOMPARE(QFile::encodeName(conflict).size(), 255);
    QCOMPARE(get(d.tmp.path() + QLatin1Char('/') + conflict), QByteArray("de fuera\r\n"));
    QCOMPARE(entries(d.tmp.path()).size(), 4); // the notes, "notes" and notes.ini
}

void TestNoteStore::failedListingIsReported() {
    Dir d;
    NoteStore store(d / "no-existe");
    const NoteStore::Loading loading = store.loadUserNotes(10);
    QVERIFY(loading.notes.empty());
    QCOMPARE(loading.listingError.kind, FileError::Kind::Missing);
    QCOMPARE(loading.listingError.path, d / "no-existe");
}

void TestNoteStore::sameCaptionTwiceKeepsTheLaterText() {
    Dir d;
    NoteStore store(d.tmp.path());
    Model model;
    model.current = NoteStore::Home;
    model.texts.setText(1, QStringLiteral("primera"));
    model.texts.setText(2, QStringLiteral("segunda"));
    store.noteAdded(QStringLiteral("x"));
    store.noteAdded(QStringLiteral("x"));
    QVERIFY(save(store, model, QString(), 1, 1).ok());
    QCOMPARE(get(d / "x.txt"), QByteArray("segunda\r\n"));
}

void TestNoteStore::windows1252NoteStaysWindows1252() {
    Dir d;
    put(d / "viejo.txt", "a\xf1o\r\n");
    NoteStore store(d.tmp.path());
    Model model;
    const NoteStore::Loading loading = store.loadUserNotes(10);
    QCOMPARE(loading.notes[0].text, QStringLiteral("año"));
    model.current = 1;
    QVERIFY(save(store, model, QStringLiteral("año nuevo"), 1, 1).ok());
    QCOMPARE(get(d / "viejo.txt"), QByteArray("a\xf1o nuevo\r\n"));
    QVERIFY(save(store, model, QStringLiteral("año ✓"), 1, 1).ok());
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

void TestNoteStore::textsLeftOnDiskLoadAsTheyWouldBeRead_data() {
    QTest::addColumn<int>("capacity");
    QTest::newRow("every-note") << 100;
    QTest::newRow("capacity-ends-the-notes") << 4;
}

// Loading without reading the texts finds the same notes, and leaves the same
// files alone, as loading with them.
void TestNoteStore::textsLeftOnDiskLoadAsTheyWouldBeRead() {
    QFETCH(int, capacity);
    Dir d;
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"})
        put(d / name, QByteArray(name) + "\r\n");
    QVERIFY(QFile::link(d / "a.txt", d / "a2.txt")); // a link to a note
    QCOMPARE(::link(QFile::encodeName(d / "c.txt").constData(),
                    QFile::encodeName(d / "c2.txt").constData()),
             0);                                       // a second name of one file
    QVERIFY(QFile::link(d / "falta", d / "rota.txt")); // a broken link
    QVERIFY(QDir(d.tmp.path()).mkdir(QStringLiteral("carpeta.txt")));
    put(d / "notes.sync-conflict-20261224-210507-ABCDEFG", "copia\r\n");
    const QByteArray undecodable = QFile::encodeName(d.tmp.path()) + "/caf\xe9.txt";
    const int fd = ::open(undecodable.constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    QVERIFY(QFile::setPermissions(d / "e.txt", QFileDevice::ReadOwner));

    NoteStore read(d.tmp.path());
    NoteStore later(d.tmp.path());
    const NoteStore::Loading byReading = read.loadUserNotes(capacity);
    const NoteStore::Loading byLooking = later.loadUserNotes(capacity, NoteStore::Texts::Later);
    QCOMPARE(toldBy(byLooking), toldBy(byReading));
    NoteTexts texts;
    for (int note = 1; note <= static_cast<int>(byLooking.notes.size()); ++note) {
        QVERIFY(!later.textRead(note));
        QCOMPARE(later.readText(texts, note), true);
        QCOMPARE(texts.text(note), byReading.notes[static_cast<std::size_t>(note - 1)].text);
        QCOMPARE(later.isReadOnly(note), read.isReadOnly(note));
    }
    ::unlink(undecodable.constData());
}

void TestNoteStore::unreadableNoteIsToldWhenItsTextWaits() {
    Dir d;
    put(d / "secreto.txt", "no tocar\r\n");
    put(d / "libre.txt", "libre\r\n");
    QVERIFY(QFile::setPermissions(d / "secreto.txt", QFileDevice::WriteOwner));
    const std::optional<QString> seen = loadAsUnprivileged(d.tmp.path(), NoteStore::Texts::Later);
    if (!seen)
        QSKIP("no unprivileged user can reach the temporary directory");
    QCOMPARE(*seen, QStringLiteral("unreadable: secreto.txt; notes: libre"));
}

void TestNoteStore::noteNotReadIsReadWhenWanted_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("text");
    QTest::newRow("as-it-was") << QString() << true << QStringLiteral("B");
    QTest::newRow("replaced-outside-reads-the-new-text")
        << QStringLiteral("replaced") << true << QStringLiteral("de fuera");
    QTest::newRow("folder-in-its-place-reads-nothing")
        << QStringLiteral("folder") << false << QString();
}

void TestNoteStore::noteNotReadIsReadWhenWanted() {
    QFETCH(QString, meanwhile);
    QFETCH(bool, read);
    QFETCH(QString, text);
    Dir d;
    put(d / "b.txt", "B\r\n");
    NoteStore store(d.tmp.path());
    QCOMPARE(store.loadUserNotes(10, NoteStore::Texts::Later).notes.size(), std::size_t(1));
    if (meanwhile == QLatin1String("replaced")) {
        put(d / ".otro", "de fuera\r\n");
        QCOMPARE(::rename(QFile::encodeName(d / ".otro").constData(),
                          QFile::encodeName(d / "b.txt").constData()),
                 0);
    } else if (meanwhile == QLatin1String("folder")) {
        QVERIFY(QFile::remove(d / "b.txt"));
        QVERIFY(QDir(d.tmp.path()).mkdir(QStringLiteral("b.txt")));
    }
    Model model;
    QCOMPARE(store.readText(model.texts, 1), read);
    QCOMPARE(store.textRead(1), read);
    QCOMPARE(model.texts.text(1), text);
    // A note whose text could not be read is never written: what is in its
    // place stays as it is.
    QCOMPARE(store.isReadOnly(1), !read);
    QVERIFY(store.saveAll(model.texts, {1, 1, 0}).ok());
    if (!read)
        QVERIFY(QFileInfo(d / "b.txt").isDir());
    else
        QCOMPARE(get(d / "b.txt"), text.toUtf8() + "\r\n");
}

void TestNoteStore::noteNotReadIsNeverWritten() {
    Dir d;
    put(d / "notes", "inicio\r\n");
    put(d / "b.txt", "B\r\n");
    NoteStore store(d.tmp.path());
    store.loadUserNotes(10, NoteStore::Texts::Later);
    Model model;
    QCOMPARE(store.loadHomeNote(model.texts), NoteStore::HomeState::Read);
    QCOMPARE(model.texts.text(NoteStore::Home), QStringLiteral("inicio"));
    // A text put in the table over a note never read (a stale or empty
    // buffer) does not reach the file: what the file holds was never seen.
    model.texts.setText(1, QString());
    QVERIFY(store.saveAll(model.texts, {1, 1, 0}).ok());
    QCOMPARE(get(d / "b.txt"), QByteArray("B\r\n"));
    QCOMPARE(store.writes(), 1); // notes.ini alone
    // Deleted outside, it goes as a note never edited does.
    QVERIFY(QFile::remove(d / "b.txt"));
    const NoteStore::Changes changes =
        store.takeOutsideChanges(model.texts, {QStringLiteral("b.txt")});
    QCOMPARE(changes.removed, std::vector<int>{1});
    QCOMPARE(changes.deleted, QStringList{QStringLiteral("b")});
    QVERIFY(!QFile::exists(d / "b.txt"));
}

void TestNoteStore::backgroundSaveWritesTheTextMadeThere() {
    Dir d;
    put(d / "notes", "inicio\r\n");
    put(d / "a.txt", "uno\r\n");
    put(d / "b.txt", "otra\r\n");
    put(d / "notes.ini", " 1  1  0 \r\n");
    NoteStore store(d.tmp.path());
    Model model;
    const NoteStore::Loading loading = store.loadUserNotes(10);
    model.texts.setText(1, loading.notes[0].text);
    model.texts.setText(2, loading.notes[1].text);
    model.texts.setText(NoteStore::Home, store.loadHomeNote().text);
    QVERIFY(store.loadSettings());
    model.texts.takeChanged();
    // Another note changed too: it goes with the same save.
    model.texts.setText(2, QStringLiteral("otra más"));
    QByteArray saved;
    const std::optional<NoteStore::SaveReport> report =
        saveInTheBackground(store, model, 1, QStringLiteral("dos"), &saved);
    QVERIFY(report);
    QVERIFY(report->ok());
    QVERIFY(!report->lookNeeded);
    QCOMPARE(saved, QByteArray("dos"));
    QCOMPARE(get(d / "a.txt"), QByteArray("dos\r\n"));
    QCOMPARE(get(d / "b.txt"), QByteArray("otra m\xc3\xa1s\r\n"));
    QCOMPARE(get(d / "notes"), QByteArray("inicio\r\n"));
    QCOMPARE(store.writes(), 2);
    // What was written is what was last written: the same text again
    // writes nothing, in the background or not.
    model.texts.setText(1, QStringLiteral("dos"));
    QVERIFY(saveInTheBackground(store, model, 1, QStringLiteral("dos")));
    QVERIFY(store.saveAll(model.texts, {1, 1, 0}).ok());
    QCOMPARE(store.writes(), 2);
    QVERIFY(store.flushed());
}

void TestNoteStore::backgroundSaveLeavesWhatNeedsALook_data() {
    QTest::addColumn<QString>("note");
    // saveAll() alone writes these: a file to make, a refusal to report.
    QTest::newRow("new-note") << "new";
    QTest::newRow("read-only-note") << "read-only";
    QTest::newRow("home-note-at-the-first-start") << "first-start";
}

void TestNoteStore::backgroundSaveLeavesWhatNeedsALook() {
    QFETCH(QString, note);
    Dir d;
    if (note != QLatin1String("first-start"))
        put(d / "notes", "inicio\r\n");
    put(d / "a.txt", "uno\r\n");
    if (note == QLatin1String("read-only"))
        QVERIFY(QFile::setPermissions(d / "a.txt", QFileDevice::ReadOwner));
    NoteStore store(d.tmp.path());
    Model model;
    model.texts.setText(1, store.loadUserNotes(10).notes[0].text);
    model.texts.setText(NoteStore::Home, store.loadHomeNote().text);
    model.texts.takeChanged();
    int shown = note == QLatin1String("first-start") ? NoteStore::Home : 1;
    if (note == QLatin1String("new"))
        shown = store.noteAdded(QStringLiteral("nueva"));
    QVERIFY(!saveInTheBackground(store, model, shown, QStringLiteral("escrito")));
    QVERIFY(!store.saving());
    // The save that takes its place says what it could not write.
    model.current = shown;
    const NoteStore::SaveReport report = save(store, model, QStringLiteral("escrito"), 1, 1);
    QCOMPARE(report.ok(), note != QLatin1String("read-only"));
    if (note == QLatin1String("read-only"))
        QCOMPARE(get(d / "a.txt"), QByteArray("uno\r\n"));
}

void TestNoteStore::fileChangedBeforeABackgroundSaveIsKept() {
    Dir d;
    put(d / "notes", "inicio\r\n");
    put(d / "a.txt", "uno\r\n");
    NoteStore store(d.tmp.path());
    store.setClock([] { return QDateTime(QDate(2026, 12, 24), QTime(21, 5)); });
    Model model;
    model.texts.setText(1, store.loadUserNotes(10).notes[0].text);
    model.texts.setText(NoteStore::Home, store.loadHomeNote().text);
    model.texts.takeChanged();
    // Another editor saves over the note, by rename, before the save begins.
    put(d / ".otro", "de fuera\r\n");
    QCOMPARE(::rename(QFile::encodeName(d / ".otro").constData(),
                      QFile::encodeName(d / "a.txt").constData()),
             0);
    QByteArray saved;
    const std::optional<NoteStore::SaveReport> report =
        saveInTheBackground(store, model, 1, QStringLiteral("mío"), &saved);
    QVERIFY(report);
    QVERIFY(report->lookNeeded);
    QCOMPARE(get(d / "a.txt"), QByteArray("de fuera\r\n"));
    // The save that looks first keeps both texts.
    model.texts.setUtf8(1, saved);
    const NoteStore::SaveReport looked = store.saveAll(model.texts, {1, 1, 0});
    QVERIFY(looked.ok());
    QCOMPARE(looked.changes.conflicts,
             QStringList{QStringLiteral("a (conflicto 2026-12-24 21.05)")});
    QCOMPARE(get(d / "a.txt"), QByteArray("m\xc3\xado\r\n"));
    QCOMPARE(get(d / "a (conflicto 2026-12-24 21.05).txt"), QByteArray("de fuera\r\n"));
}

void TestNoteStore::flushAfterTheRenameLeavesTheFileInPlace() {
    Dir d;
    put(d / "notes", "inicio\r\n");
    NoteStore store(d.tmp.path());
    Model model;
    model.texts.setText(NoteStore::Home, store.loadHomeNote().text);
    model.texts.takeChanged();
    model.texts.setText(NoteStore::Home, QStringLiteral("nuevo"));
    QVERIFY(store.saveAll(model.texts, {1, 1, 0}, std::nullopt, NoteStore::Flush::Later).ok());
    // In place at once, for every reader; on the disk once flushed() says so.
    QCOMPARE(get(d / "notes"), QByteArray("nuevo\r\n"));
    QCOMPARE(entries(d.tmp.path()),
             (QStringList{QStringLiteral("notes"), QStringLiteral("notes.ini")}));
    QVERIFY(store.flushed());
    QCOMPARE(store.writes(), 2);
}

void TestNoteStore::everyTextIsKeptAsAVersion_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<QStringList>("versions"); // file, text, origin (0 written here,
                                               // 1 from outside, 2 sync copy, 3 before deletion)
    const QString conflict = QStringLiteral("a (conflicto 2026-12-24 21.05).txt");
    QTest::newRow("text-written-and-the-one-it-replaced")
        << "edit" << QStringList{"a.txt|uno|1", "a.txt|mio|0"};
    QTest::newRow("outside-text-replacing-one-and-the-one-it-replaced")
        << "outside" << QStringList{"a.txt|uno|1", "a.txt|de fuera|1"};
    QTest::newRow("both-sides-of-a-conflict")
        << "conflict"
        << QStringList{"a.txt|uno|1", "a.txt|de fuera|1", "a.txt|mio|0", conflict + "|de fuera|0"};
    QTest::newRow("sync-copy-as-it-arrives")
        << "sync-copy" << QStringList{"a.sync-conflict-20261224-210507-ABCDEFG.txt|copia|2"};
    QTest::newRow("note-added-outside") << "added" << QStringList{"b.txt|otra|1"};
    QTest::newRow("last-text-of-a-note-deleted-outside")
        << "deleted-outside" << QStringList{"a.txt|uno|3"};
    QTest::newRow("last-text-of-a-note-deleted-here")
        << "deleted-here" << QStringList{"a.txt|sin guardar|3"};
    QTest::newRow("note-only-looked-at-keeps-nothing") << "nothing" << QStringList();
}

// What the store hands its history, in order, on the store's thread.
void TestNoteStore::everyTextIsKeptAsAVersion() {
    QFETCH(QString, event);
    QFETCH(QStringList, versions);
    Dir d;
    put(d / "notes", "inicio\r\n");
    put(d / "a.txt", "uno\r\n");
    auto kept = std::make_shared<std::pair<std::mutex, QStringList>>();
    NoteStore store(d.tmp.path());
    store.setClock([] { return QDateTime(QDate(2026, 12, 24), QTime(21, 5, 59)); });
    store.keepVersionsWith([kept]() -> NoteWriter::Keeper {
        return [kept](const std::vector<NoteWriter::Version> &given) {
            const std::lock_guard lock(kept->first);
            for (const NoteWriter::Version &version : given)
                kept->second.append(QStringLiteral("%1|%2|%3")
                                        .arg(version.fileName, QString::fromUtf8(version.utf8Text))
                                        .arg(int(version.origin)));
            return true;
        };
    });
    Model model;
    model.texts.setText(1, store.loadUserNotes(10).notes[0].text);
    model.texts.setText(NoteStore::Home, store.loadHomeNote().text);
    model.texts.takeChanged();
    model.current = 1;
    QVERIFY(save(store, model, QStringLiteral("uno"), 1, 1).ok());
    const auto outside = [&](const QString &fileName) {
        store.takeOutsideChanges(model.texts, {fileName});
    };
    if (event == QLatin1String("edit")) {
        QVERIFY(save(store, model, QStringLiteral("mio"), 1, 1).ok());
    } else if (event == QLatin1String("outside")) {
        put(d / "a.txt", "de fuera\r\n");
        outside(QStringLiteral("a.txt"));
    } else if (event == QLatin1String("conflict")) {
        model.texts.setText(1, QStringLiteral("mio"));
        put(d / "a.txt", "de fuera\r\n");
        outside(QStringLiteral("a.txt"));
    } else if (event == QLatin1String("sync-copy")) {
        put(d / "a.sync-conflict-20261224-210507-ABCDEFG.txt", "copia\r\n");
        outside(QStringLiteral("a.sync-conflict-20261224-210507-ABCDEFG.txt"));
    } else if (event == QLatin1String("added")) {
        put(d / "b.txt", "otra\r\n");
        outside(QStringLiteral("b.txt"));
    } else if (event == QLatin1String("deleted-outside")) {
        QVERIFY(QFile::remove(d / "a.txt"));
        outside(QStringLiteral("a.txt"));
    } else if (event == QLatin1String("deleted-here")) {
        QVERIFY(store.removeNote(1, "sin guardar"));
    }
    QVERIFY(store.flushed());
    const std::lock_guard lock(kept->first);
    QCOMPARE(kept->second, versions);
}

QTEST_APPLESS_MAIN(TestNoteStore)
#include "tst_notestore.moc"
