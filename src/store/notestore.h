#pragma once

#include "fileservices.h"
#include "notefileformat.h"
#include "notetexts.h"
#include "notewriter.h"
#include "settingsformat.h"
#include "trash.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <vector>

// The note files and the settings file in the program directory.
//
// Notes are numbered by their place: 0 is the home note, 1 and up the user
// notes in their order, which is the listing's at start-up, with notes added
// later at the end. The texts the store reads and writes are kept by the
// same numbers in a NoteTexts table owned by the caller.
//
// The store remembers, per note, the text last read from its file or written
// to it and how the file looked then. A save writes a note only when its text
// differs from that, or when its file does not exist yet, so a note that was
// only looked at keeps its file exactly as it was, whatever form it has, and
// saving on every tab switch costs the same with ten notes or ten thousand.
// A file that someone else changed is never overwritten unseen: the note takes
// the text on disk when it was not edited here, and when it was, the text on
// disk is kept as a note of its own beside the one written.
//
// A note's text may stay on disk until it is wanted (Texts::Later): such a
// note was never read, so it cannot have been edited, and nothing ever
// writes it; it is read the first time its text is asked for.
class NoteStore {
public:
    static inline const QString HomeNoteFile = QStringLiteral("notes");
    static inline const QString HomeNoteName = QStringLiteral("Inicio");
    static inline const QString SettingsFile = QStringLiteral("notes.ini");
    static inline const QString NoteSuffix = QStringLiteral(".txt");

    static constexpr int Home = 0;
    static constexpr int None = -1;

    explicit NoteStore(const QString &programDirectory);
    // Waits for what its own thread still has to write.
    ~NoteStore();
    NoteStore(const NoteStore &) = delete;
    NoteStore &operator=(const NoteStore &) = delete;

    QString directory() const { return m_directory; }
    QString filePath(const QString &fileName) const;
    static QString fileNameOfNote(const QString &noteName) { return noteName + NoteSuffix; }
    static QString noteNameOfFile(const QString &fileName);
    // Whether a file of the folder holds a user note: a ".txt" file, or a
    // sync tool's copy of the home note.
    static bool isNoteFile(const QString &fileName);
    // Whether a file is the copy a sync tool keeps when two machines changed
    // one note (Syncthing's, Nextcloud's, Dropbox's forms).
    static bool isSyncConflictCopy(const QString &fileName);

