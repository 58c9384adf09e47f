#include "notestore.h"

#include "notenames.h"

#include <QFile>

#include <algorithm>
#include <utility>

namespace {

size_t hashOf(const QByteArray &bytes) {
    return NoteWriter::hashOf(bytes);
}

using Identity = std::pair<quint64, quint64>;

Identity identityOf(const FileServices::FileState &state) {
    return {state.device, state.inode};
}

// A file just read, as the reading thread leaves it.
struct ReadNote {
    NoteFileFormat::DecodedUtf8 decoded;
    size_t hash = 0;
};

// Reads `fileNames` side by side, each file's text decoded by the thread
// that read it.
std::vector<std::optional<FileServices::Contents>> readDecoding(const FileServices::Folder &folder,
                                                                const QStringList &fileNames,
                                                                std::vector<ReadNote> &decoded) {
    decoded.assign(static_cast<std::size_t>(fileNames.size()), {});
    return folder.readEach(fileNames, [&decoded](std::size_t i, FileServices::Contents &contents) {
        decoded[i].hash = hashOf(contents.bytes);
        decoded[i].decoded = NoteFileFormat::decodeToUtf8(std::move(contents.bytes));
    });
}

} // namespace

NoteStore::NoteStore(const QString &programDirectory)
    : m_directory(programDirectory)
    , m_now([] { return QDateTime::currentDateTime(); }) {
    m_home.name = HomeNoteName;
    m_home.suffixed = false;
}

NoteStore::~NoteStore() = default;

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
    return entry.name;
}

