#include "fileservices.h"

#include "filecalls.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace FileCalls;

namespace {

// Orders two strings of bytes as memcmp() and then their lengths would, eight
// bytes at a time: the listing's keys are short, and most of a comparison is
// the part they share.
int compareBytes(const char *a, qsizetype aSize, const char *b, qsizetype bSize) {
    const qsizetype shorter = std::min(aSize, bSize);
    qsizetype i = 0;
    for (; i + 8 <= shorter; i += 8) {
        quint64 x = 0;
        quint64 y = 0;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return qFromBigEndian(x) < qFromBigEndian(y) ? -1 : 1;
    }
    for (; i < shorter; ++i) {
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
    return aSize < bSize ? -1 : aSize > bSize ? 1 : 0;
}

bool isAscii(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Looks at the files of a folder while it is still being listed: the listing
// hands the names over a few dozen at a time, and helper threads look at each
// batch as it comes, so that the kernel's time for both goes side by side.
class StatePipeline {
public:
    StatePipeline(int dir, const QByteArray &folder)
        : m_dir(dir)
        , m_folder(folder)
        , m_user(::geteuid()) {}
    StatePipeline(const StatePipeline &) = delete;
    StatePipeline &operator=(const StatePipeline &) = delete;
    ~StatePipeline() { finish(); }

    void add(const char *name) {
        if (m_filling.names.size() == BatchSize)
            publish();
        m_filling.names.emplace_back(name);
    }

    // Every name's state, in the order they were added.
    std::vector<std::optional<FileServices::FileState>> finish() {
        publish();
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        work(); // the listing's thread takes its share of what is left
        for (std::thread &helper : m_helpers)
            helper.join();
        m_helpers.clear();
        std::size_t count = 0;
        for (const Batch &batch : m_batches)
            count += batch.states.size();
        std::vector<std::optional<FileServices::FileState>> states;
        states.reserve(count);
        for (Batch &batch : m_batches) {
            for (std::optional<FileServices::FileState> &state : batch.states)
                states.push_back(state);
            batch = Batch(); // its memory goes as the states come out
        }
        m_batches.clear();
        m_taken = 0;
        return states;
    }

private:
    static constexpr std::size_t BatchSize = 64;
    static constexpr std::size_t MostHelpers = 3;

    struct Batch {
        std::vector<std::string> names;
        std::vector<std::optional<FileServices::FileState>> states;
    };

    void publish() {
        if (m_filling.names.empty())
            return;
        // The helpers allocate nothing: a thread that never asks for memory
        // is given no arena of the allocator's, and shares none with the
        // window's thread, which is building the controls meanwhile.
        m_filling.states.resize(m_filling.names.size());
        {
            const std::lock_guard lock(m_mutex);
            m_batches.push_back(std::move(m_filling));
        }
        m_filling = Batch();
        m_changed.notify_one();
        // A helper more for each batch, up to a few: a small folder is
        // looked at by the listing's thread alone, at its end.
        if (m_batches.size() > 1 && m_helpers.size() < MostHelpers) {
            try {
                m_helpers.emplace_back(&StatePipeline::work, this);
            } catch (const std::system_error &) {
                // no thread to be had: the others, or the listing, do it
            }
        }
    }

    void work() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_taken < m_batches.size() || m_done; });
            if (m_taken == m_batches.size())
                return;
            Batch &batch = m_batches[m_taken++]; // a deque's elements stay put
            lock.unlock();
            for (std::size_t i = 0; i < batch.names.size(); ++i)
                batch.states[i] = stateIn(m_dir, batch.names[i].c_str(), m_folder, m_user);
            lock.lock();
        }
    }

    const int m_dir;
    const QByteArray m_folder;
    const uid_t m_user;
    Batch m_filling;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_batches;
    std::size_t m_taken = 0;
    bool m_done = false;
    std::vector<std::thread> m_helpers;
};