    // The clock that names the notes made from a conflict.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    struct UserNote {
        QString name;
        QString text;
    };
    struct Loading {
        std::vector<UserNote> notes; // in listing order
        QStringList unreadable;      // file names left untouched because they could not be read
        QStringList sameFile;        // names of a file already loaded under another name
        QStringList undecodable;     // names the locale cannot decode, escaped
        FileError listingError;      // why the folder could not be listed, if it could not
        int notLoaded = 0;           // files past `capacity`, left untouched
    };
    // Every user note file, in listing order, at most `capacity` of them; the
    // notes become notes 1 and up in that order. Notes added from outside
    // later also stop at `capacity`. With Texts::Later no file is opened:
    // the notes' texts are left empty here, and readText() reads each when
    // it is wanted; a file this user may not read is still told apart.
    enum class Texts { Read, Later };
    Loading loadUserNotes(int capacity, Texts texts = Texts::Read);

    // Whether the note's text has been read (or written, or set as new).
    bool textRead(int note) const;
    // Reads the text of a note loaded with Texts::Later into `texts`, which
    // is no change to save. False when the file cannot be read now: the
    // note then reads empty, is read-only and is never written, until a
    // later call reads it.
    bool readText(NoteTexts &texts, int note);
    // The same for every note not read yet, the files read side by side.
    void readTexts(NoteTexts &texts);

    enum class HomeState { Missing, Read, Unreadable, SameFile };
    struct HomeNote {
        HomeState state = HomeState::Missing;
        QString text;
    };
    // A home note that exists but cannot be read, or that is a user note's
    // file under another name, is protected: no save of this run writes
    // "notes", so the text in it is not replaced by an empty one.
    HomeNote loadHomeNote();
    // The same, the text going straight into slot Home of `texts`.
    HomeState loadHomeNote(NoteTexts &texts);
    bool homeNoteProtected() const { return m_homeProtected; }

    // The notes that are symbolic links, each with the file it leads to, so
    // that changes to that file can be watched where it lies.
    struct Link {
        QString fileName;
        QString target;
    };
    const std::vector<Link> &links() const { return m_links; }

    std::optional<SettingsFormat::Values> loadSettings();

    // A note whose file gives its owner no write permission is shown but
    // never written; the home note that is protected counts as one.
    bool isReadOnly(int note) const;
    // A note that is a link to a file outside the folder: it is shown, never
    // written, so that nothing outside the folder is ever changed.
    bool leadsOutside(int note) const;
    // The note's name: the home note's, or its file's without ".txt".
    QString nameOf(int note) const;
    // The note's file in the folder: "notes" for the home note, the name and
    // ".txt", or the name alone for a sync tool's copy of the home note.
    QString fileNameAt(int note) const;

    // A user note added at the end of the notes; its number is returned.
    // Its file is written at the next save, with whatever text it has then.
    int noteAdded(const QString &name);

    // Moves the file of user note `note` to the desktop's trash, as
    // deleted now by the store's clock; the note itself stays until it is
    // removed. Nothing changes where the trash cannot take the file.
    Trash::Result trashFileOf(int note);

    // Removes user note `note`: its file is deleted, exactly that file (no
    // pattern matching), and the note forgotten; `lastText`, what the note
    // held last, is kept as a version. A note never saved has no file, nor
    // one whose file went to the trash: false, and the note is forgotten all
    // the same. Removing its slot from the texts is the caller's.
    bool removeNote(int note, const QByteArray &lastText);

    // Gives user note `note` the name `name`: its file, if it has one yet,
    // is renamed in the folder in one step, so it keeps its bytes and
    // anything that watches the folder sees a rename; the note keeps its
    // number, its text and whatever of it is still to be saved. A file
    // already under the new name is never replaced: the rename fails with
    // EEXIST. No name is refused here: refusalOfNewName() says which the
    // user may give.
    FileError renameNote(int note, const QString &name);

    // What a save or a look at outside changes did to the notes. Removed
    // notes are given by their number at the moment of their removal, in
    // order; added notes go at the end, in order, their texts already in
    // the table.
    struct Changes {
        // A note whose file was renamed outside, within the folder: it
        // keeps its number and text under its file's new name. Given by
        // its number once the looking is done.
        struct Renamed {
            int note = None;
            QString oldFileName;
        };
        std::vector<Renamed> renamed;
        std::vector<int> removed;
        QStringList addedNotes;
        std::set<int> replaced;  // whose text was replaced by the one on disk
        QStringList conflicts;   // names of the notes made from a conflict
        QStringList conflictsOf; // and of the notes each was made from
        QStringList deleted;     // names of the notes whose file was deleted outside
        bool any() const {
            return !removed.empty() || !addedNotes.isEmpty() || !replaced.empty() ||
                   !renamed.empty();
        }
    };

    struct Failure {
        enum class Reason {
            ReadOnly,       // the file gives its owner no write permission
            ChangedOutside, // changed outside, and neither read nor kept apart
            WriteFailed,    // the file system refused; `error` says how
        };
        QString fileName;
        Reason reason = Reason::WriteFailed;
        FileError error;
        int note = None; // None for "notes.ini"
    };
    struct SaveReport {
        std::vector<Failure> failed;
        Changes changes;
        // A save in the background found a file changed since it was last
        // looked at, and left that note to a saveAll(), which looks first.
        bool lookNeeded = false;
        bool ok() const { return failed.empty(); }
        QStringList failedFiles() const;
    };
    // When the bytes written reach the disk. Either way a save returns only
    // once each text it wrote is on the disk, in the note's file or in the
    // history, and no file is renamed into place before that. First: the
    // files and their folder are flushed before the save returns. Later:
    // what may follow the renames (the flush of files whose text the
    // history holds, the folders') is done in order on a thread of its own;
    // flushed() waits for it.
    enum class Flush { First, Later };
    // Writes the notes that changed since they were last read or written,
    // in their order, and "notes.ini" when its bytes change. A file that
    // cannot be written does not stop the others, and is tried again at the
    // next save. The texts must be the latest, the editor's included.
    // `place` is where the user is, which "notes.ini" keeps after its three
    // values; none leaves the file at those three.
    SaveReport saveAll(NoteTexts &texts, const SettingsFormat::Window &window,
                       const std::optional<SettingsFormat::Place> &place = std::nullopt,
                       Flush flush = Flush::First);

    // Waits until everything written has reached the disk. False when a
    // flush failed: those notes are written again, flushed first, at the
    // next save.
    bool flushed();

    // A save whose encoding and writing are done on the store's own thread,
    // so that a large note does not hold up the window. The text of `note`
    // is made there by `later`, which holds what the editor showed when the
    // save began; the other notes' texts are taken from `texts` now.
    // `ready` is called on that thread once the files are written and in
    // place; finishSave() then takes in what the save did. False, and nothing
    // started, when the save must look at the folder first (a new note, a
    // note that cannot be written, a conflict to write...): saveAll() is the
    // save to make then. Until finishSave() has run, nothing else may be
    // asked of the store but reading. `note` may be None: the texts are all
    // in `texts` then. What may follow the renames is flushed later, as
    // saveAll() with Flush::Later does.
    bool startSave(NoteTexts &texts, int note, std::function<QString()> later,
                   const SettingsFormat::Window &window,
                   const std::optional<SettingsFormat::Place> &place, std::function<void()> ready);
    bool saving() const { return m_writer.busy(); }
    // Waits for the save started, if it is not ready yet, and takes in what
    // it did. `saved` gets the text that `later` made, when it was made.
    SaveReport finishSave(std::optional<QByteArray> *saved);

    // From now on the texts written, and those that arrive from outside or
    // go, are kept as versions with what `open` gives, which is called on
    // the store's thread. The versions that came before wait for it.
    void keepVersionsWith(std::function<NoteWriter::Keeper()> open);
    // Runs `work` on the store's thread, after what it has to write, and
    // waits for it: whatever else writes the history goes there too.
    void runOnStoreThread(const std::function<void()> &work) { m_writer.runHere(work); }
    void runOnStoreThreadLater(std::function<void()> work) { m_writer.runLater(std::move(work)); }

    // Looks at the files `fileNames` of the folder, which changed outside
    // (an empty name: any of them may have). The texts must be the latest.
    // `renamedTo` holds the renames seen among them, by old name.
    Changes takeOutsideChanges(NoteTexts &texts, const QSet<QString> &fileNames,
                               const QHash<QString, QString> &renamedTo = {});

    // Why a new note may not have this name, or nothing when it may. A name
    // is accepted only if its note comes back after a restart, with its
    // text, and its file can be no other note's or the user's own.
    enum class NameRefusal {
        Blank,        // empty or spaces alone: a tab nobody can tell apart
        Slash,        // "/" or a NUL cannot be in a file name
        LeadingDot,   // hidden files are not listed at the next start
        Taken,        // another note has this name
        TooLong,      // longer than a file name may be here
        FileInTheWay, // a file of that name is in the folder and is no note's
    };
    std::optional<NameRefusal> refusalOfNewName(const QString &name,
                                                const QStringList &userNames) const;

    // A free name for a new note made from `name`, marked and dated, e.g.
    // "Compras (rescate 2026-12-24 22.10)"; its file fits the file system.
    QString markedName(const QString &name, const QString &mark) const;

    // Counts of files actually written, since the store was made; for the
    // benchmark and tests.
    int writes() const { return m_writes; }

