#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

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
    // Forgets the list once the user has been told; the copies stay.
    void clearWaiting();

private:
    QString listPath() const;

    QString m_directory;
};
