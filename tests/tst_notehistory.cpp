#include "notehistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

#include <sqlite3.h>

using Origin = NoteHistory::Origin;

namespace {

// One thing done to the history at a time from the start of the case: a
// text recorded for "A.txt", or a trim.
struct Step {
    qint64 at = 0;
    bool trim = false;
    QByteArray text;
    Origin origin = Origin::WrittenHere;
};

Step typed(qint64 at, const char *text) {
    return Step{at, false, text, Origin::WrittenHere};
}
Step arrived(qint64 at, const char *text, Origin origin) {
    return Step{at, false, text, origin};
}
Step trimmed(qint64 at) {
    return Step{at, true, {}, Origin::WrittenHere};
}

constexpr qint64 Second = 1000;
constexpr qint64 Minute = NoteHistory::Minute;
constexpr qint64 Hour = 60 * Minute;
constexpr qint64 Day = NoteHistory::Day;
// A Monday at midnight, UTC, so that the days of a case are whole days.
const qint64 Start = QDateTime(QDate(2026, 3, 2), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();

QDateTime utc(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QList<QByteArray> textsOf(NoteHistoryReader &reader, const QString &note) {
    QList<QByteArray> texts;
    for (const auto &version : reader.versions(note)) {
        texts.append(reader.text(version.id).value_or("<unreadable>"));
    }
    return texts;
}

QByteArray lines(int count, char letter) {
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        text += QByteArray(60, letter) + QByteArray::number(i) + "\r\n";
    }
    return text;
}

// Writes rows straight into the database, as a damaged or hostile file
// could hold them.
void insertRaw(const QString &path, const QByteArray &sql) {
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int code = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(code == SQLITE_OK, qPrintable(message));
}

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class TestNoteHistory : public QObject {
    Q_OBJECT
private slots:
    void init();
    void twoConnectionsMakingItAtOnceShareIt();
    void keepsAndMergesByItsRules_data();
    void keepsAndMergesByItsRules();
    void openAppliesTheKeepRulesAsOfItsClock();
    void sizeCapTrimsOldestFirstAndKeepsEachNewest_data();
    void sizeCapTrimsOldestFirstAndKeepsEachNewest();
    void damagedDatabaseIsSetAsideAndANewOneStarted_data();
    void damagedDatabaseIsSetAsideAndANewOneStarted();
    void fullDiskFailsTheRecordAndChangesNothing();
    void renameTakesTheVersionsAlong();
    void forgetLeavesNoTraceOfTheText();
    void rowsReadBackAreCheckedAsUntrusted();
    void readerNeverMakesTheDatabase();
    void readerSeesWhatTheWriterCommitted();
    void oneDatabasePerProgramFolder();
    void foldersItMakesArePrivate();

private:
    NoteHistory::Clock clock() {
        return [this] { return m_now; };
    }
    QString databasePath() const { return m_dir->filePath(QStringLiteral("history/h.sqlite")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    qint64 m_now = Start;
};

void TestNoteHistory::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_now = Start;
}

void TestNoteHistory::keepsAndMergesByItsRules_data() {
    QTest::addColumn<QList<Step>>("steps");
    // The texts of "A.txt" left, newest first.
    QTest::addColumn<QList<QByteArray>>("kept");

    QTest::newRow("same-text-twice-is-one-version")
        << QList<Step>{typed(0, "a"), typed(10 * Minute, "a")} << QList<QByteArray>{"a"};
    QTest::newRow("same-text-from-outside-is-no-new-version")
        << QList<Step>{typed(0, "a"), arrived(5 * Minute, "a", Origin::FromOutside)}
        << QList<QByteArray>{"a"};
    QTest::newRow("saves-of-one-minute-of-typing-merge-into-the-latest")
        << QList<Step>{typed(0, "a"), typed(20 * Second, "ab"), typed(40 * Second, "abc")}
        << QList<QByteArray>{"abc"};
    QTest::newRow("a-long-stretch-keeps-one-version-a-minute")
        << QList<Step>{typed(0, "a"), typed(30 * Second, "ab"), typed(61 * Second, "abc"),
                       typed(90 * Second, "abcd")}
        << QList<QByteArray>{"abcd", "ab"};
    QTest::newRow("text-an-outside-change-replaced-is-never-merged-away")
        << QList<Step>{typed(0, "mine"), arrived(10 * Second, "theirs", Origin::FromOutside),
                       typed(20 * Second, "mine again")}
        << QList<QByteArray>{"mine again", "theirs", "mine"};
    QTest::newRow("typing-after-a-sync-copy-starts-a-version")
        << QList<Step>{arrived(0, "copy", Origin::SyncCopy), typed(5 * Second, "typed")}
        << QList<QByteArray>{"typed", "copy"};
    QTest::newRow("last-text-before-deletion-stands-apart")
        << QList<Step>{typed(0, "a"), arrived(10 * Second, "b", Origin::BeforeDeletion)}
        << QList<QByteArray>{"b", "a"};
    QTest::newRow("outside-changes-in-a-row-are-each-kept")
        << QList<Step>{arrived(0, "x", Origin::FromOutside),
                       arrived(Second, "y", Origin::FromOutside)}
        << QList<QByteArray>{"y", "x"};
    QTest::newRow("a-text-back-after-another-is-a-version-again")
        << QList<Step>{typed(0, "a"), typed(2 * Minute, "b"), typed(4 * Minute, "a")}
        << QList<QByteArray>{"a", "b", "a"};
    QTest::newRow("clock-set-back-merges-nothing")
        << QList<Step>{typed(10 * Minute, "a"), typed(9 * Minute, "b")}
        << QList<QByteArray>{"b", "a"};
    QTest::newRow("every-version-kept-for-a-week")
        << QList<Step>{typed(0, "a"), typed(2 * Minute, "b"), typed(4 * Minute, "c"),
                       trimmed(6 * Day)}
        << QList<QByteArray>{"c", "b", "a"};
    QTest::newRow("after-a-week-the-last-of-each-day") << QList<Step>{typed(10 * Hour, "a"),
                                                                      typed(11 * Hour, "b"),
                                                                      typed(12 * Hour, "c"),
                                                                      typed(Day + 10 * Hour, "d"),
                                                                      typed(Day + 11 * Hour, "e"),
                                                                      typed(9 * Day, "f"),
                                                                      trimmed(10 * Day)}
                                                       << QList<QByteArray>{"f", "e", "c"};
    QTest::newRow("a-day-within-the-week-keeps-every-version")
        << QList<Step>{typed(10 * Hour, "a"), typed(11 * Hour, "b"), typed(12 * Hour, "c"),
                       trimmed(Day)}
        << QList<QByteArray>{"c", "b", "a"};
    QTest::newRow("gone-after-three-months")
        << QList<Step>{typed(0, "a"), typed(Day, "b"), typed(95 * Day, "c"), trimmed(100 * Day)}
        << QList<QByteArray>{"c"};
    QTest::newRow("the-newest-is-kept-however-old")
        << QList<Step>{typed(0, "a"), typed(Day, "b"), trimmed(400 * Day)}
        << QList<QByteArray>{"b"};
    QTest::newRow("a-deleted-notes-versions-follow-the-same-rules")
        << QList<Step>{typed(0, "a"), typed(2 * Day, "b"),
                       arrived(3 * Day, "c", Origin::BeforeDeletion), trimmed(91 * Day)}
        << QList<QByteArray>{"c", "b"};
    QTest::newRow("a-merged-version-is-dated-by-its-last-save")
        << QList<Step>{typed(Day - 30 * Second, "a"), typed(Day + 20 * Second, "ab"),
                       typed(3 * Day, "x"), trimmed(91 * Day - 20 * Second)}
        << QList<QByteArray>{"x", "ab"};
}

void TestNoteHistory::keepsAndMergesByItsRules() {
    QFETCH(QList<Step>, steps);
    QFETCH(QList<QByteArray>, kept);
    NoteHistory history(databasePath(), clock(), {});
    for (const Step &step : steps) {
        m_now = Start + step.at;
        if (step.trim) {
            QVERIFY(history.trim(utc(m_now)));
        } else {
            QVERIFY(history.record(QStringLiteral("A.txt"), step.text, step.origin));
        }
    }
    NoteHistoryReader reader(databasePath());
    QCOMPARE(textsOf(reader, QStringLiteral("A.txt")), kept);
}

void TestNoteHistory::openAppliesTheKeepRulesAsOfItsClock() {
    {
        NoteHistory history(databasePath(), clock(), {});
        QVERIFY(history.record(QStringLiteral("A.txt"), "old", Origin::WrittenHere));
        m_now += 5 * Day;
        QVERIFY(history.record(QStringLiteral("A.txt"), "newer", Origin::WrittenHere));
        QVERIFY(history.open());
    }
    NoteHistoryReader reader(databasePath());
    QCOMPARE(textsOf(reader, QStringLiteral("A.txt")), (QList<QByteArray>{"newer", "old"}));
    m_now += 100 * Day;
    NoteHistory next(databasePath(), clock(), {});
    QVERIFY(next.open());
    QCOMPARE(textsOf(reader, QStringLiteral("A.txt")), QList<QByteArray>{"newer"});
}

void TestNoteHistory::sizeCapTrimsOldestFirstAndKeepsEachNewest_data() {
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<bool>("fitsUnderTheCap");
    QTest::newRow("cap-leaves-the-newest-versions") << qint64(200 * 1024) << true;
    QTest::newRow("cap-below-the-newest-keeps-each-newest") << qint64(1) << false;
}

void TestNoteHistory::sizeCapTrimsOldestFirstAndKeepsEachNewest() {
    QFETCH(qint64, cap);
    QFETCH(bool, fitsUnderTheCap);
    NoteHistory history(databasePath(), clock(), NoteHistory::Limits{cap, 0});
    // One old version of a note nobody touched since, then fifty versions of
    // about 10 KB of another, two minutes apart.
    QVERIFY(history.record(QStringLiteral("B.txt"), "quiet", Origin::WrittenHere));
    QList<QByteArray> written;
    for (int i = 0; i < 50; ++i) {
        m_now += 2 * Minute;
        written.prepend(lines(150, char('a' + i % 26)) + QByteArray::number(i));
        QVERIFY(history.record(QStringLiteral("A.txt"), written.first(), Origin::WrittenHere));
    }
    QVERIFY(history.usedBytes() > 400 * 1024);
    QVERIFY(history.trim(utc(m_now)));

    NoteHistoryReader reader(databasePath());
    const QList<QByteArray> kept = textsOf(reader, QStringLiteral("A.txt"));
    QCOMPARE(textsOf(reader, QStringLiteral("B.txt")), QList<QByteArray>{"quiet"});
    QVERIFY(!kept.isEmpty());
    // The newest ones, without a gap.
    QCOMPARE(kept, written.mid(0, kept.size()));
    if (fitsUnderTheCap) {
        QVERIFY2(history.usedBytes() <= cap, qPrintable(QString::number(history.usedBytes())));
        QVERIFY(kept.size() > 2);
        QVERIFY(kept.size() < 50);
    } else {
        QCOMPARE(kept.size(), 1);
    }
}

void TestNoteHistory::damagedDatabaseIsSetAsideAndANewOneStarted_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("garbage-bytes") << QStringLiteral("garbage");
    QTest::newRow("truncated-file") << QStringLiteral("truncated");
    QTest::newRow("directory-where-the-file-should-be") << QStringLiteral("directory");
    QTest::newRow("another-programs-database") << QStringLiteral("foreign");
}

void TestNoteHistory::damagedDatabaseIsSetAsideAndANewOneStarted() {
    QFETCH(QString, damage);
    const QString path = databasePath();
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (damage == QLatin1String("garbage")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray bytes;
        for (int i = 0; i < 20000; ++i) {
            bytes += char((i * 7919) % 251);
        }
        QVERIFY(file.write(bytes) == bytes.size());
    } else if (damage == QLatin1String("truncated")) {
        {
            NoteHistory history(path, clock(), {});
            for (int i = 0; i < 40; ++i) {
                m_now += 2 * Minute;
                QVERIFY(history.record(QStringLiteral("N%1.txt").arg(i), lines(100, 'q'),
                                       Origin::WrittenHere));
            }
        }
        QFile file(path);
        QVERIFY(file.size() > 100 * 1024);
        QVERIFY(file.resize(file.size() / 2));
    } else if (damage == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    } else {
        insertRaw(path, "CREATE TABLE songs(title TEXT); INSERT INTO songs VALUES('x');");
    }
    const QByteArray before = QFileInfo(path).isFile() ? [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }()
                                                       : QByteArray();

    m_now = Start + 500 * Day;
    NoteHistory history(path, clock(), {});
    QVERIFY(history.record(QStringLiteral("A.txt"), "after", Origin::WrittenHere));
    const QString aside = history.takeSetAside();
    QVERIFY(!aside.isEmpty());
    QCOMPARE(history.takeSetAside(), QString());
    QVERIFY(aside.startsWith(path));
    QVERIFY(QFileInfo::exists(aside));
    if (!before.isEmpty()) {
        QFile kept(aside);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), before);
    }
    NoteHistoryReader reader(path);
    QCOMPARE(reader.notes(), QStringList{QStringLiteral("A.txt")});
    QCOMPARE(textsOf(reader, QStringLiteral("A.txt")), QList<QByteArray>{"after"});

