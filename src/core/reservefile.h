#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

// A file whose room on disk is taken in advance, so that writing into it
// later needs no free space: what a full disk cannot refuse. It is written
// in place, never replaced, and each write is flushed to disk before it
// returns.
class ReserveFile {
public:
    explicit ReserveFile(const QString &path);

    QString path() const { return m_path; }

    // Makes the file at least `size` bytes long, every byte written, so that
    // the file system holds its blocks. Does nothing when it is that long
    // already. The file is the user's alone (0600).
    bool reserve(qint64 size);

    // Its length now; 0 when it does not exist.
    qint64 size() const;

    // Writes `bytes` at `offset`, within the room reserved; false when they
    // do not fit or the write fails.
    bool write(qint64 offset, const QByteArray &bytes) const;

    // Reads `length` bytes at `offset`, or nothing when the file holds fewer.
    std::optional<QByteArray> read(qint64 offset, qint64 length) const;

private:
    QString m_path;
};
