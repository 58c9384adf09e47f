#include "notesession.h"

#include "folderwatcher.h"
#include "notehistory.h"
#include "notenames.h"
#include "versionreader.h"

#include <QMetaObject>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

#include <system_error>

#include <malloc.h>

namespace {

NoteSession::Home homeOf(NoteStore::HomeState state) {
    switch (state) {
    case NoteStore::HomeState::Missing:
        return NoteSession::Home::Missing;
    case NoteStore::HomeState::Read:
        return NoteSession::Home::Read;
    case NoteStore::HomeState::Unreadable:
        return NoteSession::Home::Unreadable;
    case NoteStore::HomeState::SameFile:
        return NoteSession::Home::SameFile;
    }
    return NoteSession::Home::Missing;
}

NoteSession::SaveFailure saveFailureOf(const NoteStore::Failure &failure,
                                       NoteSession::NoteId note) {
    NoteSession::SaveFailure said;
    said.note = note;
    said.fileName = failure.fileName;
    switch (failure.reason) {
    case NoteStore::Failure::Reason::ReadOnly:
        said.reason = NoteSession::SaveFailure::Reason::ReadOnly;
        break;
    case NoteStore::Failure::Reason::ChangedOutside:
        said.reason = NoteSession::SaveFailure::Reason::ChangedOutside;
        break;
    case NoteStore::Failure::Reason::WriteFailed:
        said.reason = NoteSession::SaveFailure::Reason::WriteFailed;
        break;
    }
    said.cause = failure.error;
    return said;
}

// A file already gone needs no trash: its notes go all the same.
NoteSession::Deletion deletionOf(const Trash::Result &trashed) {
    NoteSession::Deletion deletion;
    deletion.errorNumber = trashed.error;
    deletion.path = trashed.path;
    deletion.trashedPath = trashed.trashedPath;
    deletion.infoPath = trashed.infoPath;
    switch (trashed.failure) {
    case Trash::Result::Failure::None:
    case Trash::Result::Failure::NoFile:
        deletion.refused = NoteSession::Deletion::Refused::None;
        break;
    case Trash::Result::Failure::NoTrash:
        deletion.refused = NoteSession::Deletion::Refused::NoTrash;
        break;
    case Trash::Result::Failure::NotWritten:
        deletion.refused = NoteSession::Deletion::Refused::NotWritten;
        break;
    case Trash::Result::Failure::NotMoved:
        deletion.refused = NoteSession::Deletion::Refused::NotMoved;
        break;
    }
    return deletion;
}

} // namespace

QString NoteSession::homeNoteFile() {
    return NoteStore::HomeNoteFile;
}

QString NoteSession::fileNameOfNote(const QString &noteName) {
    return NoteStore::fileNameOfNote(noteName);
}

QString NoteSession::noteNameOfFile(const QString &fileName) {
    return fileName == NoteStore::HomeNoteFile ? NoteStore::HomeNoteName
                                               : NoteStore::noteNameOfFile(fileName);
}

NoteSession::NoteSession(const Services &services, QObject *parent)
    : QObject(parent)
    , m_store(services.directory)
    , m_rescueDirectory(services.rescueDirectory)
    , m_lastPlaceDirectory(services.lastPlaceDirectory)
    , m_watcher(services.watcher)
    , m_pauseSave(new QTimer(this))
    , m_retrySave(new QTimer(this))
    , m_now([] { return QDateTime::currentDateTime(); }) {
    m_pauseSave->setObjectName(QStringLiteral("pauseSave"));
    m_pauseSave->setSingleShot(true);
    m_pauseSave->setInterval(services.timings.pauseBeforeSaveMs);
    // What a click on the unsaved indicator does, a few seconds after the
    // typing stops.
    connect(m_pauseSave, &QTimer::timeout, this, &NoteSession::saveAfterPause);
    m_retrySave->setSingleShot(true);
    m_retrySave->setInterval(services.timings.retryFailedSaveMs);
    connect(m_retrySave, &QTimer::timeout, this, &NoteSession::saveAfterPause);
    if (m_watcher) {
        m_watcher->setParent(this);
        // What is no note's (a sync tool's temporary files and folders) is
        // not even told: it wakes nothing and is never read.
        m_watcher->setFilter([](const QString &name) {
            return NoteStore::isNoteFile(name) || name == NoteStore::HomeNoteFile ||
                   name == NoteStore::SettingsFile;
        });
        connect(m_watcher, &FolderWatcher::changed, this, &NoteSession::takeOutsideChanges);
    }
    // Without a state folder there is no history: nothing waits for one.
    if (m_rescueDirectory.isEmpty())
        m_store.keepVersionsWith({});
    startLoading();
}