    // The new one is sound: the next start sets nothing aside.
    NoteHistory next(path, clock(), {});
    QVERIFY(next.open());
    QCOMPARE(next.takeSetAside(), QString());
}

void TestNoteHistory::fullDiskFailsTheRecordAndChangesNothing() {
    NoteHistory history(databasePath(), clock(),
                        NoteHistory::Limits{NoteHistory::DefaultSizeCap, 96 * 1024});
    QVERIFY(history.record(QStringLiteral("A.txt"), "first", Origin::WrittenHere));
    m_now += 5 * Minute;
    const std::vector<NoteHistory::Entry> batch{
        {QStringLiteral("B.txt"), "small", Origin::WrittenHere},
        {QStringLiteral("A.txt"), lines(4000, 'z'), Origin::WrittenHere}};
    QVERIFY(!history.record(batch));
    QCOMPARE(history.takeSetAside(), QString());
    {
        NoteHistoryReader reader(databasePath());
        QCOMPARE(reader.notes(), QStringList{QStringLiteral("A.txt")});
        QCOMPARE(textsOf(reader, QStringLiteral("A.txt")), QList<QByteArray>{"first"});
    }
    // With room again, the versions that waited go in with the next save.
    m_now += 5 * Minute;
    QVERIFY(history.record(QStringLiteral("B.txt"), "small", Origin::WrittenHere));
    NoteHistoryReader reader(databasePath());
    QCOMPARE(textsOf(reader, QStringLiteral("B.txt")), QList<QByteArray>{"small"});
}

