#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <utility>

class QSocketNotifier;

// Tells which files of one folder changed, were added, removed or renamed,
// from the kernel's own notices: nothing is polled, and only the names that
// changed come back. Notices that arrive in a burst (a sync tool replacing a
// thousand files) come back together, once the burst pauses.
//
// The program's own saves are no change from outside: a file it renames
// into place from one of its temporary files, and the temporary files
// themselves, are not named, so a save is never read back.
class FolderWatcher : public QObject {
    Q_OBJECT
public:
    struct Timings {
        // A burst is over when no notice came for this long; one that goes
        // on is still told at least this often.
        int pauseMs = 150;
        int longestMs = 1000;
    };

    // Start::Later leaves the watch of the folder itself to watch(): adding
    // it costs the kernel a walk over every name in the folder (about 2 ms
    // at 10,000 notes), which the thread that lists the folder can take off
    // the window's start.
    enum class Start { Now, Later };

    explicit FolderWatcher(const QString &directory, QObject *parent = nullptr)
        : FolderWatcher(directory, Timings(), Start::Now, parent) {}
    FolderWatcher(const QString &directory, const Timings &timings, QObject *parent = nullptr)
        : FolderWatcher(directory, timings, Start::Now, parent) {}
    FolderWatcher(const QString &directory, const Timings &timings, Start start,
                  QObject *parent = nullptr);
    ~FolderWatcher() override;

    // Adds the watch of the folder left for later, once; from any thread,
    // but before the event loop first takes this watcher's notices. True
    // when the folder is watched.
    bool watch();
    bool isWatching() const { return m_fd >= 0 && m_folder >= 0; }

    // Changes to `file`, which may lie in another folder (the file a note's
    // link leads to), come back as changes to `reportAs`. Its folder is
    // watched, not the file, so that a replacement by rename is seen too.
    void alsoWatch(const QString &file, const QString &reportAs);

    // The names seen since the last call, without waiting for the pause:
    // what the kernel has noticed up to now is all there. An empty name
    // means notices were lost and every file may have changed.
    QSet<QString> takeChanged();
    // Whether takeChanged() would give anything now.
    bool hasChanges();

    // A file of the folder renamed within it, from one name to the other:
    // the kernel tells both halves of one rename, paired by its cookie.
    // Both names are among the changed ones too.
    struct Rename {
        QString from;
        QString to;
        bool operator==(const Rename &other) const = default;
    };
    // The renames seen since the last call, in order; takeChanged() reads
    // the kernel's notices first, so call this after it.
    QList<Rename> takeRenames() { return std::exchange(m_renames, {}); }

    // Only names `accept` takes are told; the others are no change, and
    // start no pause. Every name is told until one is set.
    void setFilter(std::function<bool(const QString &name)> accept) {
        m_accept = std::move(accept);
    }

signals:
    // Some names changed; takeChanged() gives them.
    void changed();

private:
    void readNotices();
    void pairRename(uint32_t mask, uint32_t cookie, const QString &name);

    int m_fd = -1;
    QByteArray m_directory; // until it is watched
    QSocketNotifier *m_notifier = nullptr;
    QSet<QString> m_changed;
    int m_folder = -1;                             // the watch of the folder itself
    QHash<QPair<int, QString>, QString> m_aliases; // (watch, name there) -> name here
    // The rename of one of the program's temporary files under way: its
    // watch and the kernel's cookie that pairs its two halves.
    int m_ownRenameWatch = -1;
    uint32_t m_ownRenameCookie = 0;
    // The first halves of renames out of the folder, by cookie, until the
    // second half comes; a name moved out of the folder never gets one.
    QHash<uint32_t, QString> m_movedFrom;
    QList<Rename> m_renames;
    QTimer m_pause;
    QTimer m_longest;
    std::function<bool(const QString &name)> m_accept;
};