NoteSession::~NoteSession() {
    // A save under way is put in place, quietly: the window that would be
    // told is going too. Whatever was written reaches the disk before the
    // session goes.
    const QSignalBlocker quiet(this);
    endBackgroundSave();
    m_store.flushed();
}

QString NoteSession::historyDatabase() const {
    return m_rescueDirectory.isEmpty() ? QString() : NoteHistory::databaseIn(m_rescueDirectory);
}

std::unique_ptr<VersionReader> NoteSession::readVersions() const {
    const QString path = historyDatabase();
    return path.isEmpty() ? nullptr : std::make_unique<VersionReader>(path);
}

void NoteSession::openHistory() {
    const QString path = historyDatabase();
    if (path.isEmpty() || m_historyOpened)
        return;
    m_historyOpened = true;
    // Opened on the store's thread, which alone writes it: its check reads
    // the whole database, never on the window's thread. The sync tools'
    // copies that were there at the start are kept then, read there too.
    QStringList syncCopies;
    for (const NoteId copy : std::exchange(m_syncCopiesAtStart, {})) {
        if (const QString copyName = fileName(copy); !copyName.isEmpty())
            syncCopies.append(copyName);
    }
    const QString directory = m_store.directory();
    m_store.keepVersionsWith([this, path, directory, syncCopies,
                              now = m_now]() -> NoteWriter::Keeper {
        auto history = std::make_shared<NoteHistory>(
            path, [now] { return now().toMSecsSinceEpoch(); }, NoteHistory::Limits());
        history->open();
        tellSetAside(history->takeSetAside());
        std::vector<NoteHistory::Entry> copies;
        for (const QString &fileName : syncCopies) {
            if (std::optional<QByteArray> bytes =
                    FileServices::readFile(directory + QLatin1Char('/') + fileName))
                copies.push_back({fileName, NoteFileFormat::decodeToUtf8(std::move(*bytes)).text,
                                  NoteHistory::Origin::SyncCopy});
        }
        if (!copies.empty())
            history->record(copies);
        m_history = history;
        return [this, history](const std::vector<NoteHistory::Entry> &versions) {
            const bool kept = history->record(versions);
            tellSetAside(history->takeSetAside());
            return kept;
        };
    });
}

void NoteSession::renamedInHistory(NoteId note, const QString &oldFileName) {
    // After the versions written under the old name, on the store's thread;
    // the versions that still wait for the history to open keep the old
    // name, which the history then holds beside the new one.
    m_store.runOnStoreThreadLater([this, from = oldFileName, to = fileName(note)] {
        if (m_history)
            m_history->renameNote(from, to);
    });
}

void NoteSession::tellSetAside(const QString &aside) {
    // Told on the window's thread, among its events.
    if (!aside.isEmpty())
        QMetaObject::invokeMethod(
            this, [this, aside] { emit historySetAside(aside); }, Qt::QueuedConnection);
}

