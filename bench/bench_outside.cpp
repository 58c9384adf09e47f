// Measures the note program from outside, as a user meets it, side by side with the least
// a Qt window of the same kind costs (bench_minimal_window, built beside it), on a private
// Xvfb with openbox:
//   - start-up: from the moment the process is started to its first window being mapped,
//     at 0, 1,000, 10,000 and 20,000 notes;
//   - peak memory (RSS) of the started program, idle once its window is painted;
//   - the tab switch: from the mouse button's press on a tab to the last repaint, with
//     the note just typed into written (its file renamed into place) on the way;
//   - the close through the close box with 10,000 notes, to the end of the process.
// The two programs run alternately, run after run, and the figures are medians, so that
// the load of a shared machine falls on both alike; ratios say more than times here.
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
//   build/bench/bench_outside [--runs N] [--notes 0,1000,10000,20000] [--switch-only]
// --switch-only measures the tab switch alone (no start-up, memory or close figures), e.g.
// with --notes 10000 while working on the switch.
// It copies build/src/quillet-notes into temporary program directories of its own (the
// notes live beside the executable) and leaves nothing behind.
#include "x11session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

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

// A program directory with `notes` user notes, the home note and a settings file, in the
// program's own file form (CR LF line ends) or as another editor leaves them (LF).
bool fillProgramDirectory(const QString &directory, const QString &executable, int notes,
                          Form form = Form::Own) {
    if (!QFile::copy(executable, directory + QStringLiteral("/quillet-notes")))
        return false;
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    if (!write(directory + QStringLiteral("/notes"),
               "Lista de la compra:\r\npan, leche, tomates\r\nLlamar a Marta antes del jueves\r\n"))
        return false;
    if (!write(directory + QStringLiteral("/notes.ini"), " 9375  8850  0 \r\n"))
        return false;
    for (int i = 0; i < notes; ++i) {
        // The first note sorts first and its long name makes the third tab wide.
        const QString name = i == 0 ? QStringLiteral("Nota 00000, la primera de la lista de notas")
                                    : QStringLiteral("Nota %1").arg(i, 5, 10, QLatin1Char('0'));
        QByteArray text = "Nota " + QByteArray::number(i) +
                          "\r\nUna idea que no hay que olvidar, con algo de texto "
                          "para que el archivo tenga un tamaño corriente.\r\n"
                          "Segunda línea de la nota.\r\n";
        if (form == Form::LineFeeds)
            text.replace("\r\n", "\n");
        if (!write(directory + QLatin1Char('/') + name + QStringLiteral(".txt"), text))
            return false;
    }
    return true;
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

struct Options {
    int runs = 7;
    std::vector<int> notes{0, 1000, 10000, 20000};
    std::string program = QUILLET_PROGRAM;
    std::string minimal = MINIMAL_WINDOW;
    bool switchOnly = false;
};

Options parse(int argc, char **argv) {
    Options options;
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
            options.switchOnly = true;
        } else {
            std::fprintf(stderr, "usage: bench_outside [--runs N] [--notes 0,1000,10000] "
                                 "[--program path/to/quillet-notes] [--switch-only]\n");
            std::exit(2);
        }
    }
    return options;
}

const char *verdict(bool met) {
    return met ? "met" : "NOT met";
}

