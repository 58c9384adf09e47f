#include "notehistory.h"

#include "statefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>
#include <utility>

namespace {

constexpr int SchemaVersion = 1;
// What a row costs beside its text, near enough for trimming to the cap.
constexpr qint64 RowOverhead = 64;

// One prepared statement, finalised when it goes.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql) {
        m_code = sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    bool ok() const { return m_code == SQLITE_OK || m_code == SQLITE_ROW || m_code == SQLITE_DONE; }
    int code() const { return m_code; }

    void bind(int index, qint64 value) { keep(sqlite3_bind_int64(m_statement, index, value)); }
    void bind(int index, const QString &value) {
        const QByteArray utf8 = value.toUtf8();
        keep(sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()),
                               SQLITE_TRANSIENT));
    }
    void bindBlob(int index, const QByteArray &value) {
        // An empty text is a text all the same, never NULL.
        keep(sqlite3_bind_blob64(m_statement, index, value.isEmpty() ? "" : value.constData(),
                                 sqlite3_uint64(value.size()), SQLITE_TRANSIENT));
    }

    // True with a row to read; false when done or failed (see code()).
    bool step() {
        if (!ok()) {
            return false;
        }
        m_code = sqlite3_step(m_statement);
        return m_code == SQLITE_ROW;
    }
    // Runs a statement that returns no row; true when it did.
    bool run() {
        step();
        return m_code == SQLITE_DONE;
    }
    void reset() {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        m_code = SQLITE_OK;
    }

    qint64 integer(int column) const { return sqlite3_column_int64(m_statement, column); }
    int type(int column) const { return sqlite3_column_type(m_statement, column); }
    qint64 bytes(int column) const { return sqlite3_column_bytes(m_statement, column); }
    QByteArray blob(int column) const {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
        return QByteArray(data ? data : "", sqlite3_column_bytes(m_statement, column));
    }
    QString text(int column) const {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return QString::fromUtf8(data ? data : "", sqlite3_column_bytes(m_statement, column));
    }

private:
    void keep(int code) {
        if (ok() && code != SQLITE_OK) {
            m_code = code;
        }
    }

    sqlite3_stmt *m_statement = nullptr;
    int m_code = SQLITE_OK;
};

// Runs one statement (or several, for those without rows); the SQLite code.
int execute(sqlite3 *db, const char *sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// The text of a pragma's first row, or nothing when it failed.
std::optional<QString> pragmaText(sqlite3 *db, const char *sql, int *code) {
    Statement statement(db, sql);
    if (!statement.step()) {
        *code = statement.code() == SQLITE_DONE ? SQLITE_OK : statement.code();
        return statement.code() == SQLITE_DONE ? std::optional<QString>(QString()) : std::nullopt;
    }
    *code = SQLITE_OK;
    return statement.text(0);
}

bool isDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

constexpr const char *CreateSchema = R"(
CREATE TABLE IF NOT EXISTS versions(
    id INTEGER PRIMARY KEY,
    note TEXT NOT NULL,
    time INTEGER NOT NULL,
    origin INTEGER NOT NULL,
    stretch INTEGER NOT NULL,
    text BLOB NOT NULL
);
CREATE INDEX IF NOT EXISTS versions_by_note ON versions(note, id);
PRAGMA user_version = 1;
)";

} // namespace

NoteHistory::NoteHistory(const QString &databasePath, Clock clock, Limits limits)
    : m_path(databasePath)
    , m_clock(std::move(clock))
    , m_limits(limits) {}

NoteHistory::NoteHistory(const QString &databasePath)
    : NoteHistory(databasePath, &QDateTime::currentMSecsSinceEpoch, Limits{}) {}

NoteHistory::~NoteHistory() {
    close();
}

QString NoteHistory::databaseIn(const QString &folderState) {
    return QDir(folderState).filePath(QStringLiteral("history.sqlite"));
}

QString NoteHistory::databasePathFor(const QString &stateFolder, const QString &programFolder) {
    return databaseIn(QDir(stateFolder).filePath(StateFolder::keyOf(programFolder)));
}