bool NoteSession::forgetHistory(const QString &fileName) {
    const QString path = historyDatabase();
    if (path.isEmpty())
        return false;
    // On the store's thread, after the versions it still has to write.
    bool forgotten = false;
    QString aside;
    m_store.runOnStoreThread([&] {
        std::shared_ptr<NoteHistory> history = m_history;
        if (!history)
            history = std::make_shared<NoteHistory>(path);
        forgotten = history->forgetNote(fileName);
        aside = history->takeSetAside();
    });
    if (!aside.isEmpty())
        emit historySetAside(aside);
    return forgotten;
}

void NoteSession::setClock(std::function<QDateTime()> now) {
    m_now = now;
    m_store.setClock(std::move(now));
}

void NoteSession::startLoading() {
    // Reading many small files is mostly waiting on the kernel, and building
    // the window takes longer still: the notes are read meanwhile. Nothing
    // else touches the store until load() takes what was read.
    try {
        m_loading = std::async(std::launch::async, [this] {
            // Watched before it is listed, so that no change made meanwhile
            // is missed.
            if (m_watcher)
                m_watcher->watch();
            NoteStore::Loading loading =
                m_store.loadUserNotes(MaxUserNotes, NoteStore::Texts::Later);
            // The memory the listing used and let go of goes back to the
            // system now: this thread's arena would keep it for the
            // program's life.
            malloc_trim(0);
            return loading;
        });
    } catch (const std::system_error &) {
        // No thread to be had: load() reads them itself.
    }
}

NoteSession::Loaded NoteSession::load() {
    if (!m_loading.valid() && m_watcher)
        m_watcher->watch(); // no thread was to be had
    NoteStore::Loading loading = m_loading.valid()
                                     ? m_loading.get()
                                     : m_store.loadUserNotes(MaxUserNotes, NoteStore::Texts::Later);
    m_ids.clear();
    m_ids.reserve(loading.notes.size() + 1);
    append(); // the home note
    QStringList syncCopies;
    for (const NoteStore::UserNote &note : loading.notes) {
        append();
        if (NoteStore::isSyncConflictCopy(note.name)) {
            syncCopies.append(note.name);
            m_syncCopiesAtStart.push_back(m_ids.back());
        }
    }
    loading.notes = {};

    // The home note is read last: a user note that is the same file under
    // another name is found then, and "notes" stays untouched.
    const NoteStore::HomeState home = m_store.loadHomeNote(m_texts);
    if (m_watcher) {
        for (const NoteStore::Link &link : m_store.links())
            m_watcher->alsoWatch(link.target, link.fileName);
    }
    // What was just read is what the files hold: nothing to save yet.
    m_texts.takeChanged();
    m_current = this->home();

    Loaded loaded;
    loaded.home = homeOf(home);
    loaded.listingError = loading.listingError;
    loaded.unreadable = std::move(loading.unreadable);
    loaded.sameFile = std::move(loading.sameFile);
    loaded.undecodable = std::move(loading.undecodable);
    loaded.notLoaded = loading.notLoaded;
    loaded.syncCopies = std::move(syncCopies);
    for (int i = 0; i < count(); ++i) {
        if (m_store.leadsOutside(i))
            loaded.outside.append(m_store.nameOf(i));
    }
    if (!m_lastPlaceDirectory.isEmpty())
        loaded.rescued = RescueCopies(m_lastPlaceDirectory).waiting();
    if (!m_rescueDirectory.isEmpty()) {
        loaded.rescued = RescueCopies(m_rescueDirectory).waiting() + loaded.rescued;
        restoreFromReserve(loaded);
        // The notes that can be written this early are those read: the home
        // note, and what came back from the reserve. Each note shown later
        // makes room for itself at its first save.
        qsizetype longest = 0;
        for (int i = 0; i < m_texts.usedSlots(); ++i)
            longest = std::max(longest, m_texts.utf8(i).size());
        reserveRoomFor(longest);
    }
    return loaded;
}

