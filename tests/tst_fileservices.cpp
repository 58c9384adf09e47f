#include "fileservices.h"
#include "folderrename.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <future>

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

QStringList everything(const QString &directory) {
    return QDir(directory).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

quint32 modeOf(const QString &path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return static_cast<quint32>(info.st_mode & 07777);
}

// What a symbolic link holds, as it holds it.
QByteArray linkHolds(const QString &path) {
    char held[4096];
    const ssize_t size = ::readlink(QFile::encodeName(path).constData(), held, sizeof(held));
    return size < 0 ? QByteArray("<no link>") : QByteArray(held, size);
}

// A note's name of `bytes` bytes, ".txt" included.
QString nameOfBytes(int bytes) {
    return QString(bytes - 4, QLatin1Char('n')) + QStringLiteral(".txt");
}

// The umask for one test, and the one before it back at its end.
class UmaskFor {
public:
    explicit UmaskFor(mode_t mask)
        : m_saved(::umask(mask)) {}
    ~UmaskFor() { ::umask(m_saved); }
    UmaskFor(const UmaskFor &) = delete;
    UmaskFor &operator=(const UmaskFor &) = delete;

private:
    mode_t m_saved;
};

// A program folder and a folder beside it, outside, each with a file.
struct Outside {
    QTemporaryDir base;
    QString folder;
    QString elsewhere;
    QByteArray secret = "export PATH=/usr/bin\n";
    bool make() {
        folder = base.path() + QStringLiteral("/notas");
        elsewhere = base.path() + QStringLiteral("/fuera");
        QFile file(elsewhere + QStringLiteral("/.bashrc"));
        return QDir().mkdir(folder) && QDir().mkdir(elsewhere) && file.open(QIODevice::WriteOnly) &&
               file.write(secret) == secret.size();
    }
    QString in(const QString &name) const { return folder + QLatin1Char('/') + name; }
};

} // namespace

