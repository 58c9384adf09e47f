#include "statefolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString FolderName = QStringLiteral("quillet-notes");

QString absoluteOrEmpty(const QString &path) {
    // A relative XDG variable is to be ignored, as every XDG variable.
    return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString();
}

} // namespace

bool StateFolder::privateRuntime(const Environment &environment) {
    // The runtime folder is the user's alone by its own rule (0700, of the
    // user); one that is not is no better than a folder refused.
    const QString runtime = absoluteOrEmpty(environment.runtimeDir);
    struct stat info {};
    return !runtime.isEmpty() && ::lstat(QFile::encodeName(runtime).constData(), &info) == 0 &&
           S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

StateFolder::Environment StateFolder::ofProcess() {
    return {qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath(),
            qEnvironmentVariable("XDG_RUNTIME_DIR")};
}

QString StateFolder::usualFolder(const Environment &environment) {
    QString state = absoluteOrEmpty(environment.stateHome);
    if (state.isEmpty())
        state = QDir::cleanPath(environment.home + QStringLiteral("/.local/state"));
    return state + QLatin1Char('/') + FolderName;
}

QString StateFolder::runtimeFolder(const Environment &environment) {
    const QString runtime = absoluteOrEmpty(environment.runtimeDir);
    return runtime.isEmpty() ? QString() : runtime + QLatin1Char('/') + FolderName;
}

QString StateFolder::keyOf(const QString &programDirectory) {
    // The canonical path, so that the folder reached through a link is the
    // same program folder; a folder gone meanwhile keeps its path as given.
    QString canonical = QFileInfo(programDirectory).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QDir(programDirectory).absolutePath());
    return QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256)
            .toHex()
            .left(16));
}

StateFolder::Checked StateFolder::ownFolder(const QString &path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0) {
        if (errno != ENOENT)
            return {Refusal::System, errno};
        // The parents are made as XDG asks for them, private; only the
        // last one is looked at, since a home or a ~/.local of links is
        // the user's own choice.
        const QString parent = QFileInfo(path).path();
        if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
            return {Refusal::System, errno ? errno : ENOENT};
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return {Refusal::System, errno};
        if (::lstat(name.constData(), &info) != 0)
            return {Refusal::System, errno};
    }
    if (S_ISLNK(info.st_mode))
        return {Refusal::Link, 0};
    if (!S_ISDIR(info.st_mode))
        return {Refusal::NotAFolder, 0};
    if (info.st_uid != ::getuid())
        return {Refusal::NotOwn, 0};
    // Private notes: only the user may look in. A folder of the user's own
    // that was opened to others is closed again.
    if ((info.st_mode & 077) != 0 && ::chmod(name.constData(), 0700) != 0)
        return {Refusal::System, errno};
    return {};
}

void StateFolder::adoptOlderState(const QString &usual, const QString &directory) {
    // Older versions kept one reserve and one list for every program
    // folder, in the state folder itself: the first program folder started
    // since takes them over, so that a text kept there is not left behind.
    // A rename within the folder, which needs no room on a full disk.
    for (const char *name : {"rescue.reserve", "rescued.list"}) {
        const QByteArray from = QFile::encodeName(usual) + '/' + name;
        const QByteArray to = QFile::encodeName(directory) + '/' + name;
        struct stat info {};
        if (::lstat(from.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::lstat(to.constData(), &info) != 0 && errno == ENOENT)
            ::rename(from.constData(), to.constData());
    }
}

StateFolder::Choice StateFolder::choose(const Environment &environment,
                                        const QString &programDirectory) {
    const QString key = keyOf(programDirectory);
    Choice choice;
    const QString usual = usualFolder(environment);
    Checked checked = ownFolder(usual);
    if (checked.why == Refusal::None) {
        checked = ownFolder(usual + QLatin1Char('/') + key);
        if (checked.why == Refusal::None) {
            choice.directory = usual + QLatin1Char('/') + key;
            adoptOlderState(usual, choice.directory);
            if (privateRuntime(environment))
                choice.lastPlace = runtimeFolder(environment) + QLatin1Char('/') + key;
            return choice;
        }
        choice.refused = usual + QLatin1Char('/') + key;
    } else {
        choice.refused = usual;
    }
    choice.why = checked.why;
    choice.errorNumber = checked.errorNumber;

    if (!privateRuntime(environment))
        return choice;
    const QString fallback = runtimeFolder(environment);
    if (ownFolder(fallback).why == Refusal::None &&
        ownFolder(fallback + QLatin1Char('/') + key).why == Refusal::None)
        choice.directory = fallback + QLatin1Char('/') + key;
    return choice;
}