void NoteSession::restoreFromReserve(Loaded &loaded) {
    const std::optional<RescueCopies::Reserved> held = RescueCopies(m_rescueDirectory).reserved();
    if (!held)
        return;
    // Each text comes back as a note of its own, written at the first save;
    // the reserve is emptied only once they are on disk.
    for (const RescueCopies::Note &note : held->notes) {
        // The reserve is a file like any other: its names are cleaned
        // before they name a file in the folder.
        const QString name =
            m_store.markedName(NoteNames::cleaned(note.name), QStringLiteral("rescate"));
        const int position = m_store.noteAdded(name);
        m_texts.setText(position, note.text);
        m_fromReserve.push_back(append());
        loaded.fromReserve.append(name);
    }
}

void NoteSession::reserveRoomFor(qint64 bytes) {
    // Room for the note being written twice over, in UTF-8; a session's end
    // that finds the disk full has the note shown and perhaps a conflict to
    // keep. Counted in steps of 64 KiB, so that a note growing by a key
    // between two saves does not make the room again at every save.
    constexpr qint64 Step = 64 * 1024;
    const qint64 wanted =
        std::clamp<qint64>((bytes * 2 + Step + Step - 1) / Step * Step,
                           RescueCopies::SmallestReserve, RescueCopies::LargestReserve);
    if (wanted <= m_reserveWanted)
        return;
    m_reserveWanted = wanted;
    if (m_reserving.valid())
        m_reserving.wait();
    const QString directory = m_rescueDirectory;
    try {
        m_reserving = std::async(std::launch::async, [directory, wanted] {
            RescueCopies(directory).prepareReserve(wanted);
        });
    } catch (const std::system_error &) {
        RescueCopies(directory).prepareReserve(wanted);
    }
}

std::optional<SettingsFormat::Values> NoteSession::loadSettings() {
    std::optional<SettingsFormat::Values> values = m_store.loadSettings();
    m_placeLeft = values ? values->place : std::nullopt;
    m_placeKept = m_placeLeft;
    return values;
}

NoteSession::Left NoteSession::noteLeft() const {
    Left left{home(), {}};
    if (!m_placeLeft)
        return left;
    // The note is looked for by its file, which no other note shares: a
    // user note may well be called "Inicio".
    for (int i = 0; i < count(); ++i) {
        if (fileName(noteAt(i)) == m_placeLeft->fileName)
            return {noteAt(i), {m_placeLeft->cursor, m_placeLeft->firstLine}};
    }
    // Deleted meanwhile: the home note, at its start.
    return left;
}

QString NoteSession::fileName(NoteId note) const {
    const int position = positionOf(note);
    return position < 0 ? QString() : m_store.fileNameAt(position);
}

std::optional<SettingsFormat::Place> NoteSession::placeShown() const {
    // The settings shown: no note to come back to, and the next start shows
    // the home note, as it would anyway.
    if (m_current == NoNote || !m_view.editorPlace)
        return std::nullopt;
    const EditorPlace place = m_view.editorPlace();
    // The home note at its start is what a start shows without being told:
    // "notes.ini" then keeps its three values alone.
    if (m_current == home() && place.cursor == 0 && place.firstLine == 0)
        return std::nullopt;
    return SettingsFormat::Place{fileName(m_current), place.cursor, place.firstLine};
}

NoteSession::NoteId NoteSession::append() {
    const NoteId id = m_nextId++;
    m_ids.push_back(id);
    return id;
}

NoteSession::NoteId NoteSession::noteAt(int position) const {
    return position >= 0 && position < count() ? m_ids[static_cast<std::size_t>(position)] : NoNote;
}

int NoteSession::positionOf(NoteId note) const {
    const auto found = std::lower_bound(m_ids.begin(), m_ids.end(), note);
    return found != m_ids.end() && *found == note ? static_cast<int>(found - m_ids.begin()) : -1;
}

QString NoteSession::name(NoteId note) const {
    const int position = positionOf(note);
    if (position == 0)
        return NoteStore::HomeNoteName;
    return position > 0 ? m_store.nameOf(position) : QString();
}

