#include "versionreader.h"

#include "notehistory.h"

namespace {

NoteSession::Origin originOf(NoteHistory::Origin origin) {
    switch (origin) {
    case NoteHistory::Origin::WrittenHere:
        return NoteSession::Origin::WrittenHere;
    case NoteHistory::Origin::FromOutside:
        return NoteSession::Origin::FromOutside;
    case NoteHistory::Origin::SyncCopy:
        return NoteSession::Origin::SyncCopy;
    case NoteHistory::Origin::BeforeDeletion:
        return NoteSession::Origin::BeforeDeletion;
    }
    // The reader lets no other value through from the database.
    return NoteSession::Origin::WrittenHere;
}

} // namespace

VersionReader::VersionReader(const QString &databasePath)
    : m_reader(std::make_unique<NoteHistoryReader>(databasePath)) {}

VersionReader::~VersionReader() = default;

QStringList VersionReader::notes() {
    return m_reader->notes();
}

std::vector<NoteSession::Version> VersionReader::versions(const QString &fileName) {
    std::vector<NoteSession::Version> versions;
    for (const NoteHistoryReader::Version &version : m_reader->versions(fileName))
        versions.push_back({version.id, version.time, originOf(version.origin)});
    return versions;
}

std::optional<QString> VersionReader::text(qint64 id) {
    const std::optional<QByteArray> bytes = m_reader->text(id);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}
