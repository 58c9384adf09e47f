// The note store's own costs, in process and offscreen, without drawing: the
// start-up read, one tab switch with one note changed, and the close with
// every note changed, for 100 to 10,000 notes in a temporary program
// directory. The notes are written with LF line ends, not in the program's
// own form, as files from other editors are. Each figure is the median of
// several runs. Prints its figures; it is no test and asserts nothing. The
// window's real start-up and switch, drawing included, are measured from
// outside by the other benchmarks.

#include "form1.h"
#include "noteeditor.h"
#include "notestore.h"
#include "screenmetrics.h"
#include "tabstrip.h"

#include "../tests/scriptedservices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void writeNotes(const QString &dir, int count) {
    const QByteArray text =
        "Una nota de prueba con algo de texto.\nSegunda linea, un poco mas larga "
        "que la primera.\n";
    for (int i = 0; i < count; ++i) {
        QFile file(dir + QStringLiteral("/nota %1.txt").arg(i, 5, 10, QLatin1Char('0')));
        if (file.open(QIODevice::WriteOnly))
            file.write(text);
    }
    QFile home(dir + QStringLiteral("/notes"));
    if (home.open(QIODevice::WriteOnly))
        home.write("inicio\n");
    QFile settings(dir + QStringLiteral("/notes.ini"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write(" 9375  8850  0 \r\n");
}

double ms(const QElapsedTimer &timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

Form1::Services services(const QString &dir, const ScreenMetrics &metrics,
                         ScriptedMessageBoxes &messages) {
    return Form1::Services{&metrics, {dir, QStringLiteral("quillet-notes")}, &messages};
}

} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FixedScreenMetrics metrics;
    ScriptedMessageBoxes messages;
    constexpr int Runs = 5;

    std::printf("%8s %12s %14s %16s %18s\n", "notes", "store load", "window start",
                "switch, 1 edit", "close, all edited");
    for (const int count : {100, 1000, 10000}) {
        std::vector<double> load, start, switching, closing;
        for (int run = 0; run < Runs; ++run) {
            QTemporaryDir dir;
            writeNotes(dir.path(), count);

            QElapsedTimer timer;
            timer.start();
            {
                NoteStore store(dir.path());
                store.loadUserNotes(Form1::MaxUserNotes);
                store.loadHomeNote();
            }
            load.push_back(ms(timer));

            Form1 form(services(dir.path(), metrics, messages));
            timer.restart();
            form.Form_Load();
            start.push_back(ms(timer));

            // One note edited, then the switch to the next tab: the edited
            // note is written, nothing else is looked at.
            std::vector<double> switches;
            for (int tab = 3; tab < 3 + 9; ++tab) {
                form.TabStrip1->select(tab);
                form.TabStrip1_Click();
                form.Text1->moveCursor(QTextCursor::End);
                form.Text1->insertPlainText(QStringLiteral("!"));
                form.TabStrip1->select(tab + 1);
                timer.restart();
                form.TabStrip1_Click();
                switches.push_back(ms(timer));
            }
            switching.push_back(median(switches));

            // Every note edited, then the close's save.
            for (int slot = 3; slot < 3 + count; ++slot)
                form.session().setText(form.noteOfTab(slot), QStringLiteral("cambiada %1").arg(slot));
            timer.restart();
            form.SaveAll();
            closing.push_back(ms(timer));
        }
        std::printf("%8d %9.2f ms %11.2f ms %13.3f ms %15.1f ms\n", count, median(load),
                    median(start), median(switching), median(closing));
    }
    return 0;
}
