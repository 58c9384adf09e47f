#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Where the text of notes goes when the session ends and their own files
// cannot be written (a folder made read-only, a full disk): one file per note
// in a directory of the user's own, named after the note and the time, in
// the note file format so that it can be moved back beside the program as a
// note. A list of what was put there waits for the next start, which tells
// the user.
class RescueCopies {
public:
    // `directory` is where the copies go; it is made when first needed.
    explicit RescueCopies(const QString &directory);

    // $XDG_STATE_HOME/quillet-notes, or ~/.local/state/quillet-notes when
    // XDG_STATE_HOME is unset or not an absolute path.
    static QString defaultDirectory();

    QString directory() const { return m_directory; }

    struct Note {
        QString name;
        QString text;
    };
    struct Result {
        QStringList written; // full paths of the copies made
        QStringList failed;  // names of the notes that could not be copied
    };
    // Writes one copy per note and adds them to the list the next start
    // reads.
    Result keep(const std::vector<Note> &notes, const QDateTime &when);

    // The copy's file name for a note kept at `when`, e.g.
    // "Compras 2026-12-24 22.10.05.txt".
    static QString fileNameFor(const QString &noteName, const QDateTime &when);

    // The copies made since the list was last cleared; empty when there are
    // none or the list cannot be read.
    QStringList waiting() const;
    // A list longer than this is no list this program wrote (a few
    // hundred copies at most): it is not read.
    static constexpr qint64 LongestList = 1024 * 1024;
    // Forgets the list once the user has been told; the copies stay.
    void clearWaiting();

    // When the disk is full no copy can be made, so a reserve is kept
    // beside them: a file whose room was taken in advance, which holds the
    // texts of the last session's end that found no other place. It holds
    // whole notes, in order, as many as fit; `failed` names the rest.
    static constexpr qint64 SmallestReserve = 256 * 1024;
    static constexpr qint64 LargestReserve = 4 * 1024 * 1024;
    // Takes the room for the reserve, or more of it; false when it cannot.
    // It never takes more than half the room still free, so that the
    // reserve cannot be what fills the disk for the notes.
    bool prepareReserve(qint64 size);
    // The reserve's size once `wanted` is asked of a reserve of `held`
    // bytes with `free` bytes free on its disk (nothing: not known).
    static qint64 reserveAllowed(qint64 held, qint64 wanted, std::optional<qint64> free);
    qint64 reserveSize() const;
    Result keepInReserve(const std::vector<Note> &notes, const QDateTime &when);
    struct Reserved {
        QDateTime when;
        std::vector<Note> notes;
    };
    // What the reserve holds; nothing when it holds nothing.
    std::optional<Reserved> reserved() const;
    // Empties the reserve once its texts are safe elsewhere; the room stays.
    bool clearReserve();

private:
    QString listPath() const;
    QString reservePath() const;
    void makeDirectory() const;

    QString m_directory;
};