// The order of `found` by name ignoring case, ties by exact name: the
// indices of the names, first to last.
std::vector<std::size_t> orderByName(const std::vector<QString> &found) {
    // The folded keys are made once per name, not once per comparison, all
    // in one string of bytes: each UTF-16 unit high byte first, so that
    // comparing bytes orders the keys as comparing the units would. An ASCII
    // name's key is its lower case.
    std::vector<std::pair<qsizetype, qsizetype>> keys; // where each name's key lies in `folded`
    keys.reserve(found.size());
    qsizetype units = 0;
    for (const QString &name : found) {
        const qsizetype at = units;
        units += isAscii(name) ? name.size() : name.toCaseFolded().size();
        keys.emplace_back(at * 2, (units - at) * 2);
    }
    QByteArray folded(units * 2, Qt::Uninitialized);
    char *out = folded.data();
    const auto put = [&out](char16_t unit) {
        *out++ = static_cast<char>(unit >> 8);
        *out++ = static_cast<char>(unit & 0xFF);
    };
    for (const QString &name : found) {
        if (isAscii(name)) {
            for (const QChar c : name)
                put(c.unicode() >= 'A' && c.unicode() <= 'Z' ? c.unicode() + 32 : c.unicode());
        } else {
            for (const QChar c : name.toCaseFolded())
                put(c.unicode());
        }
    }
    const auto compareKeys = [&](std::size_t a, std::size_t b) {
        return compareBytes(folded.constData() + keys[a].first, keys[a].second,
                            folded.constData() + keys[b].first, keys[b].second);
    };
    std::vector<std::size_t> order(found.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int compared = compareKeys(a, b);
        return compared != 0 ? compared < 0 : found[a] < found[b];
    });
    return order;
}

} // namespace

FileServices::Listing FileServices::listFiles(const QString &directory, const QString &suffix,
                                              bool removeLeftovers,
                                              bool (*alsoAccept)(const QString &name),
                                              bool withStates) {
    Listing listing;
    DIR *dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir) {
        const int err = errno;
        listing.ok = false;
        listing.error = {err == ENOENT ? FileError::Kind::Missing : FileError::Kind::System, err,
                         directory};
        return listing;
    }
    const int fd = ::dirfd(dir);
    const QByteArray wanted = QFile::encodeName(suffix);
    const QByteArray leftover = QFile::encodeName(TemporarySuffix);
    std::vector<QString> found;
    std::optional<StatePipeline> states;
    if (withStates)
        states.emplace(fd, QFile::encodeName(directory));
    for (;;) {
        errno = 0;
        const struct dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                const int err = errno;
                listing.ok = false;
                listing.error = systemError(directory, err);
            }
            break;
        }
        const QByteArrayView raw(entry->d_name, static_cast<qsizetype>(std::strlen(entry->d_name)));
        if (raw.startsWith('.')) {
            if (removeLeftovers && raw.endsWith(leftover)) {
                struct stat info {};
                if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(info.st_mode))
                    ::unlinkat(fd, entry->d_name, 0);
            }
            continue;
        }
        QString name;
        if (!raw.endsWith(wanted)) {
            if (!alsoAccept)
                continue;
            name = QFile::decodeName(entry->d_name);
            if (!alsoAccept(name))
                continue;
        }
        bool link = entry->d_type == DT_LNK;
        if (entry->d_type != DT_REG) {
            // Links and file systems that do not say what an entry is.
            struct stat info {};
            if (::fstatat(fd, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode))
                continue;
            if (entry->d_type == DT_UNKNOWN)
                link = ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISLNK(info.st_mode);
        }
        // An ASCII name reads the same in every locale; any other goes the
        // locale's way, and must come back to the same bytes.
        if (isAscii(raw)) {
            if (name.isNull())
                name = QString::fromLatin1(raw);
        } else {
            if (name.isNull())
                name = QFile::decodeName(entry->d_name);
            if (QFile::encodeName(name) != raw) {
                listing.undecodable.append(escapedName(raw.toByteArray()));
                continue;
            }
        }
        if (link)
            listing.links.append(name);
        found.push_back(std::move(name));
        if (states)
            states->add(entry->d_name);
    }
    std::vector<std::optional<FileState>> stateOfFound;
    if (states)
        stateOfFound = states->finish();
    ::closedir(dir);
    const std::vector<std::size_t> order = orderByName(found);
    listing.names.reserve(static_cast<qsizetype>(found.size()));
    for (const std::size_t i : order)
        listing.names.append(std::move(found[i]));
    if (withStates) {
        listing.states.reserve(order.size());
        for (const std::size_t i : order)
            listing.states.push_back(stateOfFound[i]);
    }
    listing.undecodable.sort();
    return listing;
}