class TestFileServices : public QObject {
    Q_OBJECT
private slots:
    void renameInTheFolder_data();
    void renameInTheFolder();
    void renameInTheFolderMovesALinkItself();
    void listingKeepsOnlyRegularNoteFiles();
    void listingOfMissingDirectoryFails();
    void listingNamesWhatTheLocaleCannotDecode();
    void listingRemovesLeftoversWhenAsked();
    void readGivesTheFilesState();
    void probe_data();
    void probe();
    void batchWritesEveryFileOrSaysWhy();
    void readEachGivesWhatReadGives();
    void lookingAtFilesTellsWhatReadingTells();
    void readFile_data();
    void readFile();
    void writeReplacesWholeFile();
    void everyStepOfAWriteLeavesOldOrNew_data();
    void everyStepOfAWriteLeavesOldOrNew();
    void writeThatFailsLeavesNothingToFlush();
    void failedWriteLeavesOldFileAndNoTemporary_data();
    void failedWriteLeavesOldFileAndNoTemporary();
    void writeThroughLinkKeepsLink();
    void linkInsideTheFolderIsWrittenThrough_data();
    void linkInsideTheFolderIsWrittenThrough();
    void linkOutOfTheFolderIsNeverWritten_data();
    void linkOutOfTheFolderIsNeverWritten();
    void readingTellsALinkOutOfTheFolder_data();
    void readingTellsALinkOutOfTheFolder();
    void temporaryNameFitsTheFileSystem_data();
    void temporaryNameFitsTheFileSystem();
    void longNameIsWritten_data();
    void longNameIsWritten();
    void newFilesFollowTheUmask_data();
    void newFilesFollowTheUmask();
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
    QCOMPARE(listing.error.kind, FileError::Kind::Missing);
    QCOMPARE(listing.error.path, dir.path() + QStringLiteral("/no-existe"));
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
    writes.reserve(600);
    for (int i = 0; i < 600; ++i)
        writes.push_back(
            {dir.path() + QStringLiteral("/n%1.txt").arg(i), QByteArray::number(i) + "\r\n"});
    writes[300].path = dir.path() + QStringLiteral("/carpeta.txt");
    writes.push_back({dir.path() + QStringLiteral("/n1.txt"), "otra vez\r\n"});
    const std::vector<FileServices::Written> results = FileServices::writeFiles(writes);
    QCOMPARE(results.size(), writes.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        QCOMPARE(results[i].ok, i != 300);
        QCOMPARE(results[i].error.isError(), i == 300);
    }
    QCOMPARE(results[300].error.kind, FileError::Kind::IsFolder);
    QVERIFY(results[300].error.path.endsWith(QStringLiteral("carpeta.txt")));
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

void TestFileServices::lookingAtFilesTellsWhatReadingTells() {
    QTemporaryDir dir;
    const QString d = dir.path();
    QStringList names;
    // Enough files for the helper threads, with what is no note among them.
    for (int i = 0; i < 300; ++i) {
        names.append(QStringLiteral("n%1.txt").arg(i, 3, 10, QLatin1Char('0')));
        writeBytes(d + QLatin1Char('/') + names.last(), QByteArray::number(i) + "\r\n");
    }
    QVERIFY(QFile::link(d + QStringLiteral("/n001.txt"), d + QStringLiteral("/enlace.txt")));
    names.append(QStringLiteral("enlace.txt"));
    QVERIFY(QDir(d).mkdir(QStringLiteral("carpeta.txt")));
    names.append(QStringLiteral("carpeta.txt"));
    names.append(QStringLiteral("falta.txt"));
    QVERIFY(::chmod(QFile::encodeName(d + QStringLiteral("/n007.txt")).constData(), 0444) == 0);

    const FileServices::Folder folder(d);
    const std::vector<std::optional<FileServices::FileState>> states = folder.statEach(names);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const std::optional<FileServices::Contents> read = folder.read(names[i]);
        const std::optional<FileServices::FileState> &state = states[static_cast<std::size_t>(i)];
        QCOMPARE(state.has_value(), read.has_value());
        if (state) {
            QVERIFY(state->sameVersion(read->state));
            QCOMPARE(state->mode, read->state.mode);
            QCOMPARE(state->outsideFolder, read->state.outsideFolder);
        }
    }
    // The listing looks at each file as it lists it, and says the same.
    const FileServices::Listing listing =
        FileServices::listFiles(d, QStringLiteral(".txt"), false, nullptr, true);
    QCOMPARE(listing.states.size(), static_cast<std::size_t>(listing.names.size()));
    QCOMPARE(listing.names.size(), 301);
    const std::vector<std::optional<FileServices::FileState>> again =
        folder.statEach(listing.names);
    for (std::size_t i = 0; i < again.size(); ++i) {
        QVERIFY(listing.states[i] && again[i]);
        QVERIFY(listing.states[i]->sameVersion(*again[i]));
    }
    QCOMPARE(listing.states[0]->inode, states[1]->inode); // "enlace.txt" leads to n001.txt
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

    FileError error;
    const std::optional<QByteArray> bytes = FileServices::readFile(path, &error);
    QCOMPARE(bytes.has_value(), readable);
    QCOMPARE(error.isError(), !readable);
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

void TestFileServices::everyStepOfAWriteLeavesOldOrNew_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("existing");
    QTest::newRow("kept-elsewhere-renamed-before-its-flush") << "kept-elsewhere" << true;
    QTest::newRow("new-file-kept-elsewhere") << "kept-elsewhere" << false;
    QTest::newRow("flushed-then-renamed-folder-later") << "in-the-file" << true;
    QTest::newRow("new-file-flushed-then-renamed") << "in-the-file" << false;
    QTest::newRow("written-on-another-thread-flushed-here") << "another-thread" << true;
}

// A program that dies between two steps of a write finds the file as the step
// before it left it; after the rename, whatever the flush still has to do,
// the file is the new one in full and no temporary file is left.
void TestFileServices::everyStepOfAWriteLeavesOldOrNew() {
    QFETCH(QString, how);
    QFETCH(bool, existing);
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.txt");
    if (existing)
        writeBytes(path, "viejo\r\n");
    const std::vector<FileServices::Write> writes{{path, "nuevo y más largo\r\n"}};
    const QStringList onlyTheFile{QStringLiteral("a.txt")};
    FileServices::Unflushed later;
    const FileServices::Kept kept = how == QLatin1String("kept-elsewhere")
                                        ? FileServices::Kept::Elsewhere
                                        : FileServices::Kept::InTheFiles;
    const std::vector<FileServices::Written> written =
        how == QLatin1String("another-thread")
            ? std::async(std::launch::async,
                         [&writes, &later] { return FileServices::writeFiles(writes, &later); })
                  .get()
            : FileServices::writeFiles(writes, &later, kept);
    QCOMPARE(written.size(), std::size_t(1));
    QVERIFY(written[0].ok);
    QCOMPARE(readBytes(path), writes[0].bytes);
    QCOMPARE(everything(dir.path()), onlyTheFile);
    QVERIFY(!later.empty());
    QVERIFY(written[0].state.sameVersion(FileServices::probe(path).state));
    QCOMPARE(later.flush(), QStringList());
    QVERIFY(later.empty());
    QCOMPARE(readBytes(path), writes[0].bytes);
}

