// The editor alone, offscreen, holding a 1 MB note like a user's: each key
// typed into one line, from the press to the editor painted again. A letter
// that makes its line wrap once more changes the line's height, which is
// where the editor may do work in the size of the whole note.
// Run offscreen: QT_QPA_PLATFORM=offscreen bench_typing_inprocess [keys] [--at-wrap]
// [--notes-bytes N]
// The editor has the window's size and font, so its lines wrap as the user's do.
#include "noteeditor.h"
#include "usernotes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

double milliseconds(qint64 nanoseconds) {
    return static_cast<double>(nanoseconds) / 1e6;
}

// The process's resident memory, in MiB.
double residentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
    }
    return 0;
}

struct Key {
    double handled = 0; // the key event, to its return
    double painted = 0; // then the paint it asked for
    bool wrapped = false;
};

} // namespace

int main(int argc, char *argv[]) {
    int bytes = UserNotes::bytesFromArguments(argc, argv);
    if (bytes == UserNotes::DefaultBytes)
        bytes = 1 << 20;
    // --at-wrap: the letter is typed where it wraps its line and taken back,
    // again and again, so that every key changes the line's height.
    bool atWrap = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--at-wrap") == 0) {
            atWrap = true;
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            break;
        }
    }
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 400;

    NoteEditor editor;
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPointSizeF(8.25);
    font.setWeight(QFont::Bold);
    editor.setFont(font);
    // The editor fills the window's tab strip, in a window of 9375 by 8850 twips.
    editor.resize(605, 545);
    // As in the window, the large note is shown in an editor already up, the
    // home note's, by a click on its tab.
    editor.setText(QString::fromUtf8(UserNotes::text(-1)));
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor))
        return 1;
    const QString large = QString::fromUtf8(UserNotes::text(0, bytes));
    const double residentBefore = residentMiB();
    QElapsedTimer shown;
    shown.start();
    editor.setText(large);
    QCoreApplication::processEvents();
    const double showMs = milliseconds(shown.nsecsElapsed());
    const double residentGrowth = residentMiB() - residentBefore;
    // A line in the middle of the view, where the user clicks.
    QTextCursor cursor = editor.cursorForPosition(QPoint(240, 220));
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(cursor);
    QCoreApplication::processEvents();
    auto type = [&editor](Qt::Key code, const QString &text) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QApplication::sendEvent(&editor, &press);
        QApplication::sendEvent(&editor, &release);
    };
    if (atWrap) {
        const int lines = editor.textCursor().block().lineCount();
        while (editor.textCursor().block().lineCount() == lines)
            type(Qt::Key_X, QStringLiteral("x"));
        type(Qt::Key_Backspace, QString());
        QCoreApplication::processEvents();
    }

    std::vector<Key> keys;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        const int linesBefore = editor.textCursor().block().lineCount();
        const bool back = atWrap && i % 2 == 1;
        const Qt::Key code = back ? Qt::Key_Backspace : Qt::Key_X;
        const QString text = back ? QString() : QStringLiteral("x");
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        timer.start();
        QApplication::sendEvent(&editor, &press);
        Key key;
        key.handled = milliseconds(timer.nsecsElapsed());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        key.painted = milliseconds(timer.nsecsElapsed());
        QApplication::sendEvent(&editor, &release);
        key.wrapped = editor.textCursor().block().lineCount() != linesBefore;
        keys.push_back(key);
    }

    // The text taken at the end of a pause, a key typed before each.
    std::vector<double> taken;
    for (int i = 0; i < 15; ++i) {
        type(Qt::Key_X, QStringLiteral("x"));
        QCoreApplication::processEvents();
        timer.start();
        const std::function<QString()> later = editor.textLater();
        taken.push_back(milliseconds(timer.nsecsElapsed()));
    }
    std::sort(taken.begin(), taken.end());

    auto report = [&](const char *what, bool wrapped) {
        std::vector<double> handled, painted;
        for (const Key &key : keys) {
            if (key.wrapped == wrapped) {
                handled.push_back(key.handled);
                painted.push_back(key.painted);
            }
        }
        if (handled.empty())
            return;
        std::sort(handled.begin(), handled.end());
        std::sort(painted.begin(), painted.end());
        std::printf("%-24s %4zu keys: handled median %.3f ms, slowest %.3f ms; painted median "
                    "%.3f ms, slowest %.3f ms\n",
                    what, handled.size(), handled[handled.size() / 2], handled.back(),
                    painted[painted.size() / 2], painted.back());
    };
    std::printf("1 MB note: %d lines, %d shown as %d, shown and painted in %.1f ms, "
                "%.1f MiB more resident\n",
                editor.document()->blockCount(), editor.document()->lineCount(),
                editor.verticalScrollBar()->maximum(), showMs, residentGrowth);
    std::printf("text taken for a save: median %.3f ms, slowest %.3f ms\n", taken[taken.size() / 2],
                taken.back());
    report("key, same line height", false);
    report("key, one more line", true);
    return 0;
}