void TestNoteHistory::renameTakesTheVersionsAlong() {
    NoteHistory history(databasePath(), clock(), {});
    QVERIFY(history.record(QStringLiteral("A.txt"), "a", Origin::WrittenHere));
    m_now += 5 * Minute;
    QVERIFY(history.record(QStringLiteral("A.txt"), "b", Origin::WrittenHere));
    QVERIFY(history.record(QStringLiteral("B.txt"), "x", Origin::WrittenHere));
    QVERIFY(history.renameNote(QStringLiteral("A.txt"), QStringLiteral("C.txt")));
    QVERIFY(!history.renameNote(QStringLiteral("B.txt"), QStringLiteral("../C.txt")));

    NoteHistoryReader reader(databasePath());
    QStringList notes = reader.notes();
    notes.sort();
    QCOMPARE(notes, (QStringList{QStringLiteral("B.txt"), QStringLiteral("C.txt")}));
    QCOMPARE(textsOf(reader, QStringLiteral("C.txt")), (QList<QByteArray>{"b", "a"}));
}

void TestNoteHistory::forgetLeavesNoTraceOfTheText() {
    const QByteArray secret = "la-clave-del-banco-" + lines(20, 's');
    {
        NoteHistory history(databasePath(), clock(), {});
        QVERIFY(history.record(QStringLiteral("Claves.txt"), secret, Origin::WrittenHere));
        m_now += 5 * Minute;
        QVERIFY(history.record(QStringLiteral("Claves.txt"), secret + "2", Origin::FromOutside));
        QVERIFY(history.record(QStringLiteral("Otra.txt"), "stays", Origin::WrittenHere));
        QVERIFY(history.forgetNote(QStringLiteral("Claves.txt")));

        NoteHistoryReader reader(databasePath());
        QCOMPARE(reader.notes(), QStringList{QStringLiteral("Otra.txt")});
        QVERIFY(reader.versions(QStringLiteral("Claves.txt")).empty());
        // Neither the database nor its WAL holds the text any more.
        for (const QString &file : {databasePath(), databasePath() + QStringLiteral("-wal")}) {
            QFile bytes(file);
            if (bytes.open(QIODevice::ReadOnly)) {
                QVERIFY2(!bytes.readAll().contains("la-clave-del-banco"), qPrintable(file));
            }
        }
    }
    QFile closed(databasePath());
    QVERIFY(closed.open(QIODevice::ReadOnly));
    QVERIFY(!closed.readAll().contains("la-clave-del-banco"));
}

