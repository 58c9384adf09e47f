#include "savenotices.h"

#include "messagetexts.h"

#include <QTest>

#include <array>
#include <cerrno>
#include <cstring>

// Each save of a row is written "name:cause,name:cause" ("" when all was
// written), each cause an errno name or "readonly" (a file without write
// permission) or "missing"; what is told after it is "-" (nothing), "ok"
// ("saved again") or "<cause> <names...>".
class TestSaveNotices : public QObject {
    Q_OBJECT
private slots:
    void toldOnceAndAgainWhenSaved_data();
    void toldOnceAndAgainWhenSaved();
    void causeOf_data();
    void causeOf();
    void noticeSaysWhy_data();
    void noticeSaysWhy();
};

namespace {

NoteSession::SaveFailure failureOf(const QString &cause) {
    using Kind = NoteSession::FileCause::Kind;
    NoteSession::SaveFailure failure;
    if (cause == QLatin1String("readonly")) {
        failure.reason = NoteSession::SaveFailure::Reason::ReadOnly;
    } else if (cause == QLatin1String("changed")) {
        failure.reason = NoteSession::SaveFailure::Reason::ChangedOutside;
    } else if (cause == QLatin1String("missing")) {
        failure.cause = {Kind::Missing, 0, QStringLiteral("/x")};
    } else if (cause == QLatin1String("folder")) {
        failure.cause = {Kind::IsFolder, 0, QStringLiteral("/x")};
    } else if (cause == QLatin1String("outside")) {
        failure.cause = {Kind::OutsideFolder, 0, QStringLiteral("/x")};
    } else {
        const QHash<QString, int> numbers{
            {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EROFS", EROFS}, {"EACCES", EACCES},
            {"ENOENT", ENOENT}, {"EMFILE", EMFILE}, {"EIO", EIO}};
        failure.cause = {Kind::System, numbers.value(cause), QStringLiteral("/x")};
    }
    return failure;
}

QString causeName(SaveNotices::Cause cause) {
    switch (cause) {
    case SaveNotices::Cause::FullDisk:
        return QStringLiteral("full");
    case SaveNotices::Cause::ReadOnly:
        return QStringLiteral("readonly");
    case SaveNotices::Cause::Gone:
        return QStringLiteral("gone");
    case SaveNotices::Cause::TooManyFiles:
        return QStringLiteral("toomany");
    case SaveNotices::Cause::Other:
        return QStringLiteral("other");
    }
    return {};
}

} // namespace

void TestSaveNotices::toldOnceAndAgainWhenSaved_data() {
    QTest::addColumn<QStringList>("saves");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("saves-that-work-say-nothing") << QStringList{"", ""} << QStringList{"-", "-"};
    QTest::newRow("full-disk-told-once-then-saved-again")
        << QStringList{"Compras:ENOSPC", "Compras:ENOSPC", "Compras:ENOSPC", "", ""}
        << QStringList{"full Compras", "-", "-", "ok", "-"};
    QTest::newRow("quota-is-a-full-disk")
        << QStringList{"Inicio:EDQUOT"} << QStringList{"full Inicio"};
    QTest::newRow("every-note-named")
        << QStringList{"Inicio:ENOSPC,Compras:ENOSPC,notes.ini:ENOSPC"}
        << QStringList{"full Inicio Compras +ajustes"};
    QTest::newRow("settings-failing-anew-told-again")
        << QStringList{"Inicio:ENOSPC", "Inicio:ENOSPC,notes.ini:ENOSPC"}
        << QStringList{"full Inicio", "full Inicio +ajustes"};
    QTest::newRow("a-note-failing-anew-told-again")
        << QStringList{"Compras:ENOSPC", "Compras:ENOSPC,Ideas:ENOSPC"}
        << QStringList{"full Compras", "full Compras Ideas"};
    QTest::newRow("a-note-written-meanwhile-not-told")
        << QStringList{"Compras:ENOSPC,Ideas:ENOSPC", "Ideas:ENOSPC"}
        << QStringList{"full Compras Ideas", "-"};
    QTest::newRow("a-cause-that-changes-told-again")
        << QStringList{"Compras:ENOSPC", "Compras:EROFS"}
        << QStringList{"full Compras", "readonly Compras"};
    QTest::newRow("a-second-failure-after-saving-told-again")
        << QStringList{"Compras:ENOSPC", "", "Compras:ENOSPC"}
        << QStringList{"full Compras", "ok", "full Compras"};
    QTest::newRow("the-first-failures-cause-is-told")
        << QStringList{"Compras:EROFS,Ideas:ENOSPC"} << QStringList{"readonly Compras Ideas"};
}

void TestSaveNotices::toldOnceAndAgainWhenSaved() {
    QFETCH(QStringList, saves);
    QFETCH(QStringList, told);
    SaveNotices notices;
    for (qsizetype i = 0; i < saves.size(); ++i) {
        std::vector<NoteSession::SaveFailure> failures;
        QStringList names;
        for (const QString &each : saves[i].split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList parts = each.split(QLatin1Char(':'));
            // The window's settings are no note's.
            const bool settings = parts[0] == QLatin1String("notes.ini");
            NoteSession::SaveFailure failure = failureOf(parts[1]);
            failure.fileName = parts[0];
            failure.note = settings ? NoteSession::NoNote : NoteSession::NoteId(i + 1);
            failures.push_back(failure);
            names.append(settings ? QString() : parts[0]);
        }
        const std::optional<SaveNotices::Notice> notice = notices.afterSave(failures, names);
        QString said = QStringLiteral("-");
        if (notice && notice->savedAgain)
            said = QStringLiteral("ok");
        else if (notice)
            said = (QStringList{causeName(notice->cause)} + notice->notes +
                    (notice->settings ? QStringList{"+ajustes"} : QStringList()))
                       .join(QLatin1Char(' '));
        QVERIFY2(said == told[i], qPrintable(QStringLiteral("save %1: %2").arg(i).arg(said)));
    }
}

void TestSaveNotices::causeOf_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("cause");
    QTest::newRow("no-room") << "ENOSPC"
                             << "full";
    QTest::newRow("read-only-disk") << "EROFS"
                                    << "readonly";
    QTest::newRow("folder-not-writable") << "EACCES"
                                         << "readonly";
    QTest::newRow("file-without-write-permission") << "readonly"
                                                   << "readonly";
    QTest::newRow("folder-gone") << "ENOENT"
                                 << "gone";
    QTest::newRow("file-gone") << "missing"
                               << "gone";
    QTest::newRow("no-descriptor-left") << "EMFILE"
                                        << "toomany";
    QTest::newRow("disk-error-told-as-it-is") << "EIO"
                                              << "other";
    QTest::newRow("changed-outside") << "changed"
                                     << "other";
}

