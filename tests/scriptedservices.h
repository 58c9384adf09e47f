#pragma once

#include "aboutbox.h"
#include "messageboxes.h"
#include "urlopener.h"

#include <QList>
#include <QString>
#include <QStringList>

// Stand-ins for the dialogs and the URL opener: they record what the window
// asked and answer from a script.
class ScriptedMessageBoxes final : public MessageBoxes {
public:
    Answer show(QWidget *owner, const Request &request) override {
        requests.append(request);
        if (passTo)
            return passTo->show(owner, request);
        return answers.isEmpty() ? fallback : answers.takeFirst();
    }
    QList<Request> requests;
    // Where set, the real dialog is shown and answers instead of the script.
    MessageBoxes *passTo = nullptr;
    QList<Answer> answers;
    Answer fallback = Answer::Cancel;
};

// Every address "opens" unless `browserMissing`, when the failure comes back
// as the desktop's opener would report it.
class RecordingUrlOpener final : public UrlOpener {
public:
    void open(const QString &address, QObject *, Failed failed) override {
        opened.append(address);
        if (browserMissing && failed)
            failed(address);
    }
    QStringList opened;
    bool browserMissing = false;
};

class RecordingAboutBox final : public AboutBox {
public:
    void show(QWidget *, const Content &content) override { shown.append(content); }
    QList<Content> shown;
};