void TestFileServices::writeThatFailsLeavesNothingToFlush() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("carpeta.txt")));
    writeBytes(dir.path() + QStringLiteral("/a.txt"), "viejo\r\n");
    FileServices::Unflushed later;
    const std::vector<FileServices::Written> written =
        FileServices::writeFiles({{dir.path() + QStringLiteral("/carpeta.txt"), "nunca\r\n"},
                                  {dir.path() + QStringLiteral("/a.txt"), "nuevo\r\n"}},
                                 &later, FileServices::Kept::Elsewhere);
    QVERIFY(!written[0].ok);
    QVERIFY(written[0].error.path.endsWith(QStringLiteral("carpeta.txt")));
    QVERIFY(written[1].ok);
    QCOMPARE(later.flush(), QStringList());
    QVERIFY(QFileInfo(dir.path() + QStringLiteral("/carpeta.txt")).isDir());
    QCOMPARE(everything(dir.path()),
             (QStringList{QStringLiteral("a.txt"), QStringLiteral("carpeta.txt")}));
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

    FileError error;
    QVERIFY(!FileServices::writeFile(dir.path() + QLatin1Char('/') + target, "texto\r\n", &error));
    QVERIFY(error.isError());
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

void TestFileServices::linkInsideTheFolderIsWrittenThrough_data() {
    QTest::addColumn<QString>("linkTo"); // as the link holds it
    QTest::addColumn<QString>("target"); // in the folder
    QTest::newRow("beside-it-by-name") << "real.txt"
                                       << "real.txt";
    QTest::newRow("into-a-subfolder") << "sub/real.txt"
                                      << "sub/real.txt";
    QTest::newRow("out-and-back-in") << "../notas/real.txt"
                                     << "real.txt";
    QTest::newRow("through-a-linked-subfolder") << "otra/real.txt"
                                                << "sub/real.txt";
}

void TestFileServices::linkInsideTheFolderIsWrittenThrough() {
    QFETCH(QString, linkTo);
    QFETCH(QString, target);
    Outside o;
    QVERIFY(o.make());
    QVERIFY(QDir(o.folder).mkdir(QStringLiteral("sub")));
    QVERIFY(QFile::link(QStringLiteral("sub"), o.in(QStringLiteral("otra"))));
    writeBytes(o.in(target), "viejo\r\n");
    QCOMPARE(::chmod(QFile::encodeName(o.in(target)).constData(), 0640), 0);
    QCOMPARE(::symlink(QFile::encodeName(linkTo).constData(),
                       QFile::encodeName(o.in(QStringLiteral("enlace.txt"))).constData()),
             0);
    const QStringList before = everything(o.folder);
    const QStringList beforeSub = everything(o.in(QStringLiteral("sub")));

    const std::vector<FileServices::Written> results =
        FileServices::writeFiles({{o.in(QStringLiteral("enlace.txt")), "nuevo\r\n"}});
    QVERIFY2(results[0].ok, qPrintable(results[0].error.path));
    QCOMPARE(readBytes(o.in(target)), QByteArray("nuevo\r\n"));
    QCOMPARE(modeOf(o.in(target)), 0640u);
    QCOMPARE(linkHolds(o.in(QStringLiteral("enlace.txt"))), QFile::encodeName(linkTo));
    // Nothing else was made, on either side of the link.
    QCOMPARE(everything(o.folder), before);
    QCOMPARE(everything(o.in(QStringLiteral("sub"))), beforeSub);
}

