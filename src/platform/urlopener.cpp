#include "urlopener.h"

#include <QDesktopServices>
#include <QUrl>

void DesktopUrlOpener::open(const QString &address)
{
    // fromEncoded keeps the stored escapes as they are instead of decoding
    // and re-encoding the query.
    QDesktopServices::openUrl(QUrl::fromEncoded(address.toUtf8(), QUrl::StrictMode));
}
