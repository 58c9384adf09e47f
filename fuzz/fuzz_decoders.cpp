// Feeds the decoders of what the program reads back from disk with any
// bytes: the note files, notes.ini, the rescue reserve, the rescue list and
// the history's rows.
// The first byte picks the decoder, the rest is the file. Besides not
// crashing, each checks what the program relies on afterwards.
#include "notefileformat.h"
#include "notehistory.h"
#include "notenames.h"
#include "rescuecopies.h"
#include "settingsformat.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> g_dir;

// Says which rule failed, then ends as libFuzzer expects of a crash.
#define check(holds) checkAt((holds), #holds)
void checkAt(bool holds, const char *rule) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", rule);
        std::abort();
    }
}

void putFile(const QString &name, const QByteArray &bytes) {
    QFile file(g_dir->filePath(name));
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(file.write(bytes) == bytes.size());
}

// A name that is about to name a file in the folder.
void checkFileName(const QString &name) {
    check(!name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) &&
          !name.startsWith(QLatin1Char('.')));
}

void noteFile(const QByteArray &bytes) {
    const NoteFileFormat::Decoded decoded = NoteFileFormat::decode(bytes);
    // The two ways of reading a file agree.
    const NoteFileFormat::DecodedUtf8 utf8 = NoteFileFormat::decodeToUtf8(bytes);
    check(utf8.encoding == decoded.encoding);
    check(utf8.text == decoded.text.toUtf8());
    // What is written back reads as the same text.
    const QByteArray written = NoteFileFormat::encode(decoded.text, decoded.encoding);
    check(NoteFileFormat::decode(written).text == decoded.text);
    check(NoteFileFormat::encodeUtf8(utf8.text, utf8.encoding) == written);
}

void settings(const QByteArray &bytes) {
    const std::optional<SettingsFormat::Values> values = SettingsFormat::parse(bytes);
    if (!values)
        return;
    SettingsFormat::toSize(values->width);
    SettingsFormat::toSize(values->height);
    SettingsFormat::toDockState(values->dockState);
    if (values->place)
        checkFileName(values->place->fileName);
}

void reserve(const QByteArray &bytes) {
    putFile(QStringLiteral("rescue.reserve"), bytes);
    const std::optional<RescueCopies::Reserved> held = RescueCopies(g_dir->path()).reserved();
    if (!held)
        return;
    for (const RescueCopies::Note &note : held->notes)
        checkFileName(NoteNames::cleaned(note.name));
}

void rescueList(const QByteArray &bytes) {
    putFile(QStringLiteral("rescued.list"), bytes);
    // Copies in the list's own directory, or the one above it where older
    // versions kept them, by plain names.
    const QString here = g_dir->path() + QLatin1Char('/');
    const QString above = QFileInfo(g_dir->path()).path() + QLatin1Char('/');
    for (const QString &copy : RescueCopies(g_dir->path()).waiting()) {
        const QString prefix = copy.startsWith(here) ? here : above;
        check(copy.startsWith(prefix));
        checkFileName(copy.mid(prefix.size()));
    }
}

// A row of the history as any other program could have left it: the note's
// name, its time, its origin and its text all from the bytes, written with
// SQLite itself so that the file stays a database and the rows are what is
// tried. Read back, only rows the program could have written come out, and
// the history goes on writing beside them.
void historyRow(const QByteArray &bytes) {
    static const QString path = g_dir->filePath(QStringLiteral("history.sqlite"));
    {
        NoteHistory made(path);
        check(made.open());
    }
    if (bytes.size() < 10)
        return;
    const qint64 origin = static_cast<signed char>(bytes[0]);
    qint64 time = 0;
    std::memcpy(&time, bytes.constData() + 1, sizeof time);
    const int nameLength = qMin<int>(static_cast<unsigned char>(bytes[9]), bytes.size() - 10);
    const QByteArray name = bytes.mid(10, nameLength);
    const QByteArray text = bytes.mid(10 + nameLength);

    sqlite3 *db = nullptr;
    check(sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK);
    sqlite3_exec(db, "DELETE FROM versions", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO versions(note, time, origin, stretch, text) "
                             "VALUES(?1, ?2, ?3, ?2, ?4)",
                             -1, &insert, nullptr) == SQLITE_OK);
    sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 2, time);
    sqlite3_bind_int64(insert, 3, origin);
    sqlite3_bind_blob(insert, 4, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_finalize(insert);
    sqlite3_close(db);

    NoteHistoryReader reader(path);
    for (const QString &note : reader.notes()) {
        check(NoteHistoryReader::isCleanName(note));
        checkFileName(note);
        for (const NoteHistoryReader::Version &version : reader.versions(note)) {
            check(version.origin >= NoteHistory::Origin::WrittenHere &&
                  version.origin <= NoteHistory::Origin::BeforeDeletion);
            const std::optional<QByteArray> kept = reader.text(version.id);
            check(!kept || kept->size() <= NoteHistory::LongestText);
        }
    }
    NoteHistory history(path);
    check(history.record(QStringLiteral("a.txt"), "texto", NoteHistory::Origin::WrittenHere));
    check(history.trim(QDateTime::currentDateTimeUtc()));
    check(reader.versions(QStringLiteral("a.txt")).size() >= 1);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    g_dir = std::make_unique<QTemporaryDir>();
    check(g_dir->isValid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1,
                           static_cast<qsizetype>(size - 1));
    switch (data[0] % 5) {
    case 0:
        noteFile(bytes);
        break;
    case 1:
        settings(bytes);
        break;
    case 2:
        reserve(bytes);
        break;
    case 3:
        rescueList(bytes);
        break;
    case 4:
        historyRow(bytes);
        break;
    }
    return 0;
}