void TestFileServices::linkOutOfTheFolderIsNeverWritten_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("linkTo"); // as the link holds it; %1 is the outside folder
    QTest::newRow("absolute-link-out") << "enlace.txt"
                                       << "%1/.bashrc";
    QTest::newRow("relative-link-up-and-out") << "enlace.txt"
                                              << "../fuera/.bashrc";
    QTest::newRow("home-note-linked-out") << "notes"
                                          << "%1/.bashrc";
    QTest::newRow("chain-of-links-that-ends-out") << "enlace.txt"
                                                  << "puente.txt";
    QTest::newRow("subfolder-that-is-a-link-out") << "enlace.txt"
                                                  << "salida/.bashrc";
}

void TestFileServices::linkOutOfTheFolderIsNeverWritten() {
    QFETCH(QString, name);
    QFETCH(QString, linkTo);
    Outside o;
    QVERIFY(o.make());
    QVERIFY(
        QFile::link(o.elsewhere + QStringLiteral("/.bashrc"), o.in(QStringLiteral("puente.txt"))));
    QVERIFY(QFile::link(o.elsewhere, o.in(QStringLiteral("salida"))));
    const QString link = o.in(name);
    const QByteArray held =
        QFile::encodeName(QString(linkTo).replace(QStringLiteral("%1"), o.elsewhere));
    QCOMPARE(::symlink(held.constData(), QFile::encodeName(link).constData()), 0);
    const QStringList before = everything(o.folder);
    const QStringList beforeOutside = everything(o.elsewhere);

    // Alone and in a batch with a good write, which goes on.
    const std::vector<FileServices::Written> results = FileServices::writeFiles(
        {{link, "el texto de la nota\r\n"}, {o.in(QStringLiteral("buena.txt")), "bien\r\n"}});
    QVERIFY(!results[0].ok);
    QCOMPARE(results[0].error.kind, FileError::Kind::OutsideFolder);
    QCOMPARE(results[0].error.errorNumber, EXDEV);
    QCOMPARE(results[0].error.path, link);
    QVERIFY(results[1].ok);
    FileError error;
    QVERIFY(!FileServices::writeFile(link, "otra vez\r\n", &error));
    QVERIFY(error.isError());

    QCOMPARE(readBytes(o.elsewhere + QStringLiteral("/.bashrc")), o.secret);
    QCOMPARE(everything(o.elsewhere), beforeOutside);
    QCOMPARE(linkHolds(link), held);
    // No temporary left, and nothing but the good note added.
    QStringList expected = before;
    expected.append(QStringLiteral("buena.txt"));
    expected.sort();
    QStringList after = everything(o.folder);
    after.sort();
    QCOMPARE(after, expected);
}

void TestFileServices::readingTellsALinkOutOfTheFolder_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("outside");
    QTest::newRow("plain-file") << "file" << false;
    QTest::newRow("link-to-a-note-beside-it") << "inside" << false;
    QTest::newRow("link-out-of-the-folder") << "outside" << true;
    QTest::newRow("chain-of-links-that-ends-out") << "chain" << true;
}

void TestFileServices::readingTellsALinkOutOfTheFolder() {
    QFETCH(QString, setup);
    QFETCH(bool, outside);
    Outside o;
    QVERIFY(o.make());
    const QString path = o.in(QStringLiteral("a.txt"));
    writeBytes(o.in(QStringLiteral("b.txt")), "b\r\n");
    QVERIFY(QFile::link(o.elsewhere + QStringLiteral("/.bashrc"), o.in(QStringLiteral("c.txt"))));
    if (setup == QLatin1String("file"))
        writeBytes(path, "a\r\n");
    else if (setup == QLatin1String("inside"))
        QVERIFY(QFile::link(QStringLiteral("b.txt"), path));
    else if (setup == QLatin1String("outside"))
        QVERIFY(QFile::link(o.elsewhere + QStringLiteral("/.bashrc"), path));
    else
        QVERIFY(QFile::link(QStringLiteral("c.txt"), path));

    const std::optional<FileServices::Contents> read = FileServices::read(path);
    QVERIFY(read);
    QCOMPARE(read->state.outsideFolder, outside);
    // What is outside is still read: it can be shown, never written.
    QCOMPARE(read->bytes.isEmpty(), false);
    const FileServices::Probe probe = FileServices::probe(path);
    QCOMPARE(probe.kind, FileServices::Kind::File);
    QCOMPARE(probe.state.outsideFolder, outside);
    const FileServices::Folder folder(o.folder);
    QCOMPARE(folder.read(QStringLiteral("a.txt"))->state.outsideFolder, outside);
    const std::vector<std::optional<FileServices::Contents>> each =
        folder.readEach({QStringLiteral("b.txt"), QStringLiteral("a.txt")});
    QCOMPARE(each[0]->state.outsideFolder, false);
    QCOMPARE(each[1]->state.outsideFolder, outside);
}

