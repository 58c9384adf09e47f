#pragma once

#include "fileservices.h"
#include "notefileformat.h"
#include "notehistory.h"
#include "savequeue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The one place where notes are written, on a thread of its own (the
// store's thread): a batch of notes is started, its texts made, encoded,
// compared with the files as last seen and written there, and finished,
// which hands back what each write did. The versions the history keeps are
// written on that thread too, before the files they go with.
//
// What is promised of the disk: a write is finished only once its text is
// on the disk, in the note's file or in the history, and a file is never
// renamed into place before its text is on the disk in one of the two.
// What is left for later, on a second thread, is the flush of files whose
// text the history holds already, and of the folders' new names.
class NoteWriter {
public:
    // A version of a note's text, as the history keeps it.
    using Origin = NoteHistory::Origin;
    using Version = NoteHistory::Entry;
    // Keeps versions on the disk, all or none; true once they are there.
    // Called on the writer's thread alone.
    using Keeper = std::function<bool(const std::vector<Version> &versions)>;

    struct Item {
        int note = -1;
        QString fileName;
        QString path;
        QByteArray text;                // in UTF-8
        std::function<QString()> later; // or what makes it, on the writer's thread
        // The file as last read or written.
        QByteArray baseline;
        std::size_t hash = 0;
        FileServices::FileState disk;
        NoteFileFormat::Encoding encoding = NoteFileFormat::Encoding::Utf8;
        // Not looked at before this write: a text the file holds already is
        // not written, nor a file that is no longer as it was last seen.
        bool checkFirst = false;

        // What the writer did.
        bool made = false;           // the text was made by `later`
        bool unchanged = false;      // the text is the file's already
        bool changedOutside = false; // the file is not as it was last seen
        std::size_t written = 0;     // hashOf() the bytes written
        FileServices::Written result;
    };
    enum class Flush {
        Now,   // everything on the disk when the batch is finished
        Later, // the flushes that may follow the renames, on a thread of their own
    };
    struct Batch {
        std::vector<Item> items;
        std::optional<QByteArray> settings; // the bytes of "notes.ini", when they change
        QString settingsPath;
        FileServices::Written settingsResult;
        Flush flush = Flush::Later;
        // Versions of the notes' texts that go with this batch besides the
        // texts it writes: kept before any of its files is renamed.
        std::vector<Version> versions;
    };

    // The hash of a file's bytes that the store compares.
    static std::size_t hashOf(const QByteArray &bytes);
    // Whether the file's version `now` is the one `seen`, on its word: a
    // file written in place within the file system's clock tick keeps its
    // size and time, so only a version older than two seconds is taken so.
    static bool sameSettledVersion(const FileServices::FileState &now,
                                   const FileServices::FileState &seen);

    NoteWriter();
    // Waits for everything given to be written and flushed.
    ~NoteWriter();
    NoteWriter(const NoteWriter &) = delete;
    NoteWriter &operator=(const NoteWriter &) = delete;

    // From now on versions are kept with what `open` gives, called once on
    // the writer's thread; the versions that waited for it go first. An
    // empty `open` says there is no history: versions are dropped.
    // Until then, and while keeping fails (a full disk), versions wait, up
    // to WaitingBytes of them, and every file is flushed before its rename.
    void keepVersionsWith(std::function<Keeper()> open);
    static constexpr qsizetype WaitingBytes = 32 * 1024 * 1024;
    // Versions kept on the writer's thread after what was given before.
    void keep(std::vector<Version> versions);
    // Runs `work` on the writer's thread after what was given before, and
    // waits for it.
    void runHere(const std::function<void()> &work);
    // The same without waiting.
    void runLater(std::function<void()> work);

    // Starts writing a batch on the writer's thread; `ready`, when given,
    // is called there once it is written. One batch at a time: until
    // finish() has taken it, no other may start.
    void start(Batch batch, std::function<void()> ready = {});
    bool busy() const { return m_batch != nullptr; }
    // Waits for the batch started and gives it back, each item told what
    // became of it.
    Batch finish();
    // start() and finish() at once.
    Batch write(Batch batch);

    // Waits until everything written is on the disk.
    void waitForFlushes();
    // The paths of the files whose flush failed since the last call.
    QStringList takeFlushFailures();

private:
    void run(Batch &batch);
    bool keepNow(std::vector<Version> versions);
    void flushLater(FileServices::Unflushed unflushed);
    // Flushes left waiting, each holding up to twice MostUnflushed files
    // open: the new files and the old ones they replaced.
    static constexpr std::size_t MostFlushesWaiting = 4;

    // Of the writer's thread alone.
    Keeper m_keeper;
    bool m_noHistory = false;
    std::vector<Version> m_waiting;

    std::unique_ptr<Batch> m_batch;
    // The files whose flush failed, filled on the flushes' thread.
    std::mutex m_failuresMutex;
    QStringList m_flushFailures;
    // The flushes of files already in place, on a thread of their own: a
    // write that follows soon after, at a tab switch, does not wait for the
    // disk to take the one before.
    SaveQueue m_flushes;
    // Last, so that it is waited for while everything it works on is still there.
    SaveQueue m_queue;
};
