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
    Answer show(QWidget *, const Request &request) override {
        requests.append(request);
        return answers.isEmpty() ? fallback : answers.takeFirst();
    }
    QList<Request> requests;
    QList<Answer> answers;
    Answer fallback = Answer::Cancel;
};

class RecordingUrlOpener final : public UrlOpener {
public:
    void open(const QString &address) override { opened.append(address); }
    QStringList opened;
};

class RecordingAboutBox final : public AboutBox {
public:
    void show(QWidget *, const Content &content) override { shown.append(content); }
    QList<Content> shown;
};