QString NoteStore::fileNameOf(const Entry &entry) const {
    if (&entry == &m_home)
        return HomeNoteFile;
    return entry.suffixed ? entry.name + NoteSuffix : entry.name;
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
    // The same tools' copies of "notes.ini" keep its ending: window sizes,
    // no note.
    return isSyncConflictCopy(fileName) && !fileName.endsWith(QStringLiteral(".ini")) &&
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

QString NoteStore::fileNameAt(int note) const {
    const Entry *entry = entryAt(note);
    return entry ? fileNameOf(*entry) : QString();
}

int NoteStore::noteOf(const QString &fileName) {
    if (fileName == HomeNoteFile)
        return Home;
    if (!fileName.endsWith(NoteSuffix)) {
        // A sync tool's copy of the home note: few, and never in the table.
        for (std::size_t i = 0; i < m_notes.size(); ++i) {
            if (!m_notes[i].suffixed && m_notes[i].name == fileName)
                return static_cast<int>(i) + 1;
        }
        return None;
    }
    if (m_noteByNameStale) {
        m_noteByName.clear();
        m_noteByName.reserve(static_cast<qsizetype>(m_notes.size()));
        for (std::size_t i = 0; i < m_notes.size(); ++i) {
            if (m_notes[i].suffixed)
                m_noteByName.insert(m_notes[i].name, static_cast<int>(i) + 1);
        }
        m_noteByNameStale = false;
    }
    return m_noteByName.value(QStringView(fileName).chopped(NoteSuffix.size()).toString(), None);
}

void NoteStore::take(Entry &entry, const QByteArray &text, const FileServices::FileState &state,
                     size_t hash, NoteFileFormat::Encoding encoding) {
    entry.baseline = text;
    entry.hash = hash;
    entry.disk = state;
    entry.encoding = encoding;
    entry.onDisk = OnDisk::Present;
    entry.readOnly = !state.ownerMayWrite() || state.outsideFolder;
    entry.blocked = false;
    entry.read = true;
}

void NoteStore::take(Entry &entry, const NoteFileFormat::DecodedUtf8 &decoded,
                     const FileServices::Contents &contents) {
    take(entry, decoded.text, contents.state, hashOf(contents.bytes), decoded.encoding);
}

NoteStore::Loading NoteStore::loadUserNotes(int capacity, Texts texts) {
    m_capacity = capacity;
    Loading loading;
    listNotes(loading, capacity, texts);
    m_noteByNameStale = true;
    return loading;
}

void NoteStore::listNotes(Loading &loading, int capacity, Texts texts) {
    // One pass over the folder, which also removes what a killed save left;
    // the files whose texts wait are looked at meanwhile.
    const bool later = texts == Texts::Later;
    FileServices::Listing listing =
        FileServices::listFiles(m_directory, NoteSuffix, true, &NoteStore::isNoteFile, later);
    if (!listing.ok)
        loading.listingError = std::move(listing.error);
    loading.undecodable = std::move(listing.undecodable);
    // Where the note files lie in the listing; the names are taken from it,
    // moved, and become the notes' names without a copy.
    std::vector<qsizetype> notesAt;
    notesAt.reserve(static_cast<std::size_t>(listing.names.size()));
    for (qsizetype i = 0; i < listing.names.size(); ++i) {
        if (isNoteFile(listing.names[i]))
            notesAt.push_back(i);
    }
    const auto noteCount = static_cast<qsizetype>(notesAt.size());
    const QSet<QString> links(listing.links.cbegin(), listing.links.cend());
    const FileServices::Folder folder(m_directory);
    m_notes.reserve(static_cast<std::size_t>(std::min<qsizetype>(noteCount, capacity)));
    loading.notes.reserve(m_notes.capacity());

    // Links to one file would be two notes writing over each other. Only a
    // file with more than one name, or one that a link leads to, can be
    // reached twice: the files themselves are kept apart, and only those are
    // looked up; the first name in the listing's order keeps the note.
    std::vector<Identity> all;   // of every note taken
    QSet<Identity> reachedTwice; // of the notes taken that another name may reach
    const auto sameAsTaken = [&](const QString &fileName, const FileServices::FileState &state) {
        const Identity identity = identityOf(state);
        if (links.contains(fileName))
            return std::find(all.begin(), all.end(), identity) != all.end();
        return reachedTwice.contains(identity);
    };
    const auto taken = [&](const QString &fileName, const FileServices::FileState &state) {
        all.push_back(identityOf(state));
        if (links.contains(fileName) || state.links > 1)
            reachedTwice.insert(identityOf(state));
    };

    // The files are read (or were looked at) side by side, never more of them
    // than notes are still to be loaded: exactly the files that reading one
    // by one would open are opened.
    qsizetype next = 0; // into notesAt
    while (next < noteCount) {
        const qsizetype room = capacity - static_cast<qsizetype>(loading.notes.size());
        if (room <= 0)
            break;
        const qsizetype first = next;
        next = std::min(noteCount, next + room);
        std::vector<ReadNote> decoded;
        std::vector<std::optional<FileServices::Contents>> contents;
        if (!later) {
            QStringList round;
            round.reserve(next - first);
            for (qsizetype k = first; k < next; ++k)
                round.append(listing.names[notesAt[static_cast<std::size_t>(k)]]);
            contents = readDecoding(folder, round, decoded);
        }
        for (qsizetype k = first; k < next; ++k) {
            const auto at = static_cast<std::size_t>(notesAt[static_cast<std::size_t>(k)]);
            const auto i = static_cast<std::size_t>(k - first);
            QString &fileName = listing.names[static_cast<qsizetype>(at)];
            const FileServices::FileState *state =
                later ? (listing.states[at] ? &*listing.states[at] : nullptr)
                      : (contents[i] ? &contents[i]->state : nullptr);
            if (!state) {
                loading.unreadable.append(fileName);
                m_leftAlone.insert(fileName);
                continue;
            }
            if (sameAsTaken(fileName, *state)) {
                loading.sameFile.append(fileName);
                m_leftAlone.insert(fileName);
                continue;
            }
            taken(fileName, *state);
            Entry entry;
            // The name is the file's less its ending, in the same string.
            entry.suffixed = fileName.endsWith(NoteSuffix);
            entry.name = std::move(fileName);
            if (entry.suffixed)
                entry.name.chop(NoteSuffix.size());
            if (!later) {
                take(entry, decoded[i].decoded.text, *state, decoded[i].hash,
                     decoded[i].decoded.encoding);
                loading.notes.push_back({entry.name, QString::fromUtf8(entry.baseline)});
            } else {
                entry.disk = *state;
                entry.onDisk = OnDisk::Present;
                entry.readOnly = !state->ownerMayWrite() || state->outsideFolder;
                entry.read = false;
                loading.notes.push_back({entry.name, QString()});
            }
            m_notes.push_back(std::move(entry));
        }
    }
    for (; next < noteCount; ++next) {
        ++loading.notLoaded;
        m_leftAlone.insert(listing.names[notesAt[static_cast<std::size_t>(next)]]);
    }
    for (const QString &fileName : std::as_const(listing.links)) {
        if (m_leftAlone.contains(fileName))
            continue;
        if (std::optional<QString> target = FileServices::linkTarget(filePath(fileName)))
            m_links.push_back({fileName, std::move(*target)});
    }
}

bool NoteStore::textRead(int note) const {
    const Entry *entry = entryAt(note);
    return entry && entry->read;
}

bool NoteStore::readText(NoteTexts &texts, int note) {
    Entry *entry = entryAt(note);
    if (!entry)
        return false;
    if (entry->read)
        return true;
    std::optional<FileServices::Contents> contents =
        FileServices::read(filePath(fileNameOf(*entry)));
    if (!contents)
        return false;
    const size_t hash = hashOf(contents->bytes);
    const NoteFileFormat::DecodedUtf8 decoded =
        NoteFileFormat::decodeToUtf8(std::move(contents->bytes));
    take(*entry, decoded.text, contents->state, hash, decoded.encoding);
    texts.setUtf8(note, decoded.text);
    return true;
}

void NoteStore::readTexts(NoteTexts &texts) {
    std::vector<int> notes;
    QStringList fileNames;
    for (int note = 1; note <= static_cast<int>(m_notes.size()); ++note) {
        if (!m_notes[static_cast<std::size_t>(note - 1)].read) {
            notes.push_back(note);
            fileNames.append(fileNameOf(m_notes[static_cast<std::size_t>(note - 1)]));
        }
    }
    if (notes.empty())
        return;
    std::vector<ReadNote> decoded;
    const std::vector<std::optional<FileServices::Contents>> contents =
        readDecoding(FileServices::Folder(m_directory), fileNames, decoded);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (!contents[i])
            continue; // stays unread, and is tried again when it is shown
        take(m_notes[static_cast<std::size_t>(notes[i] - 1)], decoded[i].decoded.text,
             contents[i]->state, decoded[i].hash, decoded[i].decoded.encoding);
        texts.setUtf8(notes[i], decoded[i].decoded.text);
    }
}

