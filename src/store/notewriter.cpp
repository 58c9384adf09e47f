#include "notewriter.h"

#include <QDateTime>
#include <QHash>

#include <utility>

namespace {

// As the store's look decides it: a version old enough is taken on its
// word, any other is read and compared. A file that its owner may no longer
// write is for a save that looks first to refuse.
bool asLastSeen(const NoteWriter::Item &item) {
    const FileServices::Probe probe = FileServices::probe(item.path);
    if (probe.kind != FileServices::Kind::File || !probe.state.ownerMayWrite() ||
        probe.state.outsideFolder)
        return false;
    if (NoteWriter::sameSettledVersion(probe.state, item.disk))
        return true;
    const std::optional<FileServices::Contents> contents = FileServices::read(item.path);
    return contents && contents->state.ownerMayWrite() &&
           NoteWriter::hashOf(contents->bytes) == item.hash;
}

qsizetype bytesOf(const std::vector<NoteWriter::Version> &versions) {
    qsizetype bytes = 0;
    for (const NoteWriter::Version &version : versions)
        bytes += version.utf8Text.size();
    return bytes;
}

} // namespace

bool NoteWriter::sameSettledVersion(const FileServices::FileState &now,
                                    const FileServices::FileState &seen) {
    constexpr qint64 SettledNs = 2'000'000'000;
    const qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    return nowNs - now.modifiedNs > SettledNs && now.sameVersion(seen);
}

std::size_t NoteWriter::hashOf(const QByteArray &bytes) {
    return qHash(bytes, 0);
}

NoteWriter::NoteWriter() = default;

NoteWriter::~NoteWriter() {
    if (m_batch)
        finish();
    m_queue.wait();
    m_flushes.wait();
}

void NoteWriter::keepVersionsWith(std::function<Keeper()> open) {
    m_queue.add([this, open = std::move(open)] {
        m_noHistory = !open;
        m_keeper = open ? open() : Keeper();
        if (m_noHistory)
            m_waiting.clear();
        keepNow({});
    });
}

void NoteWriter::keep(std::vector<Version> versions) {
    if (versions.empty())
        return;
    auto shared = std::make_shared<std::vector<Version>>(std::move(versions));
    m_queue.add([this, shared] { keepNow(std::move(*shared)); });
}

void NoteWriter::runLater(std::function<void()> work) {
    m_queue.add(std::move(work));
}

void NoteWriter::runHere(const std::function<void()> &work) {
    m_queue.add([&work] { work(); });
    m_queue.wait();
}

bool NoteWriter::keepNow(std::vector<Version> versions) {
    // What waited goes first, so that the history keeps the order of events.
    if (!m_waiting.empty()) {
        for (Version &version : versions)
            m_waiting.push_back(std::move(version));
        versions = std::exchange(m_waiting, {});
    }
    if (versions.empty())
        return true;
    if (m_noHistory)
        return false;
    if (m_keeper && m_keeper(versions))
        return true;
    // No history yet, or one that cannot take them now: they are tried
    // again with the next ones. The files hold the newest texts meanwhile.
    m_waiting = std::move(versions);
    qsizetype bytes = bytesOf(m_waiting);
    std::size_t dropped = 0;
    while (bytes > WaitingBytes && dropped < m_waiting.size())
        bytes -= m_waiting[dropped++].utf8Text.size();
    m_waiting.erase(m_waiting.begin(), m_waiting.begin() + static_cast<std::ptrdiff_t>(dropped));
    return false;
}

void NoteWriter::start(Batch batch, std::function<void()> ready) {
    m_batch = std::make_unique<Batch>(std::move(batch));
    Batch *job = m_batch.get();
    m_queue.add([this, job, ready = std::move(ready)] {
        run(*job);
        if (ready)
            ready();
    });
}

NoteWriter::Batch NoteWriter::finish() {
    m_queue.wait();
    if (!m_batch)
        return {};
    Batch batch = std::move(*m_batch);
    m_batch.reset();
    return batch;
}

NoteWriter::Batch NoteWriter::write(Batch batch) {
    // Nothing to hand over: a tab switch whose note was written already
    // does not wait for the thread.
    if (batch.items.empty() && !batch.settings && batch.versions.empty())
        return batch;
    start(std::move(batch));
    return finish();
}

void NoteWriter::run(Batch &batch) {
    std::vector<FileServices::Write> writes;
    std::vector<std::size_t> order; // the items written, in the order of the writes
    std::vector<Version> versions = std::move(batch.versions);
    for (std::size_t i = 0; i < batch.items.size(); ++i) {
        Item &item = batch.items[i];
        QString text;
        if (item.later) {
            text = item.later();
            item.later = nullptr;
            item.text = text.toUtf8();
            item.made = true;
        }
        if (item.checkFirst) {
            if (item.text == item.baseline) {
                item.unchanged = true;
                continue;
            }
            if (!asLastSeen(item)) {
                item.changedOutside = true;
                continue;
            }
        }
        QByteArray bytes = text.isNull() || item.encoding == NoteFileFormat::Encoding::Utf8
                               ? NoteFileFormat::encodeUtf8(item.text, item.encoding)
                               : NoteFileFormat::encode(text, item.encoding);
        item.written = hashOf(bytes);
        writes.push_back({item.path, std::move(bytes)});
        order.push_back(i);
        versions.push_back({item.fileName, item.text, Origin::WrittenHere});
    }
    // The history's commit comes before the renames: with the texts on the
    // disk there, the files' own flush may follow.
    const bool kept = keepNow(std::move(versions)) && !order.empty();
    FileServices::Unflushed unflushed;
    FileServices::Unflushed *later = batch.flush == Flush::Later ? &unflushed : nullptr;
    const std::vector<FileServices::Written> results = FileServices::writeFiles(
        writes, later, kept ? FileServices::Kept::Elsewhere : FileServices::Kept::InTheFiles);
    for (std::size_t w = 0; w < order.size(); ++w)
        batch.items[order[w]].result = results[w];
    // "notes.ini" is in no history: flushed before its rename.
    if (batch.settings)
        batch.settingsResult =
            FileServices::writeFiles({{batch.settingsPath, *batch.settings}}, later).front();
    if (!unflushed.empty())
        flushLater(std::move(unflushed));
}

void NoteWriter::flushLater(FileServices::Unflushed unflushed) {
    // Each flush waiting holds its files open; a disk that falls far behind
    // holds up the writes instead of taking every descriptor.
    m_flushes.waitUntilAtMost(MostFlushesWaiting);
    // Shared, as the queue's work must be copyable and the files are not.
    auto files = std::make_shared<FileServices::Unflushed>(std::move(unflushed));
    m_flushes.add([this, files] {
        const QStringList failed = files->flush();
        if (failed.isEmpty())
            return;
        const std::lock_guard lock(m_failuresMutex);
        m_flushFailures.append(failed);
    });
}

void NoteWriter::waitForFlushes() {
    m_queue.wait();
    m_flushes.wait();
}

QStringList NoteWriter::takeFlushFailures() {
    const std::lock_guard lock(m_failuresMutex);
    return std::exchange(m_flushFailures, {});
}
