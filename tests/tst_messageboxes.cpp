#include "messageboxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

using Answer = MessageBoxes::Answer;
using Buttons = MessageBoxes::Buttons;
using Icon = MessageBoxes::Icon;

Q_DECLARE_METATYPE(MessageBoxes::Answer)
Q_DECLARE_METATYPE(MessageBoxes::Buttons)
Q_DECLARE_METATYPE(MessageBoxes::Icon)

namespace {

// Runs `inspect` on the message box once it is up, from inside its modal
// loop.
void whenBoxShows(const std::function<void(QMessageBox *)> &inspect) {
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, inspect] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        timer->stop();
        timer->deleteLater();
        inspect(box);
    });
    timer->start();
}

} // namespace

class TestMessageBoxes : public QObject {
    Q_OBJECT
private slots:
    void showsWhatWasAsked_data();
    void showsWhatWasAsked();
    void answers_data();
    void answers();
    void selectableText();
    void longWordNeverMakesTheBoxWiderThanTheScreen();
};

void TestMessageBoxes::showsWhatWasAsked_data() {
    QTest::addColumn<Icon>("icon");
    QTest::addColumn<QMessageBox::Icon>("qtIcon");
    QTest::newRow("critical") << Icon::Critical << QMessageBox::Critical;
    QTest::newRow("exclamation") << Icon::Exclamation << QMessageBox::Warning;
}

void TestMessageBoxes::showsWhatWasAsked() {
    QFETCH(Icon, icon);
    QFETCH(QMessageBox::Icon, qtIcon);
    QString title;
    QString text;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    whenBoxShows([&](QMessageBox *box) {
        title = box->windowTitle();
        text = box->text();
        shownIcon = box->icon();
        box->close();
    });
    QtMessageBoxes boxes;
    // Texts that look like markup are shown as typed.
    const QString message = QStringLiteral("No se ha podido guardar <b>lista</b> & <i>otra</i>");
    boxes.show(nullptr, {message, QStringLiteral("Quillet Notes"), icon, Buttons::Ok, Answer::Ok});
    QCOMPARE(title, QStringLiteral("Quillet Notes"));
    QCOMPARE(text, message);
    QCOMPARE(shownIcon, qtIcon);
}

void TestMessageBoxes::answers_data() {
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<Answer>("defaultButton");
    QTest::addColumn<int>("key"); // 0 closes the box from its frame
    QTest::addColumn<Answer>("answer");

    QTest::newRow("ok-enter") << Buttons::Ok << Answer::Ok << int(Qt::Key_Return) << Answer::Ok;
    QTest::newRow("ok-escape") << Buttons::Ok << Answer::Ok << int(Qt::Key_Escape) << Answer::Ok;
    QTest::newRow("ync-enter-on-cancel-default")
        << Buttons::YesNoCancel << Answer::Cancel << int(Qt::Key_Return) << Answer::Cancel;
    QTest::newRow("ync-enter-on-yes-default")
        << Buttons::YesNoCancel << Answer::Yes << int(Qt::Key_Return) << Answer::Yes;
    QTest::newRow("ync-enter-on-no-default")
        << Buttons::YesNoCancel << Answer::No << int(Qt::Key_Return) << Answer::No;
    QTest::newRow("ync-escape-is-cancel")
        << Buttons::YesNoCancel << Answer::Yes << int(Qt::Key_Escape) << Answer::Cancel;
    QTest::newRow("ync-closed-is-cancel")
        << Buttons::YesNoCancel << Answer::Yes << 0 << Answer::Cancel;
    QTest::newRow("yesno-escape-is-no")
        << Buttons::YesNo << Answer::Yes << int(Qt::Key_Escape) << Answer::No;
    QTest::newRow("okcancel-escape-is-cancel")
        << Buttons::OkCancel << Answer::Ok << int(Qt::Key_Escape) << Answer::Cancel;
}

void TestMessageBoxes::answers() {
    QFETCH(Buttons, buttons);
    QFETCH(Answer, defaultButton);
    QFETCH(int, key);
    QFETCH(Answer, answer);
    whenBoxShows([key](QMessageBox *box) {
        if (key == 0) {
            box->close();
            return;
        }
        // Enter goes to the default button, wherever the focus is.
        QTest::keyClick(box, Qt::Key(key));
    });
    QtMessageBoxes boxes;
    const Answer got =
        boxes.show(nullptr, {QStringLiteral("¿Está seguro?"), QStringLiteral("Confirme"),
                             Icon::Exclamation, buttons, defaultButton});
    QCOMPARE(got, answer);
}

void TestMessageBoxes::selectableText() {
    // Whatever the style allows by default, an address shown to be copied can
    // be selected with the mouse and with the keyboard.
    Qt::TextInteractionFlags flags;
    whenBoxShows([&](QMessageBox *box) {
        flags = box->textInteractionFlags();
        box->close();
    });
    MessageBoxes::Request request{QStringLiteral("https://www.example.org/"),
                                  QStringLiteral("Quillet Notes"), Icon::Exclamation, Buttons::Ok,
                                  Answer::Ok};
    request.selectable = true;
    QtMessageBoxes().show(nullptr, request);
    QVERIFY(flags.testFlag(Qt::TextSelectableByMouse));
    QVERIFY(flags.testFlag(Qt::TextSelectableByKeyboard));
}

void TestMessageBoxes::longWordNeverMakesTheBoxWiderThanTheScreen() {
    // A note's name of 255 letters, which no line break can split.
    const QString name = QString(251, QLatin1Char('n')) + QStringLiteral(".txt");
    int width = 0;
    int screen = 0;
    QString shown;
    whenBoxShows([&](QMessageBox *box) {
        width = box->frameGeometry().width();
        screen = box->screen()->availableGeometry().width();
        shown = box->text();
        box->close();
    });
    QtMessageBoxes().show(nullptr, {QStringLiteral("¿Eliminar «%1» definitivamente?").arg(name),
                                    QStringLiteral("Quillet Notes"), Icon::Question, Buttons::YesNo,
                                    Answer::No});
    QVERIFY2(width > 0 && width <= screen,
             qPrintable(QStringLiteral("%1 > %2").arg(width).arg(screen)));
    // Every letter is still there, in order.
    QCOMPARE(shown.remove(QChar(0x200B)),
             QStringLiteral("¿Eliminar «%1» definitivamente?").arg(name));
}

QTEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
