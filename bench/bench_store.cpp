// Start-up loading and save-all with many notes, in a temporary program
// directory. Prints its figures; it is no test and asserts nothing.

#include "form1.h"
#include "notestore.h"
#include "screenmetrics.h"

#include "../tests/scriptedservices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void writeNotes(const QString &dir, int count) {
    const QByteArray text =
        "Una nota de prueba con algo de texto.\r\nSegunda linea, un poco mas larga que "
        "la primera.\r\n";
    for (int i = 0; i < count; ++i) {
        QFile file(dir + QStringLiteral("/nota %1.txt").arg(i, 5, 10, QLatin1Char('0')));
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }
    QFile home(dir + QStringLiteral("/notes"));
    if (home.open(QIODevice::WriteOnly))
        home.write("inicio\r\n");
}

double ms(const QElapsedTimer &timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FixedScreenMetrics metrics;
    ScriptedMessageBoxes messages;

    std::printf("%8s %14s %14s %16s %16s\n", "notes", "store load", "window start",
                "save unchanged", "save one changed");
    for (const int count : {10, 100, 1000, 10000}) {
        QTemporaryDir dir;
        writeNotes(dir.path(), count);

        QElapsedTimer timer;
        timer.start();
        {
            NoteStore store(dir.path());
            store.loadUserNotes(Form1::MaxUserNotes);
            store.loadHomeNote();
        }
        const double storeLoad = ms(timer);

        Form1 form(Form1::Services{&metrics,
                                   {dir.path(), QStringLiteral("quillet-notes")},
                                   &messages,
                                   nullptr,
                                   nullptr,
                                   nullptr});
        timer.restart();
        form.Form_Load();
        const double windowStart = ms(timer);

        form.SaveAll(); // writes notes.ini, the only file that is new
        timer.restart();
        form.SaveAll();
        const double unchanged = ms(timer);

        form.notes().NoteBuffer.setText(3, QStringLiteral("cambiada"));
        timer.restart();
        form.SaveAll();
        const double oneChanged = ms(timer);

        std::printf("%8d %11.2f ms %11.2f ms %13.2f ms %13.2f ms\n", count, storeLoad, windowStart,
                    unchanged, oneChanged);
    }
    return 0;
}
