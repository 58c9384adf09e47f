#include "rescuecopies.h"

#include "fileservices.h"
#include "notefileformat.h"
#include "notenames.h"
#include "reservefile.h"
#include "statefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace {

const QString ListName = QStringLiteral("rescued.list");
const QString ReserveName = QStringLiteral("rescue.reserve");

// The reserve begins with a header of fixed length that tells how long the
// texts after it are. It is written after them, so that a reserve cut off
// by a crash in the middle holds nothing rather than half a note.
constexpr qint64 HeaderSize = 64;
const QByteArray Magic = QByteArrayLiteral("QUILLET-RESERVA 1 ");

} // namespace

RescueCopies::RescueCopies(const QString &directory)
    : m_directory(directory) {}

QString RescueCopies::defaultDirectory() {
    return StateFolder::usualFolder(StateFolder::ofProcess());
}

QString RescueCopies::fileNameFor(const QString &noteName, const QDateTime &when) {
    // Dots rather than colons in the time: some file managers and every
    // Windows share refuse colons in names.
    return noteName + QLatin1Char(' ') + when.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) +
           QStringLiteral(".txt");
}

QString RescueCopies::listPath() const {
    return m_directory + QLatin1Char('/') + ListName;
}

RescueCopies::Result RescueCopies::keep(const std::vector<Note> &notes, const QDateTime &when) {
    Result result;
    if (notes.empty())
        return result;
    makeDirectory();
    const int longest = FileServices::longestName(m_directory);
    QStringList used;
    for (const Note &note : notes) {
        // Named after the note and the time, and never after a copy made
        // already: the home note and a user note called "Inicio" are two
        // notes. A name too long for a file loses letters, not the copy.
        QString base = NoteNames::cleaned(note.name);
        QString fileName;
        for (int n = 1;; ++n) {
            const QString tag = n == 1 ? QString() : QStringLiteral(" (%1)").arg(n);
            fileName = fileNameFor(base + tag, when);
            while (!base.isEmpty() && QFile::encodeName(fileName).size() > longest) {
                base.chop(1);
                fileName = fileNameFor(base + tag, when);
            }
            if (!used.contains(fileName) &&
                !FileServices::exists(m_directory + QLatin1Char('/') + fileName))
                break;
        }
        used.append(fileName);
        const QString path = m_directory + QLatin1Char('/') + fileName;
        if (FileServices::writeFile(
                path, NoteFileFormat::encode(note.text, NoteFileFormat::Encoding::Utf8)))
            result.written.append(path);
        else
            result.failed.append(note.name);
    }
    if (!result.written.isEmpty()) {
        const QStringList list = waiting() + result.written;
        // A copy the next start is not told of is as good as lost to the
        // user: if the list cannot say where the copies are, they count as
        // not made, and the caller keeps their texts elsewhere.
        if (!FileServices::writeFile(listPath(), list.join(QLatin1Char('\n')).toUtf8() + '\n')) {
            for (const QString &path : std::as_const(result.written))
                QFile::remove(path);
            result.written.clear();
            result.failed.clear();
            for (const Note &note : notes)
                result.failed.append(note.name);
        }
    }
    return result;
}

