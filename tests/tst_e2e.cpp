#include "x11session.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Copies the program into a fresh program directory, since it keeps its
// notes beside itself.
QString installInto(const QTemporaryDir &dir)
{
    const QString source = qEnvironmentVariable("QUILLET_EXECUTABLE");
    const QString target = dir.path() + QStringLiteral("/quillet-notes");
    if (source.isEmpty() || !QFile::copy(source, target))
        return {};
    return target;
}

QProcessEnvironment programEnvironment(const QString &display, const QString &runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (display.isEmpty())
        env.remove(QStringLiteral("DISPLAY"));
    else
        env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    return env;
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void closeBoxEndsTheProgram();
    void withoutDisplayExplainsInOneLine();
};

void TestEndToEnd::closeBoxEndsTheProgram()
{
    X11Session x;
    QVERIFY2(x.start(), qPrintable(x.errorString()));
    QTemporaryDir programDir;
    QTemporaryDir runtimeDir;
    const QString executable = installInto(programDir);
    QVERIFY(!executable.isEmpty());

    QProcess program;
    program.setProcessEnvironment(programEnvironment(x.displayName(), runtimeDir.path()));
    program.setWorkingDirectory(QDir::tempPath());
    program.start(executable, {});
    QVERIFY(program.waitForStarted(5000));

    const unsigned long window = x.waitForWindow(QStringLiteral("Quillet Notes"), 20000);
    QVERIFY2(window != 0, program.readAllStandardError().constData());
    QVERIFY(x.requestClose(window));
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void TestEndToEnd::withoutDisplayExplainsInOneLine()
{
    QTemporaryDir programDir;
    QTemporaryDir runtimeDir;
    const QString executable = installInto(programDir);
    QVERIFY(!executable.isEmpty());
    QProcess program;
    program.setProcessEnvironment(programEnvironment(QString(), runtimeDir.path()));
    program.start(executable, {});
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QByteArray said = program.readAllStandardError();
    QCOMPARE(said.count('\n'), 1);
    QVERIFY(said.startsWith("quillet-notes: "));
    // Nothing is left among the notes.
    QCOMPARE(QDir(programDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("quillet-notes")});
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_e2e.moc"
