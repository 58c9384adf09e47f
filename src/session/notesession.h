#pragma once

#include "fileerror.h"
#include "notestore.h"
#include "notetexts.h"
#include "rescuecopies.h"
#include "settingsformat.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class FolderWatcher;
class QTimer;
class VersionReader;

// The notes of one program directory while the program runs, and the rules
// they follow: what is saved and when, what an outside change or a conflict
// keeps, what the end of the session does with what could not be written.
//
// It speaks in notes, each with an identity that stays the same while the
// note lives, whatever is added or removed around it; the window maps its
// tabs to them. The home note comes first, then the user notes in their
// order, new ones at the end. Of the window it asks only for the text its
// editor shows for the current note, and for the size and dock state that
// "notes.ini" keeps.
class NoteSession : public QObject {
    Q_OBJECT
public:
    using NoteId = quint32;
    static constexpr NoteId NoNote = 0;

    // The most user notes a session holds: the window's tab numbers are
    // 16-bit, and two tabs are the home note and the settings.
    static constexpr int MaxUserNotes = 32765;

    // The home note's file ("notes"), and a user note's file and name.
    static QString homeNoteFile();
    static QString fileNameOfNote(const QString &noteName);
    // The name of the note a file of the folder (or of the history) holds,
    // the home note's for "notes".
    static QString noteNameOfFile(const QString &fileName);

    // What went wrong with a file, or a folder: a kind, the system's error
    // number and the path, as the bottom layer gives it, already in words
    // the window can tell the user from alone.
    using FileCause = FileError;

    struct Timings {
        // How long typing must pause before the changed notes are saved.
        int pauseBeforeSaveMs = 2000;
        // How long after a save that failed (a full disk, no descriptor
        // left) it is tried again by itself, typing or not.
        int retryFailedSaveMs = 5000;
    };

    struct Services {
        QString directory;
        // Where the text goes that the session's end could not write to
        // the notes folder; nothing is kept when empty.
        QString rescueDirectory = QString();
        // Watching `directory`, or left to start when the session lists it
        // (FolderWatcher::Start::Later), so that nothing changed while the
        // notes are read is missed; the session takes it over. None: no
        // outside change is seen.
        FolderWatcher *watcher = nullptr;
        Timings timings = Timings();
        // The last place for that text, when neither the folder nor
        // `rescueDirectory` (nor its reserve) can take it: a private folder
        // in memory, under $XDG_RUNTIME_DIR, read again at the next start
        // of the same login. None when empty.
        QString lastPlaceDirectory = QString();
    };

    // Where the editor stands in the note it shows.
    struct EditorPlace {
        int cursor = 0;    // the cursor's character position
        int firstLine = 0; // the first line shown
    };

    // What the session asks of the window.
    struct View {
        // The text the editor shows for the current note.
        std::function<QString()> editorText;
        // The window's size and dock state, for "notes.ini".
        std::function<SettingsFormat::Window()> window;
        // Where the editor stands in the current note, kept in "notes.ini"
        // so that the next start shows it again; none keeps nothing.
        std::function<EditorPlace()> editorPlace = nullptr;
        // The same text as editorText(), to be made later on any thread:
        // what it takes now is little even for a large note. With it, the
        // save after a pause in typing is encoded and written on a thread
        // of its own, and typing goes on meanwhile.
        std::function<std::function<QString()>()> editorTextLater = {};
    };

    explicit NoteSession(const Services &services, QObject *parent = nullptr);
    ~NoteSession() override;

    void setView(View view) { m_view = std::move(view); }
    // The clock that names the notes made from a conflict and the rescue copies.
    void setClock(std::function<QDateTime()> now);

    // Start-up. The user notes are listed on a thread of their own from
    // the moment the session is made; load() waits for them, then reads the
    // home note. Nothing else may be asked before it. A user note's text is
    // read from its file the first time it is asked for (the note is shown,
    // searched...): a note never looked at costs its name alone. What it
    // found of the home note:
    enum class Home {
        Missing,    // no home note yet: it is made at the first save
        Read,       // read
        Unreadable, // there, not readable: left as it is and never written
        SameFile,   // a user note's file under another name: shown there alone
    };
    struct Loaded {
        Home home = Home::Missing;
        FileCause listingError;
        QStringList unreadable;
        QStringList sameFile;
        QStringList undecodable;
        int notLoaded = 0;
        // Notes that are a sync tool's copy of a note two machines changed.
        QStringList syncCopies;
        // Notes that are links to files outside the folder, shown read-only.
        QStringList outside;
        // The rescue copies the last session's end made, still untold.
        QStringList rescued;
        // The notes made again from the texts the last session's end could
        // keep in the rescue reserve alone (the disk was full).
        QStringList fromReserve;
    };
    Loaded load();
    // The stored window size and dock state, read at start-up after load().
    std::optional<SettingsFormat::Values> loadSettings();

