#include "fileservices.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

Q_DECLARE_METATYPE(FileServices::Kind)

namespace {

void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readBytes(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

} // namespace

class TestFileServices : public QObject {
    Q_OBJECT
private slots:
    void listingKeepsOnlyRegularNoteFiles();
    void listingOfMissingDirectoryFails();
    void listingNamesWhatTheLocaleCannotDecode();
    void listingRemovesLeftoversWhenAsked();
    void readGivesTheFilesState();
    void probe_data();
    void probe();
    void batchWritesEveryFileOrSaysWhy();
    void readEachGivesWhatReadGives();
    void readFile_data();
    void readFile();
    void writeReplacesWholeFile();
    void failedWriteLeavesOldFileAndNoTemporary_data();
    void failedWriteLeavesOldFileAndNoTemporary();
    void writeThroughLinkKeepsLink();
    void leftoverTemporariesRemovedAndNothingElse();
    void removeIsLiteral();
    void removeFailures_data();
    void removeFailures();
};

void TestFileServices::listingKeepsOnlyRegularNoteFiles() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString d = dir.path();
    for (const char *name : {"b.txt", "A.txt", "a.txt", "c.TXT", "notes", ".hidden.txt", ".txt",
                             "a.b.txt", "sin-extension", "nota.txt.tmp"})
        writeBytes(d + QLatin1Char('/') + QString::fromLatin1(name), "x\r\n");
    QVERIFY(QDir(d).mkdir(QStringLiteral("carpeta.txt")));
    QCOMPARE(::mkfifo(QFile::encodeName(d + QStringLiteral("/tuberia.txt")).constData(), 0600), 0);
    QVERIFY(QFile::link(d + QStringLiteral("/no-existe"), d + QStringLiteral("/rota.txt")));
    QVERIFY(QFile::link(d + QStringLiteral("/b.txt"), d + QStringLiteral("/enlace.txt")));

    const FileServices::Listing listing = FileServices::listFiles(d, QStringLiteral(".txt"));
    QVERIFY(listing.ok);
    // Case folded order with ties by exact name; a link to a real file is a
    // note, a broken one, a FIFO and a directory are not.
    QCOMPARE(listing.names, (QStringList{QStringLiteral("a.b.txt"), QStringLiteral("A.txt"),
                                         QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                                         QStringLiteral("enlace.txt")}));
}

void TestFileServices::listingOfMissingDirectoryFails() {
    QTemporaryDir dir;
    const FileServices::Listing listing =
        FileServices::listFiles(dir.path() + QStringLiteral("/no-existe"), QStringLiteral(".txt"));
    QVERIFY(!listing.ok);
    QVERIFY(!listing.error.isEmpty());
    QVERIFY(listing.names.isEmpty());
}

void TestFileServices::listingNamesWhatTheLocaleCannotDecode() {
    QTemporaryDir dir;
    // The tests run in a UTF-8 locale, where the byte 0xE9 alone is no character.
    const QByteArray raw = QFile::encodeName(dir.path()) + "/caf\xe9.txt";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, "cafe\r\n", 6), ssize_t(6));
    ::close(fd);
    writeBytes(dir.path() + QStringLiteral("/bien.txt"), "bien\r\n");
    const FileServices::Listing listing =
        FileServices::listFiles(dir.path(), QStringLiteral(".txt"), true);
    QCOMPARE(listing.names, QStringList{QStringLiteral("bien.txt")});
    QCOMPARE(listing.undecodable, QStringList{QStringLiteral("caf\\xe9.txt")});
    // Left as it was.
    struct stat info {};
    QCOMPARE(::stat(raw.constData(), &info), 0);
    QCOMPARE(info.st_size, off_t(6));
    // QTemporaryDir cannot name it either.
    ::unlink(raw.constData());
}

void TestFileServices::listingRemovesLeftoversWhenAsked() {
    QTemporaryDir dir;
    const QString leftover =
        dir.path() + QLatin1Char('/') + FileServices::temporaryNameFor(QStringLiteral("a.txt"));
    writeBytes(leftover, "a medias");
    writeBytes(dir.path() + QStringLiteral("/.oculto.txt"), "del usuario");
    QVERIFY(FileServices::listFiles(dir.path(), QStringLiteral(".txt")).names.isEmpty());
    QVERIFY(QFile::exists(leftover));
    QVERIFY(FileServices::listFiles(dir.path(), QStringLiteral(".txt"), true).names.isEmpty());
    QVERIFY(!QFile::exists(leftover));
    QVERIFY(QFile::exists(dir.path() + QStringLiteral("/.oculto.txt")));
}

