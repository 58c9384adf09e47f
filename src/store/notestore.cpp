#include "notestore.h"

#include <QFile>

#include <algorithm>
#include <utility>

namespace {

size_t hashOf(const QByteArray &bytes) {
    return qHash(bytes, 0);
}

constexpr qint64 SettledNs = 2'000'000'000;

// Files read ahead at a time at start-up: enough to keep a few threads busy,
// few enough that their bytes never weigh much.
constexpr qsizetype ReadAhead = 512;

} // namespace

NoteStore::NoteStore(const QString &programDirectory)
    : m_directory(programDirectory)
    , m_now([] { return QDateTime::currentDateTime(); }) {
    m_home.fileName = HomeNoteFile;
}

QString NoteStore::filePath(const QString &fileName) const {
    return m_directory + QLatin1Char('/') + fileName;
}

QStringList NoteStore::SaveReport::failedFiles() const {
    QStringList names;
    for (const Failure &f : failed)
        names.append(f.fileName);
    return names;
}

NoteStore::Entry *NoteStore::entryAt(int note) {
    if (note == Home)
        return &m_home;
    if (note >= 1 && note - 1 < static_cast<int>(m_notes.size()))
        return &m_notes[static_cast<std::size_t>(note - 1)];
    return nullptr;
}

const NoteStore::Entry *NoteStore::entryAt(int note) const {
    return const_cast<NoteStore *>(this)->entryAt(note);
}

QString NoteStore::nameOf(const Entry &entry) const {
    return &entry == &m_home ? HomeNoteName : noteNameOfFile(entry.fileName);
}

QString NoteStore::noteNameOfFile(const QString &fileName) {
    // A sync tool's copy of the home note has no ".txt": its whole name is
    // the note's.
    return fileName.endsWith(NoteSuffix) ? fileName.chopped(NoteSuffix.size()) : fileName;
}

bool NoteStore::isNoteFile(const QString &fileName) {
    if (fileName.startsWith(QLatin1Char('.')))
        return false;
    if (fileName.endsWith(NoteSuffix))
        return fileName.size() > NoteSuffix.size();
    // The home note has no ".txt", nor have the copies a sync tool keeps of
    // it when both machines changed it: Syncthing's
    // "notes.sync-conflict-20261224-210507-ABCDEFG", Nextcloud's
    // "notes (conflicted copy 2026-12-24 210507)" and Dropbox's
    // "notes (Ana's conflicted copy 2026-12-24)". Their text is the user's.
    return isSyncConflictCopy(fileName) &&
           (fileName.startsWith(HomeNoteFile + QStringLiteral(".sync-conflict-")) ||
            fileName.startsWith(HomeNoteFile + QStringLiteral(" (")));
}

bool NoteStore::isSyncConflictCopy(const QString &fileName) {
    return fileName.contains(QStringLiteral(".sync-conflict-")) ||
           fileName.contains(QStringLiteral("conflicted copy"), Qt::CaseInsensitive);
}

bool NoteStore::leadsOutside(int note) const {
    const Entry *entry = entryAt(note);
    return entry && entry->disk.outsideFolder;
}

QString NoteStore::nameOf(int note) const {
    const Entry *entry = entryAt(note);
    return entry ? nameOf(*entry) : QString();
}

int NoteStore::noteOf(const QString &fileName) {
    if (fileName == HomeNoteFile)
        return Home;
    if (m_noteByFileStale) {
        m_noteByFile.clear();
        m_noteByFile.reserve(static_cast<qsizetype>(m_notes.size()));
        for (std::size_t i = 0; i < m_notes.size(); ++i)
            m_noteByFile.insert(m_notes[i].fileName, static_cast<int>(i) + 1);
        m_noteByFileStale = false;
    }
    return m_noteByFile.value(fileName, None);
}

