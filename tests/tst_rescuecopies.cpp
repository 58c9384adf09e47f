#include "rescuecopies.h"

#include "reservefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestRescueCopies : public QObject {
    Q_OBJECT
private slots:
    void fileNameFor_data();
    void fileNameFor();
    void defaultDirectory_data();
    void defaultDirectory();
    void keepsOneCopyPerNoteAsANoteFile();
    void waitingListGrowsUntilCleared();
    void directoryThatCannotBeMadeReportsEveryNote();
    void notesOfOneNameGetCopiesOfTheirOwn();
    void longNameStillGetsACopy();
    void reserveHoldsWholeNotesThatFit();
    void reserveCutOffBeforeItsHeaderHoldsNothing();
    void reserveTakesAtMostHalfTheFreeRoom_data();
    void reserveTakesAtMostHalfTheFreeRoom();
    void damagedListTellsOnlyItsOwnCopies_data();
    void damagedListTellsOnlyItsOwnCopies();
    void reserveReadsNothingBeyondTheFile_data();
    void reserveReadsNothingBeyondTheFile();
    void copiesFollowTheUmaskInAPrivateFolder_data();
    void copiesFollowTheUmaskInAPrivateFolder();
};

namespace {

quint32 modeOf(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0
               ? static_cast<quint32>(info.st_mode & 07777)
               : 0;
}

} // namespace

void TestRescueCopies::fileNameFor_data() {
    QTest::addColumn<QString>("note");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("fileName");
    const QDateTime evening(QDate(2026, 12, 24), QTime(22, 10, 5));
    QTest::newRow("note-then-date-and-time") << QStringLiteral("Compras") << evening
                                             << QStringLiteral("Compras 2026-12-24 22.10.05.txt");
    QTest::newRow("home-note-by-its-tab")
        << QStringLiteral("Inicio") << QDateTime(QDate(2027, 1, 2), QTime(3, 4, 0))
        << QStringLiteral("Inicio 2027-01-02 03.04.00.txt");
    QTest::newRow("spaces-and-accents-kept")
        << QStringLiteral("Ideas de año") << evening
        << QStringLiteral("Ideas de año 2026-12-24 22.10.05.txt");
}

void TestRescueCopies::fileNameFor() {
    QFETCH(QString, note);
    QFETCH(QDateTime, when);
    QFETCH(QString, fileName);
    QCOMPARE(RescueCopies::fileNameFor(note, when), fileName);
}

void TestRescueCopies::defaultDirectory_data() {
    QTest::addColumn<QByteArray>("stateHome");
    QTest::addColumn<QString>("directory");
    QTest::newRow("state-home-set") << QByteArray("/srv/estado") << "/srv/estado/quillet-notes";
    QTest::newRow("state-home-unset") << QByteArray() << "HOME/.local/state/quillet-notes";
    QTest::newRow("relative-state-home-ignored")
        << QByteArray("estado") << "HOME/.local/state/quillet-notes";
}

void TestRescueCopies::defaultDirectory() {
    QFETCH(QByteArray, stateHome);
    QFETCH(QString, directory);
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldState = qgetenv("XDG_STATE_HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    if (stateHome.isNull())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", stateHome);
    const QString found = RescueCopies::defaultDirectory();
    qputenv("HOME", oldHome);
    qputenv("XDG_STATE_HOME", oldState);
    QCOMPARE(found, QString(directory).replace(QStringLiteral("HOME"), home.path()));
}

void TestRescueCopies::keepsOneCopyPerNoteAsANoteFile() {
    QTemporaryDir state;
    const QString directory = state.path() + QStringLiteral("/quillet-notes");
    RescueCopies rescue(directory);
    const QDateTime when(QDate(2026, 12, 24), QTime(22, 10, 5));
    const RescueCopies::Result result =
        rescue.keep({{QStringLiteral("Inicio"), QStringLiteral("uno\r\ndos")},
                     {QStringLiteral("Compras"), QString()}},
                    when);
    QCOMPARE(result.written,
             (QStringList{directory + QStringLiteral("/Inicio 2026-12-24 22.10.05.txt"),
                          directory + QStringLiteral("/Compras 2026-12-24 22.10.05.txt")}));
    QVERIFY(result.failed.isEmpty());
    QFile home(result.written[0]);
    QVERIFY(home.open(QIODevice::ReadOnly));
    QCOMPARE(home.readAll(), QByteArray("uno\r\ndos\r\n"));
    QFile empty(result.written[1]);
    QVERIFY(empty.open(QIODevice::ReadOnly));
    QCOMPARE(empty.readAll(), QByteArray("\r\n"));
    // The notes are private.
    QCOMPARE(QFile::permissions(directory) & 0x0077, QFileDevice::Permissions());
}