QStringList NoteSession::userNames() const {
    QStringList names;
    names.reserve(std::max(0, count() - 1));
    for (int i = 1; i < count(); ++i)
        names.append(m_store.nameOf(i));
    return names;
}

bool NoteSession::readIfNeeded(int position) const {
    if (position < 0 || m_store.textRead(position))
        return position >= 0;
    // The text is still on disk: reading it brings in what the note held all
    // along, no change of the note's, so the session is no different for it.
    auto *self = const_cast<NoteSession *>(this);
    return self->m_store.readText(self->m_texts, position);
}

QString NoteSession::text(NoteId note) const {
    const int position = positionOf(note);
    readIfNeeded(position);
    return m_texts.text(position).value_or(QString());
}

void NoteSession::readAllTexts() {
    m_store.readTexts(m_texts);
}

void NoteSession::setText(NoteId note, const QString &text) {
    const int position = positionOf(note);
    // A text is never set over one that was not read: the file's would be
    // written over unseen.
    if (!readIfNeeded(position))
        return;
    m_texts.setText(position, text);
    if (m_pendingSave && note == m_pendingSave->note)
        m_pendingSave->setSince = true;
}

bool NoteSession::leadsOutside(NoteId note) const {
    const int position = positionOf(note);
    return position >= 0 && m_store.leadsOutside(position);
}

bool NoteSession::isReadOnly(NoteId note) const {
    const int position = positionOf(note);
    readIfNeeded(position);
    return position >= 0 && m_store.isReadOnly(position);
}

void NoteSession::takeEditorText() {
    if (m_current != NoNote && m_view.editorText)
        setText(m_current, m_view.editorText());
}

QString NoteSession::show(NoteId note) {
    takeEditorText();
    m_current = note;
    return text(note);
}

QString NoteSession::leaveFor(NoteId note) {
    QString shown = show(note);
    // Notes changed outside are looked at first, on this thread, and a save
    // under way ends first: saveAll() does both, as it always did.
    if (m_ended || m_pendingSave || (m_watcher && m_watcher->hasChanges()))
        return shown;
    startSave(NoteStore::None, {});
    return shown;
}

void NoteSession::editorChanged() {
    // Every change starts the pause again; the save waits for the last one.
    m_pauseSave->start();
    // The session went on after the session manager's save.
    m_committed = false;
}

void NoteSession::takeOutsideChanges() {
    if (!m_watcher)
        return;
    // What a save under way wrote is in place before anything is looked at.
    takeBackgroundSave();
    // The store decides from the latest text whether a note was edited.
    takeEditorText();
    lookOutside();
}

void NoteSession::lookOutside() {
    if (!m_watcher)
        return;
    const QSet<QString> names = m_watcher->takeChanged();
    QHash<QString, QString> renamedTo;
    for (const FolderWatcher::Rename &rename : m_watcher->takeRenames())
        renamedTo.insert(rename.from, rename.to);
    if (!names.isEmpty())
        apply(m_store.takeOutsideChanges(m_texts, names, renamedTo));
}

bool NoteSession::saveAll(Leaving leaving) {
    // Whoever saves now saves what the pause would have saved, after what a
    // save under way wrote, which was older.
    m_pauseSave->stop();
    endBackgroundSave();
    takeEditorText();
    lookOutside();
    const SettingsFormat::Window window = windowNow();
    const std::optional<SettingsFormat::Place> place =
        leaving == Leaving::Yes ? placeShown() : m_placeKept;
    NoteStore::SaveReport report = m_store.saveAll(m_texts, window, place, NoteStore::Flush::Later);
    m_placeKept = place;
    reportSave(report);
    return m_failed.empty();
}

void NoteSession::saveAfterPause() {
    if (m_ended)
        return;
    if (m_pendingSave) {
        // One save at a time: the next begins once this one is in place,
        // with the text as it is then.
        m_pendingSave->again = true;
        return;
    }
    const int position = positionOf(m_current);
    // Notes changed outside are looked at first, with the editor's text as
    // it is now, on this thread: saveAll() does that.
    if (!m_view.editorTextLater || position < 0 || (m_watcher && m_watcher->hasChanges()) ||
        !startSave(position, m_view.editorTextLater()))
        saveAll();
}