bool NoteHistory::open() {
    if (!ensureOpen()) {
        return false;
    }
    // Versions past their time go at each start; a failed trim leaves them
    // for the next one, and the history is open all the same.
    trim(QDateTime::fromMSecsSinceEpoch(m_clock()));
    return m_db != nullptr || ensureOpen();
}

QString NoteHistory::takeSetAside() {
    return std::exchange(m_setAside, QString());
}

bool NoteHistory::ensureOpen() {
    if (m_db) {
        return true;
    }
    // Private notes: only the user may look into the folders the history
    // makes.
    const QFileInfo folder(QFileInfo(m_path).absolutePath());
    const bool stateFolderThere = folder.dir().exists();
    if (!QDir().mkpath(folder.filePath())) {
        return false;
    }
    const auto privateFolder =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QFile::setPermissions(folder.filePath(), privateFolder);
    if (!stateFolderThere) {
        QFile::setPermissions(folder.absolutePath(), privateFolder);
    }
    // A directory, say, where the database should be: set aside like a
    // damaged file, since nothing could ever open it.
    const QFileInfo existing(m_path);
    if (existing.exists() && !existing.isFile()) {
        setAside();
    }
    switch (openAt()) {
    case Opening::Opened:
        return true;
    case Opening::Unavailable:
        close();
        return false;
    case Opening::Damaged:
        break;
    }
    // The file is there but is no database of ours: set it aside and start
    // again, once.
    setAside();
    if (openAt() == Opening::Opened) {
        return true;
    }
    close();
    return false;
}

// Opens the database at m_path, making it when it is not there.
NoteHistory::Opening NoteHistory::openAt() {
    const QByteArray path = QFile::encodeName(m_path);
    if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        return Opening::Unavailable;
    }
    sqlite3_busy_timeout(m_db, 5000);
    int code = SQLITE_OK;
    // What failed for lack of room or a lock may work later; what failed on
    // the file's contents never will.
    const auto failure = [&code] {
        return isDamage(code) ? Opening::Damaged : Opening::Unavailable;
    };
    // The file is judged before anything is changed in it, so that a file
    // that is not ours is set aside as it was.
    const auto check = pragmaText(m_db, "PRAGMA quick_check", &code);
    if (!check) {
        return failure();
    }
    if (*check != QLatin1String("ok")) {
        return Opening::Damaged;
    }
    const auto version = pragmaText(m_db, "PRAGMA user_version", &code);
    if (!version) {
        return failure();
    }
    bool made = version->toInt() == SchemaVersion;
    if (made) {
        Statement columns(m_db, "SELECT id, note, time, origin, stretch, text FROM versions "
                                "LIMIT 0");
        code = columns.code();
        // A database of ours that lacks its table is not one to use.
        if (!columns.ok()) {
            return code == SQLITE_ERROR ? Opening::Damaged : failure();
        }
    } else {
        // Looked at under the write lock: another connection making the
        // history at this moment is waited for, and what it made is found
        // whole, never taken for a database half made.
        code = execute(m_db, "BEGIN IMMEDIATE");
        if (code != SQLITE_OK) {
            return failure();
        }
        const auto again = pragmaText(m_db, "PRAGMA user_version", &code);
        const auto tables =
            again ? pragmaText(m_db, "SELECT count(*) FROM sqlite_master", &code) : std::nullopt;
        execute(m_db, "ROLLBACK");
        if (!tables) {
            return failure();
        }
        made = again->toInt() == SchemaVersion;
        if (!made && (again->toInt() != 0 || tables->toInt() != 0)) {
            // Someone else's database, or ours half made.
            return Opening::Damaged;
        }
    }
    if (!made) {
        // Before any table exists, so that deleted versions give their room
        // back.
        execute(m_db, "PRAGMA auto_vacuum = INCREMENTAL");
    }
    const auto mode = pragmaText(m_db, "PRAGMA journal_mode = WAL", &code);
    if (!mode) {
        return failure();
    }
    if (mode->compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        return Opening::Unavailable;
    }
    // A commit is on the disk, in the WAL at least, before it returns; a
    // forgotten note's text is overwritten, not left in free pages.
    execute(m_db, "PRAGMA synchronous = FULL; PRAGMA secure_delete = ON;"
                  "PRAGMA journal_size_limit = 4194304");
    if (m_limits.diskRoom > 0) {
        const auto pageSize = pragmaText(m_db, "PRAGMA page_size", &code);
        const qint64 pages = m_limits.diskRoom / qMax(1, pageSize ? pageSize->toInt() : 4096);
        const QByteArray sql =
            "PRAGMA max_page_count = " + QByteArray::number(qMax<qint64>(1, pages));
        execute(m_db, sql.constData());
    }
    if (made) {
        return Opening::Opened;
    }
    code = execute(m_db, "BEGIN IMMEDIATE");
    if (code != SQLITE_OK) {
        return failure();
    }
    code = execute(m_db, CreateSchema);
    if (code == SQLITE_OK) {
        code = execute(m_db, "COMMIT");
    }
    if (code != SQLITE_OK) {
        execute(m_db, "ROLLBACK");
        return failure();
    }
    return Opening::Opened;
}