NoteStore::HomeNote NoteStore::loadHomeNote() {
    NoteTexts texts;
    const HomeState state = loadHomeNote(texts);
    return {state, texts.text(Home).value_or(QString())};
}

NoteStore::HomeState NoteStore::loadHomeNote(NoteTexts &texts) {
    std::optional<FileServices::Contents> contents = FileServices::read(filePath(HomeNoteFile));
    if (!contents) {
        // Only a home note that is not there at all is the first start;
        // anything else under that name that cannot be read is kept as it is.
        if (FileServices::probe(filePath(HomeNoteFile)).kind == FileServices::Kind::Missing)
            return HomeState::Missing;
        m_homeProtected = true;
        return HomeState::Unreadable;
    }
    for (const Entry &note : m_notes) {
        if (note.disk.sameFile(contents->state)) {
            m_homeProtected = true;
            return HomeState::SameFile;
        }
    }
    const size_t hash = hashOf(contents->bytes);
    const NoteFileFormat::DecodedUtf8 decoded =
        NoteFileFormat::decodeToUtf8(std::move(contents->bytes));
    take(m_home, decoded.text, contents->state, hash, decoded.encoding);
    texts.setUtf8(Home, decoded.text);
    if (std::optional<QString> target = FileServices::linkTarget(filePath(HomeNoteFile)))
        m_links.push_back({HomeNoteFile, std::move(*target)});
    return HomeState::Read;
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
    // A note whose text could not be read is never written either.
    return entry && (entry->readOnly || !entry->read);
}

int NoteStore::noteAdded(const QString &name) {
    return noteOfFileAdded(fileNameOfNote(name));
}

