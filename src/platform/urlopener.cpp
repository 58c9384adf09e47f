#include "urlopener.h"

#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

DesktopUrlOpener::~DesktopUrlOpener() {
    // An opener still running when the program ends is waiting on the
    // browser it started; the browser is a process of its own and stays.
    for (QProcess *process : std::as_const(m_running)) {
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
        delete process;
    }
}

void DesktopUrlOpener::open(const QString &address, QObject *context, Failed failed) {
    QPointer<QObject> guard(context);
    const auto report = [guard, failed, address] {
        if (guard && failed)
            failed(address);
    };

    // QUrl normalises escapes ("%2d" becomes "-", "%c3" becomes "%C3"), so
    // the address goes to the desktop's opener as the exact string stored,
    // as one argument and without a shell.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode)))
            QTimer::singleShot(0, context, report);
        return;
    }

    // xdg-open says that it found no browser only through its exit code, so
    // it is watched rather than started detached.
    auto *process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    m_running.append(process);
    const auto finish = [this, process] {
        m_running.removeOne(process);
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, process,
                     [finish, report](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0)
                             report();
                         finish();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [finish, report](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         report();
                         finish();
                     });
    process->start(opener, {address});
}
