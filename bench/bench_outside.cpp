// Measures the note program from outside, as a user meets it, side by side with the least
// a Qt window of the same kind costs (bench_minimal_window, built beside it), on a private
// Xvfb with openbox, with notes like a user's: about 600 characters of Spanish text with
// accented letters over several lines, CR LF line ends, UTF-8, a different text in each
// (--notes-bytes N for other sizes):
//   - start-up: from the moment the process is started to its first window being mapped,
//     at 0, 1,000, 10,000 and 20,000 notes;
//   - peak memory (RSS) of the started program, idle once its window is painted;
//   - the tab switch: from the mouse button's press on a tab to the last repaint, with
//     the note just typed into written (its file renamed into place) on the way;
//   - a key typed while the save after a pause writes a 1 MB note: from the key's press
//     to the editor's repaint;
//   - the close through the close box with 10,000 notes, to the end of the process, with
//     one note typed into; and, beside it, the close's save with every note changed, which
//     only the program's own code can bring about in a benchmark's time: that figure is
//     bench_store_inprocess's, run in process and offscreen, and is printed as such.
// The two programs run alternately, run after run; the ratios are those of each pair of
// runs, so that the load of a shared machine falls on both alike. Every figure is a median
// with the fastest and the slowest run beside it in brackets.
//
// How the moments are seen from outside, with no help from the programs:
//   - "mapped": the MapNotify of the window manager's frame around the new window, read
//     on the root window (SubstructureNotify);
//   - a repaint: a DAMAGE event for the program's top-level window (raw rectangles): Qt
//     paints into a back buffer and puts the changed region on the window, so each damage
//     is a repaint reaching the screen. "The last repaint" is the last damage before the
//     window has been quiet for kQuietMs. Rectangles no wider than a blinking text cursor's
//     are left out: the minimal window's editor keeps the focus while its tabs are clicked;
//   - the rename: an IN_MOVED_TO event of inotify on the program directory;
//   - the press: XTest puts the press into the server's queue; the clock starts just before.
//
// Run it by hand after a build with the tests and benchmarks:
//   build/bench/bench_outside [--runs N] [--notes 0,1000,10000,20000] [--notes-bytes N]
//                             [--switch-only | --typing-only | --startup-only]
// --switch-only measures the tab switch alone (no start-up, memory, typing or close
// figures), e.g. with --notes 10000 while working on the switch; --typing-only the key
// typed during the save of a 1 MB note alone; --startup-only the start-up and memory
// alone.
// It copies build/src/quillet-notes into temporary program directories of its own (the
// notes live beside the executable) and leaves nothing behind.
#include "usernotes.h"
#include "x11session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr int kQuietMs = 300;
constexpr int kWindowTimeoutMs = 60000;
// A text cursor is one or two pixels wide, but Qt repaints a few pixels either side of it
// when it blinks; that is no repaint of the switch.
constexpr int kCursorWidth = 12;

// Where the benchmark clicks, in the window's own coordinates: the icon of the first tab,
// the middle of the third (whose long caption makes it wide in both windows), the editor.
const QPoint kFirstTab(30, 12);
const QPoint kThirdTab(250, 12);
const QPoint kEditor(250, 250);

double nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// Thrown up to main, so that the X server and the window manager are ended on the way.
struct Failure {
    const char *what;
};

[[noreturn]] void fail(const char *what) {
    throw Failure{what};
}

enum class Form { Own, LineFeeds };

// The 1 MB note of the typing figure.
constexpr int kLargeNoteBytes = 1 << 20;

struct Contents {
    int notes = 0;
    int bytes = UserNotes::DefaultBytes; // of each note
    Form form = Form::Own;
    int firstNoteBytes = 0; // the first user note's size instead, when not 0
};

// The first note sorts first and its long name makes the third tab wide.
QString noteName(int i) {
    return i == 0 ? QStringLiteral("Nota 00000, la primera de la lista de notas")
                  : QStringLiteral("Nota %1").arg(i, 5, 10, QLatin1Char('0'));
}

// A program directory with user notes, the home note and a settings file, in the
// program's own file form (CR LF line ends) or as another editor leaves them (LF).
bool fillProgramDirectory(const QString &directory, const QString &executable,
                          const Contents &contents) {
    if (!QFile::copy(executable, directory + QStringLiteral("/quillet-notes")))
        return false;
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    if (!write(directory + QStringLiteral("/notes"), UserNotes::text(-1, contents.bytes)))
        return false;
    if (!write(directory + QStringLiteral("/notes.ini"), " 9375  8850  0 \r\n"))
        return false;
    for (int i = 0; i < contents.notes; ++i) {
        const int bytes =
            i == 0 && contents.firstNoteBytes ? contents.firstNoteBytes : contents.bytes;
        const QByteArray text = contents.form == Form::LineFeeds
                                    ? UserNotes::textWithLineFeeds(i, bytes)
                                    : UserNotes::text(i, bytes);
        if (!write(directory + QLatin1Char('/') + noteName(i) + QStringLiteral(".txt"), text))
            return false;
    }
    return true;
}