void TestFileServices::readGivesTheFilesState() {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.txt");
    writeBytes(path, "hola\r\n");
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    const std::optional<FileServices::Contents> contents = FileServices::read(path);
    QVERIFY(contents);
    QCOMPARE(contents->bytes, QByteArray("hola\r\n"));
    QCOMPARE(contents->state.size, qint64(6));
    QCOMPARE(contents->state.mode, 0444u);
    QVERIFY(!contents->state.ownerMayWrite());
    // The same file read through the folder is the same version.
    const FileServices::Folder folder(dir.path());
    const std::optional<FileServices::Contents> again = folder.read(QStringLiteral("a.txt"));
    QVERIFY(again);
    QVERIFY(again->state.sameVersion(contents->state));
    // Replaced by a write, it is another file.
    QVERIFY(FileServices::writeFile(path, "adios\r\n"));
    QVERIFY(!FileServices::probe(path).state.sameFile(contents->state));
    QCOMPARE(FileServices::probe(path).state.mode, 0444u);
}

void TestFileServices::probe_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<FileServices::Kind>("kind");
    QTest::newRow("missing") << "missing" << FileServices::Kind::Missing;
    QTest::newRow("file") << "file" << FileServices::Kind::File;
    QTest::newRow("link-to-file") << "link" << FileServices::Kind::File;
    QTest::newRow("directory") << "directory" << FileServices::Kind::NotAFile;
    QTest::newRow("broken-link-is-there") << "broken-link" << FileServices::Kind::NotAFile;
}

void TestFileServices::probe() {
    QFETCH(QString, setup);
    QFETCH(FileServices::Kind, kind);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/notes");
    if (setup == QLatin1String("file"))
        writeBytes(path, "x");
    else if (setup == QLatin1String("link")) {
        writeBytes(dir.path() + QStringLiteral("/real"), "x");
        QVERIFY(QFile::link(dir.path() + QStringLiteral("/real"), path));
    } else if (setup == QLatin1String("directory"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("notes")));
    else if (setup == QLatin1String("broken-link"))
        QVERIFY(QFile::link(dir.path() + QStringLiteral("/nada"), path));
    QCOMPARE(FileServices::probe(path).kind, kind);
}

void TestFileServices::batchWritesEveryFileOrSaysWhy() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("carpeta.txt")));
    std::vector<FileServices::Write> writes;
    // More than one batch's worth, a failure in the middle and one file twice.
    for (int i = 0; i < 600; ++i)
        writes.push_back(
            {dir.path() + QStringLiteral("/n%1.txt").arg(i), QByteArray::number(i) + "\r\n"});
    writes[300].path = dir.path() + QStringLiteral("/carpeta.txt");
    writes.push_back({dir.path() + QStringLiteral("/n1.txt"), "otra vez\r\n"});
    const std::vector<FileServices::Written> results = FileServices::writeFiles(writes);
    QCOMPARE(results.size(), writes.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        QCOMPARE(results[i].ok, i != 300);
        QCOMPARE(results[i].error.isEmpty(), i != 300);
    }
    QVERIFY(results[300].error.contains(QStringLiteral("carpeta.txt")));
    QCOMPARE(readBytes(dir.path() + QStringLiteral("/n599.txt")), QByteArray("599\r\n"));
    QCOMPARE(readBytes(dir.path() + QStringLiteral("/n1.txt")), QByteArray("otra vez\r\n"));
    QCOMPARE(results[599].state.size, qint64(5));
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 599);
}

void TestFileServices::readEachGivesWhatReadGives() {
    QTemporaryDir dir;
    QStringList names;
    // Enough files for every reading thread, with what cannot be read among them.
    for (int i = 0; i < 600; ++i) {
        names.append(QStringLiteral("n%1.txt").arg(i));
        writeBytes(dir.path() + QLatin1Char('/') + names.last(), QByteArray::number(i) + "\r\n");
    }
    names[100] = QStringLiteral("falta.txt");
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("carpeta.txt")));
    names[300] = QStringLiteral("carpeta.txt");
    QCOMPARE(
        ::mkfifo(QFile::encodeName(dir.path() + QStringLiteral("/tuberia.txt")).constData(), 0600),
        0);
    names[599] = QStringLiteral("tuberia.txt");
    names[450] = names[2]; // one file twice

    const FileServices::Folder folder(dir.path());
    const std::vector<std::optional<FileServices::Contents>> all = folder.readEach(names);
    QCOMPARE(all.size(), std::size_t(600));
    for (qsizetype i = 0; i < names.size(); ++i) {
        const std::optional<FileServices::Contents> one = folder.read(names[i]);
        const std::optional<FileServices::Contents> &each = all[static_cast<std::size_t>(i)];
        QCOMPARE(each.has_value(), one.has_value());
        if (each) {
            QCOMPARE(each->bytes, one->bytes);
            QVERIFY(each->state.sameVersion(one->state));
        }
    }
    QVERIFY(!all[100] && !all[300] && !all[599]);
    QCOMPARE(all[450]->bytes, QByteArray("2\r\n"));
    QCOMPARE(all[598]->bytes, QByteArray("598\r\n"));
}

void TestFileServices::readFile_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("readable");
    QTest::newRow("regular-file") << "file" << true;
    QTest::newRow("empty-file") << "empty" << true;
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("directory") << "directory" << false;
    QTest::newRow("fifo-does-not-block") << "fifo" << false;
    QTest::newRow("broken-link") << "broken-link" << false;
}