void NoteStore::take(Entry &entry, const QString &text, const FileServices::Contents &contents,
                     NoteFileFormat::Encoding encoding) {
    entry.baseline = text;
    entry.hash = hashOf(contents.bytes);
    entry.disk = contents.state;
    entry.encoding = encoding;
    entry.onDisk = OnDisk::Present;
    entry.readOnly = !contents.state.ownerMayWrite() || contents.state.outsideFolder;
    entry.blocked = false;
}

NoteStore::Loading NoteStore::loadUserNotes(int capacity) {
    m_capacity = capacity;
    Loading loading;
    // One pass over the folder, which also removes what a killed save left.
    FileServices::Listing listing =
        FileServices::listFiles(m_directory, NoteSuffix, true, &NoteStore::isNoteFile);
    if (!listing.ok)
        loading.listingError = std::move(listing.error);
    loading.undecodable = std::move(listing.undecodable);
    const FileServices::Folder folder(m_directory);
    QSet<std::pair<quint64, quint64>> seen;
    m_notes.reserve(static_cast<std::size_t>(listing.names.size()));
    loading.notes.reserve(static_cast<std::size_t>(listing.names.size()));
    // The files are read ahead in batches, side by side, never more of them
    // than notes are still to be loaded: exactly the files that reading one
    // by one would open are opened.
    const auto isNote = &NoteStore::isNoteFile;
    std::vector<std::optional<FileServices::Contents>> batch;
    std::size_t nextInBatch = 0;
    qsizetype batchEnd = 0; // the listing's index past the last file read ahead
    for (qsizetype at = 0; at < listing.names.size(); ++at) {
        const QString &fileName = listing.names[at];
        if (!isNote(fileName))
            continue;
        const QString name = noteNameOfFile(fileName);
        if (static_cast<int>(loading.notes.size()) >= capacity) {
            ++loading.notLoaded;
            m_leftAlone.insert(fileName);
            continue;
        }
        if (at >= batchEnd) {
            const qsizetype room =
                std::min<qsizetype>(ReadAhead, capacity - static_cast<int>(loading.notes.size()));
            QStringList ahead;
            for (batchEnd = at; batchEnd < listing.names.size() && ahead.size() < room;
                 ++batchEnd) {
                if (isNote(listing.names[batchEnd]))
                    ahead.append(listing.names[batchEnd]);
            }
            batch = folder.readEach(ahead);
            nextInBatch = 0;
        }
        const std::optional<FileServices::Contents> contents = std::move(batch[nextInBatch++]);
        if (!contents) {
            loading.unreadable.append(fileName);
            m_leftAlone.insert(fileName);
            continue;
        }
        // Links to one file would be two notes writing over each other.
        const std::pair<quint64, quint64> identity{contents->state.device, contents->state.inode};
        if (seen.contains(identity)) {
            loading.sameFile.append(fileName);
            m_leftAlone.insert(fileName);
            continue;
        }
        seen.insert(identity);
        NoteFileFormat::Decoded decoded = NoteFileFormat::decode(contents->bytes);
        Entry entry;
        entry.fileName = fileName;
        take(entry, decoded.text, *contents, decoded.encoding);
        m_notes.push_back(std::move(entry));
        loading.notes.push_back({name, std::move(decoded.text)});
    }
    m_noteByFileStale = true;
    for (const QString &fileName : std::as_const(listing.links)) {
        if (m_leftAlone.contains(fileName))
            continue;
        if (std::optional<QString> target = FileServices::linkTarget(filePath(fileName)))
            m_links.push_back({fileName, std::move(*target)});
    }
    return loading;
}

