#pragma once

// What the listing, the read and the atomic write of FileServices share:
// the system's calls wrapped once, for those files alone.

#include "fileservices.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace FileCalls {

bool fail(FileError *error, FileError what);
FileError systemError(const QString &path, int number);
FileServices::FileState stateOf(const struct stat &info);

QString directoryOf(const QString &path);
QString fileNameOf(const QString &path);

// A path with every link resolved, or empty when it cannot be resolved.
QByteArray realPathOf(const QByteArray &path);
// Whether `resolved`, a path without links, names something in the folder
// `realFolder` (also without links) or beneath it.
bool beneath(const QByteArray &realFolder, const QByteArray &resolved);
// Whether the link `linkPath` in `folder` leads to a file outside it.
bool leadsOutside(const QByteArray &folder, const QByteArray &linkPath);

// How the file `name` in the folder `dir` (whose path is `folder`) looks,
// links followed: nothing when it is gone, is no regular file or `user` may
// not read it. The owner's permission bits say at once whether the owner may
// read; anyone else asks the kernel. Root reads every file.
std::optional<FileServices::FileState> stateIn(int dir, const char *name, const QByteArray &folder,
                                               uid_t user);

// Runs `work` for each index below `count`, on a few threads side by side
// when there are many: opening and looking at small files is time in the
// kernel, one file after the other, and with many notes it is most of what
// reading them costs. The threads take the indices a few at a time, so that
// one held up by the machine's load does not keep the others waiting.
template <typename Work> void sideBySide(std::size_t count, const Work &work) {
    constexpr std::size_t FilesPerThread = 64;
    constexpr std::size_t MostThreads = 4;
    constexpr std::size_t Step = 16;
    const std::size_t threads = std::clamp<std::size_t>(count / FilesPerThread, 1, MostThreads);
    std::atomic<std::size_t> next{0};
    const auto take = [&] {
        for (std::size_t first; (first = next.fetch_add(Step)) < count;) {
            for (std::size_t i = first; i < std::min(count, first + Step); ++i)
                work(i);
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(take);
        } catch (const std::system_error &) {
            break; // no more threads to be had: the others share the work
        }
    }
    take();
    for (std::thread &helper : helpers)
        helper.join();
}

} // namespace FileCalls