void TestFileServices::temporaryNameFitsTheFileSystem_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain"); // the name itself, hidden, with the suffix
    QTest::newRow("short-name-shows-in-its-temporary") << "Compras.txt" << true;
    QTest::newRow("home-note") << "notes" << true;
    QTest::newRow("longest-plain-temporary") << nameOfBytes(255 - 13) << true;
    QTest::newRow("244-byte-name") << nameOfBytes(244) << false;
    QTest::newRow("longest-name") << nameOfBytes(255) << false;
    QTest::newRow("long-name-of-two-byte-letters")
        << QString(120, QChar(0x00F1)) + QStringLiteral(".txt") << false;
}

void TestFileServices::temporaryNameFitsTheFileSystem() {
    QFETCH(QString, name);
    QFETCH(bool, plain);
    const QString temporary = FileServices::temporaryNameFor(name);
    QVERIFY(temporary.startsWith(QLatin1Char('.')));
    QVERIFY(temporary.endsWith(FileServices::TemporarySuffix));
    QVERIFY(QFile::encodeName(temporary).size() <= 255);
    QCOMPARE(temporary == QLatin1Char('.') + name + FileServices::TemporarySuffix, plain);
    // A folder of shorter names gets a shorter temporary.
    QVERIFY(QFile::encodeName(FileServices::temporaryNameFor(name, 143)).size() <= 143);
    // Two long names that differ only at their end have temporaries apart.
    if (!plain) {
        QString other = name;
        other[other.size() - 5] = QLatin1Char('m');
        QVERIFY(FileServices::temporaryNameFor(other) != temporary);
    }
}

void TestFileServices::longNameIsWritten_data() {
    QTest::addColumn<int>("bytes");
    QTest::newRow("244-byte-name") << 244;
    QTest::newRow("251-byte-name") << 251;
    QTest::newRow("longest-name") << 255;
}

void TestFileServices::longNameIsWritten() {
    QFETCH(int, bytes);
    QTemporaryDir dir;
    const QString name = nameOfBytes(bytes);
    const QString path = dir.path() + QLatin1Char('/') + name;
    FileError error;
    QVERIFY2(FileServices::writeFile(path, "nuevo\r\n", &error), qPrintable(error.path));
    QVERIFY2(FileServices::writeFile(path, "otra vez\r\n", &error), qPrintable(error.path));
    QCOMPARE(readBytes(path), QByteArray("otra vez\r\n"));
    QCOMPARE(everything(dir.path()), QStringList{name});
    // What a killed save of it leaves is removed at the next start.
    writeBytes(dir.path() + QLatin1Char('/') + FileServices::temporaryNameFor(name), "a medias");
    QCOMPARE(FileServices::listFiles(dir.path(), QStringLiteral(".txt"), true).names,
             QStringList{name});
    QCOMPARE(everything(dir.path()), QStringList{name});
}

void TestFileServices::newFilesFollowTheUmask_data() {
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("created");
    QTest::newRow("umask-077-keeps-them-private") << 077 << 0600;
    QTest::newRow("umask-022-lets-others-read") << 022 << 0644;
    QTest::newRow("umask-002-lets-the-group-write") << 002 << 0664;
}