void RescueCopies::makeDirectory() const {
    // Private notes: only the user may look into the directory.
    QDir().mkpath(m_directory);
    QFile::setPermissions(m_directory,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString RescueCopies::reservePath() const {
    return m_directory + QLatin1Char('/') + ReserveName;
}

qint64 RescueCopies::reserveAllowed(qint64 held, qint64 wanted, std::optional<qint64> free) {
    wanted = std::clamp(wanted, SmallestReserve, LargestReserve);
    if (wanted <= held || !free)
        return std::max(held, wanted);
    return held + std::min(wanted - held, std::max<qint64>(0, *free / 2));
}

bool RescueCopies::prepareReserve(qint64 size) {
    makeDirectory();
    ReserveFile reserve(reservePath());
    const QStorageInfo disk(m_directory);
    const std::optional<qint64> free =
        disk.isValid() ? std::optional<qint64>(disk.bytesAvailable()) : std::nullopt;
    return reserve.reserve(reserveAllowed(reserve.size(), size, free));
}

qint64 RescueCopies::reserveSize() const {
    return ReserveFile(reservePath()).size();
}

RescueCopies::Result RescueCopies::keepInReserve(const std::vector<Note> &notes,
                                                 const QDateTime &when) {
    Result result;
    const ReserveFile reserve(reservePath());
    const qint64 room = reserve.size() - HeaderSize;
    QByteArray body;
    for (const Note &note : notes) {
        const QByteArray name = note.name.toUtf8();
        const QByteArray text = note.text.toUtf8();
        const QByteArray entry = QByteArray::number(name.size()) + ' ' +
                                 QByteArray::number(text.size()) + '\n' + name + text;
        if (body.size() + entry.size() > room) {
            result.failed.append(note.name);
            continue;
        }
        body += entry;
        result.written.append(note.name);
    }
    if (body.isEmpty())
        return result;
    QByteArray header = Magic + QByteArray::number(body.size()) + ' ' +
                        when.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + '\n';
    header.resize(HeaderSize, '\0');
    // The texts first, then the header that makes them count.
    if (!reserve.write(HeaderSize, body) || !reserve.write(0, header)) {
        result.failed += result.written;
        result.written.clear();
    }
    return result;
}

std::optional<RescueCopies::Reserved> RescueCopies::reserved() const {
    const ReserveFile reserve(reservePath());
    const std::optional<QByteArray> header = reserve.read(0, HeaderSize);
    if (!header || !header->startsWith(Magic))
        return std::nullopt;
    const QList<QByteArray> fields =
        header->mid(Magic.size(), header->indexOf('\n') - Magic.size()).split(' ');
    bool ok = false;
    const qint64 length = fields.value(0).toLongLong(&ok);
    // No reserve is ever made larger than LargestReserve: a header that
    // claims more is damaged, whatever the file's size.
    if (!ok || length <= 0 || length > LargestReserve - HeaderSize || fields.size() != 2)
        return std::nullopt;
    const std::optional<QByteArray> body = reserve.read(HeaderSize, length);
    if (!body)
        return std::nullopt;
    Reserved held;
    held.when =
        QDateTime::fromString(QString::fromLatin1(fields[1]), QStringLiteral("yyyyMMddHHmmss"));
    for (qsizetype at = 0; at < body->size();) {
        const qsizetype end = body->indexOf('\n', at);
        const QList<QByteArray> sizes =
            end < 0 ? QList<QByteArray>() : body->mid(at, end - at).split(' ');
        bool nameOk = false;
        bool textOk = false;
        const qsizetype nameSize = sizes.value(0).toLongLong(&nameOk);
        const qsizetype textSize = sizes.value(1).toLongLong(&textOk);
        if (sizes.size() != 2 || !nameOk || !textOk || nameSize < 0 || textSize < 0 ||
            end + 1 + nameSize + textSize > body->size())
            break; // what follows cannot be read; what came before stands
        held.notes.push_back({QString::fromUtf8(body->mid(end + 1, nameSize)),
                              QString::fromUtf8(body->mid(end + 1 + nameSize, textSize))});
        at = end + 1 + nameSize + textSize;
    }
    if (held.notes.empty())
        return std::nullopt;
    return held;
}

bool RescueCopies::clearReserve() {
    const ReserveFile reserve(reservePath());
    return reserve.size() < HeaderSize || reserve.write(0, QByteArray(HeaderSize, '\0'));
}

QStringList RescueCopies::waiting() const {
    const std::optional<QByteArray> bytes = FileServices::readFile(listPath());
    if (!bytes || bytes->size() > LongestList)
        return {};
    // Only what this program writes there is told: copies in this very
    // directory, or the one above it where older versions kept them, by
    // plain names. A line that is anything else (cut short, another
    // folder's path, a hidden or climbing name) is left out.
    QStringList copies;
    const QString here = m_directory + QLatin1Char('/');
    const QString above = QFileInfo(m_directory).path() + QLatin1Char('/');
    for (const QString &line : QString::fromUtf8(*bytes).split(QLatin1Char('\n'))) {
        const QString prefix = line.startsWith(here) ? here : above;
        const QString fileName = line.mid(prefix.size());
        if (line.startsWith(prefix) && fileName.endsWith(QStringLiteral(".txt")) &&
            NoteNames::cleaned(fileName) == fileName && !copies.contains(line))
            copies.append(line);
    }
    return copies;
}

void RescueCopies::clearWaiting() {
    QFile::remove(listPath());
}