private:
    enum class OnDisk { New, Present, Gone };
    struct Entry {
        // The note's name; its file's is the name and ".txt", or the name
        // alone for a sync tool's copy of the home note.
        QString name;
        bool suffixed = true;
        QByteArray baseline; // the text, in UTF-8, last read from the file or written to it
        size_t hash = 0;     // of the bytes on disk then
        FileServices::FileState disk;
        NoteFileFormat::Encoding encoding = NoteFileFormat::Encoding::Utf8;
        OnDisk onDisk = OnDisk::New;
        bool readOnly = false;
        bool blocked = false;   // changed outside in a way that could not be taken in
        bool shared = false;    // another tab has the same file
        bool read = true;       // false: the text is still on disk alone, and the baseline empty
        bool rewrite = false;   // written, but its flush failed: to be written again
        bool versioned = false; // the text read from the file is kept as a version
        // After a conflict, the text written here is one the program that
        // changed the file has not read: a text it saves next would replace
        // it unseen, so it counts as a conflict too, until the file is seen
        // holding this program's text.
        bool unseenHere = false;
    };

    Entry *entryAt(int note);
    const Entry *entryAt(int note) const;
    int noteOf(const QString &fileName);
    QString nameOf(const Entry &entry) const;
    QString fileNameOf(const Entry &entry) const;
    void take(Entry &entry, const QByteArray &text, const FileServices::FileState &state,
              size_t hash, NoteFileFormat::Encoding encoding);
    void take(Entry &entry, const NoteFileFormat::DecodedUtf8 &decoded,
              const FileServices::Contents &contents);
    void listNotes(Loading &loading, int capacity, Texts texts);
    bool roomForNote() const;
    int noteOfFileAdded(const QString &fileName);
    int appendNote(NoteTexts &texts, const QString &fileName, const QByteArray &text);
    QString conflictName(const QString &name) const;
    void removeEntry(NoteTexts &texts, int note, Changes &changes);
    void look(NoteTexts &texts, const QString &fileName, Changes &changes);
    void lookAt(NoteTexts &texts, int note, Changes &changes);
    void addFromOutside(NoteTexts &texts, const QString &fileName, Changes &changes);
    // Among the files `names` that changed outside, a note's file gone and
    // a new note file are one note renamed when they were seen renamed
    // (`renamedTo`), or the new one is the same file as it was (same inode,
    // size and time: a rename whose notice was lost), or holds the same
    // bytes (a tool that deletes and creates). The note takes the new name,
    // and the old one is dropped from `names`.
    void takeRenames(QStringList &names, const QHash<QString, QString> &renamedTo,
                     Changes &changes);
    void renameEntry(Entry &entry, const QString &fileName);
    void writePending(NoteTexts &texts, const std::set<int> &notes, SaveReport &report,
                      const QByteArray *settings, Flush flush);
    NoteWriter::Item itemFor(int note, const Entry &entry);
    // Keeps a text another program put in the note's file.
    void keepOutsideText(Entry &entry, const QByteArray &text);
    // The version of the text an entry had before this program first
    // writes it, once.
    void keepFirstText(Entry &entry, std::vector<NoteWriter::Version> &versions);
    void keep(const QString &fileName, const QByteArray &text, NoteWriter::Origin origin);
    void takeWritten(NoteWriter::Batch batch, SaveReport &report, std::optional<QByteArray> *saved);
    // Marks the notes whose flush failed to be written again; true when none did.
    bool takeFlushFailures();

    QString m_directory;
    std::function<QDateTime()> m_now;
    bool m_homeProtected = false;
    int m_capacity = 0;
    Entry m_home;
    std::vector<Entry> m_notes;       // note 1 and up
    QHash<QString, int> m_noteByName; // of the notes whose file ends in ".txt"
    bool m_noteByNameStale = true;
    QSet<QString> m_leftAlone; // files of no note that must stay untouched
    std::vector<Link> m_links;
    std::set<int> m_pending; // notes whose file must be written at the next save
    std::set<int> m_urgent;  // both sides of a conflict, written at once
    QByteArray m_settings;   // the bytes of "notes.ini" last read or written
    int m_writes = 0;
    // Last, so that it is waited for while everything it works on is still there.
    NoteWriter m_writer;
};
