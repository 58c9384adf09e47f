#pragma once

#include "x11session.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

// The real program in a fresh program directory of its own, since it keeps
// its notes beside itself, with a HOME and runtime directory of its own.
struct InstalledProgram {
    QTemporaryDir dir;
    QTemporaryDir runtime;
    QTemporaryDir home;
    QProcess process;

    bool install() {
        const QString source = qEnvironmentVariable("QUILLET_EXECUTABLE");
        return !source.isEmpty() && QFile::copy(source, executable());
    }
    QString executable() const { return dir.path() + QStringLiteral("/quillet-notes"); }
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

    // What the program runs with: the display (none when empty), and a
    // HOME and runtime directory of its own.
    QProcessEnvironment environment(const QString &display) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (display.isEmpty())
            env.remove(QStringLiteral("DISPLAY"));
        else
            env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // Whatever the program keeps for the user stays in the test's own
        // directories.
        env.insert(QStringLiteral("HOME"), home.path());
        for (const char *name : {"XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            env.remove(QString::fromLatin1(name));
        return env;
    }

    // Starts the installed program on the display, or with none when it is
    // empty.
    void start(const QString &display, const QStringList &arguments = {}) {
        process.setProcessEnvironment(environment(display));
        process.setWorkingDirectory(QDir::tempPath());
        process.start(executable(), arguments);
    }

    // The installed program run once more beside the one started, as a key
    // bound in the desktop or a terminal runs it, until it ends.
    struct Run {
        int exitCode = -1; // -1 when it crashed or did not end
        QByteArray out;
        QByteArray err;
    };
    Run run(const QString &display, const QStringList &arguments,
            const QProcessEnvironment &extra = {}) const {
        QProcess other;
        QProcessEnvironment env = environment(display);
        for (const QString &name : extra.keys())
            env.insert(name, extra.value(name));
        other.setProcessEnvironment(env);
        other.setWorkingDirectory(QDir::tempPath());
        other.start(executable(), arguments);
        Run result;
        if (!other.waitForFinished(20000)) {
            other.kill();
            other.waitForFinished(2000);
            return result;
        }
        result.exitCode = other.exitStatus() == QProcess::NormalExit ? other.exitCode() : -1;
        result.out = other.readAllStandardOutput();
        result.err = other.readAllStandardError();
        return result;
    }

    QByteArray file(const QString &name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // A file in the program directory as the user left it before the start.
    bool put(const QString &name, const QByteArray &bytes) const {
        QFile f(path(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    ~InstalledProgram() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

// The title of its window, and of its messages.
inline const QString Title = QStringLiteral("Quillet Notes");

// Installs and starts the program on the session and waits for its window;
// 0 when none appears.
inline unsigned long launch(X11Session &x, InstalledProgram &program) {
    if (!program.install())
        return 0;
    program.start(x.displayName());
    return x.waitForWindow(Title, 20000);
}

// The edge colours of the program's message bar over the editor, for what
// only informs and for a warning.
inline constexpr unsigned int InformationEdge = 0x3DAEE9;
inline constexpr unsigned int WarningEdge = 0xF67400;

// The message bar stands in the window, in its colour: the program has told
// what it found. It is at least this wide at the window's smallest.
inline bool barShows(X11Session &x, unsigned long window, unsigned int edge,
                     int timeoutMs = 10000) {
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (x.showsLine(window, edge, 100))
            return true;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}