void NoteHistory::close() {
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void NoteHistory::setAside() {
    close();
    const QString stamp =
        QDateTime::fromMSecsSinceEpoch(m_clock()).toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n) {
        aside =
            m_path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    }
    if (std::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData()) !=
        0) {
        return;
    }
    // The WAL may hold the last commits of the damaged file: it goes with it.
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString from = m_path + QLatin1String(suffix);
        if (QFileInfo::exists(from)) {
            std::rename(QFile::encodeName(from).constData(),
                        QFile::encodeName(aside + QLatin1String(suffix)).constData());
        }
    }
    m_setAside = aside;
}

void NoteHistory::failed(int code) {
    if (isDamage(code)) {
        setAside();
    }
}

bool NoteHistory::record(const QString &fileName, const QByteArray &utf8Text, Origin origin) {
    return record(std::vector<Entry>{Entry{fileName, utf8Text, origin}});
}

bool NoteHistory::record(const std::vector<Entry> &entries) {
    // A database found damaged on the way is set aside, and the texts go
    // into the new one at once rather than wait for the next save.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!ensureOpen()) {
            return false;
        }
        const qint64 now = m_clock();
        int code = execute(m_db, "BEGIN IMMEDIATE");
        bool done = code == SQLITE_OK;
        for (const Entry &entry : entries) {
            if (!done) {
                break;
            }
            done = recordOne(entry, now);
        }
        if (done) {
            code = execute(m_db, "COMMIT");
            done = code == SQLITE_OK;
        } else if (code == SQLITE_OK) {
            code = sqlite3_extended_errcode(m_db);
        }
        if (done) {
            return true;
        }
        execute(m_db, "ROLLBACK");
        if (!isDamage(code)) {
            return false;
        }
        failed(code);
    }
    return false;
}

bool NoteHistory::recordOne(const Entry &entry, qint64 now) {
    // A name that could not be a note's, or a text longer than any row read
    // back may be, is no version: skipped, so that the others are kept.
    if (!NoteHistoryReader::isCleanName(entry.fileName) || entry.utf8Text.size() > LongestText) {
        return true;
    }
    Statement newest(m_db,
                     "SELECT id, origin, stretch, text FROM versions WHERE note = ?1 ORDER BY id "
                     "DESC LIMIT 1");
    newest.bind(1, entry.fileName);
    if (newest.step()) {
        if (newest.blob(3) == entry.utf8Text) {
            return true;
        }
        const bool sameStretch =
            entry.origin == Origin::WrittenHere && newest.integer(1) == int(Origin::WrittenHere) &&
            now >= newest.integer(2) && now - newest.integer(2) < StretchOfTyping;
        if (sameStretch) {
            Statement merge(m_db, "UPDATE versions SET time = ?2, text = ?3 WHERE id = ?1");
            merge.bind(1, newest.integer(0));
            merge.bind(2, now);
            merge.bindBlob(3, entry.utf8Text);
            return merge.run();
        }
    } else if (newest.code() != SQLITE_DONE) {
        return false;
    }
    Statement insert(m_db, "INSERT INTO versions(note, time, origin, stretch, text) "
                           "VALUES(?1, ?2, ?3, ?2, ?4)");
    insert.bind(1, entry.fileName);
    insert.bind(2, now);
    insert.bind(3, qint64(entry.origin));
    insert.bindBlob(4, entry.utf8Text);
    return insert.run();
}

