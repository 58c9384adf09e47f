#include "rescuecopies.h"

#include "fileservices.h"
#include "notefileformat.h"

#include <QDir>
#include <QFile>

namespace {

const QString ListName = QStringLiteral("rescued.list");

} // namespace

RescueCopies::RescueCopies(const QString &directory)
    : m_directory(directory) {}

QString RescueCopies::defaultDirectory() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is to be ignored, as every XDG variable.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/quillet-notes");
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
    // Private notes: only the user may look into the directory.
    QDir().mkpath(m_directory);
    QFile::setPermissions(m_directory,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (const Note &note : notes) {
        const QString path = m_directory + QLatin1Char('/') + fileNameFor(note.name, when);
        if (FileServices::writeFile(
                path, NoteFileFormat::encode(note.text, NoteFileFormat::Encoding::Utf8)))
            result.written.append(path);
        else
            result.failed.append(note.name);
    }
    if (!result.written.isEmpty()) {
        const QStringList list = waiting() + result.written;
        FileServices::writeFile(listPath(), list.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    return result;
}

QStringList RescueCopies::waiting() const {
    const std::optional<QByteArray> bytes = FileServices::readFile(listPath());
    if (!bytes)
        return {};
    return QString::fromUtf8(*bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void RescueCopies::clearWaiting() {
    QFile::remove(listPath());
}
