#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

struct sqlite3;

// Every text a note had, kept by the program itself in a database outside
// the notes folder, so that whatever another program does to the folder (an
// editor that saves twice, a sync tool that prunes its copies) the user's
// words stay a few keys away. One SQLite database per program folder, in
// WAL mode, so that the window reads on a connection of its own while the
// store's thread writes.
//
// Notes are keyed by their file name in the folder ("notes" for the home
// note, "Compras.txt"). Everything here writes, and runs on one thread, the
// store's; the window reads through NoteHistoryReader.
//
// What is kept:
// - the same text as a note's newest version is no new version;
// - the saves of one stretch of typing (WrittenHere after WrittenHere, the
//   stretch begun less than a minute before) are one version, the latest
//   text kept, so a stretch keeps one version a minute; any other origin,
//   and whatever came after it, starts a version of its own, so a text that
//   an outside change replaced is never merged away;
// - trim(): every version for a week, then the last of each day for three
//   months, then none; then, while the database is over its size cap, the
//   oldest go first. The newest version of every note, also of a note no
//   longer in the folder, is always kept (until forgetNote).
//
// A damaged or unreadable database never stops the program: it is renamed
// aside (never deleted), a new one is started, and takeSetAside() says so
// once. A full disk makes record() fail and changes nothing; the caller
// tries the version again with its next save.
class NoteHistory {
public:
    enum class Origin { WrittenHere = 0, FromOutside = 1, SyncCopy = 2, BeforeDeletion = 3 };

    // Milliseconds since the epoch, UTC.
    using Clock = std::function<qint64()>;

    static constexpr qint64 Minute = 60 * 1000;
    static constexpr qint64 Day = 24 * 60 * Minute;
    static constexpr qint64 StretchOfTyping = Minute;
    static constexpr qint64 EveryVersionFor = 7 * Day;
    static constexpr qint64 OneADayFor = 90 * Day;
    static constexpr qint64 DefaultSizeCap = 64 * 1024 * 1024;
    // Longer texts and names read back from the database are taken as
    // damage, not as a note.
    static constexpr qint64 LongestText = 64 * 1024 * 1024;
    static constexpr int LongestName = 255;

    struct Limits {
        qint64 sizeCap = DefaultSizeCap;
        // The most the database may take, in bytes; 0 for as much as the disk
        // has. A test stands a full disk in with a small one.
        qint64 diskRoom = 0;
    };

    // `databasePath` is where the database lives (see databasePathFor); its
    // folder is made when the history is first opened.
    NoteHistory(const QString &databasePath, Clock clock, Limits limits);
    explicit NoteHistory(const QString &databasePath);
    ~NoteHistory();
    NoteHistory(const NoteHistory &) = delete;
    NoteHistory &operator=(const NoteHistory &) = delete;

    // One database per program folder, under the state folder: never inside
    // the notes folder, so no sync tool ever carries it.
    // "<stateFolder>/history/<hash of the canonical program folder>.sqlite".
    static QString databasePathFor(const QString &stateFolder, const QString &programFolder);

    QString databasePath() const { return m_path; }

    // Opens the database, or sets a damaged one aside and starts a new one,
    // and applies the keep rules as of the clock's now: what a start does,
    // once, off the window's thread (its check reads the whole database).
    // The functions below open it themselves when needed, without trimming;
    // false when no database can be had at all (its folder cannot be made).
    bool open();

    // Where a damaged database was set aside, once: empty after the first
    // call and when nothing was.
    QString takeSetAside();

    // A version: the note's text as the window holds it (CR LF line
    // breaks, without the line break its file ends in), in UTF-8; the
    // window puts it back into the note as it is. The text a note had
    // before the user's first change came from its file: recorded as
    // FromOutside, typing never merges it away (and when it is the note's
    // newest version already, it is no new one).
    struct Entry {
        QString fileName;
        QByteArray utf8Text;
        Origin origin = Origin::WrittenHere;
    };
    // Records the texts in one transaction, on the disk (synchronous=FULL)
    // before it returns true. False when it could not (a full disk): then
    // nothing of it was recorded.
    bool record(const std::vector<Entry> &entries);
    bool record(const QString &fileName, const QByteArray &utf8Text, Origin origin);

    // The note's versions go with it to its new name, among any the new name
    // already had (as the note left in the folder under it, say), in the
    // order they were recorded. False for a name that could not be a note's.
    bool renameNote(const QString &from, const QString &to);
    // Every version of the note, for good.
    bool forgetNote(const QString &fileName);
    // Applies the keep rules and the size cap as of `now`.
    bool trim(const QDateTime &now);

    // The bytes the database's live pages take.
    qint64 usedBytes();

private:
    enum class Opening { Opened, Damaged, Unavailable };
    bool ensureOpen();
    Opening openAt();
    void close();
    void setAside();
    bool recordOne(const Entry &entry, qint64 now);
    bool trimAges(qint64 localNow, qint64 offset);
    bool trimToCap();
    // After a statement failed: a damaged database is set aside, so that the
    // next call starts a new one.
    void failed(int code);

    QString m_path;
    Clock m_clock;
    Limits m_limits;
    sqlite3 *m_db = nullptr;
    QString m_setAside;
};

// The history as the window reads it, on a connection of its own. It never
// creates the database nor writes to it; a missing or damaged database reads
// as no versions. Every row read back is checked (bounded sizes, names that
// could be a note's file name) and a row that is not is skipped.
class NoteHistoryReader {
public:
    explicit NoteHistoryReader(const QString &databasePath);
    ~NoteHistoryReader();
    NoteHistoryReader(const NoteHistoryReader &) = delete;
    NoteHistoryReader &operator=(const NoteHistoryReader &) = delete;

    struct Version {
        qint64 id = 0;
        QDateTime time;
        NoteHistory::Origin origin = NoteHistory::Origin::WrittenHere;
        qint64 size = 0;
    };

    // The file names of the notes that have versions, in no set order.
    QStringList notes();
    // The note's versions, newest first.
    std::vector<Version> versions(const QString &fileName);
    // One version's text; nothing when there is no such version or it
    // cannot be read.
    std::optional<QByteArray> text(qint64 id);

    // Whether `fileName` could be a note's file name in the folder.
    static bool isCleanName(const QString &fileName);

private:
    bool ensureOpen();
    void close();

    QString m_path;
    sqlite3 *m_db = nullptr;
};