bool NoteHistory::renameNote(const QString &from, const QString &to) {
    if (!NoteHistoryReader::isCleanName(to) || !ensureOpen()) {
        return false;
    }
    Statement rename(m_db, "UPDATE versions SET note = ?2 WHERE note = ?1");
    rename.bind(1, from);
    rename.bind(2, to);
    if (!rename.run()) {
        failed(rename.code());
        return false;
    }
    return true;
}

bool NoteHistory::forgetNote(const QString &fileName) {
    if (!ensureOpen()) {
        return false;
    }
    Statement forget(m_db, "DELETE FROM versions WHERE note = ?1");
    forget.bind(1, fileName);
    if (!forget.run()) {
        failed(forget.code());
        return false;
    }
    // The freed pages go, and the WAL's copies of the texts with them, as
    // far as no reader still looks at them.
    execute(m_db, "PRAGMA incremental_vacuum");
    execute(m_db, "PRAGMA wal_checkpoint(TRUNCATE)");
    return true;
}

bool NoteHistory::trim(const QDateTime &now) {
    if (!ensureOpen()) {
        return false;
    }
    if (execute(m_db, "BEGIN IMMEDIATE") != SQLITE_OK) {
        return false;
    }
    const bool done = trimAges(now.toMSecsSinceEpoch() + qint64(now.offsetFromUtc()) * 1000,
                               qint64(now.offsetFromUtc()) * 1000) &&
                      execute(m_db, "COMMIT") == SQLITE_OK;
    if (!done) {
        const int code = sqlite3_extended_errcode(m_db);
        execute(m_db, "ROLLBACK");
        failed(code);
        return false;
    }
    if (!trimToCap()) {
        return false;
    }
    execute(m_db, "PRAGMA incremental_vacuum");
    return true;
}

// `localNow` and the versions' days are counted in the user's local time, so
// that "one a day" keeps the last of each of the user's days.
bool NoteHistory::trimAges(qint64 localNow, qint64 offset) {
    Statement old(m_db, "DELETE FROM versions WHERE time + ?2 < ?1 AND id NOT IN (SELECT max(id) "
                        "FROM versions GROUP BY note)");
    old.bind(1, localNow - OneADayFor);
    old.bind(2, offset);
    if (!old.run()) {
        return false;
    }
    Statement daily(m_db,
                    "DELETE FROM versions WHERE time + ?3 < ?2 AND id NOT IN (SELECT max(id) "
                    "FROM versions GROUP BY note) AND id NOT IN (SELECT max(id) FROM versions "
                    "WHERE time + ?3 < ?2 GROUP BY note, (time + ?3) / ?4)");
    daily.bind(2, localNow - EveryVersionFor);
    daily.bind(3, offset);
    daily.bind(4, Day);
    return daily.run();
}