NoteStore::HomeNote NoteStore::loadHomeNote() {
    const std::optional<FileServices::Contents> contents =
        FileServices::read(filePath(HomeNoteFile));
    if (!contents) {
        // Only a home note that is not there at all is the first start;
        // anything else under that name that cannot be read is kept as it is.
        if (FileServices::probe(filePath(HomeNoteFile)).kind == FileServices::Kind::Missing)
            return {HomeState::Missing, {}};
        m_homeProtected = true;
        return {HomeState::Unreadable, {}};
    }
    for (const Entry &note : m_notes) {
        if (note.disk.sameFile(contents->state)) {
            m_homeProtected = true;
            return {HomeState::SameFile, {}};
        }
    }
    NoteFileFormat::Decoded decoded = NoteFileFormat::decode(contents->bytes);
    take(m_home, decoded.text, *contents, decoded.encoding);
    if (std::optional<QString> target = FileServices::linkTarget(filePath(HomeNoteFile)))
        m_links.push_back({HomeNoteFile, std::move(*target)});
    return {HomeState::Read, std::move(decoded.text)};
}

std::optional<SettingsFormat::Values> NoteStore::loadSettings() {
    std::optional<QByteArray> bytes = FileServices::readFile(filePath(SettingsFile));
    if (!bytes)
        return std::nullopt;
    m_settings = std::move(*bytes);
    return SettingsFormat::parse(m_settings);
}

bool NoteStore::isReadOnly(int note) const {
    if (note == Home && m_homeProtected)
        return true;
    const Entry *entry = entryAt(note);
    return entry && entry->readOnly;
}

int NoteStore::noteAdded(const QString &name) {
    return noteOfFileAdded(fileNameOfNote(name));
}

int NoteStore::noteOfFileAdded(const QString &fileName) {
    Entry entry;
    entry.fileName = fileName;
    // A second note of one name shares the file, and what is known of it.
    if (Entry *same = entryAt(noteOf(entry.fileName)); same && same != &m_home) {
        same->shared = true;
        entry = *same;
    }
    const int note = static_cast<int>(m_notes.size()) + 1;
    if (!m_noteByFileStale)
        m_noteByFile.insert(entry.fileName, note);
    m_notes.push_back(std::move(entry));
    m_pending.insert(note);
    return note;
}

bool NoteStore::roomForNote() const {
    return m_capacity <= 0 || static_cast<int>(m_notes.size()) < m_capacity;
}

int NoteStore::appendNote(NoteTexts &texts, const QString &fileName, const QString &text) {
    const int note = noteOfFileAdded(fileName);
    texts.setText(note, text);
    return note;
}

namespace {

void shiftDown(std::set<int> &notes, int removed) {
    std::set<int> moved;
    for (const int note : notes) {
        if (note != removed)
            moved.insert(note > removed ? note - 1 : note);
    }
    notes = std::move(moved);
}

} // namespace

Trash::Result NoteStore::trashFileOf(int note) {
    const Entry *entry = note >= 1 ? entryAt(note) : nullptr;
    if (!entry) {
        Trash::Result none;
        none.failure = Trash::Result::Failure::NoFile;
        return none;
    }
    return Trash::moveToTrash(filePath(entry->fileName), m_now());
}

bool NoteStore::removeNote(int note) {
    if (note < 1 || note - 1 >= static_cast<int>(m_notes.size()))
        return false;
    const QString fileName = m_notes[static_cast<std::size_t>(note - 1)].fileName;
    m_notes.erase(m_notes.begin() + (note - 1));
    shiftDown(m_pending, note);
    m_noteByFileStale = true;
    return FileServices::removeFile(filePath(fileName));
}

void NoteStore::removeEntry(NoteTexts &texts, int note, Changes &changes) {
    m_notes.erase(m_notes.begin() + (note - 1));
    texts.removeSlot(note);
    shiftDown(m_pending, note);
    // The notes replaced so far are told by where they stand once the
    // looking is done.
    shiftDown(changes.replaced, note);
    m_noteByFileStale = true;
    changes.removed.push_back(note);
}

QString NoteStore::conflictName(const QString &name) const {
    return markedName(name, QStringLiteral("conflicto"));
}