bool NoteSession::startSave(int position, std::function<QString()> later) {
    // The text is the editor's at this very moment; made into bytes and
    // written on the store's thread, and taken in here once it is ready.
    if (!m_store.startSave(m_texts, position, std::move(later), windowNow(), m_placeKept,
                           finishedHereLater()))
        return false;
    m_pendingSave = PendingSave{noteAt(position), false, false};
    return true;
}

std::function<void()> NoteSession::finishedHereLater() {
    // Called on the store's thread once the save is ready; it is taken in
    // on this one, among the window's events.
    return [this] {
        QMetaObject::invokeMethod(
            this, [this] { takeBackgroundSave(); }, Qt::QueuedConnection);
    };
}

SettingsFormat::Window NoteSession::windowNow() const {
    return m_view.window ? m_view.window() : SettingsFormat::Window{0, 0, 0};
}

bool NoteSession::endBackgroundSave(NoteStore::SaveReport *report) {
    if (!m_pendingSave)
        return false;
    const PendingSave pending = *std::exchange(m_pendingSave, std::nullopt);
    std::optional<QByteArray> saved;
    NoteStore::SaveReport done = m_store.finishSave(&saved);
    // The text saved is the editor's when the save began; one set since is
    // newer and stays.
    if (const int position = positionOf(pending.note); saved && position >= 0 && !pending.setSince)
        m_texts.setUtf8(position, *saved);
    if (report)
        *report = std::move(done);
    return pending.again;
}

void NoteSession::takeBackgroundSave() {
    if (!m_pendingSave)
        return;
    NoteStore::SaveReport report;
    const bool again = endBackgroundSave(&report);
    reportSave(report);
    // A file changed meanwhile is looked at, with the editor's text as it
    // is now; a pause that ended meanwhile saves what came since.
    if (report.lookNeeded)
        saveAll();
    else if (again)
        saveAfterPause();
}

void NoteSession::reportSave(NoteStore::SaveReport &report) {
    // The notes the failures name are numbered as the store has them now,
    // with this save's removals done.
    apply(report.changes);
    m_failed.clear();
    for (const NoteStore::Failure &failure : report.failed)
        m_failed.push_back(saveFailureOf(
            failure, failure.note == NoteStore::None ? NoNote : noteAt(failure.note)));
    if (!m_fromReserve.empty()) {
        const bool restored =
            std::none_of(m_failed.begin(), m_failed.end(), [this](const SaveFailure &f) {
                return std::find(m_fromReserve.begin(), m_fromReserve.end(), f.note) !=
                       m_fromReserve.end();
            });
        if (restored && RescueCopies(m_rescueDirectory).clearReserve())
            m_fromReserve.clear();
    }
    if (!m_rescueDirectory.isEmpty() && m_current != NoNote)
        reserveRoomFor(m_texts.utf8(positionOf(m_current)).size());
    // What could not be written is tried again after a while, so that the
    // notes reach the disk once it has room again even if nobody types.
    if (m_failed.empty())
        m_retrySave->stop();
    else if (!m_ended)
        m_retrySave->start();
    emit saved(m_failed.empty());
}

bool NoteSession::flush() {
    takeBackgroundSave();
    if (m_store.flushed())
        return true;
    // What could not be flushed is written again, flushed before it is put
    // in place this time, and tells its failure as any save does.
    takeEditorText();
    const SettingsFormat::Window window = windowNow();
    NoteStore::SaveReport report =
        m_store.saveAll(m_texts, window, m_placeKept, NoteStore::Flush::First);
    reportSave(report);
    return m_failed.empty();
}

