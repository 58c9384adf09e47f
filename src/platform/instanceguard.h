#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// Tells whether another instance already runs from the same program
// directory. Two copies in different directories are different programs with
// different notes, so each may run once.
//
// The lock lives in the user's runtime directory, not among the notes, and is
// named from a hash of the program directory. QLockFile records the owner's
// process id, so a lock left by a crashed or killed instance is recognised as
// stale and taken over.
//
// The instance that holds the lock also listens on a local socket beside
// it, so that a second start can ask it to come forward before it ends.
class InstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit InstanceGuard(const QString &programDirectory, const QString &lockDirectory = {});
    ~InstanceGuard() override;

    InstanceGuard(const InstanceGuard &) = delete;
    InstanceGuard &operator=(const InstanceGuard &) = delete;

    // Takes the lock if it is free. Returns true when another live instance
    // holds it. The lock is held until this object is destroyed.
    bool anotherInstanceRunning();

    QString lockFilePath() const { return m_path; }
    static QString lockFileName(const QString &programDirectory);

    // From a second start: asks the running instance to show its window.
    // Returns whether it was reached.
    bool askRunningInstanceToShow();

signals:
    // A second start asked this, the running instance, to show its window.
    void showRequested();

private:
    void listen();
    void readRequest();
    QString socketPath() const;

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