QString NoteStore::markedName(const QString &name, const QString &mark) const {
    const QString when = m_now().toString(QStringLiteral("yyyy-MM-dd HH.mm"));
    const int longest = FileServices::longestName(m_directory);
    QString base = name;
    for (int n = 1;; ++n) {
        const QString suffix = n == 1 ? QStringLiteral(" (%1 %2)").arg(mark, when)
                                      : QStringLiteral(" (%1 %2) %3").arg(mark, when).arg(n);
        // The name must still make a file.
        while (!base.isEmpty() && QFile::encodeName(fileNameOfNote(base + suffix)).size() > longest)
            base.chop(1);
        const QString candidate = base + suffix;
        const QString fileName = fileNameOfNote(candidate);
        const bool taken = std::any_of(m_notes.begin(), m_notes.end(),
                                       [&](const Entry &e) { return e.fileName == fileName; }) ||
                           FileServices::exists(filePath(fileName));
        if (!taken)
            return candidate;
    }
}

// Brings one file of the folder and its note together again.
void NoteStore::look(NoteTexts &texts, const QString &fileName, Changes &changes) {
    const int note = noteOf(fileName);
    if (note == None)
        addFromOutside(texts, fileName, changes);
    else
        lookAt(texts, note, changes);
}

void NoteStore::lookAt(NoteTexts &texts, int note, Changes &changes) {
    if (note == Home && m_homeProtected)
        return;
    Entry *entry = entryAt(note);
    const QString fileName = entry->fileName;
    const QString current = texts.text(note).value_or(QString());
    const bool edited = current != entry->baseline;
    const FileServices::Probe probe = FileServices::probe(filePath(fileName));
    if (probe.kind == FileServices::Kind::Missing) {
        entry->blocked = false;
        if (entry->onDisk != OnDisk::Present)
            return;
        entry->onDisk = OnDisk::Gone;
        // Edited here: the file is written again with the text of this program.
        if (edited) {
            m_pending.insert(note);
            return;
        }
        changes.deleted.append(nameOf(*entry));
        if (note == Home) {
            // The home note stays, empty, and its file is not made again
            // until something is typed into it.
            entry->baseline = QString();
            texts.setText(Home, QString());
            changes.replaced.insert(Home);
        } else {
            removeEntry(texts, note, changes);
        }
        return;
    }
    if (probe.kind != FileServices::Kind::File) {
        // A folder in the way, or a name too long, makes the write fail with
        // its own reason; a known file that can no longer be looked at is
        // not written over.
        entry->blocked =
            probe.kind == FileServices::Kind::Failed && entry->onDisk == OnDisk::Present;
        return;
    }
    // What cannot be read now is not written over either.
    entry->blocked = true;
    // A file written in place within the file system's clock tick keeps its
    // size and time; only a version old enough is taken on its word.
    const qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    const bool settled = nowNs - probe.state.modifiedNs > SettledNs;
    if (entry->onDisk == OnDisk::Present && settled && probe.state.sameVersion(entry->disk)) {
        entry->disk.mode = probe.state.mode;
        entry->readOnly = !probe.state.ownerMayWrite() || probe.state.outsideFolder;
        entry->blocked = false;
        return;
    }
    const std::optional<FileServices::Contents> contents = FileServices::read(filePath(fileName));
    if (!contents)
        return;
    if (entry->onDisk == OnDisk::Present && hashOf(contents->bytes) == entry->hash) {
        entry->disk = contents->state;
        entry->readOnly = !contents->state.ownerMayWrite() || contents->state.outsideFolder;
        entry->blocked = false;
        return;
    }
    const NoteFileFormat::Decoded decoded = NoteFileFormat::decode(contents->bytes);
    if (!edited || decoded.text == current || decoded.text == entry->baseline) {
        // Nothing of this program's is lost by taking what is on disk: the
        // note was not edited, or the file holds the same text.
        take(*entry, decoded.text, *contents, decoded.encoding);
        if (!edited && current != decoded.text) {
            changes.replaced.insert(note);
            texts.setText(note, decoded.text);
        }
        if (current == decoded.text)
            m_pending.erase(note);
        return;
    }
    // Both changed: the text on disk becomes a note of its own, and the
    // text of this program is what the file will hold.
    if (!roomForNote())
        return; // stays blocked: neither text may go
    // A file outside the folder is never copied into it, where a sync tool
    // would carry it on.
    if (contents->state.outsideFolder)
        return;
    const QString name = conflictName(nameOf(*entry));
    const int copy = appendNote(texts, fileNameOfNote(name), decoded.text);
    entry = entryAt(note); // the table of notes may have moved
    take(*entry, decoded.text, *contents, decoded.encoding);
    m_pending.insert(note);
    changes.addedNotes.append(name);
    changes.conflicts.append(name);
    changes.conflictsOf.append(nameOf(*entry));
    m_urgent.insert(copy);
    m_urgent.insert(note);
}