    // The note to show once start-up is done, and where in it: the one the
    // program showed when it last ended, read by loadSettings(), while it
    // still exists; otherwise the home note, at its start.
    struct Left {
        NoteId note = NoNote;
        EditorPlace place;
    };
    Left noteLeft() const;

    // The notes, home note first.
    int count() const { return static_cast<int>(m_ids.size()); }
    NoteId noteAt(int position) const;
    // The note's place in the order, or -1 for no note of this session.
    int positionOf(NoteId note) const;
    NoteId home() const { return noteAt(0); }
    QString name(NoteId note) const;
    // The note's file name in the folder ("notes" for the home note), which
    // is also what its history knows it by; empty for no note.
    QString fileName(NoteId note) const;
    QStringList userNames() const;
    // The latest text of the note that the session knows; for the current
    // note, the editor's as it was last taken. A note whose file cannot be
    // read reads empty, and is read-only.
    QString text(NoteId note) const;
    // Reads every note's text that was not read yet, side by side, for a
    // search through all of them.
    void readAllTexts();
    void setText(NoteId note, const QString &text);
    bool isReadOnly(NoteId note) const;
    // Read-only because it is a link to a file outside the folder.
    bool leadsOutside(NoteId note) const;

    // The note the editor shows, or NoNote (the settings are shown).
    NoteId current() const { return m_current; }
    // Takes the editor's text into the note shown until now, then makes
    // `note` the one shown; gives its text, for the editor to show.
    QString show(NoteId note);
    // As show(), for a switch from one note to another that saves at once:
    // what changed starts on its way to the disk on the store's thread
    // while the editor takes the new text, and the saveAll() that follows
    // waits for it, so that the note left is in place before the new one is
    // painted.
    QString leaveFor(NoteId note);

    // Starts the pause after which the changed notes are saved.
    void editorChanged();

    // A file the last save could not write: a note's (NoNote for
    // "notes.ini"), with why.
    struct SaveFailure {
        enum class Reason {
            ReadOnly,       // the file gives its owner no write permission
            ChangedOutside, // changed outside, and neither read nor kept apart
            WriteFailed,    // the file system refused; `cause` says how
        };
        NoteId note = NoNote;
        QString fileName;
        Reason reason = Reason::WriteFailed;
        FileCause cause;
    };
    // Writes every note that changed and "notes.ini"; true when everything
    // was written. The editor's text is taken first. Where the editor stands
    // is remembered by the save of the program's end (a close, the session's
    // end): a tab switch or a cursor moved does not rewrite "notes.ini". It
    // returns once each text it wrote is on the disk, in the note's file or
    // in the history, and no file is renamed into place before its text is
    // on the disk in one of the two; the flushes that may follow the renames
    // are done on a thread of their own, and flush() waits for them.
    enum class Leaving { No, Yes };
    bool saveAll(Leaving leaving = Leaving::No);
    // Waits until everything saved is on disk; a file whose flush failed is
    // written again at once. True when everything is on disk; otherwise
    // lastFailures() tells what is not.
    bool flush();
    // The failures of the last save, in the notes' order; empty when it
    // wrote everything.
    const std::vector<SaveFailure> &lastFailures() const { return m_failed; }

    // Why a new note may not have a name.
    enum class Refusal {
        Blank,        // empty or spaces alone: a tab nobody can tell apart
        Slash,        // "/" or a NUL cannot be in a file name
        LeadingDot,   // hidden files are not listed at the next start
        Taken,        // another note has this name
        TooLong,      // longer than a file name may be here
        FileInTheWay, // a file of that name is in the folder and is no note's
    };
    // Why a new note may not have this name, or nothing when it may.
    std::optional<Refusal> refusalOfNewName(const QString &name) const;
    bool full() const { return count() - 1 >= MaxUserNotes; }
    // A user note at the end, written at the next save. No name is refused
    // here: refusalOfNewName() says which the user may give.
    NoteId addNote(const QString &name);
    // Gives a user note another name, its file renamed in the folder in one
    // step; the note keeps its place, its text and what is still to be
    // saved. Why the name is refused, as for a new note's, or the error of
    // the rename, which leaves everything as it was; none when renamed. The
    // home note cannot be renamed.
    struct Renaming {
        std::optional<Refusal> refusal;
        FileCause error;
        bool ok() const { return !refusal && !error.isError(); }
    };
    Renaming rename(NoteId note, const QString &name);
    bool renamable(NoteId note) const { return positionOf(note) > 0; }

