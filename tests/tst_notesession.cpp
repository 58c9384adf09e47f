#include "notesession.h"

#include "folderwatcher.h"
#include "versionreader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QScopeGuard>

#include <atomic>
#include <cstdio>
#include <memory>
#include <semaphore>
#include <thread>

#include <sys/mount.h>

using NoteId = NoteSession::NoteId;
Q_DECLARE_METATYPE(NoteSession::NoteId)

namespace {

// A session over a temporary program directory, with an editor that is a
// string and a window of a fixed size.
struct Session {
    explicit Session(int pauseMs = 60000)
        : pauseMs(pauseMs) {}

    // Starts the session on the files put so far, as a start of the program.
    NoteSession::Loaded load() {
        NoteSession::Services services{
            dir.path(),
            state.path() + QStringLiteral("/quillet-notes"),
            new FolderWatcher(dir.path(), FolderWatcher::Timings(), watcherStarts),
            {pauseMs}};
        notes = std::make_unique<NoteSession>(services);
        notes->setView({[this] { return editor; },
                        [] {
                            return SettingsFormat::Window{9375, 8850, 0};
                        },
                        [this] { return place; }});
        notes->setClock([] { return QDateTime(QDate(2026, 12, 24), QTime(21, 5, 7)); });
        return notes->load();
    }

    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    void put(const QString &name, const QByteArray &bytes) const {
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray get(const QString &name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    NoteId named(const QString &name) const {
        for (int i = 0; i < notes->count(); ++i) {
            if (notes->name(notes->noteAt(i)) == name)
                return notes->noteAt(i);
        }
        return NoteSession::NoNote;
    }
    // Shows a note in the editor, as a tab switch does.
    void show(const QString &name) { editor = notes->show(named(name)); }

    // The editor's text is made later, on the store's thread, as the window's
    // editor makes it; it waits there until `release()`, as a large note's
    // conversion would take its time.
    void slowEditor() {
        notes->setView({[this] { return editor; },
                        [] {
                            return SettingsFormat::Window{9375, 8850, 0};
                        },
                        [this] { return place; },
                        [this] {
                            return [this, text = editor] {
                                making = true;
                                gate.acquire();
                                return text;
                            };
                        }});
    }
    void release() { gate.release(); }

    int pauseMs;
    FolderWatcher::Start watcherStarts = FolderWatcher::Start::Now;
    QTemporaryDir dir;
    QTemporaryDir state;
    QString editor;
    // Where the editor's cursor and first line stand.
    NoteSession::EditorPlace place;
    std::atomic<bool> making = false; // the text of a save is being made
    std::binary_semaphore gate{0};
    std::unique_ptr<NoteSession> notes;
};

QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestNoteSession : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qRegisterMetaType<NoteSession::NoteId>();
        // Deleted notes go to a trash of the test's own.
        QVERIFY(m_dataHome.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
    }
    void notesKeepTheirIdentity();
    void watcherLeftForTheListingSeesWhatFollows();
    void pauseInTypingSaves();
    void outsideChangeMeetsNote_data();
    void outsideChangeMeetsNote();
    void switchWritesTheNoteLeftBeforeItReturns_data();
    void switchWritesTheNoteLeftBeforeItReturns();
    void shownNoteDeletedOutsideGivesWayToTheHomeNote();
    void syncToolCopiesAreNotes_data();
    void syncToolCopiesAreNotes();
    void sessionEndKeepsWhatCannotBeWritten();
    void lastPlaceTakesWhatNoOtherPlaceCan();
    void commitLastsUntilTheNextEdit();
    void fullDiskAtTheEndKeepsTheTextInTheReserve();
    void damagedReserveNeverStopsTheStart_data();
    void damagedReserveNeverStopsTheStart();
    void noteLeftComesBack_data();
    void noteLeftComesBack();
    void removedNoteGoesToTheTrash();
    void removedNoteNeverShownKeepsItsTextInTheHistory_data();
    void removedNoteNeverShownKeepsItsTextInTheHistory();
    void trashThatCannotTakeTheFileKeepsTheNote();
    void noteIsReadWhenItsTextIsWanted();
    void pauseSaveWritesTheTextOfItsMoment();
    void laterSaveWaitsForOneUnderWay_data();
    void laterSaveWaitsForOneUnderWay();
    void pauseEndedDuringASaveSavesWhoeverTakesItIn();
    void closeFlushesEverything();
    void syncToolFilesAreNoChange();

private:
    QTemporaryDir m_dataHome;
};

void TestNoteSession::watcherLeftForTheListingSeesWhatFollows() {
    Session s;
    s.watcherStarts = FolderWatcher::Start::Later;
    s.put(QStringLiteral("notes"), "inicio\r\n");
    s.put(QStringLiteral("a.txt"), "A\r\n");
    s.load();
    auto *watcher = s.notes->findChild<FolderWatcher *>();
    QVERIFY(watcher && watcher->isWatching());
    s.put(QStringLiteral("b.txt"), "B\r\n");
    QVERIFY(watcher->hasChanges());
    s.notes->takeOutsideChanges();
    QCOMPARE(s.notes->userNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

void TestNoteSession::notesKeepTheirIdentity() {
    Session s;
    s.put(QStringLiteral("notes"), "inicio\r\n");
    s.put(QStringLiteral("a.txt"), "A\r\n");
    s.put(QStringLiteral("b.txt"), "B\r\n");
    s.load();
    QCOMPARE(s.notes->count(), 3);
    QCOMPARE(s.notes->name(s.notes->home()), QStringLiteral("Inicio"));
    QCOMPARE(s.notes->userNames(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    const NoteId b = s.named(QStringLiteral("b"));
    const NoteId added = s.notes->addNote(QStringLiteral("c"));
    QSignalSpy removed(s.notes.get(), &NoteSession::noteRemoved);
    s.notes->removeNotesNamed(QStringLiteral("a"));
    QCOMPARE(removed.count(), 1);
    // The notes after the removed one moved up and are still themselves.
    QCOMPARE(s.notes->positionOf(b), 1);
    QCOMPARE(s.notes->text(b), QStringLiteral("B"));
    QCOMPARE(s.notes->positionOf(added), 2);
    QCOMPARE(s.notes->positionOf(removed[0][0].value<NoteId>()), -1);
    QVERIFY(!QFile::exists(s.path(QStringLiteral("a.txt"))));
}

void TestNoteSession::pauseInTypingSaves() {
    Session s(50);
    s.put(QStringLiteral("notes"), "viejo\r\n");
    s.load();
    s.editor = s.notes->text(s.notes->home());
    QSignalSpy saved(s.notes.get(), &NoteSession::saved);
    s.editor += QStringLiteral(" y nuevo");
    s.notes->editorChanged();
    QTRY_COMPARE(s.get(QStringLiteral("notes")), QByteArray("viejo y nuevo\r\n"));
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved[0][0].toBool(), true);
    // Nothing more is saved until the next change.
    s.notes->saveAll();
    QCOMPARE(s.notes->writes(), 2); // the note, and notes.ini made for the first time
}

void TestNoteSession::outsideChangeMeetsNote_data() {
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("copy");
    QTest::newRow("not-edited-takes-the-file") << false << QByteArray("suyo\r\n") << QString();
    QTest::newRow("edited-keeps-both")
        << true << QByteArray("B mio\r\n") << QStringLiteral("b (conflicto 2026-12-24 21.05)");
}

void TestNoteSession::outsideChangeMeetsNote() {
    QFETCH(bool, edited);
    QFETCH(QByteArray, file);
    QFETCH(QString, copy);
    Session s;
    s.put(QStringLiteral("b.txt"), "B\r\n");
    s.load();
    s.show(QStringLiteral("b"));
    const NoteId b = s.notes->current();
    if (edited)
        s.editor += QStringLiteral(" mio");
    QSignalSpy replaced(s.notes.get(), &NoteSession::textReplaced);
    QSignalSpy conflicts(s.notes.get(), &NoteSession::conflict);
    // Another inode under the same name, as an editor that saves by rename makes.
    s.put(QStringLiteral(".otro"), "suyo\r\n");
    QCOMPARE(std::rename(QFile::encodeName(s.path(QStringLiteral(".otro"))).constData(),
                         QFile::encodeName(s.path(QStringLiteral("b.txt"))).constData()),
             0);
    s.notes->takeOutsideChanges();
    QCOMPARE(s.get(QStringLiteral("b.txt")), file);
    QCOMPARE(replaced.count(), edited ? 0 : 1);
    QCOMPARE(conflicts.count(), edited ? 1 : 0);
    if (!edited) {
        QCOMPARE(replaced[0][0].value<NoteId>(), b);
        QCOMPARE(s.notes->text(b), QStringLiteral("suyo"));
        return;
    }
    const NoteId made = conflicts[0][0].value<NoteId>();
    QCOMPARE(conflicts[0][1].value<NoteId>(), b);
    QCOMPARE(s.notes->name(made), copy);
    QCOMPARE(s.notes->text(made), QStringLiteral("suyo"));
    QCOMPARE(s.get(copy + QStringLiteral(".txt")), QByteArray("suyo\r\n"));
    QCOMPARE(s.notes->text(b), QStringLiteral("B mio"));
}

void TestNoteSession::switchWritesTheNoteLeftBeforeItReturns_data() {
    QTest::addColumn<bool>("changedOutside"); // b.txt replaced before the switch, not yet told
    QTest::addColumn<QString>("copy");
    QTest::newRow("written-on-the-way") << false << QString();
    QTest::newRow("changed-outside-meanwhile-keeps-both")
        << true << QStringLiteral("b (conflicto 2026-12-24 21.05)");
}

void TestNoteSession::switchWritesTheNoteLeftBeforeItReturns() {
    QFETCH(bool, changedOutside);
    QFETCH(QString, copy);
    Session s;
    s.put(QStringLiteral("notes"), "inicio\r\n");
    s.put(QStringLiteral("b.txt"), "B\r\n");
    s.load();
    s.editor = s.notes->text(s.notes->home());
    s.show(QStringLiteral("b"));
    s.editor += QStringLiteral(" mio");
    if (changedOutside) {
        s.put(QStringLiteral(".otro"), "suyo\r\n");
        QCOMPARE(std::rename(QFile::encodeName(s.path(QStringLiteral(".otro"))).constData(),
                             QFile::encodeName(s.path(QStringLiteral("b.txt"))).constData()),
                 0);
    }
    s.editor = s.notes->leaveFor(s.notes->home());
    QCOMPARE(s.editor, QStringLiteral("inicio"));
    QVERIFY(s.notes->saveAll());
    // In place when the save returns, with nothing written over.
    QCOMPARE(s.get(QStringLiteral("b.txt")), QByteArray("B mio\r\n"));
    if (!copy.isEmpty())
        QCOMPARE(s.get(copy + QStringLiteral(".txt")), QByteArray("suyo\r\n"));
    const int writes = s.notes->writes();
    // What the store's thread still had to say changes nothing afterwards.
    QCoreApplication::processEvents();
    s.notes->takeOutsideChanges();
    QCOMPARE(s.get(QStringLiteral("b.txt")), QByteArray("B mio\r\n"));
    QVERIFY(s.notes->saveAll());
    QCOMPARE(s.notes->writes(), writes);
}

void TestNoteSession::shownNoteDeletedOutsideGivesWayToTheHomeNote() {
    Session s;
    s.put(QStringLiteral("notes"), "inicio\r\n");
    s.put(QStringLiteral("b.txt"), "B\r\n");
    s.load();
    s.show(QStringLiteral("b"));
    QSignalSpy deleted(s.notes.get(), &NoteSession::deletedOutside);
    QVERIFY(QFile::remove(s.path(QStringLiteral("b.txt"))));
    s.notes->takeOutsideChanges();
    QCOMPARE(s.notes->current(), s.notes->home());
    QCOMPARE(s.notes->count(), 1);
    QCOMPARE(deleted.count(), 1);
    QCOMPARE(deleted[0][0].toStringList(), QStringList{QStringLiteral("b")});
}

void TestNoteSession::syncToolCopiesAreNotes_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("note");
    QTest::newRow("syncthing-copy-of-home")
        << QStringLiteral("notes.sync-conflict-20261224-210507-ABCDEFG") << true;
    QTest::newRow("syncthing-copy-of-user-note")
        << QStringLiteral("a.sync-conflict-20261224-210507-ABCDEFG.txt") << true;
    QTest::newRow("nextcloud-copy-of-home")
        << QStringLiteral("notes (conflicted copy 2026-12-24 210507)") << true;
    QTest::newRow("dropbox-copy-of-home")
        << QStringLiteral("notes (Ana's conflicted copy 2026-12-24)") << true;
    QTest::newRow("other-file-beside-home-is-no-note") << QStringLiteral("notes.bak") << false;
    QTest::newRow("copy-of-another-file-is-no-note")
        << QStringLiteral("lista.sync-conflict-20261224-210507-ABCDEFG") << false;
    // The copies of the window's settings file, when both machines moved
    // the window: sizes and docking, no text of the user's.
    QTest::newRow("syncthing-copy-of-settings-is-no-note")
        << QStringLiteral("notes.sync-conflict-20261224-210507-ABCDEFG.ini") << false;
    QTest::newRow("nextcloud-copy-of-settings-is-no-note")
        << QStringLiteral("notes (conflicted copy 2026-12-24 210507).ini") << false;
    QTest::newRow("dropbox-copy-of-settings-is-no-note")
        << QStringLiteral("notes (Ana's conflicted copy 2026-12-24).ini") << false;
}

void TestNoteSession::syncToolCopiesAreNotes() {
    QFETCH(QString, file);
    QFETCH(bool, note);
    // Present at the start.
    Session s;
    s.put(QStringLiteral("notes"), "inicio\r\n");
    s.put(file, "de la otra máquina\r\n");
    const NoteSession::Loaded loaded = s.load();
    const QString name = NoteStore::noteNameOfFile(file);
    QCOMPARE(s.notes->userNames().contains(name), note);
    QCOMPARE(loaded.syncCopies, note ? QStringList{name} : QStringList());
    if (note)
        QCOMPARE(s.notes->text(s.named(name)), QStringLiteral("de la otra máquina"));

    // Arriving while the program runs.
    Session running;
    running.put(QStringLiteral("notes"), "inicio\r\n");
    running.load();
    QSignalSpy arrived(running.notes.get(), &NoteSession::syncCopiesArrived);
    running.put(file, "de la otra máquina\r\n");
    running.notes->takeOutsideChanges();
    QCOMPARE(running.notes->userNames(), note ? QStringList{name} : QStringList());
    QCOMPARE(arrived.count(), note ? 1 : 0);
    // Its file is the sync tool's: a save leaves it as it came.
    running.notes->saveAll();
    QCOMPARE(running.get(file), QByteArray("de la otra m\xc3\xa1quina\r\n"));
    QVERIFY(!QFile::exists(running.path(file + QStringLiteral(".txt"))) ||
            file.endsWith(QStringLiteral(".txt")));
}

void TestNoteSession::sessionEndKeepsWhatCannotBeWritten() {
    Session s;
    s.put(QStringLiteral("notes"), "inicio\r\n");
    s.load();
    // A folder in the way cannot be written as a file, root included.
    QVERIFY(QDir(s.dir.path()).mkdir(QStringLiteral("rota.txt")));
    const NoteId rota = s.notes->addNote(QStringLiteral("rota"));
    s.notes->setText(rota, QStringLiteral("lo último"));
    QSignalSpy kept(s.notes.get(), &NoteSession::rescueCopiesKept);
    s.notes->end();
    QVERIFY(s.notes->ended());
    QCOMPARE(s.notes->lastFailures().size(), std::size_t(1));
    QCOMPARE(s.notes->lastFailures()[0].note, rota);
    QCOMPARE(kept.count(), 1);
    const QStringList written = kept[0][0].toStringList();
    QCOMPARE(written.size(), 1);
    QVERIFY2(written[0].endsWith(QStringLiteral("/rota 2026-12-24 21.05.07.txt")),
             qPrintable(written[0]));
    QFile copy(written[0]);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("lo \xc3\xbaltimo\r\n"));
    // The next start is told where the text is.
    NoteSession again({s.dir.path(), s.state.path() + QStringLiteral("/quillet-notes")});
    QCOMPARE(again.load().rescued, written);
    QCOMPARE(QFileInfo(s.state.path() + QStringLiteral("/quillet-notes")).permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    // The session has ended: a second end, or a save on the way out, keeps
    // nothing more.
    s.notes->end();
    s.notes->saveOrRescue();
    QCOMPARE(kept.count(), 1);
}

void TestNoteSession::lastPlaceTakesWhatNoOtherPlaceCan() {
    QTemporaryDir dir;
    QTemporaryDir runtime;
    // The state directory is a file: nothing can be made in it, root
    // included, and its reserve is nowhere.
    const QString state = dir.path() + QStringLiteral("/estado");
    {
        QFile file(state);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString last = runtime.path() + QStringLiteral("/quillet-notes/clave");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("notas")));
    const QString folder = dir.path() + QStringLiteral("/notas");
    const auto start = [&] {
        return std::make_unique<NoteSession>(
            NoteSession::Services{folder, state, nullptr, {}, last});
    };
    std::unique_ptr<NoteSession> first = start();
    first->setClock([] { return QDateTime(QDate(2026, 12, 24), QTime(21, 5, 7)); });
    first->load();
    QVERIFY(QDir(folder).mkdir(QStringLiteral("rota.txt")));
    const NoteId rota = first->addNote(QStringLiteral("rota"));
    first->setText(rota, QStringLiteral("lo último"));
    QSignalSpy kept(first.get(), &NoteSession::rescueCopiesKept);
    first->end();
    QCOMPARE(kept.count(), 1);
    const QString copy = last + QStringLiteral("/rota 2026-12-24 21.05.07.txt");
    QCOMPARE(kept[0][0].toStringList(), QStringList{copy});
    QCOMPARE(kept[0][1].toStringList(), QStringList());
    QCOMPARE(contents(copy), QByteArray("lo \xc3\xbaltimo\r\n"));
    QCOMPARE(QFileInfo(last).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
    first.reset();

    // The next start finds it and tells where it is.
    std::unique_ptr<NoteSession> next = start();
    QCOMPARE(next->load().rescued, QStringList{copy});
    next->rescueCopiesTold();
    QCOMPARE(start()->load().rescued, QStringList());
}

void TestNoteSession::commitLastsUntilTheNextEdit() {
    Session s;
    s.load();
    s.editor = QStringLiteral("hola");
    s.notes->commit();
    QVERIFY(s.notes->committed());
    QCOMPARE(s.get(QStringLiteral("notes")), QByteArray("hola\r\n"));
    s.notes->editorChanged();
    QVERIFY(!s.notes->committed());
}

void TestNoteSession::fullDiskAtTheEndKeepsTheTextInTheReserve() {
    // The notes and the rescue copies on one small disk of their own.
    QTemporaryDir outer;
    const QByteArray disk = QFile::encodeName(outer.path() + QStringLiteral("/disco"));
    QVERIFY(QDir().mkdir(QString::fromLocal8Bit(disk)));
    if (::mount("tmpfs", disk.constData(), "tmpfs", 0, "size=1m,mode=0700") != 0)
        QSKIP("a small file system cannot be mounted here (that needs root)");
    const auto unmount = qScopeGuard([&] { ::umount2(disk.constData(), MNT_DETACH); });
    const QString folder = QString::fromLocal8Bit(disk) + QStringLiteral("/notas");
    const QString state = QString::fromLocal8Bit(disk) + QStringLiteral("/estado");
    QVERIFY(QDir().mkdir(folder));
    {
        QFile home(folder + QStringLiteral("/notes"));
        QVERIFY(home.open(QIODevice::WriteOnly));
        home.write("inicio\r\n");
    }
    QString editor;
    const auto start = [&] {
        auto session = std::make_unique<NoteSession>(
            NoteSession::Services{folder, state, new FolderWatcher(folder)});
        session->setView({[&editor] { return editor; },
                          [] {
                              return SettingsFormat::Window{9375, 8850, 0};
                          }});
        session->setClock([] { return QDateTime(QDate(2026, 12, 24), QTime(21, 5, 7)); });
        return session;
    };
    std::unique_ptr<NoteSession> first = start();
    first->load();
    const QString reserve = state + QStringLiteral("/rescue.reserve");
    QTRY_VERIFY(QFileInfo(reserve).size() >= RescueCopies::SmallestReserve);
    editor = QStringLiteral("inicio y lo último");

    // The disk fills up before the session ends.
    QFile filler(QString::fromLocal8Bit(disk) + QStringLiteral("/relleno"));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    QSignalSpy kept(first.get(), &NoteSession::rescueCopiesKept);
    first->end();
    QCOMPARE(kept.count(), 1);
    QCOMPARE(kept[0][0].toStringList(), QStringList{reserve});
    QCOMPARE(kept[0][1].toStringList(), QStringList());
    first.reset();

    // Room again at the next start: the text comes back as a note, and the
    // reserve empties once that note is on disk.
    QVERIFY(filler.remove());
    editor.clear();
    std::unique_ptr<NoteSession> next = start();
    const NoteSession::Loaded loaded = next->load();
    const QString restored = QStringLiteral("Inicio (rescate 2026-12-24 21.05)");
    QCOMPARE(loaded.fromReserve, QStringList{restored});
    editor = next->text(next->home());
    QVERIFY(next->saveAll());
    QFile back(folder + QLatin1Char('/') + restored + QStringLiteral(".txt"));
    QVERIFY(back.open(QIODevice::ReadOnly));
    QCOMPARE(back.readAll(), QByteArray("inicio y lo \xc3\xbaltimo\r\n"));
    QVERIFY(!RescueCopies(state).reserved());
}

namespace {

// A reserve as the program writes it: a header of 64 bytes that counts the
// entries after it, each "<name bytes> <text bytes>\n" and then both.
QByteArray reserveOf(const QByteArray &body, qint64 claimed = -1) {
    QByteArray header = "QUILLET-RESERVA 1 " +
                        QByteArray::number(claimed < 0 ? body.size() : claimed) +
                        " 20261224210000\n";
    header.resize(64, '\0');
    QByteArray file = header + body;
    file.resize(std::max<qsizetype>(file.size(), RescueCopies::SmallestReserve), '\0');
    return file;
}

QByteArray entry(const QByteArray &name, const QByteArray &text) {
    return QByteArray::number(name.size()) + ' ' + QByteArray::number(text.size()) + '\n' + name +
           text;
}

} // namespace

void TestNoteSession::damagedReserveNeverStopsTheStart_data() {
    QTest::addColumn<QByteArray>("reserve");
    QTest::addColumn<QStringList>("restored"); // the notes made, in order
    const QByteArray good = entry("Compras", "leche");
    QTest::newRow("header-claims-more-than-memory")
        << reserveOf(good, Q_INT64_C(1) << 50) << QStringList();
    QTest::newRow("header-claims-more-than-the-file")
        << reserveOf(good, RescueCopies::SmallestReserve * 4) << QStringList();
    QTest::newRow("name-climbing-out-stays-inside")
        << reserveOf(entry("../../escapado", "fuera") + good)
        << QStringList{QStringLiteral("escapado (rescate 2026-12-24 21.05)"),
                       QStringLiteral("Compras (rescate 2026-12-24 21.05)")};
    QTest::newRow("hidden-name-made-visible")
        << reserveOf(entry(".oculta", "x"))
        << QStringList{QStringLiteral("oculta (rescate 2026-12-24 21.05)")};
    QTest::newRow("name-with-nul-and-newline-cleaned")
        << reserveOf(entry(QByteArray("a\0b\nc", 5), "x"))
        << QStringList{QStringLiteral("a b c (rescate 2026-12-24 21.05)")};
    QTest::newRow("nameless-entry-gets-a-name")
        << reserveOf(entry("", "x"))
        << QStringList{QStringLiteral("Nota (rescate 2026-12-24 21.05)")};
    QTest::newRow("cut-entry-keeps-the-ones-before")
        << reserveOf(good + "7 900\nCompras corto")
        << QStringList{QStringLiteral("Compras (rescate 2026-12-24 21.05)")};
    QTest::newRow("entry-sizes-not-numbers")
        << reserveOf(good + "x y\nabc")
        << QStringList{QStringLiteral("Compras (rescate 2026-12-24 21.05)")};
    QTest::newRow("rescued-again-gets-one-fresh-stamp")
        << reserveOf(entry("Compras (rescate 2026-12-20 10.00)", "x"))
        << QStringList{QStringLiteral("Compras (rescate 2026-12-24 21.05)")};
}

void TestNoteSession::damagedReserveNeverStopsTheStart() {
    QFETCH(QByteArray, reserve);
    QFETCH(QStringList, restored);
    Session s;
    s.put(QStringLiteral("notes"), "inicio\r\n");
    const QString state = s.state.path() + QStringLiteral("/quillet-notes");
    QVERIFY(QDir().mkpath(state));
    {
        QFile file(state + QStringLiteral("/rescue.reserve"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(reserve);
    }
    const QDir outside(s.dir.path() + QStringLiteral("/.."));
    const QStringList before = outside.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const NoteSession::Loaded loaded = s.load();
    QCOMPARE(loaded.fromReserve, restored);
    QCOMPARE(s.notes->text(s.notes->home()), QStringLiteral("inicio"));
    QVERIFY(s.notes->saveAll());
    for (const QString &name : restored)
        QVERIFY2(QFileInfo::exists(s.path(name + QStringLiteral(".txt"))), qPrintable(name));
    QCOMPARE(outside.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QVERIFY(!QDir(s.dir.path() + QStringLiteral("/../.."))
                 .exists(QStringLiteral("escapado (rescate 2026-12-24 21.05).txt")));
}

void TestNoteSession::noteLeftComesBack_data() {
    // The notes by their place: "Inicio" (the home note), "b", then a user
    // note that is also called "Inicio".
    QTest::addColumn<int>("shown"); // -1: the settings
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("firstLine");
    QTest::addColumn<bool>("deletedMeanwhile");
    QTest::addColumn<int>("comesBack");
    QTest::addColumn<int>("cursorBack");
    QTest::addColumn<int>("firstLineBack");
    QTest::addColumn<QByteArray>("placeLine"); // what follows the three values
    QTest::newRow("user-note-with-cursor-and-lines")
        << 1 << 5 << 2 << false << 1 << 5 << 2 << QByteArray("nota b.txt 5 2\r\n");
    QTest::newRow("home-note-with-the-cursor-moved")
        << 0 << 3 << 0 << false << 0 << 3 << 0 << QByteArray("nota notes 3 0\r\n");
    // What a start shows anyway: the file stays as an older version has it.
    QTest::newRow("home-note-at-its-start-keeps-three-values")
        << 0 << 0 << 0 << false << 0 << 0 << 0 << QByteArray();
    QTest::newRow("settings-shown-give-the-home-note")
        << -1 << 4 << 1 << false << 0 << 0 << 0 << QByteArray();
    QTest::newRow("note-deleted-meanwhile-gives-the-home-note")
        << 1 << 5 << 2 << true << 0 << 0 << 0 << QByteArray("nota b.txt 5 2\r\n");
    // Found by its file, not by the name its tab shares with the home note.
    QTest::newRow("user-note-called-inicio")
        << 2 << 1 << 0 << false << 2 << 1 << 0 << QByteArray("nota Inicio.txt 1 0\r\n");
}

void TestNoteSession::noteLeftComesBack() {
    QFETCH(int, shown);
    QFETCH(int, cursor);
    QFETCH(int, firstLine);
    QFETCH(bool, deletedMeanwhile);
    QFETCH(int, comesBack);
    QFETCH(int, cursorBack);
    QFETCH(int, firstLineBack);
    QFETCH(QByteArray, placeLine);
    Session s;
    s.put(QStringLiteral("notes"), "inicio\r\n");
    s.put(QStringLiteral("b.txt"), "B\r\n");
    s.put(QStringLiteral("Inicio.txt"), "otro inicio\r\n");
    s.load();
    QVERIFY(!s.notes->loadSettings());
    s.editor = s.notes->show(shown < 0 ? NoteSession::NoNote : s.notes->noteAt(shown));
    s.place = {cursor, firstLine};
    // A save before the end does not rewrite "notes.ini" for the place.
    QVERIFY(s.notes->saveAll());
    QCOMPARE(s.get(QStringLiteral("notes.ini")), QByteArray(" 9375  8850  0 \r\n"));
    s.notes->end();
    QVERIFY(s.notes->lastFailures().empty());
    QCOMPARE(s.get(QStringLiteral("notes.ini")), QByteArray(" 9375  8850  0 \r\n") + placeLine);
    if (deletedMeanwhile)
        QVERIFY(QFile::remove(s.path(QStringLiteral("b.txt"))));

    // The next start.
    Session next;
    for (const QString &name : QDir(s.dir.path()).entryList(QDir::Files))
        next.put(name, s.get(name));
    next.load();
    QVERIFY(next.notes->loadSettings());
    const NoteSession::Left left = next.notes->noteLeft();
    QCOMPARE(next.notes->positionOf(left.note), comesBack);
    QCOMPARE(left.place.cursor, cursorBack);
    QCOMPARE(left.place.firstLine, firstLineBack);
}

void TestNoteSession::removedNoteGoesToTheTrash() {
    Session s;
    s.put(QStringLiteral("notes"), "inicio\r\n");
    s.put(QStringLiteral("b.txt"), "B\r\n");
    s.load();
    const QString original = s.path(QStringLiteral("b.txt"));
    const NoteSession::Deletion removal = s.notes->removeNotesNamed(QStringLiteral("b"));
    QVERIFY(removal.done());
    QCOMPARE(s.notes->userNames(), QStringList());
    QVERIFY(!QFile::exists(original));
    // Where a file manager's "Restore" finds it, with its deletion by the
    // session's clock.
    QCOMPARE(contents(removal.trashedPath), QByteArray("B\r\n"));
    QVERIFY(removal.trashedPath.startsWith(m_dataHome.path() + QStringLiteral("/Trash/files/")));
    const QByteArray info = contents(removal.infoPath);
    QVERIFY2(info.contains("\nPath=" + QFile::encodeName(original).toPercentEncoding("/") + '\n'),
             info.constData());
    QVERIFY2(info.contains("\nDeletionDate=2026-12-24T21:05:07\n"), info.constData());
}

void TestNoteSession::removedNoteNeverShownKeepsItsTextInTheHistory_data() {
    QTest::addColumn<NoteSession::Disposal>("disposal");
    QTest::newRow("to-the-trash") << NoteSession::Disposal::ToTrash;
    QTest::newRow("for-good") << NoteSession::Disposal::ForGood;
}

void TestNoteSession::removedNoteNeverShownKeepsItsTextInTheHistory() {
    // Notes are read when first shown: one removed from the settings list
    // may never have been, and its text must still reach the history before
    // its file goes.
    QFETCH(NoteSession::Disposal, disposal);
    Session s;
    s.put(QStringLiteral("notes"), "inicio\r\n");
    s.put(QStringLiteral("b.txt"), "B\r\n");
    s.load();
    s.notes->openHistory();
    QVERIFY(s.notes->removeNotesNamed(QStringLiteral("b"), disposal).done());
    const std::unique_ptr<VersionReader> reader = s.notes->readVersions();
    QVERIFY(reader);
    const auto lastText = [&]() -> QString {
        const std::vector<NoteSession::Version> versions =
            reader->versions(QStringLiteral("b.txt"));
        if (versions.empty() || versions.front().origin != NoteSession::Origin::BeforeDeletion)
            return QStringLiteral("<none>");
        return reader->text(versions.front().id).value_or(QStringLiteral("<unreadable>"));
    };
    QTRY_COMPARE(lastText(), QStringLiteral("B"));
}

void TestNoteSession::trashThatCannotTakeTheFileKeepsTheNote() {
    // A data directory of its own whose trash is a file, which root cannot
    // use either.
    QTemporaryDir blocked;
    QVERIFY(QFile(blocked.path() + QStringLiteral("/Trash")).open(QIODevice::WriteOnly));
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocked.path()));
    Session s;
    s.put(QStringLiteral("b.txt"), "B\r\n");
    s.load();
    s.notes->addNote(QStringLiteral("b")); // a second tab of the name, as older versions allowed
    QSignalSpy removed(s.notes.get(), &NoteSession::noteRemoved);
    const NoteSession::Deletion refused = s.notes->removeNotesNamed(QStringLiteral("b"));
    QVERIFY(!refused.done());
    QCOMPARE(refused.refused, NoteSession::Deletion::Refused::NoTrash);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(s.notes->userNames(), (QStringList{QStringLiteral("b"), QStringLiteral("b")}));
    QCOMPARE(s.get(QStringLiteral("b.txt")), QByteArray("B\r\n"));

    // The user chose to delete it for good.
    QVERIFY(s.notes->removeNotesNamed(QStringLiteral("b"), NoteSession::Disposal::ForGood).done());
    QCOMPARE(removed.count(), 2);
    QCOMPARE(s.notes->userNames(), QStringList());
    QVERIFY(!QFile::exists(s.path(QStringLiteral("b.txt"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
}

void TestNoteSession::noteIsReadWhenItsTextIsWanted() {
    Session s;
    s.put(QStringLiteral("notes"), "inicio\r\n");
    s.put(QStringLiteral("a.txt"), "A\r\n");
    s.put(QStringLiteral("b.txt"), "B\r\n");
    s.load();
    s.editor = s.notes->text(s.notes->home());
    // Changed outside before it was ever read: the text shown is the file's.
    s.put(QStringLiteral("a.txt"), "A de fuera\r\n");
    s.notes->takeOutsideChanges();
    s.show(QStringLiteral("a"));
    QCOMPARE(s.editor, QStringLiteral("A de fuera"));
    // A text set for a note is set over the one read first, never over an
    // empty table.
    s.notes->setText(s.named(QStringLiteral("b")), QStringLiteral("B mío"));
    QVERIFY(s.notes->saveAll());
    QCOMPARE(s.get(QStringLiteral("b.txt")), QByteArray("B m\xc3\xado\r\n"));
    QCOMPARE(s.get(QStringLiteral("a.txt")), QByteArray("A de fuera\r\n"));
    QCOMPARE(s.notes->writes(), 2); // b.txt, and notes.ini made for the first time
    // A search reads whatever is left.
    s.notes->readAllTexts();
    QCOMPARE(s.notes->text(s.notes->home()), QStringLiteral("inicio"));
}

void TestNoteSession::pauseSaveWritesTheTextOfItsMoment() {
    Session s(10);
    s.put(QStringLiteral("notes"), "inicio\r\n");
    s.put(QStringLiteral("notes.ini"), " 9375  8850  0 \r\n");
    s.load();
    QVERIFY(s.notes->loadSettings());
    s.slowEditor();
    QSignalSpy saved(s.notes.get(), &NoteSession::saved);
    s.editor = QStringLiteral("inicio y más");
    s.notes->editorChanged();
    QTRY_VERIFY(s.making);
    // Typing goes on while the save is made; the save keeps what there was
    // when it began.
    s.editor = QStringLiteral("inicio y más todavía");
    s.release();
    QTRY_COMPARE(saved.count(), 1);
    QCOMPARE(saved[0][0].toBool(), true);
    QCOMPARE(s.get(QStringLiteral("notes")), QByteArray("inicio y m\xc3\xa1s\r\n"));
    QCOMPARE(s.notes->writes(), 1);
    // What came since is saved by the next save.
    s.release(); // for a save after a pause that may begin meanwhile
    QVERIFY(s.notes->saveAll());
    QCOMPARE(s.get(QStringLiteral("notes")), QByteArray("inicio y m\xc3\xa1s todav\xc3\xad"
                                                        "a\r\n"));
    QCOMPARE(s.notes->writes(), 2);
}

void TestNoteSession::laterSaveWaitsForOneUnderWay_data() {
    QTest::addColumn<QString>("then");
    QTest::newRow("tab-switch-saves-after-it") << "switch";
    QTest::newRow("session-end-saves-after-it") << "end";
}

// A save made while one runs in the background waits for it, so that its
// older text never lands after the newer one; the end of the session too,
// and it saves what came after.
void TestNoteSession::laterSaveWaitsForOneUnderWay() {
    QFETCH(QString, then);
    Session s(10);
    s.put(QStringLiteral("notes"), "inicio\r\n");
    s.put(QStringLiteral("notes.ini"), " 9375  8850  0 \r\n");
    s.put(QStringLiteral("b.txt"), "B\r\n");
    s.load();
    QVERIFY(s.notes->loadSettings());
    s.slowEditor();
    s.editor = QStringLiteral("viejo");
    s.notes->editorChanged();
    QTRY_VERIFY(s.making);
    s.editor = QStringLiteral("nuevo");
    // Let go as the save waits for it, or before: either way the newer text
    // is the one left.
    std::thread letGo([&s] { s.release(); });
    if (then == QLatin1String("switch")) {
        s.show(QStringLiteral("b"));
        QVERIFY(s.notes->saveAll());
    } else {
        s.notes->end();
        QVERIFY(s.notes->lastFailures().empty());
    }
    letGo.join();
    QCOMPARE(s.get(QStringLiteral("notes")), QByteArray("nuevo\r\n"));
    // Nothing older comes after it, whatever the event loop still holds:
    // the save's own end was posted before the save was waited for.
    QCoreApplication::processEvents();
    QCOMPARE(s.get(QStringLiteral("notes")), QByteArray("nuevo\r\n"));
    QCOMPARE(s.notes->writes(), 2);
}

// The pause that ends while a save runs is owed a save of its own, whatever
// takes the running one in first (here a look at the folder).
void TestNoteSession::pauseEndedDuringASaveSavesWhoeverTakesItIn() {
    Session s(10);
    s.put(QStringLiteral("notes"), "inicio\r\n");
    s.load();
    s.slowEditor();
    auto *pause = s.notes->findChild<QTimer *>(QStringLiteral("pauseSave"));
    QVERIFY(pause);
    s.editor = QStringLiteral("viejo");
    s.notes->editorChanged();
    QTRY_VERIFY(s.making);
    s.making = false;
    s.editor = QStringLiteral("nuevo");
    s.notes->editorChanged();
    QTRY_VERIFY(!pause->isActive());
    s.release();
    // The owed save may be started and waited for within the look itself.
    std::thread letGo([&s] {
        for (int waited = 0; !s.making && waited < 10000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s.release();
    });
    s.notes->takeOutsideChanges();
    QTRY_VERIFY(s.making);
    letGo.join();
    QTRY_COMPARE(s.get(QStringLiteral("notes")), QByteArray("nuevo\r\n"));
}

void TestNoteSession::closeFlushesEverything() {
    Session s;
    s.put(QStringLiteral("notes"), "inicio\r\n");
    s.load();
    s.editor = QStringLiteral("escrito");
    QVERIFY(s.notes->saveAll());
    QCOMPARE(s.get(QStringLiteral("notes")), QByteArray("escrito\r\n"));
    QVERIFY(s.notes->flush());
    QVERIFY(s.notes->lastFailures().empty());
}

void TestNoteSession::syncToolFilesAreNoChange() {
    Session s;
    s.put(QStringLiteral("notes"), "inicio\r\n");
    s.load();
    // What Syncthing keeps beside the notes, and writes while it syncs.
    QVERIFY(QDir(s.dir.path()).mkdir(QStringLiteral(".stfolder")));
    s.put(QStringLiteral(".stfolder/syncthing-folder-1a2b3c.txt"), "id\n");
    s.put(QStringLiteral(".syncthing.a.txt.tmp"), "a medias");
    s.put(QStringLiteral("lista.bak"), "otra cosa");
    auto *watcher = s.notes->findChild<FolderWatcher *>();
    QVERIFY(watcher);
    QVERIFY(!watcher->hasChanges());
    // A note is.
    s.put(QStringLiteral(".syncthing.a.txt.tmp"), "A\r\n");
    QCOMPARE(
        std::rename(QFile::encodeName(s.path(QStringLiteral(".syncthing.a.txt.tmp"))).constData(),
                    QFile::encodeName(s.path(QStringLiteral("a.txt"))).constData()),
        0);
    QVERIFY(watcher->hasChanges());
    s.notes->takeOutsideChanges();
    QCOMPARE(s.notes->userNames(), QStringList{QStringLiteral("a")});
}

QTEST_GUILESS_MAIN(TestNoteSession)
#include "tst_notesession.moc"
