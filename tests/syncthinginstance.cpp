#include "syncthinginstance.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Ports handed out in this process: a port picked for one instance and
// closed again must not be picked for the next.
QSet<quint16> &portsHandedOut() {
    static QSet<quint16> ports;
    return ports;
}

// A port on 127.0.0.1 that nobody listens on now. Another program may take
// it before syncthing does; start() then finds another device answering,
// or none, and says so.
quint16 freePort() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0))
            return 0;
        const quint16 port = server.serverPort();
        if (!portsHandedOut().contains(port)) {
            portsHandedOut().insert(port);
            return port;
        }
    }
    return 0;
}

QString escaped(const QString &text) {
    return text.toHtmlEscaped();
}

} // namespace

SyncthingInstance::SyncthingInstance() = default;

SyncthingInstance::~SyncthingInstance() {
    kill();
}

QProcessEnvironment SyncthingInstance::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Everything it keeps stays in its home, and it dials 127.0.0.1
    // itself, never through a proxy of the machine's.
    env.insert(QStringLiteral("HOME"), m_home.path());
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                             "all_proxy", "ALL_PROXY", "http_proxy", "HTTP_PROXY", "https_proxy",
                             "HTTPS_PROXY", "no_proxy", "NO_PROXY", "STGUIADDRESS", "STGUIAPIKEY"})
        env.remove(QString::fromLatin1(name));
    // Syncthing runs as a monitor that starts the real process and starts
    // it again when it ends. Told that it is already monitored it runs as
    // one process, which ends with the test; --no-restart alone keeps the
    // monitor.
    env.insert(QStringLiteral("STMONITORED"), QStringLiteral("1"));
    env.insert(QStringLiteral("STNORESTART"), QStringLiteral("1"));
    env.insert(QStringLiteral("STNOUPGRADE"), QStringLiteral("1"));
    env.insert(QStringLiteral("STNODEFAULTFOLDER"), QStringLiteral("1"));
    return env;
}

bool SyncthingInstance::generate(const QString &name) {
    m_name = name;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("syncthing"));
    if (program.isEmpty()) {
        m_error = QStringLiteral("syncthing is not installed (apt-get install syncthing)");
        return false;
    }
    if (!m_home.isValid()) {
        m_error = QStringLiteral("no temporary directory for syncthing: ") + m_home.errorString();
        return false;
    }
    QProcess generator;
    generator.setProcessEnvironment(environment());
    generator.setWorkingDirectory(m_home.path());
    generator.setProcessChannelMode(QProcess::MergedChannels);
    generator.start(program, {QStringLiteral("generate"), QStringLiteral("--home=") + m_home.path(),
                              QStringLiteral("--no-default-folder")});
    if (!generator.waitForFinished(30000) || generator.exitCode() != 0) {
        m_error = QStringLiteral("syncthing generate failed: ") +
                  QString::fromLocal8Bit(generator.readAll());
        generator.kill();
        generator.waitForFinished(2000);
        return false;
    }
    const QString output = QString::fromLocal8Bit(generator.readAll());
    const QRegularExpressionMatch id =
        QRegularExpression(QStringLiteral("Device ID: ([A-Z2-7]{7}(-[A-Z2-7]{7}){7})"))
            .match(output);
    if (!id.hasMatch()) {
        m_error = QStringLiteral("syncthing generate named no device ID: ") + output;
        return false;
    }
    m_deviceId = id.captured(1);
    static const QString letters =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    m_apiKey.clear();
    for (int i = 0; i < 32; ++i)
        m_apiKey.append(letters.at(static_cast<qsizetype>(
            QRandomGenerator::global()->bounded(static_cast<int>(letters.size())))));
    m_listenPort = freePort();
    m_guiPort = freePort();
    if (m_listenPort == 0 || m_guiPort == 0) {
        m_error = QStringLiteral("no free port on 127.0.0.1");
        return false;
    }
    return true;
}