    // Where the file of a removed note goes.
    enum class Disposal {
        ToTrash, // the desktop's trash, from where the user can get it back
        ForGood, // deleted
    };
    struct Deletion {
        // Why the trash could not take the notes' file.
        enum class Refused {
            None,
            NoTrash,    // no trash on the file's file system could be found or made
            NotWritten, // the trash could not be written (a full disk, a quota)
            NotMoved,   // the file could not be moved into the trash
        };
        Refused refused = Refused::None;
        int errorNumber = 0;
        QString path; // the file, or the trash, the refusal concerns
        // Where the file went in the trash, and its ".trashinfo".
        QString trashedPath;
        QString infoPath;
        // False when the trash could not take the notes' file: nothing
        // changed, and the user may still have it deleted for good.
        bool done() const { return refused == Refused::None; }
    };
    // Removes every user note of this name, and its file.
    Deletion removeNotesNamed(const QString &name, Disposal disposal = Disposal::ToTrash);

    // Takes in what other programs changed in the folder since the last
    // look: texts, new note files, deleted ones. Also run by every save.
    void takeOutsideChanges();

    // The session ends (a signal, the session manager's logout): saves what
    // it can, a save running in the background first, flushes it all to
    // disk and keeps a rescue copy of every note that could not be written.
    // Done once; afterwards nothing is saved any more.
    void end();
    bool ended() const { return m_ended; }
    // The session manager asks for everything to be saved, at a logout or
    // at a checkpoint after which the session goes on. Until the next edit
    // the session counts as committed: a close then asks nobody.
    void commit();
    bool committed() const { return m_committed; }
    // Saves, and keeps rescue copies of what could not be written. Does
    // nothing once the session has ended.
    void saveOrRescue();
    // Rescue copies of the notes of the last save's failures.
    void keepRescueCopies();
    // The user has been told about the rescue copies of the last session.
    void rescueCopiesTold();

    // Where a version in the notes' history came from.
    enum class Origin {
        WrittenHere,    // typed in this program
        FromOutside,    // what the note's file held, as another program left it
        SyncCopy,       // a sync tool's copy of a note two machines changed
        BeforeDeletion, // the note's last text, as it was removed
    };
    // One version of a note in the history; `id` is what
    // VersionReader::text() reads its text by.
    struct Version {
        qint64 id = 0;
        QDateTime time;
        Origin origin = Origin::WrittenHere;
    };
    // A reader of the history on a read-only connection of its own, for
    // the window's thread; none when there is no history (no state folder).
    std::unique_ptr<VersionReader> readVersions() const;
    // Opens the history once the window is up, on the store's thread: one
    // that was damaged is set aside, and historySetAside() tells where.
    // From then on every text written, and every one that arrives from
    // outside or goes, is kept there; those that came before wait for it.
    void openHistory();
    // Forgets every version of the note for good; false when the history
    // could not be written.
    bool forgetHistory(const QString &fileName);

