#include "fileservices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

FileServices::Listing FileServices::listFiles(const QString &directory, const QString &suffix)
{
    Listing listing;
    QDir dir(directory);
    if (!dir.exists()) {
        listing.ok = false;
        listing.error = QStringLiteral("La carpeta %1 no existe.").arg(directory);
        return listing;
    }
    // QDir::Files follows links and so drops broken ones; System would bring
    // FIFOs and sockets back in, so it is left out on purpose.
    const QFileInfoList entries = dir.entryInfoList({}, QDir::Files | QDir::NoDotAndDotDot
                                                            | QDir::Hidden,
                                                    QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        if (name.startsWith(QLatin1Char('.')) || !name.endsWith(suffix, Qt::CaseSensitive))
            continue;
        if (!entry.isFile())
            continue;
        listing.names.append(name);
    }
    std::sort(listing.names.begin(), listing.names.end(), [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return listing;
}

std::optional<QByteArray> FileServices::readFile(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        if (error)
            *error = QStringLiteral("%1 no es un archivo.").arg(path);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

bool FileServices::writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QSaveFile file(path);
    // Writing in place would tear the note on a full disk or a crash.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool FileServices::removeFile(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        if (error)
            *error = QStringLiteral("%1 no existe.").arg(path);
        return false;
    }
    if (info.isDir()) {
        if (error)
            *error = QStringLiteral("%1 es una carpeta.").arg(path);
        return false;
    }
    QFile file(path);
    if (!file.remove()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