void TestNoteHistory::rowsReadBackAreCheckedAsUntrusted() {
    {
        NoteHistory history(databasePath(), clock(), {});
        QVERIFY(history.record(QStringLiteral("Bien.txt"), "good", Origin::WrittenHere));
    }
    const QByteArray tooLong(300, 'n');
    insertRaw(databasePath(), "INSERT INTO versions(note, time, origin, stretch, text) VALUES"
                              "('../../.bashrc', 0, 0, 0, 'x'),"
                              "('sub/dir.txt', 0, 0, 0, 'x'),"
                              "('.oculta.txt', 0, 0, 0, 'x'),"
                              "('', 0, 0, 0, 'x'),"
                              "(CAST(X'610062' AS TEXT), 0, 0, 0, 'x'),"
                              "('" +
                                  tooLong +
                                  "', 0, 0, 0, 'x'),"
                                  "('Bien.txt', 1, 9, 0, 'origin unknown'),"
                                  "('Bien.txt', 2, -1, 0, 'origin below any');");
    NoteHistoryReader reader(databasePath());
    QCOMPARE(reader.notes(), QStringList{QStringLiteral("Bien.txt")});
    QCOMPARE(textsOf(reader, QStringLiteral("Bien.txt")), QList<QByteArray>{"good"});
    QVERIFY(reader.versions(QStringLiteral("../../.bashrc")).empty());
    QVERIFY(!reader.text(987654).has_value());
}

