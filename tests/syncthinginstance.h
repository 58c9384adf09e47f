#pragma once

#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// A Syncthing of the test's own, for end-to-end tests of a folder shared
// between two machines on one: its keys, configuration and database in a
// temporary directory, its sync connections and its REST API on 127.0.0.1
// only, with nothing that reaches beyond it (no discovery, relays, NAT,
// usage reports or upgrades).
class SyncthingInstance {
public:
    SyncthingInstance();
    ~SyncthingInstance();

    SyncthingInstance(const SyncthingInstance &) = delete;
    SyncthingInstance &operator=(const SyncthingInstance &) = delete;

    // Makes the keys, which give the device its ID, and picks free ports
    // for the connections and the REST API. False, with errorString(), when
    // syncthing is not installed or makes no keys.
    bool generate(const QString &name);
    QString name() const { return m_name; }
    QString deviceId() const { return m_deviceId; }
    quint16 listenPort() const { return m_listenPort; }

    // Shares `folderPath` as the folder `folderId` with one peer, which it
    // reaches at its own listening port on 127.0.0.1. Changes are looked
    // for at once through the kernel's notices (after `watchDelayS`) and by
    // a full rescan every `rescanS` seconds. Of each file it keeps at most
    // `maxConflicts` conflict copies, deleting the oldest beyond.
    bool configure(const QString &folderId, const QString &folderPath,
                   const SyncthingInstance &peer, int watchDelayS, int rescanS,
                   int maxConflicts = 10);

    // Starts it and waits until its REST API answers as this device.
    bool start(int timeoutMs);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Ends it at once: a machine switched off.
    void kill();

    // A GET of the REST API (`/rest/...?...`); nothing when it does not
    // answer with 200 and JSON within `timeoutMs`.
    std::optional<QJsonDocument> get(const QString &pathAndQuery, int timeoutMs = 5000) const;

    // Connected to the device `deviceId` now.
    bool connectedTo(const QString &deviceId) const;
    // Has scanned and pulled everything it knows of in `folderId`, and the
    // peer `deviceId` has told it that it holds all of it too.
    bool inSyncWith(const QString &folderId, const QString &deviceId) const;

    // The last lines of its log, to say why a test waited in vain.
    QString logTail(int bytes = 3000) const;
    QString errorString() const { return m_error; }

private:
    QProcessEnvironment environment() const;

    QTemporaryDir m_home; // keys, configuration, database and log
    QString m_name;
    QString m_deviceId;
    QString m_apiKey;
    quint16 m_listenPort = 0;
    quint16 m_guiPort = 0;
    QProcess m_process;
    QString m_error;
};
