#include "folderwatcher.h"

#include "fileservices.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <thread>

#include <sys/stat.h>

namespace {

void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestFolderWatcher : public QObject {
    Q_OBJECT
private slots:
    void namesWhatChanged_data();
    void namesWhatChanged();
    void ownSavesAreNotNamed_data();
    void ownSavesAreNotNamed();
    void burstComesBackAtOnce();
    void pairsTheHalvesOfARename_data();
    void pairsTheHalvesOfARename();
    void watchLeftForLaterStartsWhenAsked();
    void fileElsewhereComesBackUnderItsNoteName();
};

void TestFolderWatcher::namesWhatChanged_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("written-in-place") << "in-place";
    QTest::newRow("replaced-by-rename") << "rename";
    QTest::newRow("created") << "create";
    QTest::newRow("deleted") << "delete";
    QTest::newRow("made-read-only") << "chmod";
}

void TestFolderWatcher::namesWhatChanged() {
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString note = dir.path() + QStringLiteral("/a.txt");
    if (change != QLatin1String("create"))
        writeBytes(note, "uno\r\n");
    writeBytes(dir.path() + QStringLiteral("/quieta.txt"), "quieta\r\n");
    FolderWatcher watcher(dir.path());
    QVERIFY(watcher.isWatching());
    QVERIFY(watcher.takeChanged().isEmpty());
    if (change == QLatin1String("in-place") || change == QLatin1String("create")) {
        writeBytes(note, "dos\r\n");
    } else if (change == QLatin1String("rename")) {
        writeBytes(dir.path() + QStringLiteral("/.tmp"), "dos\r\n");
        QCOMPARE(std::rename(QFile::encodeName(dir.path() + QStringLiteral("/.tmp")).constData(),
                             QFile::encodeName(note).constData()),
                 0);
    } else if (change == QLatin1String("delete")) {
        QVERIFY(QFile::remove(note));
    } else {
        QCOMPARE(::chmod(QFile::encodeName(note).constData(), 0444), 0);
    }
    const QSet<QString> changed = watcher.takeChanged();
    QVERIFY(changed.contains(QStringLiteral("a.txt")));
    QVERIFY(!changed.contains(QStringLiteral("quieta.txt")));
    QVERIFY(watcher.takeChanged().isEmpty());
}

void TestFolderWatcher::ownSavesAreNotNamed_data() {
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("named");
    QTest::newRow("own-save-alone") << "nothing" << false;
    QTest::newRow("written-in-place-after-own-save") << "in-place" << true;
    QTest::newRow("other-rename-after-own-save") << "rename" << true;
}

void TestFolderWatcher::ownSavesAreNotNamed() {
    QFETCH(QString, after);
    QFETCH(bool, named);
    QTemporaryDir dir;
    const QString note = dir.path() + QStringLiteral("/a.txt");
    writeBytes(note, "uno\r\n");
    FolderWatcher watcher(dir.path());
    QVERIFY(FileServices::writeFile(note, "dos\r\n"));
    QVERIFY(FileServices::writeFile(dir.path() + QStringLiteral("/notes.ini"), " 1  2  0 \r\n"));
    if (after == QLatin1String("in-place")) {
        writeBytes(note, "tres\r\n");
    } else if (after == QLatin1String("rename")) {
        writeBytes(dir.path() + QStringLiteral("/.otro"), "tres\r\n");
        QCOMPARE(std::rename(QFile::encodeName(dir.path() + QStringLiteral("/.otro")).constData(),
                             QFile::encodeName(note).constData()),
                 0);
    }
    const QSet<QString> changed = watcher.takeChanged();
    QCOMPARE(changed.contains(QStringLiteral("a.txt")), named);
    // Neither the settings file the save renamed into place, nor any of the
    // save's temporary files.
    QVERIFY(!changed.contains(QStringLiteral("notes.ini")));
    for (const QString &name : changed)
        QVERIFY2(!name.endsWith(FileServices::TemporarySuffix), qPrintable(name));
}

void TestFolderWatcher::pairsTheHalvesOfARename_data() {
    QTest::addColumn<QString>("from"); // relative to the folder watched
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("paired");
    QTest::newRow("mv-within-the-folder-is-one-rename") << "viejo.txt"
                                                        << "nuevo.txt" << true;
    QTest::newRow("mv-to-another-ending-is-one-rename-too") << "viejo.txt"
                                                            << "viejo.bak" << true;
    QTest::newRow("mv-out-of-the-folder-is-none") << "viejo.txt"
                                                  << "../fuera.txt" << false;
    QTest::newRow("mv-into-the-folder-is-none") << "../fuera.txt"
                                                << "nuevo.txt" << false;
}

