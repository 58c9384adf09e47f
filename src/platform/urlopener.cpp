#include "urlopener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

void DesktopUrlOpener::open(const QString &address) {
    // QUrl normalises escapes ("%2d" becomes "-", "%c3" becomes "%C3"), so
    // the address goes to the desktop's opener as the exact string stored,
    // as one argument and without a shell.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty() && QProcess::startDetached(opener, {address}))
        return;
    QDesktopServices::openUrl(QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode));
}