void NoteStore::addFromOutside(NoteTexts &texts, const QString &fileName, Changes &changes) {
    if (!isNoteFile(fileName) || m_leftAlone.contains(fileName) || !roomForNote())
        return;
    const std::optional<FileServices::Contents> contents = FileServices::read(filePath(fileName));
    if (!contents)
        return;
    // A new link to a note already shown gets no note of its own.
    const auto sameFile = [&](const Entry &e) {
        return e.onDisk == OnDisk::Present && e.disk.sameFile(contents->state);
    };
    if (sameFile(m_home) || std::any_of(m_notes.begin(), m_notes.end(), sameFile)) {
        m_leftAlone.insert(fileName);
        return;
    }
    const NoteFileFormat::Decoded decoded = NoteFileFormat::decode(contents->bytes);
    const QString name = noteNameOfFile(fileName);
    const int added = appendNote(texts, fileName, decoded.text);
    take(*entryAt(added), decoded.text, *contents, decoded.encoding);
    m_pending.erase(added);
    changes.addedNotes.append(name);
}

void NoteStore::writePending(NoteTexts &texts, const std::set<int> &notes, SaveReport &report,
                             const QByteArray *settings) {
    struct Planned {
        int note;
        QString text;
    };
    std::vector<Planned> planned;
    std::vector<FileServices::Write> writes;
    std::vector<std::pair<int, Failure>> failures; // by note, told in note order
    QHash<QString, std::size_t> byFile;
    for (const int note : notes) {
        Entry *entry = entryAt(note);
        if (!entry || (note == Home && m_homeProtected)) {
            m_pending.erase(note);
            continue;
        }
        QString text = texts.text(note).value_or(QString());
        if (entry->onDisk != OnDisk::New && text == entry->baseline) {
            m_pending.erase(note);
            continue;
        }
        if (entry->readOnly) {
            failures.push_back({note, {entry->fileName, Failure::Reason::ReadOnly, {}, note}});
            continue;
        }
        if (entry->blocked) {
            failures.push_back(
                {note, {entry->fileName, Failure::Reason::ChangedOutside, {}, note}});
            continue;
        }
        QByteArray bytes = NoteFileFormat::encode(text, entry->encoding);
        // Two notes of one file: the later note's text is what it ends up holding.
        const auto same = byFile.constFind(entry->fileName);
        if (same != byFile.cend()) {
            planned[*same] = {note, std::move(text)};
            writes[*same].bytes = std::move(bytes);
            continue;
        }
        byFile.insert(entry->fileName, writes.size());
        planned.push_back({note, std::move(text)});
        writes.push_back({filePath(entry->fileName), std::move(bytes)});
    }
    if (settings)
        writes.push_back({filePath(SettingsFile), *settings});

    const std::vector<FileServices::Written> results = FileServices::writeFiles(writes);
    for (std::size_t i = 0; i < planned.size(); ++i) {
        Entry *entry = entryAt(planned[i].note);
        if (!results[i].ok) {
            failures.push_back({planned[i].note,
                                {entry->fileName, Failure::Reason::WriteFailed, results[i].error,
                                 planned[i].note}});
            continue;
        }
        ++m_writes;
        entry->baseline = planned[i].text;
        entry->hash = hashOf(writes[i].bytes);
        entry->disk = results[i].state;
        entry->onDisk = OnDisk::Present;
        m_pending.erase(planned[i].note);
    }
    std::stable_sort(failures.begin(), failures.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto &failure : failures)
        report.failed.push_back(std::move(failure.second));
    if (settings) {
        if (results.back().ok) {
            ++m_writes;
            m_settings = *settings;
        } else {
            report.failed.push_back(
                {SettingsFile, Failure::Reason::WriteFailed, results.back().error});
        }
    }
}

