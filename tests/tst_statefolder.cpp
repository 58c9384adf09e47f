#include "statefolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

class TestStateFolder : public QObject {
    Q_OBJECT
private slots:
    void choosesTheUsersOwnFolder_data();
    void choosesTheUsersOwnFolder();
    void relativeStateHomeIsIgnored();
    void eachProgramFolderHasItsOwn();
    void olderVersionsReserveIsTakenOver();
};

namespace {

quint32 modeOf(const QString &path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0
               ? static_cast<quint32>(info.st_mode & 07777)
               : 0;
}

} // namespace

void TestStateFolder::choosesTheUsersOwnFolder_data() {
    // What stands at <state>/quillet-notes before the start, and what the
    // runtime folder is like.
    QTest::addColumn<QString>("standing"); // none, folder, open-folder, link, file, others
    QTest::addColumn<QString>("runtime");  // private, open, none
    QTest::addColumn<int>("why");
    QTest::addColumn<QString>("used"); // usual, runtime, nowhere
    using R = StateFolder::Refusal;
    QTest::newRow("missing-folder-made") << "none"
                                         << "private" << int(R::None) << "usual";
    QTest::newRow("own-folder-used") << "folder"
                                     << "private" << int(R::None) << "usual";
    QTest::newRow("own-folder-open-to-others-closed") << "open-folder"
                                                      << "private" << int(R::None) << "usual";
    QTest::newRow("link-refused-runtime-used") << "link"
                                               << "private" << int(R::Link) << "runtime";
    QTest::newRow("file-refused-runtime-used") << "file"
                                               << "private" << int(R::NotAFolder) << "runtime";
    QTest::newRow("others-folder-refused-runtime-used") << "others"
                                                        << "private" << int(R::NotOwn) << "runtime";
    QTest::newRow("link-and-open-runtime-nowhere") << "link"
                                                   << "open" << int(R::Link) << "nowhere";
    QTest::newRow("link-and-no-runtime-nowhere") << "link"
                                                 << "none" << int(R::Link) << "nowhere";
}

