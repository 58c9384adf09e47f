// The writer and the checker behind killloop.sh, which kills the writer with
// SIGKILL at random moments of its saves. Not a CTest test: it runs for
// minutes and proves a property over hundreds of runs.
//
//   killloop write DIR   loads the notes of DIR and saves them again and
//                        again, each time with the next generation of every
//                        text, printing "saved G" after each save
//   killloop check DIR SNAPSHOT G|none
//                        every note of DIR must be, byte for byte, the whole
//                        text it had before the run or of generation G or
//                        G+1 (old or new); SNAPSHOT keeps what each had
//   killloop seed DIR N  makes N notes of generation 0 and the home note

#include "notestore.h"
#include "notetexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace {

// A text that says which note and generation it is and whose length and
// filler follow from both, so a file torn anywhere cannot pass for another.
QString textOf(int note, qint64 generation) {
    const int length = static_cast<int>((note * 7919 + generation * 104729) % 30000);
    QString text = QStringLiteral("nota %1 generación %2\r\n").arg(note).arg(generation);
    text.reserve(text.size() + length + 32);
    for (int i = 0; i < length; ++i)
        text.append(QChar(u'a' + (i + note + int(generation % 26)) % 26));
    text += QStringLiteral("\r\nfin %1 %2").arg(note).arg(generation);
    return text;
}

QByteArray bytesOf(int note, qint64 generation) {
    return textOf(note, generation).toUtf8() + "\r\n";
}

QString nameOf(int note) {
    return QStringLiteral("nota%1").arg(note, 3, 10, QLatin1Char('0'));
}

int seed(const QString &dir, int count) {
    for (int note = 1; note <= count; ++note) {
        QFile file(dir + QLatin1Char('/') +
                   (note == 1 ? NoteStore::HomeNoteFile : nameOf(note) + NoteStore::NoteSuffix));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytesOf(note, 0)) < 0)
            return 2;
    }
    return 0;
}

int write(const QString &dir) {
    NoteStore store(dir);
    NoteTexts texts;
    const NoteStore::Loading loading = store.loadUserNotes(32765);
    for (std::size_t i = 0; i < loading.notes.size(); ++i)
        texts.setText(static_cast<int>(i) + 1, loading.notes[i].text);
    const NoteStore::HomeNote home = store.loadHomeNote();
    texts.setText(NoteStore::Home, home.text);
    const QRegularExpression header(QStringLiteral("^nota (\\d+) generación (\\d+)"));
    qint64 generation = 0;
    std::vector<int> notes{1};
    for (const NoteStore::UserNote &note : loading.notes)
        notes.push_back(note.name.mid(4).toInt());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const QRegularExpressionMatch match =
            header.match(texts.text(static_cast<int>(i)).value_or(QString()));
        if (match.hasMatch())
            generation = std::max(generation, match.captured(2).toLongLong());
    }
    for (;;) {
        ++generation;
        // Every way the program writes, in turn: each file flushed before its
        // rename, renamed first and flushed on the store's thread, the home
        // note's text made and written on that thread and put in place here,
        // or everything written and renamed on that thread, as a tab switch
        // does.
        const int way = static_cast<int>(generation % 4);
        for (std::size_t i = way == 2 ? 1 : 0; i < notes.size(); ++i)
            texts.setText(static_cast<int>(i), textOf(notes[i], generation));
        const SettingsFormat::Window window{9375.0f, 8850.0f, 0};
        NoteStore::SaveReport report;
        if (way >= 2) {
            const QString homeText = textOf(notes[0], generation);
            // A copy at each call, not a move: the save may ask more than once.
            // NOLINTNEXTLINE(performance-no-automatic-move)
            const auto later = [homeText] { return homeText; };
            const bool started =
                way == 2 ? store.startSave(texts, NoteStore::Home, later, window, std::nullopt, {})
                         : store.startSave(texts, NoteStore::None, {}, window, std::nullopt, {});
            if (!started)
                return 3;
            std::optional<QByteArray> made;
            report = store.finishSave(&made);
            if (made)
                texts.setUtf8(NoteStore::Home, *made);
            if (report.ok() && report.lookNeeded)
                report = store.saveAll(texts, window);
        } else {
            report = store.saveAll(texts, window, std::nullopt,
                                   way == 0 ? NoteStore::Flush::First : NoteStore::Flush::Later);
        }
        if (!report.ok())
            return 3;
        std::printf("saved %lld\n", static_cast<long long>(generation));
        std::fflush(stdout);
    }
}

// Every note must be whole, and either what it held before this run (its
// generation in `snapshotPath`) or the generation last saved or the one
// after it. The snapshot is then renewed for the next run. `saved` is -1
// when the run was killed before its first save ended: the save in flight
// then wrote the generation after the newest one on disk.
int check(const QString &dir, const QString &snapshotPath, qint64 saved) {
    QHash<QString, qint64> before;
    QFile snapshot(snapshotPath);
    if (snapshot.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : snapshot.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() == 2)
                before.insert(QString::fromUtf8(fields[0]), fields[1].toLongLong());
        }
        snapshot.close();
    }
    if (saved < 0) {
        saved = 0;
        for (const qint64 generation : std::as_const(before))
            saved = std::max(saved, generation);
    }
    const QDir folder(dir);
    int bad = 0;
    QByteArray after;
    const QRegularExpression header(QStringLiteral("^nota (\\d+) generación (\\d+)\r\n"));
    const QStringList names =
        folder.entryList({QStringLiteral("notes"), QStringLiteral("*.txt")}, QDir::Files);
    for (const QString &name : names) {
        QFile file(folder.filePath(name));
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        const QRegularExpressionMatch match = header.match(QString::fromUtf8(bytes.left(64)));
        const int note = match.hasMatch() ? match.captured(1).toInt() : 0;
        const qint64 generation = match.hasMatch() ? match.captured(2).toLongLong() : -1;
        const bool whole = match.hasMatch() && bytes == bytesOf(note, generation);
        const bool oldOrNew =
            generation == before.value(name, -2) || generation == saved || generation == saved + 1;
        if (!whole || !oldOrNew) {
            std::printf("BAD %s: %lld bytes, generation %lld, before %lld, last saved %lld%s\n",
                        qPrintable(name), static_cast<long long>(bytes.size()),
                        static_cast<long long>(generation),
                        static_cast<long long>(before.value(name, -2)),
                        static_cast<long long>(saved), whole ? "" : ", torn");
            ++bad;
        }
        after += name.toUtf8() + ' ' + QByteArray::number(generation) + '\n';
    }
    if (names.size() != before.size() && !before.isEmpty()) {
        std::printf("BAD: %lld notes where there were %lld\n", static_cast<long long>(names.size()),
                    static_cast<long long>(before.size()));
        ++bad;
    }
    if (snapshot.open(QIODevice::WriteOnly))
        snapshot.write(after);
    return bad == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 3 && args[1] == QLatin1String("write"))
        return write(args[2]);
    if (args.size() >= 5 && args[1] == QLatin1String("check"))
        return check(args[2], args[3],
                     args[4] == QLatin1String("none") ? -1 : args[4].toLongLong());
    if (args.size() >= 4 && args[1] == QLatin1String("seed"))
        return seed(args[2], args[3].toInt());
    std::fputs("usage: killloop write DIR | check DIR SNAPSHOT SAVED|none | seed DIR COUNT\n",
               stderr);
    return 64;
}