NoteStore::SaveReport NoteStore::saveAll(NoteTexts &texts, const SettingsFormat::Window &window,
                                         const std::optional<SettingsFormat::Place> &place) {
    SaveReport report;
    for (const int slot : texts.takeChanged()) {
        if (entryAt(slot))
            m_pending.insert(slot);
    }
    // "notes" at the first start, as every new note, is written even empty.
    if (m_home.onDisk == OnDisk::New && !m_homeProtected)
        m_pending.insert(Home);

    // Before a file is written, whatever changed it outside is taken in, so
    // that nothing is written over unseen. Notes made from a conflict join
    // the writes, at the end of the notes.
    std::set<int> writable;
    // Looking may drop a note from the pending ones or add one at the end.
    for (int note = Home - 1;;) {
        const auto next = m_pending.upper_bound(note);
        if (next == m_pending.end())
            break;
        note = *next;
        const Entry *entry = entryAt(note);
        // Of two notes of one file, the later is the one that looks. The
        // table of names is not needed otherwise, so a switch never builds it.
        if (entry && !(entry->shared && noteOf(entry->fileName) != note) &&
            (entry->onDisk == OnDisk::New ||
             texts.text(note).value_or(QString()) != entry->baseline))
            lookAt(texts, note, report.changes);
        writable.insert(note);
    }
    m_urgent.clear();

    const QByteArray settings = SettingsFormat::format(window, place);
    writePending(texts, writable, report, settings == m_settings ? nullptr : &settings);
    return report;
}

NoteStore::Changes NoteStore::takeOutsideChanges(NoteTexts &texts, const QSet<QString> &fileNames) {
    Changes changes;
    QStringList names;
    if (fileNames.contains(QString())) {
        // Notices were lost: every note and every file is looked at.
        names =
            FileServices::listFiles(m_directory, NoteSuffix, false, &NoteStore::isNoteFile).names;
        names.append(HomeNoteFile);
        for (const Entry &entry : m_notes)
            names.append(entry.fileName);
        names.removeDuplicates();
    } else {
        names = QStringList(fileNames.cbegin(), fileNames.cend());
    }
    // Notes added from outside come in the order a start would give.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    for (const QString &name : std::as_const(names)) {
        if (name != SettingsFile)
            look(texts, name, changes);
        else if (FileServices::probe(filePath(SettingsFile)).kind == FileServices::Kind::Missing)
            m_settings.clear(); // deleted outside: the next save makes it again
    }
    if (!m_urgent.empty()) {
        // Both texts of a conflict go to disk at once.
        SaveReport report;
        writePending(texts, std::exchange(m_urgent, {}), report, nullptr);
    }
    return changes;
}

std::optional<NoteStore::NameRefusal>
NoteStore::refusalOfNewName(const QString &name, const QStringList &userNames) const {
    if (name.trimmed().isEmpty())
        return NameRefusal::Blank;
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return NameRefusal::Slash;
    if (name.startsWith(QLatin1Char('.')))
        return NameRefusal::LeadingDot;
    if (userNames.contains(name))
        return NameRefusal::Taken;

    const QString fileName = fileNameOfNote(name);
    if (QFile::encodeName(fileName).size() > FileServices::longestName(m_directory))
        return NameRefusal::TooLong;

    if (FileServices::exists(filePath(fileName)))
        return NameRefusal::FileInTheWay;
    return std::nullopt;
}