int NoteStore::noteOfFileAdded(const QString &fileName) {
    if (m_writer.busy())
        finishSave(nullptr);
    Entry entry;
    entry.suffixed = fileName.endsWith(NoteSuffix);
    entry.name = entry.suffixed ? fileName.chopped(NoteSuffix.size()) : fileName;
    // A second note of one name shares the file, and what is known of it.
    if (Entry *same = entryAt(noteOf(fileName)); same && same != &m_home) {
        same->shared = true;
        entry = *same;
    }
    const int note = static_cast<int>(m_notes.size()) + 1;
    if (!m_noteByNameStale && entry.suffixed)
        m_noteByName.insert(entry.name, note);
    m_notes.push_back(std::move(entry));
    m_pending.insert(note);
    return note;
}

bool NoteStore::roomForNote() const {
    return m_capacity <= 0 || static_cast<int>(m_notes.size()) < m_capacity;
}

int NoteStore::appendNote(NoteTexts &texts, const QString &fileName, const QByteArray &text) {
    const int note = noteOfFileAdded(fileName);
    texts.setUtf8(note, text);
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
    return Trash::moveToTrash(filePath(fileNameOf(*entry)), m_now());
}

bool NoteStore::removeNote(int note, const QByteArray &lastText) {
    if (m_writer.busy())
        finishSave(nullptr);
    if (note < 1 || note - 1 >= static_cast<int>(m_notes.size()))
        return false;
    const QString fileName = fileNameOf(m_notes[static_cast<std::size_t>(note - 1)]);
    keep(fileName, lastText, NoteWriter::Origin::BeforeDeletion);
    m_notes.erase(m_notes.begin() + (note - 1));
    shiftDown(m_pending, note);
    m_noteByNameStale = true;
    return FileServices::removeFile(filePath(fileName));
}

void NoteStore::removeEntry(NoteTexts &texts, int note, Changes &changes) {
    m_notes.erase(m_notes.begin() + (note - 1));
    texts.removeSlot(note);
    shiftDown(m_pending, note);
    // The notes replaced so far are told by where they stand once the
    // looking is done.
    shiftDown(changes.replaced, note);
    for (Changes::Renamed &renamed : changes.renamed) {
        if (renamed.note > note)
            --renamed.note;
    }
    m_noteByNameStale = true;
    changes.removed.push_back(note);
}

QString NoteStore::conflictName(const QString &name) const {
    return markedName(name, QStringLiteral("conflicto"));
}