void TestSaveNotices::causeOf() {
    QFETCH(QString, failure);
    QFETCH(QString, cause);
    QCOMPARE(causeName(SaveNotices::causeOf(failureOf(failure))), cause);
}

void TestSaveNotices::noticeSaysWhy_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("why");
    QTest::newRow("full-disk") << "ENOSPC"
                               << "el disco está lleno";
    std::array<char, 256> words{};
    QTest::newRow("disk-error-in-the-systems-words")
        << "EIO" << QString::fromLocal8Bit(strerror_r(EIO, words.data(), words.size()));
    // Failures that carry no error number are told by their kind, never
    // by the words for error number 0.
    QTest::newRow("changed-outside")
        << "changed"
        << "el archivo cambió fuera del programa y no se pudo leer ni guardar aparte";
    QTest::newRow("a-folder-in-the-notes-place") << "folder"
                                                 << "es una carpeta";
    QTest::newRow("a-link-out-of-the-folder")
        << "outside"
        << "es un enlace a un archivo fuera de la carpeta de las notas; no se escribe en él";
}

void TestSaveNotices::noticeSaysWhy() {
    QFETCH(QString, failure);
    QFETCH(QString, why);
    SaveNotices notices;
    NoteSession::SaveFailure failed = failureOf(failure);
    failed.fileName = QStringLiteral("compras.txt");
    failed.note = NoteSession::NoteId(1);
    const std::optional<SaveNotices::Notice> notice =
        notices.afterSave({failed}, {QStringLiteral("compras")});
    QVERIFY(notice);
    QCOMPARE(MessageTexts::saveNotice(*notice),
             QStringLiteral("No se puede guardar la nota «compras»: %1. Lo escrito sigue en la "
                            "ventana y se guardará en cuanto se pueda.")
                 .arg(why));
}

QTEST_APPLESS_MAIN(TestSaveNotices)
#include "tst_savenotices.moc"
