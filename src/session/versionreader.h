#pragma once

#include "notesession.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class NoteHistoryReader;

// The notes' history as "Versiones anteriores" reads it: on a read-only
// connection of its own, on the window's thread, while the store's thread
// writes. It never creates the database nor changes it; a missing or
// damaged one reads as no versions, and a row that could be no note's is
// skipped.
class VersionReader {
public:
    explicit VersionReader(const QString &databasePath);
    ~VersionReader();
    VersionReader(const VersionReader &) = delete;
    VersionReader &operator=(const VersionReader &) = delete;

    // The file names of the notes that have versions, in no set order.
    QStringList notes();
    // The note's versions, newest first.
    std::vector<NoteSession::Version> versions(const QString &fileName);
    // One version's text, as the note held it (CR LF line breaks); nothing
    // when there is no such version or it cannot be read.
    std::optional<QString> text(qint64 id);

private:
    std::unique_ptr<NoteHistoryReader> m_reader;
};