// The median of a series, with its fastest and slowest samples.
struct Spread {
    double median = -1, least = -1, most = -1;
};

Spread spread(std::vector<double> values) {
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    return {median(values), values.front(), values.back()};
}

// "12.3 [11.9-13.0]".
std::string show(const Spread &s, int decimals = 1) {
    char text[96];
    std::snprintf(text, sizeof text, "%.*f [%.*f-%.*f]", decimals, s.median, decimals, s.least,
                  decimals, s.most);
    return text;
}

class Server {
public:
    explicit Server(const QString &displayName) {
        m_display = XOpenDisplay(displayName.toLatin1().constData());
        if (!m_display)
            fail("cannot open the display");
        int major = 0, minor = 0, error = 0;
        if (!XDamageQueryExtension(m_display, &m_damageEvent, &error))
            fail("the X server has no DAMAGE extension");
        if (!XTestQueryExtension(m_display, &error, &error, &major, &minor))
            fail("the X server has no XTEST extension");
        m_root = DefaultRootWindow(m_display);
        XSelectInput(m_display, m_root, SubstructureNotifyMask);
        m_pid = XInternAtom(m_display, "_NET_WM_PID", False);
        m_clients = XInternAtom(m_display, "_NET_CLIENT_LIST", False);
        m_protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
        m_delete = XInternAtom(m_display, "WM_DELETE_WINDOW", False);
        XSync(m_display, False);
    }
    ~Server() { XCloseDisplay(m_display); }

    Display *display() const { return m_display; }

    // Reads every waiting event; calls back with the time it was read. Returns once
    // `untilMs` has passed or `done` says so.
    template <typename Handler> void pump(double untilMs, Handler &&handler, int inotifyFd = -1) {
        while (true) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (handler(&event, nowMs()))
                    return;
            }
            const double left = untilMs - nowMs();
            if (left <= 0)
                return;
            pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {inotifyFd, POLLIN, 0}};
            const int waitMs = std::max(1, static_cast<int>(left));
            if (poll(fds, inotifyFd >= 0 ? 2 : 1, waitMs) > 0 && inotifyFd >= 0 &&
                (fds[1].revents & POLLIN)) {
                if (handler(nullptr, nowMs()))
                    return;
            }
        }
    }

    // The managed window whose _NET_WM_PID is `pid`, or 0.
    Window clientOf(pid_t pid) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, rest = 0;
        unsigned char *data = nullptr;
        Window found = 0;
        if (XGetWindowProperty(m_display, m_root, m_clients, 0, 65536, False, XA_WINDOW, &type,
                               &format, &count, &rest, &data) == Success &&
            data) {
            const Window *windows = reinterpret_cast<const Window *>(data);
            for (unsigned long i = 0; i < count && !found; ++i) {
                unsigned char *pidData = nullptr;
                unsigned long n = 0;
                if (XGetWindowProperty(m_display, windows[i], m_pid, 0, 1, False, XA_CARDINAL,
                                       &type, &format, &n, &rest, &pidData) == Success &&
                    pidData) {
                    if (n == 1 &&
                        static_cast<pid_t>(*reinterpret_cast<unsigned long *>(pidData)) == pid)
                        found = windows[i];
                    XFree(pidData);
                }
            }
            XFree(data);
        }
        return found;
    }

    QPoint origin(Window window) {
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, window, m_root, 0, 0, &x, &y, &child);
        return QPoint(x, y);
    }

    void press(const QPoint &at) {
        XTestFakeMotionEvent(m_display, -1, at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
        XFlush(m_display);
    }
    void release() {
        XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
        XFlush(m_display);
    }
    void typeKey(KeySym symbol) {
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        XFlush(m_display);
    }
    void requestClose(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = m_protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(m_delete);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XFlush(m_display);
    }

    bool isDamage(const XEvent *event) const {
        return event->type == m_damageEvent + XDamageNotify;
    }

private:
    Display *m_display = nullptr;
    Window m_root = 0;
    int m_damageEvent = 0;
    Atom m_pid = 0, m_clients = 0, m_protocols = 0, m_delete = 0;
};

struct Started {
    pid_t pid = 0;
    Window window = 0;
    Damage damage = 0;
    double mappedMs = 0; // after the start of the process
};