void TestNoteHistory::readerNeverMakesTheDatabase() {
    NoteHistoryReader reader(databasePath());
    QVERIFY(reader.notes().isEmpty());
    QVERIFY(reader.versions(QStringLiteral("A.txt")).empty());
    QVERIFY(!QFileInfo::exists(databasePath()));
    QVERIFY(!QFileInfo::exists(QFileInfo(databasePath()).absolutePath()));
}

void TestNoteHistory::readerSeesWhatTheWriterCommitted() {
    NoteHistory history(databasePath(), clock(), {});
    QVERIFY(history.record(QStringLiteral("A.txt"), "one", Origin::WrittenHere));
    NoteHistoryReader reader(databasePath());
    QCOMPARE(textsOf(reader, QStringLiteral("A.txt")), QList<QByteArray>{"one"});
    m_now += 2 * Minute;
    QVERIFY(history.record(QStringLiteral("A.txt"), "two", Origin::SyncCopy));
    const auto versions = reader.versions(QStringLiteral("A.txt"));
    QCOMPARE(versions.size(), std::size_t(2));
    QCOMPARE(versions[0].origin, Origin::SyncCopy);
    QCOMPARE(versions[0].time.toMSecsSinceEpoch(), m_now);
    QCOMPARE(versions[0].size, qint64(3));
    QCOMPARE(versions[1].origin, Origin::WrittenHere);
}