NoteSession::NoteId NoteSession::findNamed(const QString &name) const {
    if (name == NoteStore::HomeNoteName)
        return home();
    for (int i = 1; i < count(); ++i) {
        if (m_store.nameOf(i) == name)
            return noteAt(i);
    }
    return NoNote;
}

void NoteSession::apply(const NoteStore::Changes &changes) {
    // The store has already moved the texts; the identities follow.
    for (const int position : changes.removed) {
        const NoteId gone = noteAt(position);
        emit noteRemoved(gone);
        m_ids.erase(m_ids.begin() + position);
        if (gone == m_current)
            m_current = home(); // the home note takes the place of one deleted outside
    }
    for (const NoteStore::Changes::Renamed &renamed : changes.renamed) {
        const NoteId note = noteAt(renamed.note);
        renamedInHistory(note, renamed.oldFileName);
        emit noteRenamed(note, renamed.oldFileName);
        emit renamedOutside(note, NoteStore::noteNameOfFile(renamed.oldFileName));
    }
    std::vector<NoteId> added;
    QStringList syncCopies;
    for (const QString &name : changes.addedNotes) {
        added.push_back(append());
        emit noteAdded(added.back());
        if (NoteStore::isSyncConflictCopy(name))
            syncCopies.append(name);
    }
    for (const int position : changes.replaced)
        emit textReplaced(noteAt(position));
    for (qsizetype i = 0; i < changes.conflicts.size(); ++i) {
        NoteId copy = NoNote;
        for (const NoteId note : added) {
            if (name(note) == changes.conflicts[i])
                copy = note;
        }
        emit conflict(copy, findNamed(changes.conflictsOf[i]));
    }
    if (!changes.deleted.isEmpty())
        emit deletedOutside(changes.deleted);
    if (!syncCopies.isEmpty())
        emit syncCopiesArrived(syncCopies);
}

std::optional<NoteSession::Refusal> NoteSession::refusalOfNewName(const QString &name) const {
    const std::optional<NoteStore::NameRefusal> refusal =
        m_store.refusalOfNewName(name, userNames());
    if (!refusal)
        return std::nullopt;
    switch (*refusal) {
    case NoteStore::NameRefusal::Blank:
        return Refusal::Blank;
    case NoteStore::NameRefusal::Slash:
        return Refusal::Slash;
    case NoteStore::NameRefusal::LeadingDot:
        return Refusal::LeadingDot;
    case NoteStore::NameRefusal::Taken:
        return Refusal::Taken;
    case NoteStore::NameRefusal::TooLong:
        return Refusal::TooLong;
    case NoteStore::NameRefusal::FileInTheWay:
        return Refusal::FileInTheWay;
    }
    return Refusal::Blank;
}

NoteSession::NoteId NoteSession::addNote(const QString &name) {
    takeBackgroundSave();
    m_store.noteAdded(name);
    const NoteId note = append();
    emit noteAdded(note);
    return note;
}

NoteSession::Renaming NoteSession::rename(NoteId note, const QString &name) {
    Renaming renaming;
    const int position = positionOf(note);
    if (position <= 0) {
        renaming.error.kind = FileCause::Kind::Missing;
        return renaming;
    }
    const QString oldName = m_store.nameOf(position);
    if (name == oldName)
        return renaming;
    renaming.refusal = refusalOfNewName(name);
    if (renaming.refusal)
        return renaming;
    // What a save under way writes lands under the old name first.
    takeBackgroundSave();
    renaming.error = m_store.renameNote(position, name);
    if (!renaming.error.isError()) {
        renamedInHistory(note, NoteStore::fileNameOfNote(oldName));
        emit noteRenamed(note, NoteStore::fileNameOfNote(oldName));
    }
    return renaming;
}