class Bench {
public:
    Bench(Server &screen, const QString &displayName, const QString &home)
        : m_screen(screen) {
        m_environment = {"DISPLAY=" + displayName.toStdString(),
                         "HOME=" + home.toStdString(),
                         "XDG_RUNTIME_DIR=" + home.toStdString() + "/runtime",
                         "XDG_CONFIG_HOME=" + home.toStdString() + "/config",
                         "XDG_DATA_HOME=" + home.toStdString() + "/data",
                         "XDG_CACHE_HOME=" + home.toStdString() + "/cache",
                         "XDG_STATE_HOME=" + home.toStdString() + "/state",
                         "LANG=C.UTF-8",
                         "PATH=/usr/bin:/bin"};
        QDir().mkpath(home + QStringLiteral("/runtime"));
        QFile::setPermissions(home + QStringLiteral("/runtime"), QFileDevice::ReadOwner |
                                                                     QFileDevice::WriteOwner |
                                                                     QFileDevice::ExeOwner);
    }

    // Starts `program` and waits until its window is mapped and then painted and quiet.
    std::optional<Started> start(const std::string &program) {
        std::vector<char *> env;
        for (std::string &entry : m_environment)
            env.push_back(entry.data());
        env.push_back(nullptr);
        std::string path = program;
        char *argv[] = {path.data(), nullptr};

        Started started;
        XSync(m_screen.display(), True);
        const double t0 = nowMs();
        // The programs' own messages would only garble the figures.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        const int spawned =
            posix_spawn(&started.pid, path.c_str(), &quiet, nullptr, argv, env.data());
        posix_spawn_file_actions_destroy(&quiet);
        if (spawned != 0)
            return std::nullopt;
        bool mapped = false;
        m_screen.pump(t0 + kWindowTimeoutMs, [&](XEvent *event, double at) {
            if (event && event->type == MapNotify && !event->xmap.override_redirect) {
                started.mappedMs = at - t0;
                mapped = true;
                return true;
            }
            return false;
        });
        if (!mapped) {
            std::fprintf(stderr, "no window mapped by %s\n", path.c_str());
            kill(started.pid, SIGKILL);
            waitpid(started.pid, nullptr, 0);
            return std::nullopt;
        }
        // Openbox lists the client once it manages it, about when it maps the frame.
        for (int tries = 0; tries < 200 && !started.window; ++tries) {
            started.window = m_screen.clientOf(started.pid);
            if (!started.window)
                usleep(10000);
        }
        if (!started.window) {
            std::fprintf(stderr, "no managed window of process %d\n", started.pid);
            kill(started.pid, SIGKILL);
            waitpid(started.pid, nullptr, 0);
            return std::nullopt;
        }
        started.damage =
            XDamageCreate(m_screen.display(), started.window, XDamageReportRawRectangles);
        settle();
        return started;
    }

    // Waits until no repaint has come for kQuietMs; returns the time of the last one.
    double settle(int inotifyFd = -1, std::vector<double> *renames = nullptr) {
        double last = 0;
        double quietUntil = nowMs() + kQuietMs;
        const double deadline = nowMs() + kWindowTimeoutMs;
        while (nowMs() < quietUntil && nowMs() < deadline) {
            m_screen.pump(
                quietUntil,
                [&](XEvent *event, double at) {
                    if (!event) {
                        readRenames(inotifyFd, at, renames);
                        return false;
                    }
                    if (m_screen.isDamage(event)) {
                        const auto *damage = reinterpret_cast<XDamageNotifyEvent *>(event);
                        if (damage->area.width > kCursorWidth) {
                            last = at;
                            quietUntil = at + kQuietMs;
                        }
                    }
                    return false;
                },
                inotifyFd);
        }
        if (inotifyFd >= 0)
            readRenames(inotifyFd, nowMs(), renames);
        return last;
    }

    // Ends a started program at once, and returns its peak RSS in KiB.
    long stop(const Started &started) {
        XDamageDestroy(m_screen.display(), started.damage);
        XSync(m_screen.display(), True);
        kill(started.pid, SIGKILL);
        int status = 0;
        rusage usage{};
        wait4(started.pid, &status, 0, &usage);
        return usage.ru_maxrss;
    }

    void click(const Started &started, const QPoint &at) {
        m_screen.press(m_screen.origin(started.window) + at);
        m_screen.release();
    }

    // The editor gets a letter, so the note shown is changed; then the window is let settle.
    void typeIntoEditor(const Started &started) {
        click(started, kEditor);
        // The window manager moves the keyboard focus on the click; the letter must wait
        // for it, as a user's would.
        settle();
        m_screen.typeKey(XK_x);
        settle();
    }