void TestFolderWatcher::pairsTheHalvesOfARename() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, paired);
    QTemporaryDir top;
    const QString folder = top.path() + QStringLiteral("/notas");
    QVERIFY(QDir().mkdir(folder));
    writeBytes(folder + QLatin1Char('/') + from, "uno\r\n");
    writeBytes(folder + QStringLiteral("/quieta.txt"), "quieta\r\n");
    FolderWatcher watcher(folder);
    QVERIFY(watcher.takeChanged().isEmpty());
    QCOMPARE(std::rename(QFile::encodeName(folder + QLatin1Char('/') + from).constData(),
                         QFile::encodeName(folder + QLatin1Char('/') + to).constData()),
             0);
    // Another change beside it is no part of the rename.
    writeBytes(folder + QStringLiteral("/quieta.txt"), "movida\r\n");
    const QSet<QString> changed = watcher.takeChanged();
    const QList<FolderWatcher::Rename> renames = watcher.takeRenames();
    const QString inside = paired ? QString() : (from.startsWith(QLatin1String("..")) ? to : from);
    if (paired) {
        QCOMPARE(renames, (QList<FolderWatcher::Rename>{{from, to}}));
        QVERIFY(changed.contains(from) && changed.contains(to));
    } else {
        QVERIFY(renames.isEmpty());
        QVERIFY(changed.contains(inside));
    }
    QVERIFY(watcher.takeRenames().isEmpty());
}

void TestFolderWatcher::burstComesBackAtOnce() {
    QTemporaryDir dir;
    FolderWatcher watcher(dir.path());
    QSignalSpy changed(&watcher, &FolderWatcher::changed);
    for (int i = 0; i < 200; ++i)
        writeBytes(dir.path() + QStringLiteral("/n%1.txt").arg(i), "x\r\n");
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(watcher.takeChanged().size(), 200);
    // Nothing more comes after the burst.
    QTest::qWait(400);
    QCOMPARE(changed.count(), 1);
}

void TestFolderWatcher::watchLeftForLaterStartsWhenAsked() {
    QTemporaryDir dir;
    FolderWatcher watcher(dir.path(), FolderWatcher::Timings(), FolderWatcher::Start::Later);
    QVERIFY(!watcher.isWatching());
    writeBytes(dir.path() + QStringLiteral("/antes.txt"), "x\r\n");
    QVERIFY(!watcher.hasChanges());
    // From another thread, as the notes' lister starts it.
    std::thread([&watcher] { QVERIFY(watcher.watch()); }).join();
    QVERIFY(watcher.isWatching());
    QVERIFY(watcher.watch()); // once is enough
    writeBytes(dir.path() + QStringLiteral("/despues.txt"), "x\r\n");
    QVERIFY(watcher.hasChanges());
    QCOMPARE(watcher.takeChanged(), QSet<QString>{QStringLiteral("despues.txt")});
}

void TestFolderWatcher::fileElsewhereComesBackUnderItsNoteName() {
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.path() + QStringLiteral("/real.txt");
    writeBytes(target, "uno\r\n");
    writeBytes(elsewhere.path() + QStringLiteral("/otra.txt"), "otra\r\n");
    FolderWatcher watcher(dir.path());
    watcher.alsoWatch(target, QStringLiteral("enlace.txt"));
    writeBytes(elsewhere.path() + QStringLiteral("/otra.txt"), "cambia\r\n");
    QVERIFY(watcher.takeChanged().isEmpty());
    // Replaced by rename, as a sync tool does it.
    writeBytes(elsewhere.path() + QStringLiteral("/.nuevo"), "dos\r\n");
    QCOMPARE(
        std::rename(QFile::encodeName(elsewhere.path() + QStringLiteral("/.nuevo")).constData(),
                    QFile::encodeName(target).constData()),
        0);
    QCOMPARE(watcher.takeChanged(), QSet<QString>{QStringLiteral("enlace.txt")});
}

QTEST_GUILESS_MAIN(TestFolderWatcher)
#include "tst_folderwatcher.moc"
