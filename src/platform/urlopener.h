#pragma once

#include <QList>
#include <QString>

#include <functional>

class QObject;
class QProcess;

// Opens a web address with the desktop's default handler. The address is
// passed on as the exact string given, already percent-encoded.
class UrlOpener {
public:
    // Called later, on the user-interface thread, when no program could open
    // the address; never after `context` is gone.
    using Failed = std::function<void(const QString &address)>;

    virtual ~UrlOpener() = default;
    virtual void open(const QString &address, QObject *context, Failed failed) = 0;
};

class DesktopUrlOpener final : public UrlOpener {
public:
    ~DesktopUrlOpener() override;
    void open(const QString &address, QObject *context, Failed failed) override;
    // Openers started and not yet finished.
    int running() const { return static_cast<int>(m_running.size()); }

private:
    QList<QProcess *> m_running;
};
