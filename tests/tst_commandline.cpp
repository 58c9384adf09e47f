#include "commandline.h"

#include <QTest>

using Action = CommandLine::Action;
Q_DECLARE_METATYPE(CommandLine::Action)

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
};

void TestCommandLine::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("bySession");
    QTest::addColumn<QString>("invalid");
    const auto row = [](const char *name, const QStringList &arguments, Action action,
                        bool bySession = false, const QString &invalid = QString()) {
        QTest::newRow(name) << arguments << action << bySession << invalid;
    };
    row("nothing-starts", {}, Action::Start);
    row("toggle", {QStringLiteral("--toggle")}, Action::Toggle);
    row("show", {QStringLiteral("--show")}, Action::Show);
    row("autostart-is-the-sessions-start", {QStringLiteral("--autostart")}, Action::Start, true);
    row("autostart-goes-with-a-request", {QStringLiteral("--autostart"), QStringLiteral("--show")},
        Action::Show, true);
    row("help", {QStringLiteral("--help")}, Action::Help);
    row("version", {QStringLiteral("--version")}, Action::Version);
    // Asked for help, the user gets it, whatever else the line holds.
    row("help-answers-a-line-with-faults", {QStringLiteral("--nada"), QStringLiteral("--help")},
        Action::Help);
    row("unknown-option-refused", {QStringLiteral("--nada")}, Action::Invalid, false,
        QStringLiteral("--nada"));
    row("single-dash-unknown-refused", {QStringLiteral("-x")}, Action::Invalid, false,
        QStringLiteral("-x"));
    row("word-refused", {QStringLiteral("notas")}, Action::Invalid, false, QStringLiteral("notas"));
    row("lone-dash-refused", {QStringLiteral("-")}, Action::Invalid, false, QStringLiteral("-"));
    row("two-requests-refused", {QStringLiteral("--show"), QStringLiteral("--toggle")},
        Action::Invalid, false, QStringLiteral("--toggle"));
    // A session manager restarts the program at login with its own option.
    row("qt-session-is-the-sessions-start", {QStringLiteral("-session"), QStringLiteral("1a2b")},
        Action::Start, true);
    row("qt-option-with-its-value", {QStringLiteral("-display"), QStringLiteral(":1")},
        Action::Start);
    row("qt-option-with-two-dashes-and-equals", {QStringLiteral("--platform=xcb")}, Action::Start);
    row("qt-flag", {QStringLiteral("-reverse"), QStringLiteral("--toggle")}, Action::Toggle);
    row("qt-option-missing-its-value", {QStringLiteral("-display")}, Action::Invalid, false,
        QStringLiteral("-display"));
    row("qt-flag-given-a-value-refused", {QStringLiteral("-reverse=1")}, Action::Invalid, false,
        QStringLiteral("-reverse=1"));
}

void TestCommandLine::parse() {
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(bool, bySession);
    QFETCH(QString, invalid);
    const CommandLine line = CommandLine::parse(arguments);
    QCOMPARE(line.action, action);
    QCOMPARE(line.bySession, bySession);
    QCOMPARE(line.invalid, invalid);
}

QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