bool SyncthingInstance::configure(const QString &folderId, const QString &folderPath,
                                  const SyncthingInstance &peer, int watchDelayS, int rescanS,
                                  int maxConflicts) {
    // The whole configuration, so that none of the defaults that reach
    // outside (discovery servers, relays, UPnP, usage reports, the
    // browser) applies; what is left out takes its built-in default.
    QString config =
        QStringLiteral(
            "<configuration version=\"36\">\n"
            "    <folder id=\"%1\" label=\"%1\" path=\"%2\" type=\"sendreceive\""
            " rescanIntervalS=\"%3\" fsWatcherEnabled=\"true\" fsWatcherDelayS=\"%4\""
            " ignorePerms=\"false\" autoNormalize=\"true\">\n"
            "        <filesystemType>basic</filesystemType>\n"
            "        <device id=\"%5\" introducedBy=\"\"></device>\n"
            "        <device id=\"%6\" introducedBy=\"\"></device>\n"
            "        <minDiskFree unit=\"%\">0</minDiskFree>\n"
            "        <maxConflicts>@MAX_CONFLICTS@</maxConflicts>\n"
            "        <markerName>.stfolder</markerName>\n"
            "    </folder>\n"
            "    <device id=\"%5\" name=\"%7\" compression=\"metadata\" introducer=\"false\">\n"
            "        <address>dynamic</address>\n"
            "    </device>\n"
            "    <device id=\"%6\" name=\"%8\" compression=\"metadata\" introducer=\"false\">\n"
            "        <address>tcp://127.0.0.1:%9</address>\n"
            "    </device>\n")
            .arg(escaped(folderId), escaped(folderPath), QString::number(rescanS),
                 QString::number(watchDelayS), m_deviceId, peer.deviceId(), escaped(m_name),
                 escaped(peer.name()), QString::number(peer.listenPort())) +
        QStringLiteral("    <gui enabled=\"true\" tls=\"false\" debugging=\"false\">\n"
                       "        <address>127.0.0.1:%1</address>\n"
                       "        <apikey>%2</apikey>\n"
                       "    </gui>\n"
                       "    <options>\n"
                       "        <listenAddress>tcp://127.0.0.1:%3</listenAddress>\n"
                       "        <globalAnnounceEnabled>false</globalAnnounceEnabled>\n"
                       "        <localAnnounceEnabled>false</localAnnounceEnabled>\n"
                       "        <relaysEnabled>false</relaysEnabled>\n"
                       "        <natEnabled>false</natEnabled>\n"
                       "        <urAccepted>-1</urAccepted>\n"
                       "        <startBrowser>false</startBrowser>\n"
                       "        <autoUpgradeIntervalH>0</autoUpgradeIntervalH>\n"
                       "        <crashReportingEnabled>false</crashReportingEnabled>\n"
                       "        <announceLANAddresses>false</announceLANAddresses>\n"
                       "        <stunKeepaliveStartS>0</stunKeepaliveStartS>\n"
                       "        <reconnectionIntervalS>1</reconnectionIntervalS>\n"
                       "        <minHomeDiskFree unit=\"%\">0</minHomeDiskFree>\n"
                       "        <setLowPriority>false</setLowPriority>\n"
                       "    </options>\n"
                       "</configuration>\n")
            .arg(QString::number(m_guiPort), m_apiKey, QString::number(m_listenPort));
    config.replace(QStringLiteral("@MAX_CONFLICTS@"), QString::number(maxConflicts));
    QFile file(m_home.filePath(QStringLiteral("config.xml")));
    const QByteArray bytes = config.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        m_error = QStringLiteral("cannot write ") + file.fileName();
        return false;
    }
    return true;
}

