#include "notesession.h"

#include "folderwatcher.h"

#include <QTimer>

#include <algorithm>

#include <system_error>

NoteSession::NoteSession(const Services &services, QObject *parent)
    : QObject(parent)
    , m_store(services.directory)
    , m_rescueDirectory(services.rescueDirectory)
    , m_watcher(services.watcher)
    , m_pauseSave(new QTimer(this))
    , m_now([] { return QDateTime::currentDateTime(); }) {
    m_pauseSave->setObjectName(QStringLiteral("pauseSave"));
    m_pauseSave->setSingleShot(true);
    m_pauseSave->setInterval(services.timings.pauseBeforeSaveMs);
    // What a click on the unsaved indicator does: a crash or a power cut
    // then loses at most the last seconds of typing.
    connect(m_pauseSave, &QTimer::timeout, this, [this] { saveAll(); });
    if (m_watcher) {
        m_watcher->setParent(this);
        connect(m_watcher, &FolderWatcher::changed, this, &NoteSession::takeOutsideChanges);
    }
    startLoading();
}

NoteSession::~NoteSession() = default;

void NoteSession::setClock(std::function<QDateTime()> now) {
    m_now = now;
    m_store.setClock(std::move(now));
}

void NoteSession::startLoading() {
    // Reading many small files is mostly waiting on the kernel, and building
    // the window takes longer still: the notes are read meanwhile. Nothing
    // else touches the store until load() takes what was read.
    try {
        m_loading =
            std::async(std::launch::async, [this] { return m_store.loadUserNotes(MaxUserNotes); });
    } catch (const std::system_error &) {
        // No thread to be had: load() reads them itself.
    }
}

NoteSession::Loaded NoteSession::load() {
    NoteStore::Loading loading =
        m_loading.valid() ? m_loading.get() : m_store.loadUserNotes(MaxUserNotes);
    m_texts.reserve(static_cast<int>(loading.notes.size()) + 1);
    m_ids.clear();
    m_ids.reserve(loading.notes.size() + 1);
    append(); // the home note
    QStringList syncCopies;
    for (NoteStore::UserNote &note : loading.notes) {
        m_texts.setText(positionOf(append()), note.text);
        if (NoteStore::isSyncConflictCopy(note.name))
            syncCopies.append(note.name);
    }

    // The home note is read last: a user note that is the same file under
    // another name is found then, and "notes" stays untouched.
    const NoteStore::HomeNote home = m_store.loadHomeNote();
    if (home.state == NoteStore::HomeState::Read)
        m_texts.setText(0, home.text);
    if (m_watcher) {
        for (const NoteStore::Link &link : m_store.links())
            m_watcher->alsoWatch(link.target, link.fileName);
    }
    // What was just read is what the files hold: nothing to save yet.
    m_texts.takeChanged();
    m_current = this->home();

    Loaded loaded;
    loaded.home = home.state;
    loaded.listingError = std::move(loading.listingError);
    loaded.unreadable = std::move(loading.unreadable);
    loaded.sameFile = std::move(loading.sameFile);
    loaded.undecodable = std::move(loading.undecodable);
    loaded.notLoaded = loading.notLoaded;
    loaded.syncCopies = std::move(syncCopies);
    for (int i = 0; i < count(); ++i) {
        if (m_store.leadsOutside(i))
            loaded.outside.append(m_store.nameOf(i));
    }
    if (!m_rescueDirectory.isEmpty()) {
        loaded.rescued = RescueCopies(m_rescueDirectory).waiting();
        restoreFromReserve(loaded);
        qsizetype longest = 0;
        for (int i = 0; i < count(); ++i)
            longest = std::max(longest, m_texts.text(i).value_or(QString()).size());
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
        const QString name = m_store.markedName(note.name, QStringLiteral("rescate"));
        const int position = m_store.noteAdded(name);
        m_texts.setText(position, note.text);
        m_fromReserve.push_back(append());
        loaded.fromReserve.append(name);
    }
}

void NoteSession::reserveRoomFor(qint64 characters) {
    // Room for the note being written twice over, as a character may take
    // up to three bytes; a session's end that finds the disk full has the
    // note shown and perhaps a conflict to keep.
    const qint64 wanted =
        std::clamp<qint64>(characters * 3 * 2 + 64 * 1024, RescueCopies::SmallestReserve,
                           RescueCopies::LargestReserve);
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
        if (fileNameOf(noteAt(i)) == m_placeLeft->fileName)
            return {noteAt(i), {m_placeLeft->cursor, m_placeLeft->firstLine}};
    }
    // Deleted meanwhile: the home note, at its start.
    return left;
}

QString NoteSession::fileNameOf(NoteId note) const {
    const int position = positionOf(note);
    if (position < 0)
        return QString();
    return position == 0 ? NoteStore::HomeNoteFile : NoteStore::fileNameOfNote(name(note));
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
    return SettingsFormat::Place{fileNameOf(m_current), place.cursor, place.firstLine};
}

NoteSession::NoteId NoteSession::append() {
    const NoteId id = m_nextId++;
    if (!m_positionsStale)
        m_positions.insert(id, static_cast<int>(m_ids.size()));
    m_ids.push_back(id);
    return id;
}

NoteSession::NoteId NoteSession::noteAt(int position) const {
    return position >= 0 && position < count() ? m_ids[static_cast<std::size_t>(position)] : NoNote;
}

