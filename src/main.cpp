#include "aboutbox.h"
#include "form1.h"
#include "instanceguard.h"
#include "messageboxes.h"
#include "programlocation.h"
#include "screenmetrics.h"
#include "spanish.h"
#include "terminationsignals.h"
#include "urlopener.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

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

} // namespace

int main(int argc, char *argv[]) {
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

    InstanceGuard instance(program.directory);

    Form1 window({&screen, program, &messages, &urls, &about, &instance});
    if (!window.Form_Load())
        return EXIT_SUCCESS;
    // A tool window does not count as the last window of the program, so its
    // closing ends the program explicitly.
    QObject::connect(&window, &Form1::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    // The end of the session takes the same way out as the close box, so a
    // note typed a second before logging out is on disk.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &window,
                     &QWidget::close);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window] { window.SaveAll(); });

    ScreenWatcher screens;
    QObject::connect(&screens, &ScreenWatcher::changed, &window, &Form1::screenChanged);

    window.show();
    return app.exec();
}