    // Counts of files actually written; for the benchmarks and tests.
    int writes() const { return m_store.writes(); }
    QString directory() const { return m_store.directory(); }

signals:
    void noteAdded(NoteSession::NoteId note);
    // Every rename of a note, the user's or one made outside, passes here
    // once the note has its new name: what follows a note by its file
    // follows it from `oldFileName`.
    void noteRenamed(NoteSession::NoteId note, const QString &oldFileName);
    // The file of this note was renamed outside, from `oldName`'s.
    void renamedOutside(NoteSession::NoteId note, const QString &oldName);
    // Sent before the note is forgotten, so its name can still be asked.
    void noteRemoved(NoteSession::NoteId note);
    // The note's text was replaced by the one on disk.
    void textReplaced(NoteSession::NoteId note);
    // Both the note and its file changed: the file's text is kept in
    // `copy`, a new note, and the note's own is what the file holds.
    void conflict(NoteSession::NoteId copy, NoteSession::NoteId of);
    // These notes' files were deleted outside; their notes are gone.
    void deletedOutside(const QStringList &names);
    // These notes came from outside as a sync tool's copies of a note that
    // two machines changed.
    void syncCopiesArrived(const QStringList &names);
    // A save could not write everything.
    // A save ended; lastFailures() tells what it could not write.
    void saved(bool ok);
    // The history was damaged: it was renamed to `path` and a new one begun.
    void historySetAside(const QString &path);
    // Rescue copies were made (full paths), or could not be made (note names).
    void rescueCopiesKept(const QStringList &written, const QStringList &failed);

private:
    // The notes' history: one database per program folder, in the state
    // folder beside the rescue copies; empty when there is no state folder.
    QString historyDatabase() const;
    void startLoading();
    bool readIfNeeded(int position) const;
    void takeEditorText();
    void saveAfterPause();
    // Starts a save on the store's thread; the editor's text of `note`, if
    // any, is made there. False when the store would not save so.
    bool startSave(int position, std::function<QString()> later);
    // What the store's thread calls when a save in the background is ready.
    std::function<void()> finishedHereLater();
    // Tells, on the window's thread, where a damaged history was set aside.
    void tellSetAside(const QString &aside);
    SettingsFormat::Window windowNow() const;
    // Takes in the save running on the store's thread, if one runs: tells
    // how it went, and makes the save it left owed.
    void takeBackgroundSave();
    // The same, quietly, for a save that follows at once and tells; true
    // when the pause ended again while it ran.
    bool endBackgroundSave(NoteStore::SaveReport *report = nullptr);
    void reportSave(NoteStore::SaveReport &report);
    void lookOutside();
    void apply(const NoteStore::Changes &changes);
    NoteId append();
    NoteId findNamed(const QString &name) const;
    void restoreFromReserve(Loaded &loaded);
    void reserveRoomFor(qint64 bytes);
    std::optional<SettingsFormat::Place> placeShown() const;
    // The history follows a note's rename, on the store's thread.
    void renamedInHistory(NoteId note, const QString &oldFileName);

    // The history, of the store's thread alone once it has opened it.
    // Declared before the store, so that it outlives the store's thread.
    std::shared_ptr<NoteHistory> m_history;
    NoteStore m_store;
    NoteTexts m_texts; // by position, as the store numbers its notes
    // The notes in their order. Identities only grow and a note keeps its
    // place among the others, so the table stays sorted.
    std::vector<NoteId> m_ids;
    NoteId m_nextId = 1;
    NoteId m_current = NoNote;
    View m_view;
    QString m_rescueDirectory;
    QString m_lastPlaceDirectory;
    FolderWatcher *m_watcher;
    QTimer *m_pauseSave;
    QTimer *m_retrySave;
    std::function<QDateTime()> m_now;
    std::vector<SaveFailure> m_failed;
    // Where the last run ended, as "notes.ini" tells it, and what it holds
    // now: saves before the end keep it as it is.
    std::optional<SettingsFormat::Place> m_placeLeft;
    std::optional<SettingsFormat::Place> m_placeKept;
    // What the last rescue copies held, by file, so that a second end of
    // the same session does not copy the same text again.
    QHash<QString, QString> m_rescued;
    // Notes made from the rescue reserve: once they are written, the
    // reserve is emptied.
    std::vector<NoteId> m_fromReserve;
    // The room of the reserve is taken on a thread of its own.
    std::future<void> m_reserving;
    qint64 m_reserveWanted = 0;
    bool m_committed = false;
    bool m_ended = false;
    // The save running on the store's thread, while it runs.
    struct PendingSave {
        NoteId note = NoNote;  // whose text the store's thread makes from the editor's
        bool setSince = false; // that note's text was set since: newer than the one saved
        bool again = false;    // the pause ended again meanwhile: another save follows
    };
    std::optional<PendingSave> m_pendingSave;
    // The history is opened once, after the window's first paint; the sync
    // tools' copies there at the start are kept in it then.
    bool m_historyOpened = false;
    std::vector<NoteId> m_syncCopiesAtStart;
    // The user notes, read on a thread of their own while the window is
    // built. Declared after the store, so that it is waited for before the
    // store goes.
    std::future<NoteStore::Loading> m_loading;
};
