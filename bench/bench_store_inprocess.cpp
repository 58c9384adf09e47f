// The note store's own costs, in process and offscreen, without drawing: the
// start-up read, one tab switch with one note changed, and the close with
// every note changed, for 100 to 10,000 notes in a temporary program
// directory. The notes are like a user's (about 600 characters of Spanish
// text over several lines, CR LF line ends, UTF-8, a different text for
// each), in the program's own form; --line-feeds writes them as other editors
// leave them. Each figure is the median of several runs, with the fastest and
// the slowest run beside it. Prints its figures; it is no test and asserts
// nothing. The window's real start-up and switch, drawing included, are
// measured from outside by the other benchmarks; bench_outside runs this one
// with --close-only for the close with every note changed, which no user's
// hand can bring about from outside in a benchmark's time.
//
//   bench_store_inprocess [--notes 100,1000,10000] [--runs N] [--notes-bytes N]
//                         [--line-feeds] [--close-only]

#include "form1.h"
#include "noteeditor.h"
#include "notestore.h"
#include "screenmetrics.h"
#include "tabstrip.h"
#include "usernotes.h"

#include "../tests/scriptedservices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Options {
    std::vector<int> notes{100, 1000, 10000};
    int runs = 5;
    int bytes = UserNotes::DefaultBytes;
    bool lineFeeds = false;
    bool closeOnly = false;
};

Options parse(int argc, char **argv) {
    Options options;
    options.bytes = UserNotes::bytesFromArguments(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--notes") == 0 && i + 1 < argc) {
            options.notes.clear();
            for (const QByteArray &n : QByteArray(argv[++i]).split(','))
                options.notes.push_back(std::max(1, n.toInt()));
        } else if (std::strcmp(arg, "--runs") == 0 && i + 1 < argc) {
            options.runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(arg, "--line-feeds") == 0) {
            options.lineFeeds = true;
        } else if (std::strcmp(arg, "--close-only") == 0) {
            options.closeOnly = true;
        } else {
            std::fprintf(stderr, "usage: bench_store_inprocess [--notes 100,1000,10000] "
                                 "[--runs N] [--notes-bytes N] [--line-feeds] [--close-only]\n");
            std::exit(2); // NOLINT(concurrency-mt-unsafe): read before any thread starts
        }
    }
    return options;
}

void writeNotes(const QString &dir, int count, const Options &options) {
    for (int i = 0; i < count; ++i) {
        QFile file(dir + QStringLiteral("/Nota %1.txt").arg(i, 5, 10, QLatin1Char('0')));
        if (file.open(QIODevice::WriteOnly))
            file.write(options.lineFeeds ? UserNotes::textWithLineFeeds(i, options.bytes)
                                         : UserNotes::text(i, options.bytes));
    }
    QFile home(dir + QStringLiteral("/notes"));
    if (home.open(QIODevice::WriteOnly))
        home.write(UserNotes::text(-1, options.bytes));
    QFile settings(dir + QStringLiteral("/notes.ini"));
    if (settings.open(QIODevice::WriteOnly))
        settings.write(" 9375  8850  0 \r\n");
}

double ms(const QElapsedTimer &timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

struct Spread {
    double median = 0, least = 0, most = 0;
};

Spread spread(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const size_t mid = samples.size() / 2;
    return {samples.size() % 2 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2,
            samples.front(), samples.back()};
}

// "12.34 [11.90-13.02]": the median and the fastest and slowest runs.
void print(const Spread &s, int decimals) {
    std::printf(" %8.*f [%.*f-%.*f]", decimals, s.median, decimals, s.least, decimals, s.most);
}

Form1::Services services(const QString &dir, const ScreenMetrics &metrics,
                         ScriptedMessageBoxes &messages) {
    return Form1::Services{&metrics, {dir, QStringLiteral("quillet-notes")}, &messages};
}

} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Options options = parse(argc, argv);
    FixedScreenMetrics metrics;
    ScriptedMessageBoxes messages;

    std::printf("notes of about %d bytes, %s line ends; medians of %d runs [fastest-slowest], "
                "in ms\n",
                options.bytes, options.lineFeeds ? "LF" : "CR LF", options.runs);
    if (options.closeOnly)
        std::printf("%8s %30s %8s\n", "notes", "close, all edited", "written");
    else
        std::printf("%8s %26s %26s %26s %30s\n", "notes", "store load", "window start",
                    "switch, 1 edit", "close, all edited");
    for (const int count : options.notes) {
        std::vector<double> load, start, switching, closing;
        int written = 0;
        for (int run = 0; run < options.runs; ++run) {
            QTemporaryDir dir;
            writeNotes(dir.path(), count, options);

            QElapsedTimer timer;
            if (!options.closeOnly) {
                timer.start();
                NoteStore store(dir.path());
                store.loadUserNotes(Form1::MaxUserNotes);
                store.loadHomeNote();
                load.push_back(ms(timer));
            }

            Form1 form(services(dir.path(), metrics, messages));
            timer.start();
            form.Form_Load();
            start.push_back(ms(timer));

            // One note edited, then the switch to the next tab: the edited
            // note is written, nothing else is looked at.
            if (!options.closeOnly) {
                std::vector<double> switches;
                const int last = std::min(3 + 9, 2 + count);
                for (int tab = 3; tab < last; ++tab) {
                    form.TabStrip1->select(tab);
                    form.TabStrip1_Click();
                    form.Text1->moveCursor(QTextCursor::End);
                    form.Text1->insertPlainText(QStringLiteral("!"));
                    form.TabStrip1->select(tab + 1);
                    timer.restart();
                    form.TabStrip1_Click();
                    switches.push_back(ms(timer));
                }
                if (!switches.empty())
                    switching.push_back(spread(switches).median);
            }

            // Every note edited as a user edits, a line added to its text,
            // then the close's save.
            const int writesBefore = form.session().writes();
            for (int slot = 3; slot < 3 + count; ++slot)
                form.session().setText(form.noteOfTab(slot),
                                       form.noteText(slot) +
                                           QStringLiteral("Añadido después: llamar otra vez.\r\n"));
            // The close takes the editor's text into the note shown.
            form.Text1->setText(form.noteText(form.notes().CurrentTab));
            timer.restart();
            form.SaveAll();
            closing.push_back(ms(timer));
            written = form.session().writes() - writesBefore;
        }
        std::printf("%8d", count);
        if (!options.closeOnly) {
            print(spread(load), 2);
            print(spread(start), 2);
            if (switching.empty())
                std::printf(" %26s", "-");
            else
                print(spread(switching), 3);
        }
        print(spread(closing), 1);
        std::printf(" %8d\n", written);
        std::fflush(stdout);
    }
    return 0;
}
