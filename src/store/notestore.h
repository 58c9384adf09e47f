#pragma once

#include "fileservices.h"
#include "notefileformat.h"
#include "notemodel.h"
#include "settingsformat.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>
#include <vector>

// The note files and the settings file in the program directory.
//
// The store remembers, per note, the text last read from its file or written
// to it and how the file looked then. A save writes a note only when its text
// differs from that, or when its file does not exist yet, so a note that was
// only looked at keeps its file exactly as it was, whatever form it has, and
// saving on every tab switch costs the same with ten notes or ten thousand.
// A file that someone else changed is never overwritten unseen: the note takes
// the text on disk when it was not edited here, and when it was, the text on
// disk is kept as a note of its own beside the one written.
class NoteStore {
public:
    static inline const QString HomeNoteFile = QStringLiteral("notes");
    static inline const QString HomeNoteName = QStringLiteral("Inicio");
    static inline const QString SettingsFile = QStringLiteral("notes.ini");
    static inline const QString NoteSuffix = QStringLiteral(".txt");

    explicit NoteStore(const QString &programDirectory);

    QString directory() const { return m_directory; }
    QString filePath(const QString &fileName) const;
    static QString fileNameOfNote(const QString &noteName) { return noteName + NoteSuffix; }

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
        QString listingError;        // why the folder could not be listed, if it could not
        int notLoaded = 0;           // files past `capacity`, left untouched
    };
    // Every user note file, in listing order, at most `capacity` of them; the
    // notes become tabs 3 and up in that order. Notes added from outside
    // later also stop at `capacity`.
    Loading loadUserNotes(int capacity);

    enum class HomeState { Missing, Read, Unreadable, SameFile };
    struct HomeNote {
        HomeState state = HomeState::Missing;
        QString text;
    };
    // A home note that exists but cannot be read, or that is a user note's
    // file under another name, is protected: no save of this run writes
    // "notes", so the text in it is not replaced by an empty one.
    HomeNote loadHomeNote();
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
    bool isReadOnly(int tab) const;

    // The window added a user note at the end of the tabs. Its file is
    // written at the next save, with whatever text the note has then.
    void noteAdded(const QString &name);

    // The window removes the user note of tab `tab`: its file is deleted,
    // exactly that file (no pattern matching), and the tab forgotten. A note
    // never saved has no file: false, and the tab is forgotten all the same.
    // Removing the note's slot from the texts is the window's.
    bool removeNote(int tab);

    // What a save or a look at outside changes did to the tabs, for the
    // window to show. Removed tabs are given by their index at the moment of
    // their removal, in order; added notes go at the end, in order, their
    // texts already in the model.
    struct Changes {
        std::vector<int> removedTabs;
        QStringList addedNotes;
        std::set<int> replacedTabs; // whose text was replaced by the one on disk
        QStringList conflicts;      // names of the notes made from a conflict
        QStringList conflictsOf;    // and of the notes each was made from
        QStringList deleted;        // names of the notes whose file was deleted outside
        bool any() const {
            return !removedTabs.empty() || !addedNotes.isEmpty() || !replacedTabs.empty();
        }
    };

    struct Failure {
        QString fileName;
        QString reason;
    };
    struct SaveReport {
        std::vector<Failure> failed;
        Changes changes;
        bool ok() const { return failed.empty(); }
        QStringList failedFiles() const;
        // One line per file: its name and why it could not be written.
        QStringList failedLines() const;
    };
    // Takes the editor's text into slot CurrentTab, then writes the notes
    // that changed since they were last read or written, in tab order, and
    // "notes.ini" when its bytes change. A file that cannot be written does
    // not stop the others, and is tried again at the next save.
    SaveReport saveAll(NoteModel &model, const QString &editorText, float windowWidth,
                       float windowHeight);

    // Looks at the files `fileNames` of the folder, which changed outside
    // (an empty name: any of them may have). The texts in the model must be
    // the latest: the window stores the editor's text first.
    Changes takeOutsideChanges(NoteModel &model, const QSet<QString> &fileNames);

    // Why a new note may not have this name, or nothing when it may. A name
    // is accepted only if its note comes back after a restart, with its
    // text, and its file can be no other note's or the user's own.
    std::optional<QString> refusalOfNewName(const QString &name,
                                            const QStringList &userCaptions) const;

    // Counts of files actually written, since the store was made; for the
    // benchmark and tests.
    int writes() const { return m_writes; }

private:
    enum class OnDisk { New, Present, Gone };
    struct Entry {
        QString fileName;
        QString baseline; // the text last read from the file or written to it
        size_t hash = 0;  // of the bytes on disk then
        FileServices::FileState disk;
        NoteFileFormat::Encoding encoding = NoteFileFormat::Encoding::Utf8;
        OnDisk onDisk = OnDisk::New;
        bool readOnly = false;
        bool blocked = false; // changed outside in a way that could not be taken in
        bool shared = false;  // another tab has the same file
    };

    Entry *entryAt(int tab);
    const Entry *entryAt(int tab) const;
    int tabOf(const QString &fileName);
    QString nameOf(const Entry &entry) const;
    void take(Entry &entry, const QString &text, const FileServices::Contents &contents,
              NoteFileFormat::Encoding encoding);
    bool roomForNote() const;
    int appendNote(NoteModel &model, const QString &name, const QString &text);
    QString conflictName(const QString &name) const;
    void removeEntry(NoteModel &model, int tab, Changes &changes);
    void look(NoteModel &model, const QString &fileName, Changes &changes);
    void lookAt(NoteModel &model, int tab, Changes &changes);
    void addFromOutside(NoteModel &model, const QString &fileName, Changes &changes);
    void writePending(NoteModel &model, const std::set<int> &tabs, SaveReport &report,
                      const QByteArray *settings);

    QString m_directory;
    std::function<QDateTime()> m_now;
    bool m_homeProtected = false;
    int m_capacity = 0;
    Entry m_home;
    std::vector<Entry> m_notes; // tab 3 and up
    QHash<QString, int> m_tabByFile;
    bool m_tabByFileStale = true;
    QSet<QString> m_leftAlone; // files of no tab that must stay untouched
    std::vector<Link> m_links;
    std::set<int> m_pending; // tabs whose file must be written at the next save
    std::set<int> m_urgent;  // both sides of a conflict, written at once
    QByteArray m_settings;   // the bytes of "notes.ini" last read or written
    int m_writes = 0;
};