bool SyncthingInstance::start(int timeoutMs) {
    m_process.setProcessEnvironment(environment());
    m_process.setWorkingDirectory(m_home.path());
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_home.filePath(QStringLiteral("syncthing.log")));
    // It ends with the test, however the test ends; in a process group of
    // its own, so that kill() reaches whatever it started too.
    m_process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    m_process.start(QStandardPaths::findExecutable(QStringLiteral("syncthing")),
                    {QStringLiteral("serve"), QStringLiteral("--home=") + m_home.path(),
                     QStringLiteral("--no-browser"), QStringLiteral("--no-restart"),
                     QStringLiteral("--no-upgrade"), QStringLiteral("--no-default-folder"),
                     QStringLiteral("--logflags=3")});
    if (!m_process.waitForStarted(10000)) {
        m_error = QStringLiteral("syncthing did not start: ") + m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (const auto status = get(QStringLiteral("/rest/system/status"), 2000)) {
            const QString id = status->object().value(QStringLiteral("myID")).toString();
            if (id == m_deviceId)
                return true;
            m_error =
                QStringLiteral("port %1 answers as another device, %2").arg(m_guiPort).arg(id);
            return false;
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
        QThread::msleep(100);
    }
    m_error = QStringLiteral("syncthing %1 did not answer on 127.0.0.1:%2:\n%3")
                  .arg(m_name)
                  .arg(m_guiPort)
                  .arg(logTail());
    return false;
}

void SyncthingInstance::kill() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(-static_cast<pid_t>(m_process.processId()), SIGKILL);
    m_process.waitForFinished(5000);
}

std::optional<QJsonDocument> SyncthingInstance::get(const QString &pathAndQuery,
                                                    int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.connectToHost(QHostAddress::LocalHost, m_guiPort);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return std::nullopt;
    // HTTP/1.0: the server closes the connection after its answer, which
    // tells where the answer ends.
    socket.write("GET " + pathAndQuery.toUtf8() +
                 " HTTP/1.0\r\nHost: 127.0.0.1\r\nX-API-Key: " + m_apiKey.toLatin1() + "\r\n\r\n");
    QByteArray reply;
    while (!deadline.hasExpired()) {
        reply += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState)
            break;
        socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
    reply += socket.readAll();
    const qsizetype bodyStart = reply.indexOf("\r\n\r\n");
    if (!reply.startsWith("HTTP/1.") || reply.mid(9, 3) != "200" || bodyStart < 0)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(reply.mid(bodyStart + 4), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return json;
}

bool SyncthingInstance::connectedTo(const QString &deviceId) const {
    const auto connections = get(QStringLiteral("/rest/system/connections"));
    return connections && connections->object()
                              .value(QStringLiteral("connections"))
                              .toObject()
                              .value(deviceId)
                              .toObject()
                              .value(QStringLiteral("connected"))
                              .toBool();
}

bool SyncthingInstance::inSyncWith(const QString &folderId, const QString &deviceId) const {
    const auto status = get(QStringLiteral("/rest/db/status?folder=") + folderId);
    if (!status)
        return false;
    const QJsonObject s = status->object();
    if (s.value(QStringLiteral("state")).toString() != QLatin1String("idle") ||
        s.value(QStringLiteral("needTotalItems")).toInt(-1) != 0 ||
        s.value(QStringLiteral("pullErrors")).toInt(-1) != 0)
        return false;
    const auto completion =
        get(QStringLiteral("/rest/db/completion?folder=%1&device=%2").arg(folderId, deviceId));
    if (!completion)
        return false;
    const QJsonObject c = completion->object();
    return c.value(QStringLiteral("completion")).toDouble() == 100.0 &&
           c.value(QStringLiteral("needItems")).toInt(-1) == 0 &&
           c.value(QStringLiteral("needDeletes")).toInt(-1) == 0;
}

QString SyncthingInstance::logTail(int bytes) const {
    QFile log(m_home.filePath(QStringLiteral("syncthing.log")));
    if (!log.open(QIODevice::ReadOnly))
        return QString();
    if (log.size() > bytes)
        log.seek(log.size() - bytes);
    return QString::fromLocal8Bit(log.readAll());
}
