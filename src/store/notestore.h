#pragma once

#include "notefileformat.h"
#include "notemodel.h"
#include "settingsformat.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The note files and the settings file in the program directory.
//
// The store remembers, per file, what it last read or wrote there and how
// the file looked on disk then. A save writes a file only when its bytes
// would change or the file was changed behind the program's back, so saving
// on every tab switch stays instant with thousands of notes, and what is on
// disk after a save is exactly what rewriting everything would give.
class NoteStore {
public:
    static inline const QString HomeNoteFile = QStringLiteral("notes");
    static inline const QString SettingsFile = QStringLiteral("notes.ini");
    static inline const QString NoteSuffix = QStringLiteral(".txt");

    explicit NoteStore(const QString &programDirectory);

    QString directory() const { return m_directory; }
    QString filePath(const QString &fileName) const;
    static QString fileNameOfNote(const QString &noteName) { return noteName + NoteSuffix; }

    struct UserNote {
        QString name;
        QString text;
    };
    struct Loading {
        std::vector<UserNote> notes; // in listing order
        QStringList unreadable;      // file names left untouched because they could not be read
        int notLoaded = 0;           // files past `capacity`, left untouched
    };
    // Every user note file, in listing order, at most `capacity` of them.
    Loading loadUserNotes(int capacity);

    enum class HomeState { Missing, Read, Unreadable };
    struct HomeNote {
        HomeState state = HomeState::Missing;
        QString text;
    };
    // A home note that exists but cannot be read is protected: no save of
    // this run writes "notes", so the text in it is not replaced by an
    // empty one.
    HomeNote loadHomeNote();
    bool homeNoteProtected() const { return m_homeProtected; }

    std::optional<SettingsFormat::Values> loadSettings();

    struct SaveReport {
        QStringList failed; // file names that could not be written
        bool ok() const { return failed.isEmpty(); }
    };
    // Takes the editor's text into slot CurrentTab, then writes "notes", the
    // user notes of tabs 3 and up in tab order (`userCaptions` holds their
    // captions) and "notes.ini". A file that cannot be written does not stop
    // the others.
    SaveReport saveAll(NoteModel &model, const QString &editorText, const QStringList &userCaptions,
                       float windowWidth, float windowHeight);

    // Why a new note may not have this name, or nothing when it may. A name
    // is accepted only if its note comes back after a restart, with its
    // text, and its file can be no other note's or the user's own.
    std::optional<QString> refusalOfNewName(const QString &name,
                                            const QStringList &userCaptions) const;

    // Deletes exactly that file (no pattern matching) and forgets what was
    // known of it, so a note created later under the same name starts
    // afresh. A note that was never saved has no file: false, and nothing
    // else happens.
    bool removeNoteFile(const QString &fileName);

    // Counts of files actually written and skipped as unchanged, since the
    // store was made; for the benchmark and tests.
    int writes() const { return m_writes; }
    int skips() const { return m_skips; }

private:
    struct OnDisk {
        QByteArray bytes;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modifiedNs = 0;
    };

    std::optional<QByteArray> read(const QString &fileName, QString *error);
    bool write(const QString &fileName, const QByteArray &bytes);
    std::optional<OnDisk> stat(const QString &fileName) const;

    QString m_directory;
    bool m_homeProtected = false;
    QHash<QString, NoteFileFormat::Encoding> m_encodings;
    QHash<QString, OnDisk> m_onDisk;
    int m_writes = 0;
    int m_skips = 0;
};
