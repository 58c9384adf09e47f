#pragma once

#include "folderwatcher.h"
#include "form1.h"
#include "instanceguard.h"
#include "messagebar.h"
#include "screenmetrics.h"
#include "scriptedservices.h"
#include "startgate.h"
#include "tabstrip.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A window over a temporary program directory, with scripted dialogs and
// fixed screen figures.
struct FormFixture {
    explicit FormFixture(float twipsPerPixel = 15.0f, float screenWidthPixels = 1280.0f)
        : metrics(twipsPerPixel, twipsPerPixel, screenWidthPixels) {}

    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

    void put(const QString &name, const QByteArray &bytes) const {
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    QByteArray get(const QString &name) const {
        QFile file(path(name));
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        return file.readAll();
    }

    // Everything in the program directory but the instance lock, which the
    // start makes and no save writes.
    QStringList files() const {
        QStringList names =
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Name);
        names.removeOne(InstanceGuard::LockFileName);
        return names;
    }

    // Claims the program directory, as the program does before it makes
    // the window, then makes the window; the claim's refusal is shown
    // through the scripted dialogs and no window is made.
    Form1 *make() {
        instance = std::make_unique<InstanceGuard>(dir.path(), locks.path());
        if (!StartGate::claim(*instance, messages, QStringLiteral("quillet-notes")))
            return nullptr;
        form =
            std::make_unique<Form1>(Form1::Services{&metrics,
                                                    {dir.path(), QStringLiteral("quillet-notes")},
                                                    &messages,
                                                    &urls,
                                                    &about,
                                                    instance.get(),
                                                    new FolderWatcher(dir.path()),
                                                    rescueDirectory(),
                                                    placeable,
                                                    timings,
                                                    placementTimings});
        return form.get();
    }

    // Creates the window and runs its start-up.
    Form1 &start() {
        if (!make())
            qFatal("the test's program directory could not be claimed");
        form->Form_Load();
        loaded = true;
        return *form;
    }

    // Where the session's end keeps what it could not write.
    QString rescueDirectory() const { return state.path() + QStringLiteral("/quillet-notes"); }

    QTemporaryDir dir;
    QTemporaryDir locks;
    QTemporaryDir state;
    FixedScreenMetrics metrics;
    ScriptedMessageBoxes messages;
    RecordingUrlOpener urls;
    RecordingAboutBox about;
    std::unique_ptr<InstanceGuard> instance;
    std::unique_ptr<Form1> form;
    bool loaded = false;
    // False for a desktop where the program cannot place its window.
    bool placeable = true;
    // The program's own; a test of the save after a pause sets a shorter one.
    NoteSession::Timings timings = NoteSession::Timings();
    // The offscreen platform places a window at once, so the waits for a
    // window manager's answers are cut short: a refused slide is owned up to
    // after 0.6 s instead of 3.
    WindowPlacement::Timings placementTimings = {100, 300, 600, 10, 50, 100};
};

// The captions of the user notes' tabs, 3 and up, in tab order.
inline QStringList userNoteCaptions(const TabStrip *strip) {
    QStringList list;
    for (int i = 3; i <= strip->count(); ++i)
        list.append(strip->caption(i));
    return list;
}

// Selects a tab as the user would: the strip moves its selection and raises
// its click.
inline void userSelects(Form1 &form, int index) {
    QVERIFY(form.TabStrip1->select(index));
    form.TabStrip1_Click();
}

// What the message bar over the editor says while it is shown; empty while
// it is closed.
inline QString barText(const Form1 &form) {
    const MessageBar *bar = form.messageBar();
    return bar->isVisibleTo(&form) ? bar->text() : QString();
}

// Shows the window and waits until it is on the screen.
inline bool shown(Form1 &form) {
    form.show();
    return QTest::qWaitForWindowExposed(&form);
}