void TestFileServices::readFile() {
    QFETCH(QString, setup);
    QFETCH(bool, readable);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/notes");
    if (setup == QLatin1String("file"))
        writeBytes(path, "hola\r\n");
    else if (setup == QLatin1String("empty"))
        writeBytes(path, QByteArray());
    else if (setup == QLatin1String("directory"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("notes")));
    else if (setup == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (setup == QLatin1String("broken-link"))
        QVERIFY(QFile::link(dir.path() + QStringLiteral("/nada"), path));

    QString error;
    const std::optional<QByteArray> bytes = FileServices::readFile(path, &error);
    QCOMPARE(bytes.has_value(), readable);
    QCOMPARE(error.isEmpty(), readable);
    if (setup == QLatin1String("file"))
        QCOMPARE(*bytes, QByteArray("hola\r\n"));
}

void TestFileServices::writeReplacesWholeFile() {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.txt");
    writeBytes(path, "un texto largo que no debe quedar a medias\r\n");
    QVERIFY(FileServices::writeFile(path, "corto\r\n"));
    QCOMPARE(readBytes(path), QByteArray("corto\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("a.txt")});
}

void TestFileServices::failedWriteLeavesOldFileAndNoTemporary_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("directory-in-the-way") << "carpeta";
    QTest::newRow("missing-directory") << "no-existe/a.txt";
    QTest::newRow("name-too-long") << QString(300, QLatin1Char('n')) + QStringLiteral(".txt");
}

void TestFileServices::failedWriteLeavesOldFileAndNoTemporary() {
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("carpeta")));
    writeBytes(dir.path() + QStringLiteral("/otra.txt"), "intacta\r\n");
    const QStringList before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    QString error;
    QVERIFY(!FileServices::writeFile(dir.path() + QLatin1Char('/') + target, "texto\r\n", &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             before);
    QVERIFY(QFileInfo(dir.path() + QStringLiteral("/carpeta")).isDir());
    QCOMPARE(readBytes(dir.path() + QStringLiteral("/otra.txt")), QByteArray("intacta\r\n"));
}

void TestFileServices::writeThroughLinkKeepsLink() {
    QTemporaryDir dir;
    const QString target = dir.path() + QStringLiteral("/real.txt");
    const QString link = dir.path() + QStringLiteral("/enlace.txt");
    writeBytes(target, "viejo\r\n");
    QVERIFY(QFile::link(target, link));
    QVERIFY(FileServices::writeFile(link, "nuevo\r\n"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readBytes(target), QByteArray("nuevo\r\n"));
}

void TestFileServices::leftoverTemporariesRemovedAndNothingElse() {
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    const QString leftover = FileServices::temporaryNameFor(QStringLiteral("Compras.txt"));
    QVERIFY(!leftover.endsWith(QStringLiteral(".txt")));
    QVERIFY(leftover.startsWith(QLatin1Char('.')));
    writeBytes(d + leftover, "a medias");
    writeBytes(d + FileServices::temporaryNameFor(QStringLiteral("notes")), "a medias");
    for (const char *keep : {"Compras.txt", "report.txt.backup", ".oculto", "notes.ini"})
        writeBytes(d + QString::fromLatin1(keep), "del usuario");

    QCOMPARE(FileServices::removeLeftoverTemporaries(dir.path()), 2);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
             (QStringList{QStringLiteral(".oculto"), QStringLiteral("Compras.txt"),
                          QStringLiteral("notes.ini"), QStringLiteral("report.txt.backup")}));
}

void TestFileServices::removeIsLiteral() {
    QTemporaryDir dir;
    const QString d = dir.path();
    writeBytes(d + QStringLiteral("/*.txt"), "estrella\r\n");
    writeBytes(d + QStringLiteral("/a.txt"), "a\r\n");
    writeBytes(d + QStringLiteral("/?.txt"), "interrogacion\r\n");
    writeBytes(d + QStringLiteral("/b.txt"), "b\r\n");
    QVERIFY(FileServices::removeFile(d + QStringLiteral("/*.txt")));
    QVERIFY(FileServices::removeFile(d + QStringLiteral("/?.txt")));
    QCOMPARE(QDir(d).entryList(QDir::Files),
             (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
}

void TestFileServices::removeFailures_data() {
    QTest::addColumn<QString>("setup");
    QTest::newRow("missing-file") << "missing";
    QTest::newRow("directory-is-not-removed") << "directory";
}

void TestFileServices::removeFailures() {
    QFETCH(QString, setup);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/x.txt");
    if (setup == QLatin1String("directory"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("x.txt")));
    QString error;
    QVERIFY(!FileServices::removeFile(path, &error));
    QVERIFY(!error.isEmpty());
    if (setup == QLatin1String("directory"))
        QVERIFY(QFileInfo(path).isDir());
}

QTEST_APPLESS_MAIN(TestFileServices)
#include "tst_fileservices.moc"
