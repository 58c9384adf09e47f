// A year of a user's typing into the notes' history, over a clock of its own:
// 10,000 notes of about 600 characters, 20 of them edited each day in
// stretches of typing with a save every few seconds, now and then a text
// from another program, and the keep rules applied once a day. It prints the
// database's size at the end, the time a save's record() adds (median and
// slowest), the time of a day's trim, the first look at it at a start, and
// the time to open "Versiones anteriores" for a note with 1,000 versions,
// offscreen, until it is first shown whole.
// Run: bench_history [--days N] [--notes-bytes N]    (the database lives in
// a temporary directory and goes with it)
// Goal: the window opens in well under 100 ms.
#include "notehistory.h"
#include "usernotes.h"
#include "versionswindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int Notes = 10000;
constexpr int EditedADay = 20;
constexpr qint64 Second = 1000;
constexpr qint64 Minute = NoteHistory::Minute;
constexpr qint64 Day = NoteHistory::Day;

double milliseconds(qint64 nanoseconds) {
    return double(nanoseconds) / 1e6;
}

struct Figures {
    double median = 0;
    double slowest = 0;
    double p99 = 0;
};

Figures figuresOf(std::vector<qint64> samples) {
    Figures figures;
    if (samples.empty())
        return figures;
    std::sort(samples.begin(), samples.end());
    figures.median = milliseconds(samples[samples.size() / 2]);
    figures.p99 = milliseconds(samples[samples.size() * 99 / 100]);
    figures.slowest = milliseconds(samples.back());
    return figures;
}

QString fileNameOf(int note) {
    return note == 0 ? QStringLiteral("notes") : QStringLiteral("Nota %1.txt").arg(note);
}

qint64 sizeOnDisk(const QString &database) {
    qint64 bytes = 0;
    for (const char *suffix : {"", "-wal", "-shm"})
        bytes += QFileInfo(database + QLatin1String(suffix)).size();
    return bytes;
}

int daysFromArguments(int &argc, char **argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--days") == 0) {
            const int days = std::max(1, std::atoi(argv[i + 1]));
            for (int j = i; j + 2 <= argc; ++j)
                argv[j] = argv[j + 2];
            argc -= 2;
            return days;
        }
    }
    return 365;
}

} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int bytes = UserNotes::bytesFromArguments(argc, argv);
    const int days = daysFromArguments(argc, argv);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }
    const QString database = dir.filePath(QStringLiteral("history/bench.sqlite"));

    std::vector<QByteArray> texts;
    texts.reserve(Notes);
    for (int note = 0; note < Notes; ++note)
        texts.push_back(UserNotes::text(note, bytes));

    qint64 now = QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
    NoteHistory history(database, [&now] { return now; }, {});
    QRandomGenerator random(27);
    QElapsedTimer timer;
    std::vector<qint64> records;
    std::vector<qint64> trims;
    int failed = 0;
    const auto record = [&](int note, NoteHistory::Origin origin) {
        timer.start();
        if (!history.record(fileNameOf(note), texts[std::size_t(note)], origin))
            ++failed;
        records.push_back(timer.nsecsElapsed());
    };

    const qint64 firstDay = now;
    for (int day = 0; day < days; ++day) {
        now = firstDay + day * Day;
        for (int edit = 0; edit < EditedADay; ++edit) {
            // Most days go to the same few notes, as a user's do.
            const int note =
                random.bounded(4) == 0 ? int(random.bounded(Notes)) : int(random.bounded(200));
            QByteArray &text = texts[std::size_t(note)];
            now += random.bounded(10, 30) * Minute;
            // The text the note had before the first change, as it came
            // from its file.
            record(note, NoteHistory::Origin::FromOutside);
            // A stretch of half a minute to five minutes of typing, saved
            // a few seconds after each pause.
            const qint64 stretch = random.bounded(30, 300) * Second;
            for (qint64 typed = 0; typed < stretch;) {
                const qint64 pause = random.bounded(3, 8) * Second;
                typed += pause;
                now += pause;
                text += " palabra";
                if (text.size() > bytes + 400)
                    text.remove(0, 200);
                record(note, NoteHistory::Origin::WrittenHere);
            }
            if (edit == 0) {
                // Another program changes one note a day.
                QByteArray &other = texts[std::size_t(random.bounded(Notes))];
                other += " (cambiada fuera)";
                now += Minute;
                record(int(&other - texts.data()), NoteHistory::Origin::FromOutside);
            }
        }
        now = firstDay + day * Day + 23 * 60 * Minute;
        timer.start();
        history.trim(QDateTime::fromMSecsSinceEpoch(now, Qt::UTC));
        trims.push_back(timer.nsecsElapsed());
    }

    // A note with 1,000 versions kept, each a text from elsewhere.
    const int busy = 7;
    for (int version = 0; version < 1000; ++version) {
        now += Minute;
        texts[busy] += " +";
        record(busy, NoteHistory::Origin::FromOutside);
    }

    const Figures recorded = figuresOf(records);
    const Figures trimmed = figuresOf(trims);
    std::printf("history of %d days, %d notes, %d edited a day, notes of %d bytes\n", days, Notes,
                EditedADay, bytes);
    std::printf("  database on disk:        %.1f MiB (live pages %.1f MiB)\n",
                double(sizeOnDisk(database)) / (1024.0 * 1024.0),
                double(history.usedBytes()) / (1024.0 * 1024.0));
    std::printf("  record() per save:       median %.3f ms, 99th %.3f ms, slowest %.3f ms "
                "(%zu saves, %d failed)\n",
                recorded.median, recorded.p99, recorded.slowest, records.size(), failed);
    std::printf("  trim() once a day:       median %.3f ms, slowest %.3f ms\n", trimmed.median,
                trimmed.slowest);

    // The first look of a start, which checks the whole database and
    // applies the keep rules.
    std::vector<qint64> checks;
    for (int run = 0; run < 5; ++run) {
        timer.start();
        NoteHistory again(database);
        again.open();
        checks.push_back(timer.nsecsElapsed());
    }
    const Figures checked = figuresOf(checks);
    std::printf("  open() at a start:       median %.1f ms, slowest %.1f ms (off the window's "
                "thread)\n",
                checked.median, checked.slowest);

    std::vector<VersionsWindow::Note> inFolder;
    inFolder.reserve(Notes);
    for (int note = 0; note < Notes; ++note)
        inFolder.push_back({fileNameOf(note), note == 0 ? QStringLiteral("Inicio")
                                                        : QStringLiteral("Nota %1").arg(note)});
    std::vector<qint64> opens;
    int listed = 0;
    for (int run = 0; run < 11; ++run) {
        timer.start();
        VersionsWindow window({std::make_unique<VersionReader>(database), nullptr, nullptr},
                              inFolder, fileNameOf(busy), QFont(QStringLiteral("Times New Roman")));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 1;
        // The first paint of all of it, not only its mapping.
        window.repaint();
        QCoreApplication::processEvents();
        opens.push_back(timer.nsecsElapsed());
        listed = window.versionList()->count();
    }
    const Figures opened = figuresOf(opens);
    std::printf("  \"Versiones anteriores\":  median %.1f ms, slowest %.1f ms to show %d versions "
                "(goal: well under 100 ms)\n",
                opened.median, opened.slowest, listed);
    return 0;
}