    struct Switch {
        double repaintMs = 0; // press to the last repaint
        double renameMs = -1; // press to the first file renamed into place, -1 if none
        int renames = 0;
    };

    Switch switchTab(const Started &started, const QPoint &tab, int inotifyFd) {
        std::vector<double> renames;
        readRenames(inotifyFd, nowMs(), nullptr);
        const QPoint at = m_screen.origin(started.window) + tab;
        const double t0 = nowMs();
        m_screen.press(at);
        m_screen.release();
        const double last = settle(inotifyFd, &renames);
        Switch result;
        result.repaintMs = last > 0 ? last - t0 : -1;
        result.renames = static_cast<int>(renames.size());
        if (!renames.empty())
            result.renameMs = renames.front() - t0;
        return result;
    }

    // Closes the window as its close box does; the time until the process has ended, and
    // the files renamed into place meanwhile.
    std::pair<double, int> close(const Started &started, int inotifyFd) {
        std::vector<double> renames;
        readRenames(inotifyFd, nowMs(), nullptr);
        XDamageDestroy(m_screen.display(), started.damage);
        const double t0 = nowMs();
        m_screen.requestClose(started.window);
        double ended = -1;
        int status = 0;
        const double deadline = t0 + 120000;
        while (nowMs() < deadline) {
            pollfd fd{inotifyFd, POLLIN, 0};
            poll(&fd, 1, 2);
            readRenames(inotifyFd, nowMs(), &renames);
            if (waitpid(started.pid, &status, WNOHANG) == started.pid) {
                ended = nowMs() - t0;
                break;
            }
        }
        readRenames(inotifyFd, nowMs(), &renames);
        if (ended < 0) {
            kill(started.pid, SIGKILL);
            waitpid(started.pid, nullptr, 0);
        }
        return {ended, static_cast<int>(renames.size())};
    }

    struct Key {
        double pressMs = 0;   // on the benchmark's clock
        double repaintMs = 0; // the same; -1 when the editor was not repainted
    };

    // Presses and releases a key at `atMs` on the benchmark's clock and waits for the
    // editor's first repaint after it: a damage wider than a text cursor across the line
    // the editor was clicked on, where the key's letter goes. The save indicator, at the
    // editor's lower right corner, lies on no such line. Files renamed into place
    // meanwhile are added to `renames`.
    Key typeAt(double atMs, int inotifyFd, std::vector<double> &renames) {
        // Polled to within two milliseconds of the moment, then waited out exactly.
        m_screen.pump(
            atMs - 2,
            [&](XEvent *event, double at) {
                if (!event)
                    readRenames(inotifyFd, at, &renames);
                return false;
            },
            inotifyFd);
        while (nowMs() < atMs) {
        }
        while (XPending(m_screen.display())) {
            XEvent event;
            XNextEvent(m_screen.display(), &event);
        }
        Key key;
        key.pressMs = nowMs();
        m_screen.typeKey(XK_x);
        key.repaintMs = -1;
        m_screen.pump(
            key.pressMs + 10000,
            [&](XEvent *event, double at) {
                if (!event) {
                    readRenames(inotifyFd, at, &renames);
                    return false;
                }
                if (!m_screen.isDamage(event))
                    return false;
                const auto *damage = reinterpret_cast<XDamageNotifyEvent *>(event);
                if (damage->area.width > kCursorWidth && damage->area.y <= kEditor.y() &&
                    damage->area.y + damage->area.height > kEditor.y()) {
                    key.repaintMs = at;
                    return true;
                }
                return false;
            },
            inotifyFd);
        readRenames(inotifyFd, nowMs(), &renames);
        return key;
    }

