#include "folderwatcher.h"

#include "fileservices.h"

#include <QFile>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <utility>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// In-place writes end in IN_CLOSE_WRITE, a sync tool's rename in
// IN_MOVED_TO, a chmod in IN_ATTRIB.
constexpr uint32_t Mask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                          IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

} // namespace

FolderWatcher::FolderWatcher(const QString &directory, const Timings &timings, Start start,
                             QObject *parent)
    : QObject(parent) {
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    m_directory = QFile::encodeName(directory);
    if (start == Start::Now && !watch()) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &FolderWatcher::readNotices);
    m_pause.setSingleShot(true);
    m_pause.setInterval(timings.pauseMs);
    m_longest.setSingleShot(true);
    m_longest.setInterval(timings.longestMs);
    const auto flush = [this] {
        m_pause.stop();
        m_longest.stop();
        if (!m_changed.isEmpty())
            emit changed();
    };
    connect(&m_pause, &QTimer::timeout, this, flush);
    connect(&m_longest, &QTimer::timeout, this, flush);
}

bool FolderWatcher::watch() {
    if (m_fd >= 0 && m_folder < 0 && !m_directory.isNull()) {
        m_folder = ::inotify_add_watch(m_fd, m_directory.constData(), Mask);
        m_directory = QByteArray();
    }
    return isWatching();
}

void FolderWatcher::alsoWatch(const QString &file, const QString &reportAs) {
    if (m_fd < 0)
        return;
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash <= 0 ? QStringLiteral("/") : file.left(slash);
    const int watch = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), Mask);
    if (watch >= 0)
        m_aliases.insert({watch, file.mid(slash + 1)}, reportAs);
}

FolderWatcher::~FolderWatcher() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void FolderWatcher::readNotices() {
    alignas(struct inotify_event) std::array<char, 64 * 1024> buffer{};
    bool any = false;
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer.data(), buffer.size());
        if (got <= 0) {
            if (got < 0 && errno == EINTR)
                continue;
            break;
        }
        ssize_t at = 0;
        while (at < got) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer.data() + at);
            if (event->mask & IN_Q_OVERFLOW) {
                // Names were lost: the whole folder must be looked at.
                m_changed.insert(QString());
                any = true;
            } else if (event->len > 0) {
                const QString name = QFile::decodeName(event->name);
                // Only the program writes its temporary files, and a
                // rename of one onto a file is one of its saves ending.
                const bool temporary = name.endsWith(FileServices::TemporarySuffix);
                if (temporary && (event->mask & IN_MOVED_FROM)) {
                    m_ownRenameWatch = event->wd;
                    m_ownRenameCookie = event->cookie;
                }
                const bool ownRename = (event->mask & IN_MOVED_TO) &&
                                       event->wd == m_ownRenameWatch &&
                                       event->cookie == m_ownRenameCookie;
                if (!temporary && !ownRename) {
                    if (event->wd == m_folder && (!m_accept || m_accept(name))) {
                        m_changed.insert(name);
                        any = true;
                    }
                    if (event->wd == m_folder)
                        pairRename(event->mask, event->cookie, name);
                    const auto alias = m_aliases.constFind({event->wd, name});
                    if (alias != m_aliases.cend() && (!m_accept || m_accept(*alias))) {
                        m_changed.insert(*alias);
                        any = true;
                    }
                }
            }
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    }
    if (!any)
        return;
    m_pause.start();
    if (!m_longest.isActive())
        m_longest.start();
}

void FolderWatcher::pairRename(uint32_t mask, uint32_t cookie, const QString &name) {
    if (mask & IN_MOVED_FROM) {
        // Only the latest few halves are kept: the kernel sends the second
        // half right after the first, and one that never comes went out of
        // the folder.
        if (m_movedFrom.size() >= 64)
            m_movedFrom.clear();
        m_movedFrom.insert(cookie, name);
    } else if (mask & IN_MOVED_TO) {
        const auto from = m_movedFrom.constFind(cookie);
        if (from != m_movedFrom.cend()) {
            if (*from != name && (!m_accept || m_accept(*from) || m_accept(name)))
                m_renames.append({*from, name});
            m_movedFrom.erase(from);
        }
    }
}

bool FolderWatcher::hasChanges() {
    if (m_fd >= 0)
        readNotices();
    return !m_changed.isEmpty();
}

QSet<QString> FolderWatcher::takeChanged() {
    if (m_fd >= 0)
        readNotices();
    m_pause.stop();
    m_longest.stop();
    return std::exchange(m_changed, {});
}
