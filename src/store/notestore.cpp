#include "notestore.h"

#include "fileservices.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

NoteStore::NoteStore(const QString &programDirectory)
    : m_directory(programDirectory) {}

QString NoteStore::filePath(const QString &fileName) const {
    return m_directory + QLatin1Char('/') + fileName;
}

std::optional<NoteStore::OnDisk> NoteStore::stat(const QString &fileName) const {
    struct stat info {};
    if (::stat(QFile::encodeName(filePath(fileName)).constData(), &info) != 0)
        return std::nullopt;
    OnDisk disk;
    disk.device = static_cast<quint64>(info.st_dev);
    disk.inode = static_cast<quint64>(info.st_ino);
    disk.size = static_cast<qint64>(info.st_size);
    disk.modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return disk;
}

std::optional<QByteArray> NoteStore::read(const QString &fileName, QString *error) {
    const std::optional<OnDisk> before = stat(fileName);
    std::optional<QByteArray> bytes = FileServices::readFile(filePath(fileName), error);
    if (bytes && before) {
        OnDisk disk = *before;
        disk.bytes = *bytes;
        m_onDisk.insert(fileName, disk);
    }
    return bytes;
}

bool NoteStore::write(const QString &fileName, const QByteArray &bytes) {
    const auto known = m_onDisk.constFind(fileName);
    if (known != m_onDisk.cend() && known->bytes == bytes) {
        const std::optional<OnDisk> now = stat(fileName);
        if (now && now->device == known->device && now->inode == known->inode &&
            now->size == known->size && now->modifiedNs == known->modifiedNs) {
            ++m_skips;
            return true;
        }
    }
    if (!FileServices::writeFile(filePath(fileName), bytes)) {
        m_onDisk.remove(fileName);
        return false;
    }
    ++m_writes;
    if (std::optional<OnDisk> now = stat(fileName)) {
        now->bytes = bytes;
        m_onDisk.insert(fileName, *now);
    } else {
        m_onDisk.remove(fileName);
    }
    return true;
}

NoteStore::Loading NoteStore::loadUserNotes(int capacity) {
    Loading loading;
    // A save that was killed half-way may have left its temporary file.
    FileServices::removeLeftoverTemporaries(m_directory);
    const FileServices::Listing listing = FileServices::listFiles(m_directory, NoteSuffix);
    for (const QString &fileName : listing.names) {
        const QString name = fileName.chopped(NoteSuffix.size());
        if (name.isEmpty())
            continue;
        if (static_cast<int>(loading.notes.size()) >= capacity) {
            ++loading.notLoaded;
            continue;
        }
        QString error;
        const std::optional<QByteArray> bytes = read(fileName, &error);
        if (!bytes) {
            loading.unreadable.append(fileName);
            continue;
        }
        NoteFileFormat::Decoded decoded = NoteFileFormat::decode(*bytes);
        m_encodings.insert(fileName, decoded.encoding);
        loading.notes.push_back({name, std::move(decoded.text)});
    }
    return loading;
}

NoteStore::HomeNote NoteStore::loadHomeNote() {
    const QString path = filePath(HomeNoteFile);
    QFileInfo info(path);
    // Only a home note that is not there at all is the first start; anything
    // else under that name that cannot be read is kept as it is.
    if (!info.exists() && !info.isSymLink())
        return {HomeState::Missing, {}};
    QString error;
    const std::optional<QByteArray> bytes =
        info.isFile() ? read(HomeNoteFile, &error) : std::nullopt;
    if (!bytes) {
        m_homeProtected = true;
        return {HomeState::Unreadable, {}};
    }
    NoteFileFormat::Decoded decoded = NoteFileFormat::decode(*bytes);
    m_encodings.insert(HomeNoteFile, decoded.encoding);
    return {HomeState::Read, std::move(decoded.text)};
}

std::optional<SettingsFormat::Values> NoteStore::loadSettings() {
    const std::optional<QByteArray> bytes = read(SettingsFile, nullptr);
    if (!bytes)
        return std::nullopt;
    return SettingsFormat::parse(*bytes);
}

NoteStore::SaveReport NoteStore::saveAll(NoteModel &model, const QString &editorText,
                                         const QStringList &userCaptions, float windowWidth,
                                         float windowHeight) {
    SaveReport report;
    model.NoteBuffer.setText(model.CurrentTab, editorText);

    const auto encodingOf = [this](const QString &fileName) {
        return m_encodings.value(fileName, NoteFileFormat::Encoding::Utf8);
    };

    if (!m_homeProtected) {
        const QByteArray bytes = NoteFileFormat::encode(
            model.NoteBuffer.text(1).value_or(QString()), encodingOf(HomeNoteFile));
        if (!write(HomeNoteFile, bytes))
            report.failed.append(HomeNoteFile);
    }

    // Two tabs of the same name share one file, and the later tab's text is
    // what it ends up holding; writing only that one gives the same file.
    QHash<QString, qsizetype> lastTabOfFile;
    for (qsizetype i = 0; i < userCaptions.size(); ++i)
        lastTabOfFile.insert(fileNameOfNote(userCaptions[i]), i);
    for (qsizetype i = 0; i < userCaptions.size(); ++i) {
        const QString fileName = fileNameOfNote(userCaptions[i]);
        if (lastTabOfFile.value(fileName) != i)
            continue;
        const int slot = static_cast<int>(i) + 3;
        const std::optional<QString> text = model.NoteBuffer.text(slot);
        if (!text) {
            report.failed.append(fileName);
            continue;
        }
        if (!write(fileName, NoteFileFormat::encode(*text, encodingOf(fileName))))
            report.failed.append(fileName);
    }

    if (!write(SettingsFile, SettingsFormat::format(windowWidth, windowHeight, model.Collapsed)))
        report.failed.append(SettingsFile);
    return report;
}

bool NoteStore::removeNoteFile(const QString &fileName) {
    m_onDisk.remove(fileName);
    m_encodings.remove(fileName);
    return FileServices::removeFile(filePath(fileName));
}

std::optional<QString> NoteStore::refusalOfNewName(const QString &name,
                                                   const QStringList &userCaptions) const {
    // A name of spaces alone would be a blank tab nobody can tell apart.
    if (name.trimmed().isEmpty())
        return QStringLiteral("Escriba un nombre para la nota.");
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return QStringLiteral("El nombre de una nota no puede contener «/».");
    // Hidden files are not listed at the next start.
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("El nombre de una nota no puede empezar por un punto.");
    if (userCaptions.contains(name))
        return QStringLiteral("Ya hay una nota llamada «%1».").arg(name);

    const QString fileName = fileNameOfNote(name);
    long longest = ::pathconf(QFile::encodeName(m_directory).constData(), _PC_NAME_MAX);
    if (longest <= 0)
        longest = 255;
    // The file is written through a temporary file with a longer name.
    if (QFile::encodeName(FileServices::temporaryNameFor(fileName)).size() > longest)
        return QStringLiteral("El nombre «%1» es demasiado largo para un archivo.").arg(name);

    const QFileInfo existing(filePath(fileName));
    if (existing.exists() || existing.isSymLink())
        return QStringLiteral(
                   "Ya existe el archivo «%1» en la carpeta de las notas y no es de ninguna "
                   "pestaña; elija otro nombre para no sobrescribirlo.")
            .arg(fileName);
    return std::nullopt;
}
