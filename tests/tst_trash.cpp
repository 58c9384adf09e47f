#include "trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

const QDateTime Deleted(QDate(2026, 12, 24), QTime(21, 5, 7));

QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool put(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList entries(const QString &path) {
    return QDir(path).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A notes folder and a data directory of the test's own, as $XDG_DATA_HOME,
// on the same file system: the home trash is the one used.
struct Home {
    Home()
        : savedDataHome(qgetenv("XDG_DATA_HOME"))
        , savedDirectory(QDir::currentPath()) {
        QDir(root.path()).mkdir(QStringLiteral("notas"));
        QDir(root.path()).mkdir(QStringLiteral("trabajo"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
        // Where a trash that could not be made must not end up.
        QDir::setCurrent(root.path() + QStringLiteral("/trabajo"));
    }
    ~Home() {
        QDir::setCurrent(savedDirectory);
        qputenv("XDG_DATA_HOME", savedDataHome);
    }
    QString dataHome() const { return root.path() + QStringLiteral("/datos/compartidos"); }
    QString trash() const { return dataHome() + QStringLiteral("/Trash"); }
    QString note(const QString &name) const {
        return root.path() + QStringLiteral("/notas/") + name;
    }
    QString files() const { return trash() + QStringLiteral("/files"); }
    QString info() const { return trash() + QStringLiteral("/info"); }

    QTemporaryDir root;
    QByteArray savedDataHome;
    QString savedDirectory;
};

} // namespace

class TestTrash : public QObject {
    Q_OBJECT
private slots:
    void fileGoesToTheHomeTrash_data();
    void fileGoesToTheHomeTrash();
    void sameNameAgainKeepsBoth();
    void linkGoesAndItsTargetStays();
    void trashThatCannotBeUsedLeavesTheFile_data();
    void trashThatCannotBeUsedLeavesTheFile();
    void missingFileIsNoFile();
    void trashedName_data();
    void trashedName();
    void nameTooLongForTheTrashGoesShortened();
};

void TestTrash::trashedName_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("attempt");
    QTest::addColumn<int>("longest");
    QTest::addColumn<QByteArray>("trashed");
    QTest::newRow("own-name-first")
        << QByteArray("Compras.txt") << 1 << 255 << QByteArray("Compras.txt");
    QTest::newRow("number-before-the-extension")
        << QByteArray("Compras.txt") << 2 << 255 << QByteArray("Compras (2).txt");
    QTest::newRow("number-at-the-end-without-one")
        << QByteArray("notes") << 3 << 255 << QByteArray("notes (3)");
    QTest::newRow("leading-dot-is-no-extension")
        << QByteArray(".oculto") << 2 << 255 << QByteArray(".oculto (2)");
    // ".trashinfo" is ten bytes: 30 leaves 20 for the name.
    QTest::newRow("long-name-shortened-before-the-extension")
        << QByteArray("abcdefghijklmnopqrstuvwxyz.txt") << 1 << 30
        << QByteArray("abcdefghijklmnop.txt");
    QTest::newRow("number-still-fits") << QByteArray("abcdefghijklmnopqrstuvwxyz.txt") << 2 << 30
                                       << QByteArray("abcdefghijkl (2).txt");
    QTest::newRow("never-in-a-character")
        << QByteArray("a\xc3\xb1\xc3\xb1\xc3\xb1.txt") << 1 << 18 << QByteArray("a\xc3\xb1.txt");
}

void TestTrash::trashedName() {
    QFETCH(QByteArray, name);
    QFETCH(int, attempt);
    QFETCH(int, longest);
    QFETCH(QByteArray, trashed);
    const QByteArray made = Trash::trashedName(name, attempt, longest);
    QCOMPARE(made, trashed);
    QVERIFY(made.size() + 10 <= longest);
}

void TestTrash::nameTooLongForTheTrashGoesShortened() {
    Home home;
    // The longest name a file may have here: its ".trashinfo" could not.
    const QString name = QString(251, QLatin1Char('n')) + QStringLiteral(".txt");
    QVERIFY(put(home.note(name), "pan\r\n"));
    const Trash::Result result = Trash::moveToTrash(home.note(name), Deleted);
    QVERIFY2(result.ok(), qPrintable(result.path + QString::number(result.error)));
    QVERIFY(!QFileInfo::exists(home.note(name)));
    QCOMPARE(contents(result.trashedPath), QByteArray("pan\r\n"));
    QVERIFY(QFileInfo(result.infoPath).fileName().size() <= 255);
    // Restore reads the original path, which is whole.
    QVERIFY(contents(result.infoPath).contains("/notas/" + QFile::encodeName(name) + '\n'));
}

void TestTrash::fileGoesToTheHomeTrash_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("encodedName");
    QTest::newRow("plain-name") << QStringLiteral("Compras.txt") << QByteArray("Compras.txt");
    QTest::newRow("home-note-without-suffix") << QStringLiteral("notes") << QByteArray("notes");
    // RFC 2396 escaping of the name's bytes, as file managers decode it.
    QTest::newRow("spaces-accents-and-percent-escaped")
        << QStringLiteral("lista de la compra ñ 100%.txt")
        << QByteArray("lista%20de%20la%20compra%20%C3%B1%20100%25.txt");
}

void TestTrash::fileGoesToTheHomeTrash() {
    QFETCH(QString, name);
    QFETCH(QByteArray, encodedName);
    Home home;
    QVERIFY(put(home.note(name), "pan\r\nleche\r\n"));
    // The data directory of a new account does not exist yet.
    QVERIFY(!QFileInfo::exists(home.dataHome()));

    const Trash::Result result = Trash::moveToTrash(home.note(name), Deleted);
    QVERIFY2(result.ok(), qPrintable(result.path + QString::number(result.error)));
    QVERIFY(!QFileInfo::exists(home.note(name)));
    QCOMPARE(result.trashedPath, home.files() + QLatin1Char('/') + name);
    QCOMPARE(result.infoPath, home.info() + QLatin1Char('/') + name + QStringLiteral(".trashinfo"));
    QCOMPARE(contents(result.trashedPath), QByteArray("pan\r\nleche\r\n"));
    // The original path, absolute for the home trash, and the local time.
    const QByteArray folder = QFile::encodeName(home.root.path() + QStringLiteral("/notas/"));
    QCOMPARE(contents(result.infoPath), "[Trash Info]\nPath=" + folder.toPercentEncoding("/") +
                                            encodedName + "\nDeletionDate=2026-12-24T21:05:07\n");
    // The trash is the user's alone, and nothing else was made.
    QCOMPARE(QFileInfo(home.trash()).permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                  QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
    QCOMPARE(entries(home.trash()), (QStringList{QStringLiteral("files"), QStringLiteral("info")}));
    QVERIFY(entries(home.root.path() + QStringLiteral("/trabajo")).isEmpty());
}

void TestTrash::sameNameAgainKeepsBoth() {
    Home home;
    QVERIFY(QDir().mkpath(home.files()));
    // A file someone left in the trash without its information is not
    // replaced either.
    QVERIFY(put(home.files() + QStringLiteral("/Compras (2).txt"), "ajeno"));
    QVERIFY(put(home.note(QStringLiteral("Compras.txt")), "primera"));
    QVERIFY(Trash::moveToTrash(home.note(QStringLiteral("Compras.txt")), Deleted).ok());
    QVERIFY(put(home.note(QStringLiteral("Compras.txt")), "segunda"));
    const Trash::Result second =
        Trash::moveToTrash(home.note(QStringLiteral("Compras.txt")), Deleted);
    QVERIFY(second.ok());
    QCOMPARE(QFileInfo(second.trashedPath).fileName(), QStringLiteral("Compras (3).txt"));
    QCOMPARE(contents(home.files() + QStringLiteral("/Compras.txt")), QByteArray("primera"));
    QCOMPARE(contents(home.files() + QStringLiteral("/Compras (2).txt")), QByteArray("ajeno"));
    QCOMPARE(contents(second.trashedPath), QByteArray("segunda"));
    QCOMPARE(entries(home.info()), (QStringList{QStringLiteral("Compras (3).txt.trashinfo"),
                                                QStringLiteral("Compras.txt.trashinfo")}));
    QVERIFY(contents(second.infoPath).contains("/notas/Compras.txt\n"));
}

void TestTrash::linkGoesAndItsTargetStays() {
    Home home;
    const QString target = home.root.path() + QStringLiteral("/otro sitio.txt");
    QVERIFY(put(target, "el texto"));
    QVERIFY(QFile::link(target, home.note(QStringLiteral("enlace.txt"))));
    const Trash::Result result =
        Trash::moveToTrash(home.note(QStringLiteral("enlace.txt")), Deleted);
    QVERIFY(result.ok());
    QVERIFY(QFileInfo(result.trashedPath).isSymLink());
    QCOMPARE(contents(target), QByteArray("el texto"));
}

void TestTrash::trashThatCannotBeUsedLeavesTheFile_data() {
    QTest::addColumn<QString>("inTheWay");
    QTest::addColumn<int>("failure");
    // Files where the trash's folders must be: no permission stops root,
    // but these do.
    QTest::newRow("trash-is-a-file")
        << QStringLiteral("Trash") << int(Trash::Result::Failure::NoTrash);
    QTest::newRow("its-files-folder-is-a-file")
        << QStringLiteral("Trash/files") << int(Trash::Result::Failure::NoTrash);
    QTest::newRow("its-info-folder-is-a-file")
        << QStringLiteral("Trash/info") << int(Trash::Result::Failure::NoTrash);
    QTest::newRow("data-directory-is-a-file") << QString() << int(Trash::Result::Failure::NoTrash);
    // Qt's own QFile::moveToTrash "succeeds" here, into the working folder.
}

void TestTrash::trashThatCannotBeUsedLeavesTheFile() {
    QFETCH(QString, inTheWay);
    QFETCH(int, failure);
    Home home;
    const QString blocker =
        inTheWay.isEmpty() ? home.dataHome() : home.dataHome() + QLatin1Char('/') + inTheWay;
    QVERIFY(QDir().mkpath(QFileInfo(blocker).absolutePath()));
    QVERIFY(put(blocker, "no es una carpeta"));
    QVERIFY(put(home.note(QStringLiteral("Compras.txt")), "pan"));

    const Trash::Result result =
        Trash::moveToTrash(home.note(QStringLiteral("Compras.txt")), Deleted);
    QVERIFY(!result.ok());
    QCOMPARE(int(result.failure), failure);
    QVERIFY(result.error != 0);
    QVERIFY2(result.path.startsWith(home.dataHome()), qPrintable(result.path));
    QCOMPARE(contents(home.note(QStringLiteral("Compras.txt"))), QByteArray("pan"));
    QCOMPARE(contents(blocker), QByteArray("no es una carpeta"));
    QVERIFY(entries(home.root.path() + QStringLiteral("/trabajo")).isEmpty());
}

void TestTrash::missingFileIsNoFile() {
    Home home;
    const Trash::Result result = Trash::moveToTrash(home.note(QStringLiteral("nada.txt")), Deleted);
    QCOMPARE(result.failure, Trash::Result::Failure::NoFile);
    QVERIFY(!QFileInfo::exists(home.trash()));
}

QTEST_APPLESS_MAIN(TestTrash)
#include "tst_trash.moc"