void TestNoteHistory::oneDatabasePerProgramFolder() {
    const QString state = m_dir->filePath(QStringLiteral("state"));
    const QString program = m_dir->filePath(QStringLiteral("program"));
    const QString other = m_dir->filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(program));
    QVERIFY(QDir().mkpath(other));
    QVERIFY(QFile::link(program, m_dir->filePath(QStringLiteral("link"))));

    const QString path = NoteHistory::databasePathFor(state, program);
    QVERIFY(path.startsWith(state + QLatin1Char('/')));
    QVERIFY(path.endsWith(QStringLiteral("/history.sqlite")));
    QCOMPARE(NoteHistory::databasePathFor(state, program + QStringLiteral("/../program")), path);
    QCOMPARE(NoteHistory::databasePathFor(state, m_dir->filePath(QStringLiteral("link"))), path);
    QVERIFY(NoteHistory::databasePathFor(state, other) != path);
}

void TestNoteHistory::foldersItMakesArePrivate() {
    const QString state = m_dir->filePath(QStringLiteral("state/quillet-notes"));
    const QString path = NoteHistory::databasePathFor(state, m_dir->path());
    NoteHistory history(path, clock(), {});
    QVERIFY(history.record(QStringLiteral("A.txt"), "a", Origin::WrittenHere));
    const auto privateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const QString &folder : {state, QFileInfo(path).absolutePath()}) {
        const auto permissions = QFileInfo(folder).permissions() &
                                 ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        QCOMPARE(permissions, privateFolder);
    }
}

// The window's history and a second connection (a test's, or the program's
// own while the first is still making the file) may open a new database at
// the same moment: the one that comes second must find the other's whole,
// not take it for damage and set it aside.
void TestNoteHistory::twoConnectionsMakingItAtOnceShareIt() {
    for (int round = 0; round < 20; ++round) {
        const QString path = m_dir->filePath(QStringLiteral("race%1/h.sqlite").arg(round));
        const auto recordAs = [&path](const QString &note) {
            NoteHistory history(path);
            return history.record(note, "texto", Origin::WrittenHere);
        };
        bool first = false;
        bool second = false;
        std::thread other([&] { first = recordAs(QStringLiteral("a.txt")); });
        second = recordAs(QStringLiteral("b.txt"));
        other.join();
        // A lock held by the other a moment too long may make one wait, as
        // a version waits for the next save: tried once more, it is kept.
        first = first || recordAs(QStringLiteral("a.txt"));
        second = second || recordAs(QStringLiteral("b.txt"));
        QVERIFY(first && second);
        NoteHistoryReader reader(path);
        QCOMPARE(reader.versions(QStringLiteral("a.txt")).size(), std::size_t(1));
        QCOMPARE(reader.versions(QStringLiteral("b.txt")).size(), std::size_t(1));
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("*damaged*")}),
                 QStringList());
    }
}

QTEST_APPLESS_MAIN(TestNoteHistory)
#include "tst_notehistory.moc"