    // Waits for `ms`, reading the files renamed into place meanwhile.
    void wait(double ms, int inotifyFd, std::vector<double> &renames) {
        m_screen.pump(
            nowMs() + ms,
            [&](XEvent *event, double at) {
                if (!event)
                    readRenames(inotifyFd, at, &renames);
                return false;
            },
            inotifyFd);
    }

private:
    static void readRenames(int fd, double at, std::vector<double> *renames) {
        if (fd < 0)
            return;
        alignas(inotify_event) char buffer[64 * 1024];
        while (true) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (ssize_t offset = 0; offset < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                if ((event->mask & IN_MOVED_TO) && renames)
                    renames->push_back(at);
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    Server &m_screen;
    std::vector<std::string> m_environment;
};

enum class Only { All, Switch, Typing, Startup };

struct Options {
    int runs = 7;
    std::vector<int> notes{0, 1000, 10000, 20000};
    int bytes = UserNotes::DefaultBytes;
    std::string program = QUILLET_PROGRAM;
    std::string minimal = MINIMAL_WINDOW;
    std::string storeBench = STORE_BENCH;
    Only only = Only::All;
};

Options parse(int argc, char **argv) {
    Options options;
    options.bytes = UserNotes::bytesFromArguments(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            options.runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--notes" && i + 1 < argc) {
            options.notes.clear();
            for (const QString &n : QString::fromLatin1(argv[++i]).split(QLatin1Char(',')))
                options.notes.push_back(n.toInt());
        } else if (arg == "--program" && i + 1 < argc) {
            options.program = argv[++i];
        } else if (arg == "--switch-only") {
            options.only = Only::Switch;
        } else if (arg == "--typing-only") {
            options.only = Only::Typing;
        } else if (arg == "--startup-only") {
            options.only = Only::Startup;
        } else {
            std::fprintf(stderr, "usage: bench_outside [--runs N] [--notes 0,1000,10000] "
                                 "[--notes-bytes N] [--program path/to/quillet-notes] "
                                 "[--switch-only | --typing-only | --startup-only]\n");
            std::exit(2); // NOLINT(concurrency-mt-unsafe): read before any thread starts
        }
    }
    return options;
}

const char *verdict(bool met) {
    return met ? "met" : "NOT met";
}

struct Figures {
    Spread startProgram, startMinimal, startRatio;
    Spread rssProgram, rssMinimal, rssRatio; // KiB, and the ratio
    Spread switchProgram, switchMinimal, renameProgram;
    int renamesPerSwitch = 0;
};

// Start-up and memory, run after run alternately with the minimal window, then the tab
// switch, back and forth between the home note and the first user note, each time with a
// letter typed into the note being left.
Figures measureCount(Bench &bench, const Options &options, const QString &home, int notes) {
    QTemporaryDir directory(home + QStringLiteral("/program-XXXXXX"));
    if (!fillProgramDirectory(directory.path(), QString::fromStdString(options.program),
                              {notes, options.bytes}))
        fail("cannot make the program directory");
    const std::string program = directory.path().toStdString() + "/quillet-notes";

    Figures figures;
    if (options.only == Only::All || options.only == Only::Startup) {
        std::vector<double> startP, startM, startR, rssP, rssM, rssR;
        for (int run = 0; run < options.runs; ++run) {
            for (const bool ours : {true, false}) {
                const auto started = bench.start(ours ? program : options.minimal);
                if (!started)
                    fail(ours ? "the note window did not appear"
                              : "the minimal window did not appear");
                const long rss = bench.stop(*started);
                (ours ? startP : startM).push_back(started->mappedMs);
                (ours ? rssP : rssM).push_back(static_cast<double>(rss));
            }
            startR.push_back(startP.back() / startM.back());
            rssR.push_back(rssP.back() / rssM.back());
        }
        figures.startProgram = spread(startP);
        figures.startMinimal = spread(startM);
        figures.startRatio = spread(startR);
        figures.rssProgram = spread(rssP);
        figures.rssMinimal = spread(rssM);
        figures.rssRatio = spread(rssR);
    }

    if (notes > 0 && (options.only == Only::All || options.only == Only::Switch)) {
        const auto ours = bench.start(program);
        const auto minimal = bench.start(options.minimal);
        if (!ours || !minimal)
            fail("a window did not appear for the tab switch");
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(watch, directory.path().toLocal8Bit().constData(), IN_MOVED_TO);
        std::vector<double> switchP, switchM, renameP, renamesP;
        for (int run = 0; run < 2 * options.runs; ++run) {
            const QPoint tab = run % 2 == 0 ? kThirdTab : kFirstTab;
            bench.typeIntoEditor(*ours);
            const auto p = bench.switchTab(*ours, tab, watch);
            bench.typeIntoEditor(*minimal);
            const auto m = bench.switchTab(*minimal, tab, -1);
            switchP.push_back(p.repaintMs);
            switchM.push_back(m.repaintMs);
            renameP.push_back(p.renameMs);
            renamesP.push_back(p.renames);
        }
        figures.switchProgram = spread(switchP);
        figures.switchMinimal = spread(switchM);
        figures.renameProgram = spread(renameP);
        figures.renamesPerSwitch = static_cast<int>(median(renamesP));
        bench.stop(*minimal);
        bench.stop(*ours);
        ::close(watch);
    }
    return figures;
}

struct Typing {
    Spread idle;       // keys with no save running
    Spread duringSave; // keys pressed while the save after a pause ran
    int during = 0, before = 0, after = 0;
    double saveEndsMs = 0; // after the pause, when the 1 MB note's file is in place
};

// The first moment after `from` at which a pause that starts `ahead` ms earlier ends on
// a half second of the monotonic clock.
double pauseEndingOnHalfSecond(double from, double ahead) {
    return std::ceil((from + ahead) / 500) * 500 - ahead;
}

// A key typed into a 1 MB note while the save after the pause writes it.
//
// The save must start at a moment the benchmark knows. Qt wakes a timer of 2 s at a half
// second of the monotonic clock when one lies within 5 % of its end, and a precise timer
// ends where it was set to, so each key before the timed one is pressed so that its pause
// ends on a half second (plus a millisecond for the program to take the key): either way
// the save starts there within a millisecond or two. The timed key is pressed at offsets
// spread from just before that moment to the moment an untimed first save had its file
// in place. Whether a key came while the save ran is read afterwards from the renames:
// the save's file is put in place only after the press.
Typing measureTyping(Bench &bench, const Options &options, const QString &home) {
    constexpr double kPauseMs = 2000; // the program's pause before it saves
    constexpr double kTakeMs = 1;     // from a key's press to the program taking it
    QTemporaryDir directory(home + QStringLiteral("/program-XXXXXX"));
    if (!fillProgramDirectory(directory.path(), QString::fromStdString(options.program),
                              {1000, options.bytes, Form::Own, kLargeNoteBytes}))
        fail("cannot make the program directory");
    const auto ours = bench.start(directory.path().toStdString() + "/quillet-notes");
    if (!ours)
        fail("the note window did not appear for typing");
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(watch, directory.path().toLocal8Bit().constData(), IN_MOVED_TO);
    std::vector<double> renames;

    // The large note is the third tab; the editor gets the focus with a click.
    bench.click(*ours, kThirdTab);
    bench.settle();
    bench.click(*ours, kEditor);
    bench.settle();

    // Keys with no save near, each half a pause after the one before.
    Bench::Key key = bench.typeAt(nowMs(), watch, renames);
    std::vector<double> idle;
    for (int run = 0; run < options.runs; ++run) {
        key = bench.typeAt(key.pressMs + kPauseMs / 2, watch, renames);
        if (key.repaintMs < 0)
            fail("the editor did not repaint a key typed into the 1 MB note");
        idle.push_back(key.repaintMs - key.pressMs);
    }

    // The untimed save, for where the offsets end.
    Typing typing;
    {
        const double press = pauseEndingOnHalfSecond(key.pressMs + 100, kPauseMs + kTakeMs);
        key = bench.typeAt(press, watch, renames);
        const double saveStarts = press + kTakeMs + kPauseMs;
        renames.clear();
        bench.wait(saveStarts + 5000 - nowMs(), watch, renames);
        if (renames.empty())
            fail("the save after a pause wrote nothing");
        typing.saveEndsMs = renames.front() - saveStarts;
    }

    const int samples = 2 * options.runs;
    std::vector<Bench::Key> keys;
    renames.clear();
    double last = nowMs();
    for (int i = 0; i < samples; ++i) {
        const double press = pauseEndingOnHalfSecond(last + 50, kPauseMs + kTakeMs);
        key = bench.typeAt(press, watch, renames);
        const double saveStarts = press + kTakeMs + kPauseMs;
        const double from = -1;
        const double offset =
            from + (std::max(1.0, typing.saveEndsMs) + 1 - from) * i / std::max(1, samples - 1);
        key = bench.typeAt(saveStarts + offset, watch, renames);
        if (key.repaintMs < 0)
            fail("the editor did not repaint a key typed during the save");
        keys.push_back(key);
        last = key.repaintMs;
    }
    bench.wait(kPauseMs + 3000, watch, renames);
    bench.stop(*ours);
    ::close(watch);

    std::vector<double> during;
    for (const Bench::Key &k : keys) {
        // A save that ran when the key came puts its file in place after the press, long
        // before the key's own pause ends.
        const bool savedAfter = std::any_of(renames.begin(), renames.end(), [&](double at) {
            return at >= k.pressMs && at < k.pressMs + kPauseMs / 2;
        });
        const bool savedBefore = std::any_of(renames.begin(), renames.end(), [&](double at) {
            return at < k.pressMs && at > k.pressMs - kPauseMs / 4;
        });
        if (savedAfter) {
            ++typing.during;
            during.push_back(k.repaintMs - k.pressMs);
        } else if (savedBefore) {
            ++typing.after;
        } else {
            ++typing.before;
        }
    }
    typing.idle = spread(idle);
    typing.duringSave = spread(during);
    return typing;
}

struct Close {
    Spread ms;
    int written = 0;
};

// The close box with many notes, one of them just typed into: with every note in the
// program's own form, or with every note as another editor left it (LF line ends), which
// the program must not rewrite unless they changed.
Close measureClose(Bench &bench, const Options &options, const QString &home, int notes,
                   Form form) {
    std::vector<double> times, files;
    for (int run = 0; run < std::min(options.runs, 3); ++run) {
        QTemporaryDir directory(home + QStringLiteral("/program-XXXXXX"));
        if (!fillProgramDirectory(directory.path(), QString::fromStdString(options.program),
                                  {notes, options.bytes, form}))
            fail("cannot make the program directory");
        const auto ours = bench.start(directory.path().toStdString() + "/quillet-notes");
        if (!ours)
            fail("the note window did not appear for the close");
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        inotify_add_watch(watch, directory.path().toLocal8Bit().constData(), IN_MOVED_TO);
        bench.typeIntoEditor(*ours);
        const auto [ms, written] = bench.close(*ours, watch);
        ::close(watch);
        times.push_back(ms);
        files.push_back(written);
    }
    return {spread(times), static_cast<int>(median(files))};
}

// The close's save with every note changed, from bench_store_inprocess: its lines as it
// printed them, and its median in ms (-1 when it could not be run).
std::pair<QStringList, double> closeInProcess(const Options &options, int notes) {
    QProcess store;
    store.start(QString::fromStdString(options.storeBench),
                {QStringLiteral("--close-only"), QStringLiteral("--notes"), QString::number(notes),
                 QStringLiteral("--runs"), QString::number(std::min(options.runs, 5)),
                 QStringLiteral("--notes-bytes"), QString::number(options.bytes)});
    if (!store.waitForFinished(600000) || store.exitCode() != 0)
        return {{QStringLiteral("bench_store_inprocess did not run")}, -1};
    const QStringList lines = QString::fromLocal8Bit(store.readAllStandardOutput())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The last line: the count, then the median, as in "10000  1234.5 [...]  10000".
    const QStringList words =
        lines.isEmpty() ? QStringList() : lines.back().simplified().split(' ');
    return {lines, words.size() >= 2 ? words[1].toDouble() : -1};
}

} // namespace