bool NoteHistory::trimToCap() {
    qint64 excess = usedBytes() - m_limits.sizeCap;
    if (excess <= 0) {
        return true;
    }
    std::vector<qint64> oldest;
    {
        Statement candidates(m_db, "SELECT id, length(text) FROM versions WHERE id NOT IN (SELECT "
                                   "max(id) FROM versions GROUP BY note) ORDER BY time, id");
        while (excess > 0 && candidates.step()) {
            oldest.push_back(candidates.integer(0));
            excess -= candidates.integer(1) + RowOverhead;
        }
        if (candidates.code() != SQLITE_ROW && candidates.code() != SQLITE_DONE) {
            failed(candidates.code());
            return false;
        }
    }
    if (execute(m_db, "BEGIN IMMEDIATE") != SQLITE_OK) {
        return false;
    }
    Statement remove(m_db, "DELETE FROM versions WHERE id = ?1");
    bool done = true;
    for (const qint64 id : oldest) {
        remove.bind(1, id);
        done = remove.run();
        if (!done) {
            break;
        }
        remove.reset();
    }
    if (!done || execute(m_db, "COMMIT") != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(m_db);
        execute(m_db, "ROLLBACK");
        failed(code);
        return false;
    }
    return true;
}

qint64 NoteHistory::usedBytes() {
    if (!ensureOpen()) {
        return 0;
    }
    int code = SQLITE_OK;
    const auto pages = pragmaText(m_db, "PRAGMA page_count", &code);
    const auto freePages = pragmaText(m_db, "PRAGMA freelist_count", &code);
    const auto pageSize = pragmaText(m_db, "PRAGMA page_size", &code);
    if (!pages || !freePages || !pageSize) {
        return 0;
    }
    return (pages->toLongLong() - freePages->toLongLong()) * pageSize->toLongLong();
}

NoteHistoryReader::NoteHistoryReader(const QString &databasePath)
    : m_path(databasePath) {}

NoteHistoryReader::~NoteHistoryReader() {
    close();
}

bool NoteHistoryReader::isCleanName(const QString &fileName) {
    return !fileName.isEmpty() && fileName.toUtf8().size() <= NoteHistory::LongestName &&
           !fileName.contains(QLatin1Char('/')) && !fileName.contains(QChar(0)) &&
           !fileName.startsWith(QLatin1Char('.'));
}

bool NoteHistoryReader::ensureOpen() {
    if (m_db) {
        return true;
    }
    // Never makes the database: no file, no versions.
    if (!QFileInfo(m_path).isFile()) {
        return false;
    }
    const QByteArray path = QFile::encodeName(m_path);
    if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        close();
        return false;
    }
    sqlite3_busy_timeout(m_db, 2000);
    return true;
}

void NoteHistoryReader::close() {
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

QStringList NoteHistoryReader::notes() {
    QStringList names;
    if (!ensureOpen()) {
        return names;
    }
    Statement statement(m_db, "SELECT DISTINCT note FROM versions");
    while (statement.step()) {
        if (statement.type(0) != SQLITE_TEXT || statement.bytes(0) > NoteHistory::LongestName) {
            continue;
        }
        const QString name = statement.text(0);
        if (isCleanName(name)) {
            names.append(name);
        }
    }
    return names;
}

std::vector<NoteHistoryReader::Version> NoteHistoryReader::versions(const QString &fileName) {
    std::vector<Version> found;
    if (!isCleanName(fileName) || !ensureOpen()) {
        return found;
    }
    Statement statement(
        m_db,
        "SELECT id, time, origin, length(text) FROM versions WHERE note = ?1 ORDER BY id DESC");
    statement.bind(1, fileName);
    while (statement.step()) {
        const qint64 origin = statement.integer(2);
        const qint64 size = statement.integer(3);
        if (origin < 0 || origin > qint64(NoteHistory::Origin::BeforeDeletion) || size < 0 ||
            size > NoteHistory::LongestText) {
            continue;
        }
        found.push_back(Version{statement.integer(0),
                                QDateTime::fromMSecsSinceEpoch(statement.integer(1)),
                                NoteHistory::Origin(origin), size});
    }
    return found;
}

std::optional<QByteArray> NoteHistoryReader::text(qint64 id) {
    if (!ensureOpen()) {
        return std::nullopt;
    }
    Statement statement(m_db, "SELECT text FROM versions WHERE id = ?1");
    statement.bind(1, id);
    if (!statement.step() || statement.bytes(0) > NoteHistory::LongestText) {
        return std::nullopt;
    }
    return statement.blob(0);
}
