// Measures "Ir a la nota" with many notes: opening it (every name and text is
// folded once), and each keystroke of a query typed, corrected and typed
// again, from the key to the list repainted.
// Run offscreen: QT_QPA_PLATFORM=offscreen bench_gotonote [notes] [--notes-bytes N]
// The notes are like a user's: about 600 characters of Spanish text over several lines.
// Goal: under 50 ms per keystroke with 10,000 notes.
#include "gotonote.h"
#include "usernotes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double milliseconds(qint64 nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e6;
}

// Notes like a user's, each with a text of its own (see usernotes.h), in the
// form the window keeps them: CR LF line ends.
std::vector<NoteFilter::Note> makeNotes(int count, int bytes) {
    std::vector<NoteFilter::Note> notes;
    notes.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        notes.push_back({i < 1 ? 1 : i + 2, QStringLiteral("Nota %1").arg(i + 1),
                         QString::fromUtf8(UserNotes::text(i, bytes))});
    return notes;
}

struct Summary {
    double mean = 0;
    double worst = 0;
};

Summary summarise(const std::vector<double> &samples) {
    Summary s;
    for (const double sample : samples) {
        s.mean += sample;
        s.worst = std::max(s.worst, sample);
    }
    s.mean /= static_cast<double>(std::max<std::size_t>(1, samples.size()));
    return s;
}

} // namespace

int main(int argc, char *argv[]) {
    const int bytes = UserNotes::bytesFromArguments(argc, argv);
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;

    std::vector<NoteFilter::Note> notes = makeNotes(count, bytes);
    QElapsedTimer timer;
    timer.start();
    GoToNote dialog(std::move(notes));
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return 1;
    const double opening = milliseconds(timer.nsecsElapsed());

    // Typed, one letter taken back (the whole list is searched again), and
    // typed on; then a word that is found only in the texts.
    const struct {
        Qt::Key key;
        char letter;
    } keys[] = {{Qt::Key_R, 'r'},       {Qt::Key_E, 'e'},       {Qt::Key_U, 'u'},
                {Qt::Key_N, 'n'},       {Qt::Key_Backspace, 0}, {Qt::Key_Backspace, 0},
                {Qt::Key_C, 'c'},       {Qt::Key_O, 'o'},       {Qt::Key_R, 'r'},
                {Qt::Key_Backspace, 0}, {Qt::Key_Backspace, 0}, {Qt::Key_Backspace, 0},
                {Qt::Key_Backspace, 0}, {Qt::Key_Backspace, 0}, {Qt::Key_N, 'n'},
                {Qt::Key_I, 'i'},       {Qt::Key_N, 'n'},       {Qt::Key_O, 'o'},
                {Qt::Key_Space, ' '},   {Qt::Key_Z, 'z'}};
    std::vector<double> samples;
    for (const auto &k : keys) {
        timer.restart();
        QTest::keyClick(dialog.queryField(), k.key);
        dialog.list()->viewport()->repaint();
        samples.push_back(milliseconds(timer.nsecsElapsed()));
    }
    const Summary typing = summarise(samples);
    std::printf("notes %d of about %d bytes\n", count, bytes);
    std::printf("  opening, folding every note  %8.2f ms\n", opening);
    std::printf("  keystroke, mean              %8.2f ms\n", typing.mean);
    std::printf("  keystroke, worst             %8.2f ms   (goal: under 50 ms)\n", typing.worst);
    std::printf("  listed at the end            %8d\n", int(dialog.listed().size()));
    return typing.worst < 50.0 ? 0 : 1;
}