void TestRescueCopies::waitingListGrowsUntilCleared() {
    QTemporaryDir state;
    RescueCopies rescue(state.path());
    QVERIFY(rescue.waiting().isEmpty());
    const QDateTime first(QDate(2026, 12, 24), QTime(22, 0, 0));
    const QDateTime second(QDate(2026, 12, 25), QTime(8, 0, 0));
    rescue.keep({{QStringLiteral("a"), QStringLiteral("1")}}, first);
    rescue.keep({{QStringLiteral("b"), QStringLiteral("2")}}, second);
    QCOMPARE(rescue.waiting(),
             (QStringList{state.path() + QStringLiteral("/a 2026-12-24 22.00.00.txt"),
                          state.path() + QStringLiteral("/b 2026-12-25 08.00.00.txt")}));
    // Nothing kept adds nothing.
    rescue.keep({}, second);
    QCOMPARE(rescue.waiting().size(), 2);
    rescue.clearWaiting();
    QVERIFY(rescue.waiting().isEmpty());
    QVERIFY(QFileInfo::exists(state.path() + QStringLiteral("/a 2026-12-24 22.00.00.txt")));
}

void TestRescueCopies::directoryThatCannotBeMadeReportsEveryNote() {
    QTemporaryDir state;
    // A file where the directory should be, which fails for root as well.
    QFile blocker(state.path() + QStringLiteral("/quillet-notes"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RescueCopies rescue(blocker.fileName());
    const RescueCopies::Result result =
        rescue.keep({{QStringLiteral("Inicio"), QStringLiteral("x")},
                     {QStringLiteral("b"), QStringLiteral("y")}},
                    QDateTime(QDate(2026, 12, 24), QTime(22, 0, 0)));
    QVERIFY(result.written.isEmpty());
    QCOMPARE(result.failed, (QStringList{QStringLiteral("Inicio"), QStringLiteral("b")}));
    QVERIFY(rescue.waiting().isEmpty());
}

void TestRescueCopies::notesOfOneNameGetCopiesOfTheirOwn() {
    QTemporaryDir dir;
    RescueCopies rescue(dir.path());
    const QDateTime when(QDate(2026, 12, 24), QTime(22, 10, 5));
    // The home note and a user note called "Inicio" are two notes.
    const RescueCopies::Result kept =
        rescue.keep({{QStringLiteral("Inicio"), QStringLiteral("de inicio")},
                     {QStringLiteral("Inicio"), QStringLiteral("de la otra")}},
                    when);
    QCOMPARE(kept.failed, QStringList());
    QCOMPARE(kept.written.size(), 2);
    QVERIFY(kept.written[0] != kept.written[1]);
    QStringList texts;
    for (const QString &path : kept.written) {
        QFile copy(path);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        texts.append(QString::fromUtf8(copy.readAll()));
    }
    QCOMPARE(texts,
             (QStringList{QStringLiteral("de inicio\r\n"), QStringLiteral("de la otra\r\n")}));
    QCOMPARE(rescue.waiting(), kept.written);
}

void TestRescueCopies::longNameStillGetsACopy() {
    QTemporaryDir dir;
    RescueCopies rescue(dir.path());
    const QString name(244, QLatin1Char('n'));
    const RescueCopies::Result kept = rescue.keep({{name, QStringLiteral("texto")}},
                                                  QDateTime(QDate(2026, 12, 24), QTime(22, 0)));
    QCOMPARE(kept.failed, QStringList());
    QCOMPARE(kept.written.size(), 1);
    QVERIFY(QFileInfo(kept.written[0]).fileName().startsWith(QStringLiteral("nnnn")));
}

void TestRescueCopies::reserveHoldsWholeNotesThatFit() {
    QTemporaryDir dir;
    RescueCopies rescue(dir.path());
    QVERIFY(!rescue.reserved());
    QVERIFY(rescue.prepareReserve(0));
    QCOMPARE(rescue.reserveSize(), RescueCopies::SmallestReserve);
    // Asking for less keeps the room taken.
    QVERIFY(rescue.prepareReserve(1));
    QCOMPARE(rescue.reserveSize(), RescueCopies::SmallestReserve);
    const QString big(RescueCopies::SmallestReserve, QLatin1Char('x'));
    const QString spanish = QStringLiteral("año\r\nüñ «comillas»");
    const QDateTime when(QDate(2026, 12, 24), QTime(22, 10, 5));
    const RescueCopies::Result kept = rescue.keepInReserve({{QStringLiteral("Inicio"), spanish},
                                                            {QStringLiteral("grande"), big},
                                                            {QStringLiteral("vacía"), QString()}},
                                                           when);
    QCOMPARE(kept.written, (QStringList{QStringLiteral("Inicio"), QStringLiteral("vacía")}));
    QCOMPARE(kept.failed, QStringList{QStringLiteral("grande")});
    // The room stays what it was: nothing was asked of the disk.
    QCOMPARE(rescue.reserveSize(), RescueCopies::SmallestReserve);
    const std::optional<RescueCopies::Reserved> held = rescue.reserved();
    QVERIFY(held);
    QCOMPARE(held->when, when);
    QCOMPARE(held->notes.size(), std::size_t(2));
    QCOMPARE(held->notes[0].name, QStringLiteral("Inicio"));
    QCOMPARE(held->notes[0].text, spanish);
    QCOMPARE(held->notes[1].name, QStringLiteral("vacía"));
    QCOMPARE(held->notes[1].text, QString());
    QVERIFY(rescue.clearReserve());
    QVERIFY(!rescue.reserved());
    QCOMPARE(rescue.reserveSize(), RescueCopies::SmallestReserve);
}

void TestRescueCopies::reserveCutOffBeforeItsHeaderHoldsNothing() {
    QTemporaryDir dir;
    RescueCopies rescue(dir.path());
    QVERIFY(rescue.prepareReserve(0));
    // The texts are written before the header that makes them count: a
    // crash between the two leaves texts that nobody reads as a note.
    QFile file(dir.path() + QStringLiteral("/rescue.reserve"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(64));
    file.write("6 5\nInicio texto");
    file.close();
    QVERIFY(!rescue.reserved());
    // A header that promises more than the file holds is no reserve either.
    QVERIFY(file.open(QIODevice::ReadWrite));
    file.write("QUILLET-RESERVA 1 99999999 20261224221005\n");
    file.close();
    QVERIFY(!rescue.reserved());
}

void TestRescueCopies::reserveTakesAtMostHalfTheFreeRoom_data() {
    QTest::addColumn<qint64>("held");
    QTest::addColumn<qint64>("wanted");
    QTest::addColumn<qint64>("free"); // -1: not known
    QTest::addColumn<qint64>("size");
    constexpr qint64 K = 1024;
    constexpr qint64 M = 1024 * K;
    QTest::newRow("room-enough-takes-what-is-wanted") << qint64(0) << 512 * K << 100 * M << 512 * K;
    QTest::newRow("never-below-the-smallest") << qint64(0) << qint64(1) << 100 * M << 256 * K;
    QTest::newRow("never-above-the-largest") << qint64(0) << 64 * M << 100 * M << 4 * M;
    QTest::newRow("small-disk-half-its-free-room") << qint64(0) << 256 * K << 300 * K << 150 * K;
    QTest::newRow("growing-takes-half-the-free-room") << 256 * K << 4 * M << 1 * M << 768 * K;
    QTest::newRow("full-disk-keeps-what-is-held") << 256 * K << 4 * M << qint64(0) << 256 * K;
    QTest::newRow("asking-less-keeps-what-is-held") << 1 * M << 256 * K << qint64(0) << 1 * M;
    QTest::newRow("free-room-unknown-takes-what-is-wanted")
        << qint64(0) << 512 * K << qint64(-1) << 512 * K;
}

void TestRescueCopies::reserveTakesAtMostHalfTheFreeRoom() {
    QFETCH(qint64, held);
    QFETCH(qint64, wanted);
    QFETCH(qint64, free);
    QFETCH(qint64, size);
    QCOMPARE(RescueCopies::reserveAllowed(held, wanted,
                                          free < 0 ? std::nullopt : std::optional<qint64>(free)),
             size);
}

void TestRescueCopies::damagedListTellsOnlyItsOwnCopies_data() {
    // DIR stands for the directory of the copies.
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QStringList>("told");
    const QByteArray good = "DIR/Compras 2026-12-24 22.10.05.txt\n";
    QTest::newRow("good-list-told-whole") << good << QStringList{"Compras 2026-12-24 22.10.05.txt"};
    QTest::newRow("another-folders-path-left-out")
        << "/etc/passwd\n/tmp/x.txt\n" + good << QStringList{"Compras 2026-12-24 22.10.05.txt"};
    QTest::newRow("climbing-name-left-out") << "DIR/../../fuera.txt\nDIR/a/b.txt\n" + good
                                            << QStringList{"Compras 2026-12-24 22.10.05.txt"};
    QTest::newRow("hidden-name-left-out")
        << "DIR/.x.txt\n" + good << QStringList{"Compras 2026-12-24 22.10.05.txt"};
    QTest::newRow("line-cut-short-left-out")
        << good + "DIR/Compras 2026-12-24 22.1" << QStringList{"Compras 2026-12-24 22.10.05.txt"};
    QTest::newRow("older-versions-copy-one-folder-up-told")
        << "DIR/../Viejo 2026-12-20 10.00.00.txt\n" + good
        << QStringList{"../Viejo 2026-12-20 10.00.00.txt", "Compras 2026-12-24 22.10.05.txt"};
    QTest::newRow("repeated-line-told-once")
        << good + good << QStringList{"Compras 2026-12-24 22.10.05.txt"};
    QTest::newRow("list-too-long-read-as-none")
        << good + QByteArray(RescueCopies::LongestList, '\n') << QStringList();
}

void TestRescueCopies::damagedListTellsOnlyItsOwnCopies() {
    QFETCH(QByteArray, list);
    QFETCH(QStringList, told);
    QTemporaryDir dir;
    // The list's own directory, one below the user's state folder.
    const QString own = dir.path() + QStringLiteral("/clave");
    QVERIFY(QDir().mkdir(own));
    {
        QFile file(own + QStringLiteral("/rescued.list"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(list.replace("DIR/..", QFile::encodeName(dir.path()))
                       .replace("DIR", QFile::encodeName(own)));
    }
    QStringList expected;
    for (const QString &name : std::as_const(told))
        expected.append(name.startsWith(QStringLiteral("../"))
                            ? dir.path() + QLatin1Char('/') + name.mid(3)
                            : own + QLatin1Char('/') + name);
    QCOMPARE(RescueCopies(own).waiting(), expected);
}

void TestRescueCopies::reserveReadsNothingBeyondTheFile_data() {
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("read");
    QTest::newRow("whole-file") << qint64(0) << qint64(100) << true;
    QTest::newRow("up-to-the-end") << qint64(60) << qint64(40) << true;
    QTest::newRow("one-byte-beyond") << qint64(60) << qint64(41) << false;
    QTest::newRow("more-than-memory") << qint64(0) << (Q_INT64_C(1) << 50) << false;
    QTest::newRow("offset-beyond") << qint64(101) << qint64(0) << false;
    QTest::newRow("negative-offset") << qint64(-1) << qint64(1) << false;
}

void TestRescueCopies::reserveReadsNothingBeyondTheFile() {
    QFETCH(qint64, offset);
    QFETCH(qint64, length);
    QFETCH(bool, read);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/reserva");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100, 'r'));
    }
    const std::optional<QByteArray> bytes = ReserveFile(path).read(offset, length);
    QCOMPARE(bytes.has_value(), read);
    if (read)
        QCOMPARE(*bytes, QByteArray(length, 'r'));
}

void TestRescueCopies::copiesFollowTheUmaskInAPrivateFolder_data() {
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("copy");
    QTest::newRow("umask-077-private-copies") << 077 << 0600;
    QTest::newRow("umask-002-folder-private-all-the-same") << 002 << 0664;
}

void TestRescueCopies::copiesFollowTheUmaskInAPrivateFolder() {
    QFETCH(int, mask);
    QFETCH(int, copy);
    QTemporaryDir state;
    const QString directory = state.path() + QStringLiteral("/quillet-notes");
    RescueCopies rescue(directory);
    const mode_t saved = ::umask(static_cast<mode_t>(mask));
    const RescueCopies::Result result =
        rescue.keep({{QStringLiteral("Inicio"), QStringLiteral("uno")}},
                    QDateTime(QDate(2026, 12, 24), QTime(22, 10, 5)));
    ::umask(saved);
    QCOMPARE(result.written.size(), 1);
    QCOMPARE(modeOf(directory), 0700u);
    QCOMPARE(modeOf(result.written[0]), quint32(copy));
    QCOMPARE(modeOf(directory + QStringLiteral("/rescued.list")), quint32(copy));
}

QTEST_APPLESS_MAIN(TestRescueCopies)
#include "tst_rescuecopies.moc"