struct Figures {
    double startProgram = 0, startMinimal = 0;
    double rssProgram = 0, rssMinimal = 0;
    double switchProgram = -1, switchMinimal = -1, renameProgram = -1;
    int renamesPerSwitch = 0;
};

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

    std::printf("runs per figure: %d, alternating the note program and the minimal window; "
                "medians\n\n",
                options.runs);
    std::vector<std::pair<int, Figures>> all;
    for (const int notes : options.notes) {
        QTemporaryDir directory(home.path() + QStringLiteral("/program-XXXXXX"));
        if (!fillProgramDirectory(directory.path(), QString::fromStdString(options.program), notes))
            fail("cannot make the program directory");
        const std::string program = directory.path().toStdString() + "/quillet-notes";

        Figures figures;
        std::vector<double> startP, startM, rssP, rssM;
        for (int run = 0; run < (options.switchOnly ? 0 : options.runs); ++run) {
            for (const bool ours : {true, false}) {
                const auto started = bench.start(ours ? program : options.minimal);
                if (!started)
                    fail(ours ? "the note window did not appear"
                              : "the minimal window did not appear");
                const long rss = bench.stop(*started);
                (ours ? startP : startM).push_back(started->mappedMs);
                (ours ? rssP : rssM).push_back(static_cast<double>(rss));
            }
        }
        figures.startProgram = median(startP);
        figures.startMinimal = median(startM);
        figures.rssProgram = median(rssP);
        figures.rssMinimal = median(rssM);

        // The tab switch, back and forth between the home note and the first user note,
        // each time with a letter typed into the note being left.
        if (notes > 0) {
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
            figures.switchProgram = median(switchP);
            figures.switchMinimal = median(switchM);
            figures.renameProgram = median(renameP);
            figures.renamesPerSwitch = static_cast<int>(median(renamesP));
            bench.stop(*minimal);
            bench.stop(*ours);
            ::close(watch);
        }

        std::printf("%5d notes", notes);
        if (!options.switchOnly)
            std::printf(": start-up %7.1f ms vs %6.1f ms = %.2fx; peak RSS %6.1f MiB vs "
                        "%5.1f MiB = %.2fx",
                        figures.startProgram, figures.startMinimal,
                        figures.startProgram / figures.startMinimal, figures.rssProgram / 1024,
                        figures.rssMinimal / 1024, figures.rssProgram / figures.rssMinimal);
        if (notes > 0)
            std::printf("; switch %6.1f ms (minimal %4.1f ms, file renamed at %5.1f ms, %d "
                        "file(s) written per switch)",
                        figures.switchProgram, figures.switchMinimal, figures.renameProgram,
                        figures.renamesPerSwitch);
        std::printf("\n");
        std::fflush(stdout);
        all.emplace_back(notes, figures);
    }

    // The close box with many notes, one of them just typed into: once with every note in
    // the program's own form, once with every note as another editor left it (LF line
    // ends), which a program that rewrites what it did not write in its own form must write
    // back, so that the close has every note to write.
    const int closeAt = *std::max_element(options.notes.begin(), options.notes.end()) >= 10000
                            ? 10000
                            : *std::max_element(options.notes.begin(), options.notes.end());
    double closeMs = -1;
    int closeFiles = -1;
    if (closeAt > 0 && !options.switchOnly) {
        for (const Form form : {Form::Own, Form::LineFeeds}) {
            std::vector<double> times, files;
            for (int run = 0; run < std::min(options.runs, 3); ++run) {
                QTemporaryDir directory(home.path() + QStringLiteral("/program-XXXXXX"));
                if (!fillProgramDirectory(directory.path(), QString::fromStdString(options.program),
                                          closeAt, form))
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
            const double ms = median(times);
            const int written = static_cast<int>(median(files));
            std::printf("close with %d notes %s: %.2f s, %d file(s) written\n", closeAt,
                        form == Form::Own ? "in the program's form" : "with LF line ends",
                        ms / 1000, written);
            if (written > closeFiles) {
                closeMs = ms;
                closeFiles = written;
            }
        }
    }

    std::printf("\ngoals:\n");
    std::vector<double> switches;
    for (const auto &[notes, f] : all) {
        const double start = f.startProgram / f.startMinimal;
        const double rss = f.rssProgram / f.rssMinimal;
        if (notes == 1000 && !options.switchOnly) {
            std::printf("  start-up at 1,000 notes %.2fx <= 1.3x: %s\n", start,
                        verdict(start <= 1.3));
            std::printf("  peak RSS at 1,000 notes %.2fx <= 1.1x: %s\n", rss, verdict(rss <= 1.1));
        }
        if (notes == 10000) {
            if (!options.switchOnly) {
                std::printf("  start-up at 10,000 notes %.2fx <= 3x: %s\n", start,
                            verdict(start <= 3));
                std::printf("  peak RSS at 10,000 notes %.2fx <= 1.3x: %s\n", rss,
                            verdict(rss <= 1.3));
            }
            std::printf("  tab switch at 10,000 notes %.1f ms <= 8 ms: %s\n", f.switchProgram,
                        verdict(f.switchProgram >= 0 && f.switchProgram <= 8));
        }
        if (notes > 0)
            switches.push_back(f.switchProgram);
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
    if (closeAt > 0 && !options.switchOnly)
        std::printf("  close with %d notes, the most files written (%d) %.2f s <= 3 s: %s\n",
                    closeAt, closeFiles, closeMs / 1000, verdict(closeMs >= 0 && closeMs <= 3000));
    return 0;
}
