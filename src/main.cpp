#include "aboutbox.h"
#include "activation.h"
#include "commandline.h"
#include "folderwatcher.h"
#include "form1.h"
#include "instanceguard.h"
#include "messageboxes.h"
#include "messagetexts.h"
#include "nativewindow.h"
#include "programlocation.h"
#include "screenmetrics.h"
#include "spanish.h"
#include "startgate.h"
#include "statefolder.h"
#include "terminationsignals.h"
#include "urlopener.h"

#include <QApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <malloc.h>

namespace {

// Qt would abort with a long complaint about its platform plugin; a user who
// started the program from a text console deserves one clear line instead.
bool displayAvailable() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Wayland lets no program place its own window, and docking is what the
// window is for; through XWayland it can. A platform the user chose stands.
void preferX11UnderWayland() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

// The window whose notes must reach the disk if the program is ended by
// exit() from inside the toolkit: Qt's X11 support calls exit(1) when the
// connection to the display breaks (the X server or XWayland went away), and
// no event, close or quit reaches the window then.
Form1 *g_windowToSaveAtExit = nullptr;

void saveAtExit() {
    Form1 *window = std::exchange(g_windowToSaveAtExit, nullptr);
    // Qt calls exit() on the window's own thread; from any other thread the
    // window's text cannot be read safely, and nothing is done.
    if (window && QThread::currentThread() == window->thread())
        window->saveBeforeExit();
}

} // namespace

int main(int argc, char *argv[]) {
    // An arena for the window's thread, one each for Qt's X11 reader and
    // D-Bus threads, and one for the thread that lists the notes at
    // start-up: with fewer, the lister takes the window's arena and each
    // waits on the other for every allocation while the controls are built
    // (about 9 ms of the start at 10,000 notes). The lister gives back what
    // it no longer holds once it is done, and its helpers allocate nothing.
    // Set while this is the only thread, as mallopt needs.
    mallopt(M_ARENA_MAX, 4); // NOLINT(concurrency-mt-unsafe)
    TerminationSignals::resetInherited();

    // The options come first: --help and --version need no display and
    // touch no note, lock or window.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLine command = CommandLine::parse(arguments);
    switch (command.action) {
    case CommandLine::Action::Help:
        std::fputs(CommandLine::usage().toLocal8Bit().constData(), stdout);
        return EXIT_SUCCESS;
    case CommandLine::Action::Version:
        std::fputs(CommandLine::version(QStringLiteral(QUILLET_VERSION)).toLocal8Bit().constData(),
                   stdout);
        return EXIT_SUCCESS;
    case CommandLine::Action::Invalid:
        std::fprintf(stderr, "quillet-notes: opción no válida: «%s»\n\n%s",
                     command.invalid.toLocal8Bit().constData(),
                     CommandLine::usage().toLocal8Bit().constData());
        return 2;
    case CommandLine::Action::Start:
    case CommandLine::Action::Show:
    case CommandLine::Action::Toggle:
        break;
    }
    const Activation activation = Activation::fromEnvironment();
    const bool request = command.action == CommandLine::Action::Show ||
                         command.action == CommandLine::Action::Toggle;
    const InstanceGuard::Request asked = command.action == CommandLine::Action::Toggle
                                             ? InstanceGuard::Request::Toggle
                                             : InstanceGuard::Request::Show;
    // A key bound to --toggle must answer at once: the running program is
    // asked before anything else is made, and this start ends there.
    if (request && InstanceGuard(ProgramLocation::ofRunningExecutable().directory)
                       .askRunningInstance(asked, activation))
        return EXIT_SUCCESS;

    if (!displayAvailable()) {
        std::fputs("quillet-notes: no hay ninguna pantalla gráfica (DISPLAY está vacía); "
                   "inicie el programa desde una sesión de escritorio.\n",
                   stderr);
        return EXIT_FAILURE;
    }

    preferX11UnderWayland();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillet-notes"));
    QApplication::setDesktopFileName(QStringLiteral("quillet-notes"));
    installSpanishTranslations(app);

    QtScreenMetrics screen;
    QtMessageBoxes messages;
    DesktopUrlOpener urls;
    QtAboutBox about;
    const ProgramLocation program = ProgramLocation::ofRunningExecutable();

    // The notes are claimed once, before anything of them is read: a second
    // start reads and writes nothing.
    InstanceGuard instance(program.directory);
    if (!StartGate::claim(instance, messages, program.baseName,
                          {asked, activation, request, command.bySession}))
        return EXIT_SUCCESS;
    // Made now, and watching from the moment the notes' lister starts, before
    // it lists the folder, so that no change made meanwhile is missed.
    auto *watcher =
        new FolderWatcher(program.directory, FolderWatcher::Timings(), FolderWatcher::Start::Later);

    // A native Wayland client cannot place its own window: the program is
    // a plain note pad there, and says so once.
    const bool placeable = !NativeWindow::onNativeWayland();
    if (!placeable)
        std::fprintf(stderr, "quillet-notes: %s\n", qPrintable(Form1::NoPlacing));

    // The rescue copies, the reserve and their list are this program
    // folder's own, in a state folder of the user's own.
    const StateFolder::Choice state =
        StateFolder::choose(StateFolder::ofProcess(), program.directory);
    const QString stateNotice = MessageTexts::stateFolderRefused(state);
    if (!stateNotice.isEmpty())
        std::fprintf(stderr, "quillet-notes: %s\n", qPrintable(stateNotice));

    Form1::Services services{&screen,   program, &messages,       &urls,    &about,
                             &instance, watcher, state.directory, placeable};
    services.stateNotice = stateNotice;
    services.lastPlaceDirectory = state.lastPlace;
    Form1 window(services);
    window.Form_Load();
    // A tool window does not count as the last window of the program, so its
    // closing ends the program explicitly.
    QObject::connect(&window, &Form1::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    // The end of the session saves what it can and never asks: a logout or
    // an update that waits for the program must not wait on a question.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &window,
                     &Form1::endSession);
    // The session manager's save comes at a logout and at checkpoints
    // after which the session goes on, so it saves without closing; its
    // "die" then quits the program.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, &Form1::commitSession);
    g_windowToSaveAtExit = &window;
    std::atexit(saveAtExit);

    ScreenWatcher screens;
    QObject::connect(&screens, &ScreenWatcher::changed, &window, &Form1::screenChanged);

    if (request) {
        // --show and --toggle with no program running start it, docked
        // whatever its last state, and in front.
        window.comeForward(activation);
    } else if (command.bySession) {
        // At login the window opens where it was left, and the keyboard
        // stays with whatever the user has already started typing into.
        NativeWindow shownQuietly(&window);
        shownQuietly.setShownWithoutFocus(true);
        window.show();
        shownQuietly.setShownWithoutFocus(false);
    } else {
        // Started by the user: a docked window is what they came for.
        window.show();
        if (window.notes().Collapsed == 0)
            window.takeFocus(activation);
    }
    const int status = QApplication::exec();
    // However the event loop ended, nothing typed stays behind; after a
    // close or the session's end this finds nothing left to do.
    g_windowToSaveAtExit = nullptr;
    window.saveBeforeExit();
    return status;
}
