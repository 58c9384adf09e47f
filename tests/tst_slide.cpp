#include "dockcontroller.h"

#include <QTest>

using Phase = DockController::Phase;
using Cue = DockController::Cue;

// The slide's phases, as the window manager's answers, the bounds for them
// and the watch over the arrival move it on. Nothing here needs a display:
// the window's side of each phase is tried on every window manager by the
// desktop tests.
class TestSlide : public QObject {
    Q_OBJECT
private slots:
    void phases_data();
    void phases();
};

void TestSlide::phases_data() {
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<Cue>("cue");
    QTest::addColumn<Phase>("next");

    QTest::newRow("own-state-ended-asks-the-window-manager")
        << Phase::Restoring << Cue::Answered << Phase::Leaving;
    QTest::newRow("states-ended-unmaps") << Phase::Leaving << Cue::Answered << Phase::Unmapping;
    QTest::newRow("released-window-is-retyped")
        << Phase::Unmapping << Cue::Answered << Phase::Retyped;
    QTest::newRow("retyped-window-is-mapped") << Phase::Retyped << Cue::Answered << Phase::Mapping;
    QTest::newRow("mapped-window-is-watched") << Phase::Mapping << Cue::Answered << Phase::Arriving;

    // A window manager that does not answer holds no phase up.
    QTest::newRow("unanswered-restore-goes-on")
        << Phase::Restoring << Cue::TimedOut << Phase::Leaving;
    QTest::newRow("unanswered-states-go-on") << Phase::Leaving << Cue::TimedOut << Phase::Unmapping;
    QTest::newRow("unanswered-release-goes-on")
        << Phase::Unmapping << Cue::TimedOut << Phase::Retyped;
    QTest::newRow("unanswered-mapping-goes-on")
        << Phase::Mapping << Cue::TimedOut << Phase::Arriving;

    QTest::newRow("arrival-ends-the-slide") << Phase::Arriving << Cue::Arrived << Phase::Still;
    QTest::newRow("refusal-ends-the-slide") << Phase::Arriving << Cue::Refused << Phase::Still;
    // Answers that come after the mapping change nothing; only the watch
    // ends an arrival.
    QTest::newRow("late-answer-leaves-the-watch")
        << Phase::Arriving << Cue::Answered << Phase::Arriving;
    QTest::newRow("late-bound-leaves-the-watch")
        << Phase::Arriving << Cue::TimedOut << Phase::Arriving;
    // The watch of an earlier slide ends while a new one unmaps the window:
    // the new slide goes on by its own answers.
    QTest::newRow("earlier-arrival-skips-no-unmapping")
        << Phase::Unmapping << Cue::Arrived << Phase::Unmapping;
    QTest::newRow("earlier-refusal-skips-no-mapping")
        << Phase::Mapping << Cue::Refused << Phase::Mapping;
    QTest::newRow("still-window-ignores-answers") << Phase::Still << Cue::Answered << Phase::Still;
    QTest::newRow("still-window-ignores-arrivals") << Phase::Still << Cue::Arrived << Phase::Still;
}

void TestSlide::phases() {
    QFETCH(Phase, phase);
    QFETCH(Cue, cue);
    QFETCH(Phase, next);
    QCOMPARE(DockController::next(phase, cue), next);
}

QTEST_APPLESS_MAIN(TestSlide)
#include "tst_slide.moc"