void TestFileServices::newFilesFollowTheUmask() {
    QFETCH(int, mask);
    QFETCH(int, created);
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    writeBytes(d + QStringLiteral("compartida.txt"), "viejo\r\n");
    QCOMPARE(::chmod(QFile::encodeName(d + QStringLiteral("compartida.txt")).constData(), 0664), 0);
    writeBytes(d + QStringLiteral("privada.txt"), "viejo\r\n");
    QCOMPARE(::chmod(QFile::encodeName(d + QStringLiteral("privada.txt")).constData(), 0600), 0);
    const UmaskFor umask(static_cast<mode_t>(mask));
    const std::vector<FileServices::Written> results =
        FileServices::writeFiles({{d + QStringLiteral("nueva.txt"), "nueva\r\n"},
                                  {d + QStringLiteral("compartida.txt"), "nuevo\r\n"},
                                  {d + QStringLiteral("privada.txt"), "nuevo\r\n"},
                                  {d + nameOfBytes(250), "larga\r\n"}});
    for (const FileServices::Written &result : results)
        QVERIFY2(result.ok, qPrintable(result.error.path));
    QCOMPARE(modeOf(d + QStringLiteral("nueva.txt")), quint32(created));
    QCOMPARE(modeOf(d + nameOfBytes(250)), quint32(created));
    QCOMPARE(results[0].state.mode, quint32(created));
    // A replaced file keeps its own, whatever the umask.
    QCOMPARE(modeOf(d + QStringLiteral("compartida.txt")), 0664u);
    QCOMPARE(modeOf(d + QStringLiteral("privada.txt")), 0600u);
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
    FileError error;
    QVERIFY(!FileServices::removeFile(path, &error));
    QVERIFY(error.isError());
    if (setup == QLatin1String("directory"))
        QVERIFY(QFileInfo(path).isDir());
}

void TestFileServices::renameInTheFolder_data() {
    QTest::addColumn<QString>("inTheWay"); // what stands under the new name
    QTest::addColumn<bool>("renamed");
    QTest::addColumn<int>("errorNumber");
    QTest::newRow("free-name-renamed") << "" << true << 0;
    QTest::newRow("file-never-replaced") << "file" << false << EEXIST;
    QTest::newRow("folder-never-replaced") << "folder" << false << EEXIST;
    QTest::newRow("dangling-link-never-replaced") << "dangling-link" << false << EEXIST;
    QTest::newRow("missing-file-is-missing") << "no-source" << false << ENOENT;
}

void TestFileServices::renameInTheFolder() {
    QFETCH(QString, inTheWay);
    QFETCH(bool, renamed);
    QFETCH(int, errorNumber);
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("viejo.txt"));
    const QString to = dir.filePath(QStringLiteral("nuevo.txt"));
    if (inTheWay != QLatin1String("no-source"))
        writeBytes(from, "texto\r\n");
    if (inTheWay == QLatin1String("file"))
        writeBytes(to, "otro\r\n");
    else if (inTheWay == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(to));
    else if (inTheWay == QLatin1String("dangling-link"))
        QCOMPARE(::symlink("/nowhere/at/all", QFile::encodeName(to).constData()), 0);
    const QStringList before = everything(dir.path());

    const FileError error =
        FolderRename::rename(dir.path(), QStringLiteral("viejo.txt"), QStringLiteral("nuevo.txt"));
    QCOMPARE(!error.isError(), renamed);
    QCOMPARE(error.errorNumber, errorNumber);
    if (renamed) {
        QCOMPARE(everything(dir.path()), QStringList{QStringLiteral("nuevo.txt")});
        QCOMPARE(readBytes(to), QByteArray("texto\r\n"));
        return;
    }
    // Refused: both names as they were.
    QCOMPARE(everything(dir.path()), before);
    if (inTheWay == QLatin1String("file"))
        QCOMPARE(readBytes(to), QByteArray("otro\r\n"));
}

void TestFileServices::renameInTheFolderMovesALinkItself() {
    // A note that is a link is renamed as a link: the file it leads to,
    // outside the folder, keeps its name.
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("fuera.txt"));
    writeBytes(target, "fuera\r\n");
    QCOMPARE(::symlink(QFile::encodeName(target).constData(),
                       QFile::encodeName(dir.filePath(QStringLiteral("enlace.txt"))).constData()),
             0);
    QVERIFY(
        !FolderRename::rename(dir.path(), QStringLiteral("enlace.txt"), QStringLiteral("otro.txt"))
             .isError());
    QCOMPARE(linkHolds(dir.filePath(QStringLiteral("otro.txt"))), QFile::encodeName(target));
    QCOMPARE(everything(elsewhere.path()), QStringList{QStringLiteral("fuera.txt")});
    // A name with a folder in it could lead anywhere: refused.
    QVERIFY(FolderRename::rename(dir.path(), QStringLiteral("otro.txt"),
                                 QStringLiteral("../escapado.txt"))
                .isError());
    QCOMPARE(everything(dir.path()), QStringList{QStringLiteral("otro.txt")});
}

QTEST_APPLESS_MAIN(TestFileServices)
#include "tst_fileservices.moc"
