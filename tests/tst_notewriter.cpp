#include "notewriter.h"

#include "notehistory.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>

namespace {

using Origin = NoteWriter::Origin;
using Version = NoteWriter::Version;

QByteArray get(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void put(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A batch that writes `text` over the note file at `path`, as a save that
// looked first makes it.
NoteWriter::Batch batchFor(const QString &path, const QByteArray &text) {
    NoteWriter::Batch batch;
    NoteWriter::Item item;
    item.note = 1;
    item.fileName = QStringLiteral("a.txt");
    item.path = path;
    item.text = text;
    batch.items.push_back(std::move(item));
    return batch;
}

// What a history was handed, and what the note's file held at that moment.
struct Keeping {
    std::mutex mutex;
    std::vector<Version> kept;
    QList<QByteArray> fileWhenKept;
    bool full = false; // a full disk: nothing can be kept

    NoteWriter::Keeper keeper(const QString &path) {
        return [this, path](const std::vector<Version> &versions) {
            const std::lock_guard lock(mutex);
            fileWhenKept.append(get(path));
            if (full)
                return false;
            kept.insert(kept.end(), versions.begin(), versions.end());
            return true;
        };
    }
    QStringList texts() {
        const std::lock_guard lock(mutex);
        QStringList all;
        for (const Version &version : kept)
            all.append(QString::fromUtf8(version.utf8Text));
        return all;
    }
};

} // namespace

class TestNoteWriter : public QObject {
    Q_OBJECT
private slots:
    void versionIsKeptBeforeTheRename_data();
    void versionIsKeptBeforeTheRename();
    void historyRowIsThereWhenTheFileIsRenamed();
    void fullDiskMakesTheVersionWaitNeverTheSave();
    void versionsBeforeTheHistoryOpensWaitForIt();
    void backgroundWriteLeavesWhatIsNotAsLastSeen();
};

void TestNoteWriter::versionIsKeptBeforeTheRename_data() {
    QTest::addColumn<int>("flush");
    QTest::newRow("flushed-later") << int(NoteWriter::Flush::Later);
    QTest::newRow("flushed-now") << int(NoteWriter::Flush::Now);
}

// The history holds the text before the file is renamed into place, so that
// a power cut finds it in one of the two.
void TestNoteWriter::versionIsKeptBeforeTheRename() {
    QFETCH(int, flush);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.txt");
    put(path, "viejo\r\n");
    Keeping keeping;
    NoteWriter writer;
    writer.keepVersionsWith([&keeping, path] { return keeping.keeper(path); });
    NoteWriter::Batch batch = batchFor(path, "nuevo");
    batch.flush = NoteWriter::Flush(flush);
    batch.versions.push_back({QStringLiteral("a.txt"), "viejo", Origin::FromOutside});
    const NoteWriter::Batch done = writer.write(std::move(batch));
    QVERIFY(done.items[0].result.ok);
    QCOMPARE(get(path), QByteArray("nuevo\r\n"));
    writer.waitForFlushes();
    QVERIFY(writer.takeFlushFailures().isEmpty());
    const std::lock_guard lock(keeping.mutex);
    QCOMPARE(keeping.fileWhenKept, QList<QByteArray>{QByteArray("viejo\r\n")});
    QCOMPARE(keeping.kept.size(), std::size_t(2));
    QCOMPARE(keeping.kept[0].utf8Text, QByteArray("viejo"));
    QCOMPARE(keeping.kept[0].origin, Origin::FromOutside);
    QCOMPARE(keeping.kept[1].utf8Text, QByteArray("nuevo"));
    QCOMPARE(keeping.kept[1].origin, Origin::WrittenHere);
    QCOMPARE(keeping.kept[1].fileName, QStringLiteral("a.txt"));
}

// With the real history: its row is committed, and readable from another
// connection, while the file still holds the old text.
void TestNoteWriter::historyRowIsThereWhenTheFileIsRenamed() {
    QTemporaryDir dir;
    QTemporaryDir state;
    const QString path = dir.path() + QStringLiteral("/a.txt");
    put(path, "viejo\r\n");
    const QString database = NoteHistory::databasePathFor(state.path(), dir.path());
    QList<QByteArray> rowsWhenKept;
    QList<QByteArray> fileWhenKept;
    NoteWriter writer;
    writer.keepVersionsWith([&, database, path]() -> NoteWriter::Keeper {
        auto history = std::make_shared<NoteHistory>(database);
        history->open();
        return [&, history, database, path](const std::vector<Version> &versions) {
            const bool kept = history->record(versions);
            NoteHistoryReader reader(database);
            for (const NoteHistoryReader::Version &version :
                 reader.versions(QStringLiteral("a.txt")))
                rowsWhenKept.append(reader.text(version.id).value_or("<unreadable>"));
            fileWhenKept.append(get(path));
            return kept;
        };
    });
    QVERIFY(writer.write(batchFor(path, "nuevo")).items[0].result.ok);
    QCOMPARE(get(path), QByteArray("nuevo\r\n"));
    QCOMPARE(rowsWhenKept, QList<QByteArray>{QByteArray("nuevo")});
    QCOMPARE(fileWhenKept, QList<QByteArray>{QByteArray("viejo\r\n")});
}

void TestNoteWriter::fullDiskMakesTheVersionWaitNeverTheSave() {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.txt");
    put(path, "viejo\r\n");
    Keeping keeping;
    keeping.full = true;
    NoteWriter writer;
    writer.keepVersionsWith([&keeping, path] { return keeping.keeper(path); });
    QVERIFY(writer.write(batchFor(path, "uno")).items[0].result.ok);
    QCOMPARE(get(path), QByteArray("uno\r\n"));
    QVERIFY(keeping.texts().isEmpty());
    // Room again: the version that waited goes first, with the next one.
    {
        const std::lock_guard lock(keeping.mutex);
        keeping.full = false;
    }
    QVERIFY(writer.write(batchFor(path, "dos")).items[0].result.ok);
    QCOMPARE(get(path), QByteArray("dos\r\n"));
    QCOMPARE(keeping.texts(), (QStringList{QStringLiteral("uno"), QStringLiteral("dos")}));
}

void TestNoteWriter::versionsBeforeTheHistoryOpensWaitForIt() {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.txt");
    put(path, "viejo\r\n");
    Keeping keeping;
    NoteWriter writer;
    writer.keep({{QStringLiteral("a.txt"), "viejo", Origin::FromOutside}});
    QVERIFY(writer.write(batchFor(path, "antes")).items[0].result.ok);
    writer.keepVersionsWith([&keeping, path] { return keeping.keeper(path); });
    writer.keep({{QStringLiteral("b.txt"), "copia", Origin::SyncCopy}});
    writer.waitForFlushes();
    QCOMPARE(keeping.texts(), (QStringList{QStringLiteral("viejo"), QStringLiteral("antes"),
                                           QStringLiteral("copia")}));
}

// A write that did not look at the folder first leaves a text that its file
// holds already, and a file that changed since it was last seen, for a save
// that looks; neither is written nor kept as written here.
void TestNoteWriter::backgroundWriteLeavesWhatIsNotAsLastSeen() {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.txt");
    put(path, "viejo\r\n");
    Keeping keeping;
    NoteWriter writer;
    writer.keepVersionsWith([&keeping, path] { return keeping.keeper(path); });
    NoteWriter::Batch batch = batchFor(path, "viejo");
    batch.items[0].checkFirst = true;
    batch.items[0].baseline = "viejo";
    batch.items[0].later = [] { return QStringLiteral("viejo"); };
    NoteWriter::Batch done = writer.write(std::move(batch));
    QVERIFY(done.items[0].unchanged);
    QVERIFY(done.items[0].made);

    put(path, "de otro programa\r\n");
    batch = batchFor(path, "mio");
    batch.items[0].checkFirst = true;
    batch.items[0].baseline = "viejo";
    batch.items[0].hash = NoteWriter::hashOf("viejo\r\n");
    done = writer.write(std::move(batch));
    QVERIFY(done.items[0].changedOutside);
    QCOMPARE(get(path), QByteArray("de otro programa\r\n"));
    writer.waitForFlushes();
    QVERIFY(keeping.texts().isEmpty());
}

QTEST_APPLESS_MAIN(TestNoteWriter)
#include "tst_notewriter.moc"