QString NoteStore::markedName(const QString &name, const QString &mark) const {
    const QString when = m_now().toString(QStringLiteral("yyyy-MM-dd HH.mm"));
    const int longest = FileServices::longestName(m_directory);
    QString base = NoteNames::withoutMark(name, mark);
    for (int n = 1;; ++n) {
        const QString suffix = n == 1 ? QStringLiteral(" (%1 %2)").arg(mark, when)
                                      : QStringLiteral(" (%1 %2) %3").arg(mark, when).arg(n);
        // The name must still make a file.
        while (!base.isEmpty() && QFile::encodeName(fileNameOfNote(base + suffix)).size() > longest)
            base.chop(1);
        QString candidate = base + suffix;
        const QString fileName = fileNameOfNote(candidate);
        const bool taken =
            std::any_of(m_notes.begin(), m_notes.end(),
                        [&](const Entry &e) { return e.suffixed && e.name == candidate; }) ||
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
    const QString fileName = fileNameOf(*entry);
    const FileServices::Probe probe = FileServices::probe(filePath(fileName));
    if (!entry->read) {
        // Never read, so never edited: a file deleted outside takes its note
        // along, and whatever else became of it is read when it is shown.
        if (probe.kind == FileServices::Kind::Missing && entry->onDisk == OnDisk::Present) {
            changes.deleted.append(nameOf(*entry));
            removeEntry(texts, note, changes);
        }
        return;
    }
    const QByteArray current = texts.utf8(note);
    const bool edited = current != entry->baseline || entry->unseenHere;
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
        keep(fileName, current, NoteWriter::Origin::BeforeDeletion);
        changes.deleted.append(nameOf(*entry));
        if (note == Home) {
            // The home note stays, empty, and its file is not made again
            // until something is typed into it.
            entry->baseline = QByteArray();
            texts.setUtf8(Home, QByteArray());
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
    if (entry->onDisk == OnDisk::Present &&
        NoteWriter::sameSettledVersion(probe.state, entry->disk)) {
        entry->disk.mode = probe.state.mode;
        entry->readOnly = !probe.state.ownerMayWrite() || probe.state.outsideFolder;
        entry->blocked = false;
        return;
    }
    std::optional<FileServices::Contents> contents = FileServices::read(filePath(fileName));
    if (!contents)
        return;
    const size_t hash = hashOf(contents->bytes);
    if (entry->onDisk == OnDisk::Present && hash == entry->hash) {
        entry->disk = contents->state;
        entry->readOnly = !contents->state.ownerMayWrite() || contents->state.outsideFolder;
        entry->blocked = false;
        return;
    }
    const FileServices::FileState state = contents->state;
    const NoteFileFormat::DecodedUtf8 decoded =
        NoteFileFormat::decodeToUtf8(std::move(contents->bytes));
    if (!edited || decoded.text == current || decoded.text == entry->baseline) {
        // Nothing of this program's is lost by taking what is on disk: the
        // note was not edited, or the file holds the same text. A text that
        // replaces another is kept, and the one it replaces.
        if (decoded.text != current)
            keepOutsideText(*entry, decoded.text);
        take(*entry, decoded.text, state, hash, decoded.encoding);
        if (decoded.text == current)
            entry->unseenHere = false; // the other program has this text now
        if (!edited && current != decoded.text) {
            changes.replaced.insert(note);
            texts.setUtf8(note, decoded.text);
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
    if (state.outsideFolder)
        return;
    // Both texts are kept as versions, this program's as it is written.
    keepOutsideText(*entry, decoded.text);
    const QString name = conflictName(nameOf(*entry));
    const int copy = appendNote(texts, fileNameOfNote(name), decoded.text);
    entry = entryAt(note); // the table of notes may have moved
    take(*entry, decoded.text, state, hash, decoded.encoding);
    entry->unseenHere = true;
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
    std::optional<FileServices::Contents> contents = FileServices::read(filePath(fileName));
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
    const size_t hash = hashOf(contents->bytes);
    const NoteFileFormat::DecodedUtf8 decoded =
        NoteFileFormat::decodeToUtf8(std::move(contents->bytes));
    const QString name = noteNameOfFile(fileName);
    // A sync tool's copy is kept as it arrives: the tool may delete it on
    // every machine at once.
    keep(fileName, decoded.text,
         isSyncConflictCopy(fileName) ? NoteWriter::Origin::SyncCopy
                                      : NoteWriter::Origin::FromOutside);
    const int added = appendNote(texts, fileName, decoded.text);
    take(*entryAt(added), decoded.text, contents->state, hash, decoded.encoding);
    entryAt(added)->versioned = true;
    m_pending.erase(added);
    changes.addedNotes.append(name);
}

NoteWriter::Item NoteStore::itemFor(int note, const Entry &entry) {
    NoteWriter::Item item;
    item.note = note;
    item.fileName = fileNameOf(entry);
    item.path = filePath(item.fileName);
    item.baseline = entry.baseline;
    item.hash = entry.hash;
    item.disk = entry.disk;
    item.encoding = entry.encoding;
    return item;
}

void NoteStore::keepFirstText(Entry &entry, std::vector<NoteWriter::Version> &versions) {
    // What the file held before this program first wrote it: the text the
    // user's first change replaces.
    if (entry.versioned || entry.onDisk != OnDisk::Present || !entry.read)
        return;
    entry.versioned = true;
    versions.push_back({fileNameOf(entry), entry.baseline, NoteWriter::Origin::FromOutside});
}

void NoteStore::keepOutsideText(Entry &entry, const QByteArray &text) {
    // The text it replaces first, where the history has none of the note's.
    std::vector<NoteWriter::Version> versions;
    keepFirstText(entry, versions);
    versions.push_back({fileNameOf(entry), text, NoteWriter::Origin::FromOutside});
    m_writer.keep(std::move(versions));
}

void NoteStore::keep(const QString &fileName, const QByteArray &text, NoteWriter::Origin origin) {
    m_writer.keep({{fileName, text, origin}});
}

void NoteStore::keepVersionsWith(std::function<NoteWriter::Keeper()> open) {
    m_writer.keepVersionsWith(std::move(open));
}

void NoteStore::writePending(NoteTexts &texts, const std::set<int> &notes, SaveReport &report,
                             const QByteArray *settings, Flush flush) {
    NoteWriter::Batch batch;
    batch.flush = flush == Flush::First ? NoteWriter::Flush::Now : NoteWriter::Flush::Later;
    QHash<QString, std::size_t> byFile;
    for (const int note : notes) {
        Entry *entry = entryAt(note);
        // A note never read was never edited, and has nothing to write.
        if (!entry || (note == Home && m_homeProtected) || !entry->read) {
            m_pending.erase(note);
            continue;
        }
        QByteArray text = texts.utf8(note);
        if (entry->onDisk != OnDisk::New && !entry->rewrite && text == entry->baseline) {
            m_pending.erase(note);
            continue;
        }
        const QString fileName = fileNameOf(*entry);
        if (entry->readOnly) {
            report.failed.push_back({fileName, Failure::Reason::ReadOnly, {}, note});
            continue;
        }
        if (entry->blocked) {
            report.failed.push_back({fileName, Failure::Reason::ChangedOutside, {}, note});
            continue;
        }
        keepFirstText(*entry, batch.versions);
        // Two notes of one file: the later note's text is what it ends up holding.
        const auto same = byFile.constFind(fileName);
        if (same != byFile.cend()) {
            batch.items[*same].note = note;
            batch.items[*same].text = std::move(text);
            continue;
        }
        byFile.insert(fileName, batch.items.size());
        NoteWriter::Item item = itemFor(note, *entry);
        item.text = std::move(text);
        batch.items.push_back(std::move(item));
    }
    if (settings)
        batch.settings = *settings;
    batch.settingsPath = filePath(SettingsFile);
    takeWritten(m_writer.write(std::move(batch)), report, nullptr);
}

void NoteStore::takeWritten(NoteWriter::Batch batch, SaveReport &report,
                            std::optional<QByteArray> *saved) {
    for (const NoteWriter::Item &item : batch.items) {
        Entry *entry = entryAt(item.note);
        if (saved && item.made)
            *saved = item.text;
        if (item.unchanged) {
            m_pending.erase(item.note);
            continue;
        }
        if (item.changedOutside) {
            m_pending.insert(item.note);
            report.lookNeeded = true;
            continue;
        }
        if (!item.result.ok) {
            // Tried again at the next save, as any write that failed.
            report.failed.push_back(
                {fileNameOf(*entry), Failure::Reason::WriteFailed, item.result.error, item.note});
            m_pending.insert(item.note);
            continue;
        }
        ++m_writes;
        entry->baseline = item.text;
        entry->hash = item.written;
        entry->disk = item.result.state;
        entry->onDisk = OnDisk::Present;
        entry->rewrite = false;
        entry->versioned = true;
        m_pending.erase(item.note);
    }
    // Told in the notes' order, "notes.ini" last.
    std::stable_sort(report.failed.begin(), report.failed.end(),
                     [](const Failure &a, const Failure &b) { return a.note < b.note; });
    if (batch.settings) {
        if (batch.settingsResult.ok) {
            ++m_writes;
            m_settings = *batch.settings;
        } else {
            report.failed.push_back(
                {SettingsFile, Failure::Reason::WriteFailed, batch.settingsResult.error});
        }
    }
}

bool NoteStore::takeFlushFailures() {
    const QStringList failed = m_writer.takeFlushFailures();
    for (const QString &path : failed) {
        const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (fileName == SettingsFile) {
            m_settings.clear(); // written again at the next save
            continue;
        }
        const int note = noteOf(fileName);
        if (Entry *entry = entryAt(note)) {
            entry->rewrite = true;
            m_pending.insert(note);
        }
    }
    return failed.isEmpty();
}

bool NoteStore::flushed() {
    m_writer.waitForFlushes();
    return takeFlushFailures();
}

NoteStore::SaveReport NoteStore::saveAll(NoteTexts &texts, const SettingsFormat::Window &window,
                                         const std::optional<SettingsFormat::Place> &place,
                                         Flush flush) {
    if (m_writer.busy())
        finishSave(nullptr);
    takeFlushFailures();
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
        if (entry && !(entry->shared && noteOf(fileNameOf(*entry)) != note) &&
            (entry->onDisk == OnDisk::New || entry->rewrite || texts.utf8(note) != entry->baseline))
            lookAt(texts, note, report.changes);
        writable.insert(note);
    }
    m_urgent.clear();

    const QByteArray settings = SettingsFormat::format(window, place);
    writePending(texts, writable, report, settings == m_settings ? nullptr : &settings, flush);
    return report;
}

bool NoteStore::startSave(NoteTexts &texts, int note, std::function<QString()> later,
                          const SettingsFormat::Window &window,
                          const std::optional<SettingsFormat::Place> &place,
                          std::function<void()> ready) {
    if (m_writer.busy())
        return false;
    takeFlushFailures();
    for (const int slot : texts.takeChanged()) {
        if (entryAt(slot))
            m_pending.insert(slot);
    }
    // What only saveAll() does right: a file to make, a conflict to write.
    if (!m_urgent.empty() || (m_home.onDisk == OnDisk::New && !m_homeProtected))
        return false;
    // Everything the writer's thread needs is copied in: the store's notes
    // are not touched there, and what it found comes back at the finish.
    NoteWriter::Batch batch;
    std::set<int> notes = m_pending;
    notes.insert(note);
    for (const int n : notes) {
        Entry *entry = entryAt(n);
        if (!entry || (n == Home && m_homeProtected) || !entry->read) {
            m_pending.erase(n);
            continue;
        }
        // Nor a note that cannot be written, that shares its file, or whose
        // last flush failed.
        if (entry->onDisk != OnDisk::Present || entry->readOnly || entry->blocked ||
            entry->shared || entry->rewrite)
            return false;
        keepFirstText(*entry, batch.versions);
        NoteWriter::Item item = itemFor(n, *entry);
        item.checkFirst = true;
        if (n == note) {
            item.later = std::exchange(later, nullptr);
        } else {
            item.text = texts.utf8(n);
            if (item.text == entry->baseline) {
                m_pending.erase(n);
                continue;
            }
        }
        batch.items.push_back(std::move(item));
    }
    const QByteArray settings = SettingsFormat::format(window, place);
    if (settings != m_settings)
        batch.settings = settings;
    batch.settingsPath = filePath(SettingsFile);
    batch.flush = NoteWriter::Flush::Later;
    m_writer.start(std::move(batch), std::move(ready));
    return true;
}

NoteStore::SaveReport NoteStore::finishSave(std::optional<QByteArray> *saved) {
    SaveReport report;
    if (m_writer.busy())
        takeWritten(m_writer.finish(), report, saved);
    return report;
}

NoteStore::Changes NoteStore::takeOutsideChanges(NoteTexts &texts, const QSet<QString> &fileNames,
                                                 const QHash<QString, QString> &renamedTo) {
    if (m_writer.busy())
        finishSave(nullptr);
    Changes changes;
    QStringList names;
    if (fileNames.contains(QString())) {
        // Notices were lost: every note and every file is looked at.
        names =
            FileServices::listFiles(m_directory, NoteSuffix, false, &NoteStore::isNoteFile).names;
        names.append(HomeNoteFile);
        for (const Entry &entry : m_notes)
            names.append(fileNameOf(entry));
        names.removeDuplicates();
    } else {
        names = QStringList(fileNames.cbegin(), fileNames.cend());
    }
    takeRenames(names, renamedTo, changes);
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
        writePending(texts, std::exchange(m_urgent, {}), report, nullptr, Flush::First);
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