void TestStateFolder::choosesTheUsersOwnFolder() {
    QFETCH(QString, standing);
    QFETCH(QString, runtime);
    QFETCH(int, why);
    QFETCH(QString, used);
    QTemporaryDir dir;
    const QString state = dir.path() + QStringLiteral("/state");
    const QString usual = state + QStringLiteral("/quillet-notes");
    const QString others = dir.path() + QStringLiteral("/de-otros");
    QVERIFY(QDir().mkpath(state));
    QVERIFY(QDir().mkpath(others));
    QVERIFY(QFile::setPermissions(others, QFileDevice::Permissions(0x7777)));
    if (standing == QLatin1String("folder") || standing == QLatin1String("open-folder")) {
        QVERIFY(QDir().mkdir(usual));
        if (standing == QLatin1String("open-folder"))
            QVERIFY(::chmod(QFile::encodeName(usual).constData(), 0777) == 0);
    } else if (standing == QLatin1String("link")) {
        QVERIFY(QFile::link(others, usual));
    } else if (standing == QLatin1String("file")) {
        QFile file(usual);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (standing == QLatin1String("others")) {
        if (::getuid() != 0)
            QSKIP("a folder of another user can be made only as root");
        QVERIFY(QDir().mkdir(usual));
        QVERIFY(::chown(QFile::encodeName(usual).constData(), 65534, 65534) == 0);
    }
    const QString run = dir.path() + QStringLiteral("/run");
    if (runtime != QLatin1String("none")) {
        QVERIFY(QDir().mkdir(run));
        QVERIFY(::chmod(QFile::encodeName(run).constData(),
                        runtime == QLatin1String("open") ? 0755 : 0700) == 0);
    }
    const QString program = dir.path() + QStringLiteral("/programa");
    QVERIFY(QDir().mkdir(program));

    const StateFolder::Environment environment{state, dir.path(),
                                               runtime == QLatin1String("none") ? QString() : run};
    const StateFolder::Choice choice = StateFolder::choose(environment, program);
    QCOMPARE(int(choice.why), why);
    const QString key = StateFolder::keyOf(program);
    if (used == QLatin1String("usual")) {
        QCOMPARE(choice.directory, usual + QLatin1Char('/') + key);
        QVERIFY(choice.refused.isEmpty());
        // The runtime folder is the last place, made only when needed.
        QCOMPARE(choice.lastPlace, run + QStringLiteral("/quillet-notes/") + key);
        QVERIFY(!QFileInfo::exists(choice.lastPlace));
        QCOMPARE(modeOf(usual), 0700u);
    } else if (used == QLatin1String("runtime")) {
        QCOMPARE(choice.directory, run + QStringLiteral("/quillet-notes/") + key);
        QVERIFY(choice.fallback());
        QVERIFY(choice.lastPlace.isEmpty());
    } else {
        QVERIFY(choice.directory.isEmpty());
    }
    if (why != int(StateFolder::Refusal::None))
        QCOMPARE(choice.refused, usual);
    if (!choice.directory.isEmpty()) {
        QVERIFY(QFileInfo(choice.directory).isDir());
        QCOMPARE(modeOf(choice.directory), 0700u);
    }
    // Whatever was refused received nothing.
    QCOMPARE(QDir(others).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestStateFolder::relativeStateHomeIsIgnored() {
    QTemporaryDir home;
    const StateFolder::Environment environment{QStringLiteral("estado"), home.path(), QString()};
    QCOMPARE(StateFolder::usualFolder(environment),
             home.path() + QStringLiteral("/.local/state/quillet-notes"));
    QCOMPARE(StateFolder::usualFolder({QString(), home.path(), QString()}),
             home.path() + QStringLiteral("/.local/state/quillet-notes"));
    QCOMPARE(StateFolder::usualFolder({QStringLiteral("/srv/estado"), home.path(), QString()}),
             QStringLiteral("/srv/estado/quillet-notes"));
}

void TestStateFolder::eachProgramFolderHasItsOwn() {
    QTemporaryDir dir;
    const QString one = dir.path() + QStringLiteral("/uno");
    const QString two = dir.path() + QStringLiteral("/dos");
    QVERIFY(QDir().mkdir(one));
    QVERIFY(QDir().mkdir(two));
    QVERIFY(QFile::link(one, dir.path() + QStringLiteral("/enlace")));
    QVERIFY(StateFolder::keyOf(one) != StateFolder::keyOf(two));
    // The same folder reached through a link is the same program folder.
    QCOMPARE(StateFolder::keyOf(dir.path() + QStringLiteral("/enlace")), StateFolder::keyOf(one));
    QCOMPARE(StateFolder::keyOf(one + QStringLiteral("/")), StateFolder::keyOf(one));
}

void TestStateFolder::olderVersionsReserveIsTakenOver() {
    QTemporaryDir dir;
    const QString usual = dir.path() + QStringLiteral("/state/quillet-notes");
    QVERIFY(QDir().mkpath(usual));
    for (const QString &name : {QStringLiteral("rescue.reserve"), QStringLiteral("rescued.list")}) {
        QFile file(usual + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
    }
    const QString program = dir.path() + QStringLiteral("/programa");
    QVERIFY(QDir().mkdir(program));
    const StateFolder::Environment environment{dir.path() + QStringLiteral("/state"), dir.path(),
                                               QString()};
    const StateFolder::Choice first = StateFolder::choose(environment, program);
    QVERIFY(!QFileInfo::exists(usual + QStringLiteral("/rescue.reserve")));
    QFile moved(first.directory + QStringLiteral("/rescue.reserve"));
    QVERIFY(moved.open(QIODevice::ReadOnly));
    QCOMPARE(moved.readAll(), QByteArray("rescue.reserve"));
    QVERIFY(QFileInfo::exists(first.directory + QStringLiteral("/rescued.list")));
    // One of its own already there is never replaced.
    QFile again(usual + QStringLiteral("/rescue.reserve"));
    QVERIFY(again.open(QIODevice::WriteOnly));
    again.write("otra");
    again.close();
    StateFolder::choose(environment, program);
    QVERIFY(QFileInfo::exists(usual + QStringLiteral("/rescue.reserve")));
    QVERIFY(moved.seek(0));
    QCOMPARE(moved.readAll(), QByteArray("rescue.reserve"));
}

QTEST_APPLESS_MAIN(TestStateFolder)
#include "tst_statefolder.moc"