NoteSession::Deletion NoteSession::removeNotesNamed(const QString &name, Disposal disposal) {
    takeBackgroundSave();
    Deletion deletion;
    int first = 1;
    while (first < count() && m_store.nameOf(first) != name)
        ++first;
    // Their last text goes to the history, read first where it never was:
    // the file may be in the trash by the time they go.
    for (int i = first; i < count(); ++i) {
        if (m_store.nameOf(i) == name)
            readIfNeeded(i);
    }
    if (disposal == Disposal::ToTrash && first < count()) {
        // Notes of one name share their file: it goes to the trash once,
        // before any of them goes, so that where the trash refuses it every
        // note stays as it was.
        deletion = deletionOf(m_store.trashFileOf(first));
        if (!deletion.done())
            return deletion;
    }
    for (int i = 1; i < count(); ++i) {
        if (m_store.nameOf(i) != name)
            continue;
        const NoteId gone = noteAt(i);
        emit noteRemoved(gone);
        // Failures are passed over: a note never saved has no file, nor one
        // whose file went to the trash, and it goes all the same.
        m_store.removeNote(i, m_texts.utf8(i));
        m_texts.removeSlot(i);
        m_ids.erase(m_ids.begin() + i);
        if (gone == m_current)
            m_current = NoNote;
        --i;
    }
    return deletion;
}

void NoteSession::end() {
    if (m_ended)
        return;
    saveOrRescue();
    m_ended = true;
}

void NoteSession::commit() {
    saveOrRescue();
    m_committed = true;
}

void NoteSession::saveOrRescue() {
    if (m_ended)
        return;
    // Nothing is left to a thread that the program's end would cut short.
    const bool saved = saveAll(Leaving::Yes);
    if (!flush() || !saved)
        keepRescueCopies();
}

void NoteSession::keepRescueCopies() {
    if (m_rescueDirectory.isEmpty())
        return;
    // The texts of the notes that failed, which are what their files would
    // have held.
    std::vector<RescueCopies::Note> notes;
    for (const SaveFailure &failure : m_failed) {
        if (failure.note == NoNote)
            continue;
        const QString noteName = name(failure.note);
        const QString noteText = text(failure.note);
        const auto kept = m_rescued.constFind(noteName);
        if (kept == m_rescued.cend() || *kept != noteText)
            notes.push_back({noteName, noteText});
    }
    RescueCopies rescue(m_rescueDirectory);
    RescueCopies::Result kept = rescue.keep(notes, m_now());
    // The notes no place has taken so far.
    const auto stillFailing = [&] {
        std::vector<RescueCopies::Note> left;
        for (const RescueCopies::Note &note : notes) {
            if (kept.failed.contains(note.name))
                left.push_back(note);
        }
        return left;
    };
    if (!kept.failed.isEmpty()) {
        // No copy could be made (a full disk): the reserve takes what fits.
        if (m_reserving.valid())
            m_reserving.wait();
        const RescueCopies::Result reserved = rescue.keepInReserve(stillFailing(), m_now());
        if (!reserved.written.isEmpty())
            kept.written.append(rescue.directory() + QStringLiteral("/rescue.reserve"));
        kept.failed = reserved.failed;
    }
    if (!kept.failed.isEmpty() && !m_lastPlaceDirectory.isEmpty()) {
        // Neither the folder nor the state directory: the last place, which
        // lasts as long as the login does.
        const RescueCopies::Result last =
            RescueCopies(m_lastPlaceDirectory).keep(stillFailing(), m_now());
        kept.written += last.written;
        kept.failed = last.failed;
    }
    for (const RescueCopies::Note &note : notes) {
        if (!kept.failed.contains(note.name))
            m_rescued.insert(note.name, note.text);
    }
    if (!kept.written.isEmpty() || !kept.failed.isEmpty())
        emit rescueCopiesKept(kept.written, kept.failed);
}

void NoteSession::rescueCopiesTold() {
    if (!m_rescueDirectory.isEmpty())
        RescueCopies(m_rescueDirectory).clearWaiting();
    if (!m_lastPlaceDirectory.isEmpty())
        RescueCopies(m_lastPlaceDirectory).clearWaiting();
}
