// The renames of the note store: the user's, and those made outside.

#include "folderrename.h"
#include "notestore.h"

#include <algorithm>

void NoteStore::renameEntry(Entry &entry, const QString &fileName) {
    const QString from = fileNameOf(entry);
    entry.suffixed = fileName.endsWith(NoteSuffix);
    entry.name = noteNameOfFile(fileName);
    m_noteByNameStale = true;
    for (Link &link : m_links) {
        if (link.fileName == from)
            link.fileName = fileName;
    }
}

FileError NoteStore::renameNote(int note, const QString &name) {
    if (m_writer.busy())
        finishSave(nullptr);
    Entry *entry = note >= 1 ? entryAt(note) : nullptr;
    if (!entry) {
        FileError none;
        none.kind = FileError::Kind::Missing;
        return none;
    }
    const QString to = fileNameOfNote(name);
    // A note not written yet, or whose file was deleted outside, has no
    // file to rename: the next save writes it under its new name.
    if (entry->onDisk == OnDisk::Present) {
        FileError error = FolderRename::rename(m_directory, fileNameOf(*entry), to);
        if (error.kind == FileError::Kind::Missing) {
            entry->onDisk = OnDisk::Gone;
        } else if (error.isError()) {
            return error;
        }
    }
    renameEntry(*entry, to);
    return {};
}

void NoteStore::takeRenames(QStringList &names, const QHash<QString, QString> &renamedTo,
                            Changes &changes) {
    struct Gone {
        int note;
        QString fileName;
    };
    std::vector<Gone> gone;
    struct Appeared {
        QString fileName;
        FileServices::FileState state;
    };
    std::vector<Appeared> appeared;
    // New ".txt" names first: without one there is no rename to find, and
    // the notes' files are not looked at here.
    for (const QString &fileName : std::as_const(names)) {
        // Only a ".txt" name makes a note of a renamed one: a rename to any
        // other name takes the note out of the folder.
        if (noteOf(fileName) != None || !fileName.endsWith(NoteSuffix) || !isNoteFile(fileName) ||
            m_leftAlone.contains(fileName))
            continue;
        const FileServices::Probe probe = FileServices::probe(filePath(fileName));
        if (probe.kind == FileServices::Kind::File)
            appeared.push_back({fileName, probe.state});
    }
    if (appeared.empty())
        return;
    for (const QString &fileName : std::as_const(names)) {
        const int note = noteOf(fileName);
        if (note == None || note == Home)
            continue;
        const Entry *entry = entryAt(note);
        if (entry->onDisk == OnDisk::Present && !entry->shared &&
            FileServices::probe(filePath(fileName)).kind == FileServices::Kind::Missing)
            gone.push_back({note, fileName});
    }
    if (gone.empty())
        return;

    for (const Gone &old : gone) {
        Entry *entry = entryAt(old.note);
        const QString seenTo = renamedTo.value(old.fileName);
        auto match = std::find_if(appeared.begin(), appeared.end(), [&](const Appeared &a) {
            return a.fileName == seenTo || a.state.sameVersion(entry->disk);
        });
        // A note never read has no bytes to compare.
        if (match == appeared.end() && entry->read) {
            match = std::find_if(appeared.begin(), appeared.end(), [&](const Appeared &a) {
                if (a.state.size != entry->disk.size)
                    return false;
                const std::optional<QByteArray> bytes =
                    FileServices::readFile(filePath(a.fileName));
                return bytes && NoteWriter::hashOf(*bytes) == entry->hash;
            });
        }
        if (match == appeared.end())
            continue;
        renameEntry(*entry, match->fileName);
        // The note looks at its file under the new name, as at any change:
        // a file that was also changed is read, or kept apart.
        if (!match->state.sameVersion(entry->disk))
            entry->disk = FileServices::FileState();
        changes.renamed.push_back({old.note, old.fileName});
        names.removeAll(old.fileName);
        appeared.erase(match);
    }
}
