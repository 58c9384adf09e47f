// Measures "Ir a la nota" with many notes: opening it (every name and text is
// folded once), and each keystroke of a query typed, corrected and typed
// again, from the key to the list repainted.
// Run offscreen: QT_QPA_PLATFORM=offscreen bench_gotonote [notes] [characters per note]
// Goal: under 50 ms per keystroke with 10,000 notes.
#include "gotonote.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double milliseconds(qint64 nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e6;
}

// Notes of Spanish-looking words, with accents, of about `length` characters.
std::vector<NoteFilter::Note> makeNotes(int count, int length) {
    static const char *const words[] = {"compra",   "leche",      "pan",    "reunión", "martes",
                                        "llamar",   "médico",     "año",    "niño",    "corrección",
                                        "proyecto", "casa",       "jardín", "lápiz",   "cuaderno",
                                        "viaje",    "tren",       "hotel",  "factura", "pagar",
                                        "recordar", "cumpleaños", "regalo", "libro"};
    QRandomGenerator random(20261224);
    std::vector<NoteFilter::Note> notes;
    notes.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        QString text;
        while (text.size() < length) {
            text += QString::fromUtf8(words[random.bounded(int(std::size(words)))]);
            text += random.bounded(12) == 0 ? QStringLiteral("\r\n") : QStringLiteral(" ");
        }
        notes.push_back({i < 1 ? 1 : i + 2, QStringLiteral("Nota %1").arg(i + 1), text});
    }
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
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int length = argc > 2 ? std::atoi(argv[2]) : 600;

    std::vector<NoteFilter::Note> notes = makeNotes(count, length);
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
    std::printf("notes %d of about %d characters\n", count, length);
    std::printf("  opening, folding every note  %8.2f ms\n", opening);
    std::printf("  keystroke, mean              %8.2f ms\n", typing.mean);
    std::printf("  keystroke, worst             %8.2f ms   (goal: under 50 ms)\n", typing.worst);
    std::printf("  listed at the end            %8d\n", int(dialog.listed().size()));
    return typing.worst < 50.0 ? 0 : 1;
}
