#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGHUP and SIGINT into a Qt signal, so that a logout, a
// shutdown or Ctrl+C at a terminal closes the window the ordinary way and
// saves what was typed. The handler only writes a byte to a pipe; the work
// happens in the event loop.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // Gives SIGTERM, SIGHUP and SIGINT their default action and unblocks
    // them. A program that started this one may have left them ignored or
    // blocked (a compositor's autostart did), and the session's end would
    // then never reach the save. Called first thing, before Qt starts any
    // thread, so that every thread inherits the unblocked mask and a signal
    // during start-up ends the program rather than being lost.
    static void resetInherited();

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
