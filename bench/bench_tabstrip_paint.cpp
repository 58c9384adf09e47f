// Measures the tab strip alone, offscreen, with many tabs: building the row one tab at a
// time, and selecting a tab (by program and by a click) with the repaint of the strip that
// follows. Nothing is connected to the click here, so a "switch" is the strip's share of
// the program's tab switch only; the program's own switch, start-up and memory are
// measured from outside by bench_outside.
// Run offscreen: QT_QPA_PLATFORM=offscreen bench_tabstrip_paint
// Goals for the strip on the development machine: 10,000 tabs built in under 100 ms, and
// a selection plus its repaint in under 2 ms at 10,000 tabs.
#include "tabstrip.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStyle>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

constexpr int kSwitches = 500;

double milliseconds(qint64 nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e6;
}

// Mean and worst of the samples, in milliseconds.
std::pair<double, double> summarise(const std::vector<qint64> &samples) {
    double total = 0;
    double worst = 0;
    for (const qint64 sample : samples) {
        total += milliseconds(sample);
        worst = std::max(worst, milliseconds(sample));
    }
    return {total / static_cast<double>(samples.size()), worst};
}

// Appends tabs one by one, as start-up does with the notes it finds, and includes the
// first paint of the result.
double build(TabStrip &strip, int tabs) {
    strip.clear();
    strip.repaint();
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= tabs; ++i) {
        strip.add(i, QString(), QStringLiteral("Nota %1").arg(i), 2);
    }
    strip.repaint();
    return milliseconds(timer.nsecsElapsed());
}

enum class Repaint { Whole, Pending };

std::pair<double, double> switchByProgram(TabStrip &strip, bool farAway,
                                          Repaint repaint = Repaint::Whole) {
    std::vector<qint64> samples;
    samples.reserve(kSwitches);
    QElapsedTimer timer;
    for (int i = 0; i < kSwitches; ++i) {
        // A neighbour stays in view; a tab half the row away makes the row scroll.
        const int target = farAway
                               ? (strip.selectedIndex() + strip.count() / 2 - 1) % strip.count() + 1
                               : (strip.selectedIndex() % 2 == 0 ? strip.selectedIndex() - 1
                                                                 : strip.selectedIndex() + 1);
        timer.start();
        strip.select(target);
        if (repaint == Repaint::Whole) {
            strip.repaint();
        } else {
            // Repainting one pixel makes Qt paint, at once, everything that is waiting
            // to be painted: here, what select() asked to be updated.
            strip.repaint(QRect(strip.width() - 1, strip.height() - 1, 1, 1));
        }
        samples.push_back(timer.nsecsElapsed());
    }
    return summarise(samples);
}

std::pair<double, double> switchByClick(TabStrip &strip) {
    std::vector<qint64> samples;
    samples.reserve(kSwitches);
    QElapsedTimer timer;
    for (int i = 0; i < kSwitches; ++i) {
        // A tab beside the selected one that is in view, so that the click lands on it.
        const int selected = strip.selectedIndex();
        int target = i % 2 == 0 ? selected - 1 : selected + 1;
        if (strip.tabAt(strip.tabRect(target).center()) != target) {
            target = 2 * selected - target;
        }
        const QPoint centre = strip.tabRect(target).center();
        timer.start();
        QTest::mouseClick(&strip, Qt::LeftButton, Qt::NoModifier, centre);
        strip.repaint();
        samples.push_back(timer.nsecsElapsed());
        if (strip.selectedIndex() != target) {
            std::fprintf(stderr, "click on tab %d selected %d\n", target, strip.selectedIndex());
            return {0, 0};
        }
    }
    return summarise(samples);
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);

    TabStrip strip;
    QStyle *style = QApplication::style();
    strip.setImages({style->standardIcon(QStyle::SP_DirHomeIcon),
                     style->standardIcon(QStyle::SP_FileIcon),
                     style->standardIcon(QStyle::SP_FileDialogDetailedView)});
    strip.resize(600, 400);
    strip.show();
    if (!QTest::qWaitForWindowExposed(&strip)) {
        std::fprintf(stderr, "the strip was never shown\n");
        return 1;
    }

    std::printf("style: %s\n", qPrintable(style->name()));
    build(strip, 100); // warms the font and icon caches
    const double small = build(strip, 1000);
    std::printf("build 1000 tabs: %.1f ms\n", small);
    const double large = build(strip, 10000);
    std::printf("build 10000 tabs: %.1f ms\n", large);

    strip.select(5000);
    strip.repaint();
    const auto [nearMean, nearWorst] = switchByProgram(strip, false);
    std::printf("select() a neighbouring tab + repaint, 10000 tabs: mean %.3f ms, worst %.3f ms\n",
                nearMean, nearWorst);
    const auto [farMean, farWorst] = switchByProgram(strip, true);
    std::printf("select() a far-away tab + repaint, 10000 tabs: mean %.3f ms, worst %.3f ms\n",
                farMean, farWorst);
    const auto [pendingMean, pendingWorst] = switchByProgram(strip, false, Repaint::Pending);
    std::printf("select() a neighbouring tab + the repaint it asks for, 10000 tabs: mean %.3f ms, "
                "worst %.3f ms\n",
                pendingMean, pendingWorst);
    const auto [clickMean, clickWorst] = switchByClick(strip);
    std::printf("mouse click on a tab + repaint, 10000 tabs: mean %.3f ms, worst %.3f ms\n",
                clickMean, clickWorst);

    QElapsedTimer timer;
    timer.start();
    strip.repaint();
    std::printf("full repaint, 10000 tabs: %.3f ms\n", milliseconds(timer.nsecsElapsed()));

    const bool met = large < 100 && nearMean < 2 && farMean < 2 && clickMean > 0 && clickMean < 2;
    std::printf("goals of the strip alone (build 10000 < 100 ms, selection + repaint < 2 ms): %s\n",
                met ? "met" : "NOT met");
    return met ? 0 : 1;
}