int run(const Options &options);

int main(int argc, char **argv) {
    // Interrupted, the benchmark takes the X server, the window manager and the programs
    // it started with it: they are all in its process group.
    setpgid(0, 0);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, [](int) { kill(0, SIGKILL); });
    QCoreApplication app(argc, argv);
    try {
        return run(parse(argc, argv));
    } catch (const Failure &failure) {
        std::fprintf(stderr, "bench_outside: %s\n", failure.what);
        return 1;
    }
}

int run(const Options &options) {
    X11Session session;
    if (!session.start() || !session.startWindowManager()) {
        std::fprintf(stderr, "bench_outside: %s\n", qPrintable(session.errorString()));
        return 1;
    }
    Server screen(session.displayName());
    QTemporaryDir home;
    if (!home.isValid())
        fail("no temporary directory");
    Bench bench(screen, session.displayName(), home.path());

    // What a note holds, for the reader of the figures.
    double characters = 0, lines = 0;
    for (int i = 0; i < 100; ++i) {
        const QByteArray text = UserNotes::text(i, options.bytes);
        characters += static_cast<double>(QString::fromUtf8(text).size()) / 100;
        lines += static_cast<double>(text.count("\r\n")) / 100;
    }
    std::printf("notes of %d bytes: %.0f characters, %.1f lines on average, CR LF, UTF-8\n",
                options.bytes, characters, lines);
    std::printf("runs per figure: %d, alternating the note program and the minimal window; "
                "medians [fastest-slowest]; ratios of each pair of runs\n\n",
                options.runs);

    std::vector<std::pair<int, Figures>> all;
    if (options.only != Only::Typing) {
        for (const int notes : options.notes) {
            const Figures f = measureCount(bench, options, home.path(), notes);
            std::printf("%5d notes:\n", notes);
            if (options.only != Only::Switch) {
                std::printf("  start-up   %s ms vs %s ms = %sx\n", show(f.startProgram).c_str(),
                            show(f.startMinimal).c_str(), show(f.startRatio, 2).c_str());
                std::printf("  peak RSS   %.1f MiB vs %.1f MiB = %sx\n", f.rssProgram.median / 1024,
                            f.rssMinimal.median / 1024, show(f.rssRatio, 2).c_str());
            }
            if (notes > 0 && options.only != Only::Startup)
                std::printf("  switch     %s ms (minimal %s ms), file renamed at %s ms, %d "
                            "file(s) written per switch\n",
                            show(f.switchProgram).c_str(), show(f.switchMinimal).c_str(),
                            show(f.renameProgram).c_str(), f.renamesPerSwitch);
            std::fflush(stdout);
            all.emplace_back(notes, f);
        }
    }

    Typing typing;
    const bool typed = options.only == Only::All || options.only == Only::Typing;
    if (typed) {
        typing = measureTyping(bench, options, home.path());
        std::printf("key typed into a 1 MB note, no save running: %s ms\n",
                    show(typing.idle).c_str());
        std::printf("key typed while the save after a pause writes the 1 MB note: %s ms "
                    "(%d keys during the save, %d before it, %d after it; the untimed save's "
                    "file was in place %.1f ms after the pause)\n",
                    show(typing.duringSave).c_str(), typing.during, typing.before, typing.after,
                    typing.saveEndsMs);
        std::fflush(stdout);
    }

    // The close with 10,000 notes, or with the most measured when fewer.
    const int most = *std::max_element(options.notes.begin(), options.notes.end());
    const int closeAt = std::min(most, 10000);
    Close closeOwn, closeLf;
    double closeAllMs = -1;
    if (closeAt > 0 && options.only == Only::All) {
        closeOwn = measureClose(bench, options, home.path(), closeAt, Form::Own);
        std::printf(
            "close with %d notes in the program's form, one typed into: %s s, %d "
            "file(s) written\n",
            closeAt,
            show({closeOwn.ms.median / 1000, closeOwn.ms.least / 1000, closeOwn.ms.most / 1000}, 2)
                .c_str(),
            closeOwn.written);
        closeLf = measureClose(bench, options, home.path(), closeAt, Form::LineFeeds);
        std::printf(
            "close with %d notes with LF line ends, one typed into: %s s, %d file(s) "
            "written\n",
            closeAt,
            show({closeLf.ms.median / 1000, closeLf.ms.least / 1000, closeLf.ms.most / 1000}, 2)
                .c_str(),
            closeLf.written);
        const auto [lines, ms] = closeInProcess(options, closeAt);
        closeAllMs = ms;
        std::printf("close with %d notes, every one changed: not brought about from outside; "
                    "the close's save in process, offscreen (bench_store_inprocess "
                    "--close-only), without the end of the process:\n",
                    closeAt);
        for (const QString &line : lines)
            std::printf("    %s\n", qPrintable(line));
        std::fflush(stdout);
    }

    std::printf("\ngoals:\n");
    std::vector<double> switches;
    for (const auto &[notes, f] : all) {
        const double start = f.startRatio.median;
        const double rss = f.rssRatio.median;
        if (notes == 1000 && options.only != Only::Switch) {
            std::printf("  start-up at 1,000 notes %.2fx <= 1.2x: %s\n", start,
                        verdict(start <= 1.2));
            std::printf("  peak RSS at 1,000 notes %.2fx <= 1.1x: %s\n", rss, verdict(rss <= 1.1));
        }
        if (notes == 10000) {
            if (options.only != Only::Switch) {
                std::printf("  start-up at 10,000 notes %.2fx <= 1.5x: %s\n", start,
                            verdict(start <= 1.5));
                std::printf("  peak RSS at 10,000 notes %.2fx <= 1.3x: %s\n", rss,
                            verdict(rss <= 1.3));
            }
            if (options.only != Only::Startup)
                std::printf("  tab switch at 10,000 notes %.1f ms <= 4 ms: %s\n",
                            f.switchProgram.median,
                            verdict(f.switchProgram.median >= 0 && f.switchProgram.median <= 4));
        }
        if (notes > 0 && options.only != Only::Startup)
            switches.push_back(f.switchProgram.median);
    }
    if (switches.size() >= 2) {
        // "Not growing": the largest count's switch within 1.5x of the smallest one's, and
        // within a millisecond and a half, whichever is more lenient.
        const double first = switches.front();
        const double last = switches.back();
        const bool flat = last <= std::max(first * 1.5, first + 1.5);
        std::printf("  tab switch not growing with the notes (%.1f ms at %d, %.1f ms at %d): %s\n",
                    first, all[all.size() - switches.size()].first, last, all.back().first,
                    verdict(flat));
    }
    if (typed)
        std::printf("  key typed during the save of a 1 MB note, slowest %.1f ms <= 5 ms: %s\n",
                    typing.duringSave.most,
                    verdict(typing.during > 0 && typing.duringSave.most <= 5));
    if (closeAt > 0 && options.only == Only::All) {
        const Close &slower = closeLf.ms.median > closeOwn.ms.median ? closeLf : closeOwn;
        std::printf("  close with %d notes, from outside, %.2f s <= 3 s: %s\n", closeAt,
                    slower.ms.median / 1000,
                    verdict(slower.ms.median >= 0 && slower.ms.median <= 3000));
        std::printf("  close's save with every note changed, in process, %.2f s <= 3 s: %s\n",
                    closeAllMs / 1000, verdict(closeAllMs >= 0 && closeAllMs <= 3000));
    }
    return 0;
}