int NoteSession::positionOf(NoteId note) const {
    if (m_positionsStale) {
        m_positions.clear();
        m_positions.reserve(count());
        for (int i = 0; i < count(); ++i)
            m_positions.insert(m_ids[static_cast<std::size_t>(i)], i);
        m_positionsStale = false;
    }
    return m_positions.value(note, -1);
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

QString NoteSession::text(NoteId note) const {
    return m_texts.text(positionOf(note)).value_or(QString());
}

void NoteSession::setText(NoteId note, const QString &text) {
    if (const int position = positionOf(note); position >= 0)
        m_texts.setText(position, text);
}

bool NoteSession::leadsOutside(NoteId note) const {
    const int position = positionOf(note);
    return position >= 0 && m_store.leadsOutside(position);
}

bool NoteSession::isReadOnly(NoteId note) const {
    const int position = positionOf(note);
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

void NoteSession::editorChanged() {
    // Every change starts the pause again; the save waits for the last one.
    m_pauseSave->start();
    // The session went on after the session manager's save.
    m_committed = false;
}

void NoteSession::editorLoaded() {
    m_pauseSave->stop();
}

void NoteSession::takeOutsideChanges() {
    if (!m_watcher)
        return;
    // The store decides from the latest text whether a note was edited.
    takeEditorText();
    lookOutside();
}

void NoteSession::lookOutside() {
    if (!m_watcher)
        return;
    const QSet<QString> names = m_watcher->takeChanged();
    if (!names.isEmpty())
        apply(m_store.takeOutsideChanges(m_texts, names));
}

bool NoteSession::saveAll(Leaving leaving) {
    // Whoever saves now saves what the pause would have saved.
    m_pauseSave->stop();
    takeEditorText();
    lookOutside();
    const SettingsFormat::Window window =
        m_view.window ? m_view.window() : SettingsFormat::Window{0, 0, 0};
    const std::optional<SettingsFormat::Place> place =
        leaving == Leaving::Yes ? placeShown() : m_placeKept;
    NoteStore::SaveReport report = m_store.saveAll(m_texts, window, place);
    m_placeKept = place;
    // The notes the failures name are numbered as the store has them now,
    // with this save's removals done.
    apply(report.changes);
    m_failed.clear();
    for (NoteStore::Failure &failure : report.failed) {
        const NoteId note = failure.note == NoteStore::None ? NoNote : noteAt(failure.note);
        m_failed.push_back({note, std::move(failure)});
    }
    if (!m_fromReserve.empty()) {
        const bool restored =
            std::none_of(m_failed.begin(), m_failed.end(), [this](const Failure &f) {
                return std::find(m_fromReserve.begin(), m_fromReserve.end(), f.note) !=
                       m_fromReserve.end();
            });
        if (restored && RescueCopies(m_rescueDirectory).clearReserve())
            m_fromReserve.clear();
    }
    if (!m_rescueDirectory.isEmpty() && m_current != NoNote)
        reserveRoomFor(text(m_current).size());
    emit saved(m_failed.empty());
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
        m_positionsStale = true;
        if (gone == m_current)
            m_current = home(); // the home note takes the place of one deleted outside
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

std::optional<NoteStore::NameRefusal> NoteSession::refusalOfNewName(const QString &name) const {
    return m_store.refusalOfNewName(name, userNames());
}

NoteSession::NoteId NoteSession::addNote(const QString &name) {
    m_store.noteAdded(name);
    const NoteId note = append();
    emit noteAdded(note);
    return note;
}

NoteSession::Removal NoteSession::removeNotesNamed(const QString &name, Disposal disposal) {
    Removal removal;
    int first = 1;
    while (first < count() && m_store.nameOf(first) != name)
        ++first;
    if (disposal == Disposal::ToTrash && first < count()) {
        // Notes of one name share their file: it goes to the trash once,
        // before any of them goes, so that where the trash refuses it every
        // note stays as it was.
        removal.trash = m_store.trashFileOf(first);
        if (!removal.trash.ok() && removal.trash.failure != Trash::Result::Failure::NoFile) {
            removal.done = false;
            return removal;
        }
    }
    for (int i = 1; i < count(); ++i) {
        if (m_store.nameOf(i) != name)
            continue;
        const NoteId gone = noteAt(i);
        emit noteRemoved(gone);
        // Failures are passed over: a note never saved has no file, nor one
        // whose file went to the trash, and it goes all the same.
        m_store.removeNote(i);
        m_texts.removeSlot(i);
        m_ids.erase(m_ids.begin() + i);
        m_positionsStale = true;
        if (gone == m_current)
            m_current = NoNote;
        --i;
    }
    return removal;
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
    if (!saveAll(Leaving::Yes))
        keepRescueCopies();
}

void NoteSession::keepRescueCopies() {
    if (m_rescueDirectory.isEmpty())
        return;
    // The texts of the notes that failed, which are what their files would
    // have held.
    std::vector<RescueCopies::Note> notes;
    for (const Failure &failure : m_failed) {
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
    if (!kept.failed.isEmpty()) {
        // No copy could be made (a full disk): the reserve takes what fits.
        if (m_reserving.valid())
            m_reserving.wait();
        std::vector<RescueCopies::Note> left;
        for (const RescueCopies::Note &note : notes) {
            if (kept.failed.contains(note.name))
                left.push_back(note);
        }
        const RescueCopies::Result reserved = rescue.keepInReserve(left, m_now());
        if (!reserved.written.isEmpty())
            kept.written.append(rescue.directory() + QStringLiteral("/rescue.reserve"));
        kept.failed = reserved.failed;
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
}
