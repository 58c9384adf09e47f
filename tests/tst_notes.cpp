#include "formfixture.h"
#include "noteeditor.h"
#include "tabstrip.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

Q_DECLARE_METATYPE(MessageBoxes::Answer)

namespace {

QStringList listed(const QComboBox *combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list.append(combo->itemText(i));
    return list;
}

// A started window on its settings tab, with user notes a, b, c holding
// texts "A", "B", "C" at tabs 3, 4 and 5.
struct SettingsFixture : FormFixture {
    explicit SettingsFixture(const QStringList &names = {QStringLiteral("a"), QStringLiteral("b"),
                                                         QStringLiteral("c")}) {
        for (const QString &name : names)
            put(name + QStringLiteral(".txt"), name.toUpper().toUtf8() + "\r\n");
        put(QStringLiteral("notes"), "inicio\r\n");
        start();
        userSelects(*form, 2);
    }
    void choose(const QString &name) {
        form->Combo1->setCurrentIndex(form->Combo1->findText(name));
    }
};

} // namespace

class TestNotes : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Deleted notes go to a trash of the test's own.
        QVERIFY(m_dataHome.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
    }
    void create_data();
    void create();
    void blankNameIsRefusedAsEmpty_data();
    void blankNameIsRefusedAsEmpty();
    void createdNoteIsSavedEmptyAndComesBack();
    void deleteAnswers_data();
    void deleteAnswers();
    void deleteWithNothingChosenAsksForAChoice();
    void deleteShiftsTextsDown();
    void deleteEveryTabOfTheName();
    void deletedLastThenCreatedStartsEmpty();
    void deleteUnsavedNoteStillLosesItsTab();
    void deleteTakesNameLiterally();
    void deletedNoteIsInTheTrash();
    void trashThatCannotTakeTheNoteAsks_data();
    void trashThatCannotTakeTheNoteAsks();
    void enterFollowsTheFocus();
    void linksOpenTheirExactAddresses();
    void unopenedLinkShowsItsAddress();
    void aboutBox();

private:
    QTemporaryDir m_dataHome;
};

void TestNotes::create_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("setup");
    QTest::newRow("spaces-kept") << QStringLiteral("  lista de la compra ") << true << QString();
    QTest::newRow("home-caption-is-free") << QStringLiteral("Inicio") << true << QString();
    QTest::newRow("dot-inside") << QStringLiteral("a.b") << true << QString();
    QTest::newRow("spanish-letters") << QStringLiteral("ñandú") << true << QString();
    QTest::newRow("wildcards-are-letters") << QStringLiteral("¿*?") << true << QString();
    QTest::newRow("empty") << QString() << false << QString();
    QTest::newRow("slash") << QStringLiteral("../fuera") << false << QString();
    QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false
                         << QString();
    QTest::newRow("hidden") << QStringLiteral(".oculta") << false << QString();
    QTest::newRow("same-as-a-tab") << QStringLiteral("a") << false << QString();
    // A name is refused only when its own file cannot be: the save's
    // temporary file is made to fit whatever the name.
    QTest::newRow("longest-file-name") << QString(251, QLatin1Char('x')) << true << QString();
    QTest::newRow("too-long") << QString(252, QLatin1Char('x')) << false << QString();
    QTest::newRow("file-of-no-tab")
        << QStringLiteral("huérfana") << false << QStringLiteral("orphan");
}

void TestNotes::create() {
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QFETCH(QString, setup);
    SettingsFixture f({QStringLiteral("a")});
    if (setup == QLatin1String("orphan"))
        f.put(QStringLiteral("huérfana.txt"), "de nadie\r\n");
    const QStringList filesBefore = f.files();
    f.form->Text2->setText(name);
    f.form->Command1_Click();

    const QStringList expected =
        accepted ? QStringList{QStringLiteral("a"), name} : QStringList{QStringLiteral("a")};
    QCOMPARE(userNoteCaptions(f.form->TabStrip1), expected);
    QCOMPARE(listed(f.form->Combo1), expected);
    QCOMPARE(f.messages.requests.size(), accepted ? 0 : 1);
    if (!accepted) {
        QCOMPARE(f.messages.requests[0].icon, MessageBoxes::Icon::Exclamation);
        QCOMPARE(f.messages.requests[0].buttons, MessageBoxes::Buttons::Ok);
        QVERIFY(!f.messages.requests[0].text.isEmpty());
    }
    if (accepted) {
        QCOMPARE(f.form->TabStrip1->key(4), QString());
        QCOMPARE(f.form->TabStrip1->image(4), 2);
    }
    // Nothing is written until the next save, and the name box keeps its text.
    QCOMPARE(f.files(), filesBefore);
    QCOMPARE(f.form->Text2->text(), name);
    QCOMPARE(f.form->notes().CurrentTab, qint16(2));
    QCOMPARE(f.form->TabStrip1->selectedIndex(), 2);
    if (setup == QLatin1String("orphan"))
        QCOMPARE(f.get(QStringLiteral("huérfana.txt")), QByteArray("de nadie\r\n"));
}

void TestNotes::blankNameIsRefusedAsEmpty_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("spaces-only") << QStringLiteral("   ");
    QTest::newRow("tab-and-spaces") << QStringLiteral(" \t ");
}

void TestNotes::blankNameIsRefusedAsEmpty() {
    QFETCH(QString, name);
    SettingsFixture f({QStringLiteral("a")});
    f.form->Text2->setText(name);
    f.form->Command1_Click();
    QCOMPARE(userNoteCaptions(f.form->TabStrip1), QStringList{QStringLiteral("a")});
    QCOMPARE(f.messages.requests.size(), 1);
    QCOMPARE(f.messages.requests[0].text, QStringLiteral("Escriba un nombre para la nota."));
    QCOMPARE(f.messages.requests[0].icon, MessageBoxes::Icon::Exclamation);
    QCOMPARE(f.messages.requests[0].buttons, MessageBoxes::Buttons::Ok);
}

void TestNotes::createdNoteIsSavedEmptyAndComesBack() {
    SettingsFixture f(QStringList{});
    f.form->Text2->setText(QStringLiteral("ñandú"));
    f.form->Command1_Click();
    userSelects(*f.form, 3);
    QCOMPARE(f.form->Text1->text(), QString());
    QCOMPARE(f.get(QStringLiteral("ñandú.txt")), QByteArray("\r\n"));
    QTest::keyClicks(f.form->Text1, QStringLiteral("pluma"));
    userSelects(*f.form, 1);

    // A restart over the same directory.
    f.form.reset();
    f.instance.reset();
    Form1 &form = f.start();
    QCOMPARE(userNoteCaptions(form.TabStrip1), QStringList{QStringLiteral("ñandú")});
    QCOMPARE(form.noteText(3), QStringLiteral("pluma"));
}

void TestNotes::deleteAnswers_data() {
    QTest::addColumn<MessageBoxes::Answer>("answer");
    QTest::addColumn<bool>("deletes");
    QTest::newRow("yes-deletes") << MessageBoxes::Answer::Yes << true;
    QTest::newRow("no-keeps") << MessageBoxes::Answer::No << false;
    QTest::newRow("cancel-keeps") << MessageBoxes::Answer::Cancel << false;
    // Answered by the real box, closed from its frame.
    QTest::newRow("closed-box-keeps") << MessageBoxes::Answer::Ok << false;
}

void TestNotes::deleteAnswers() {
    QFETCH(MessageBoxes::Answer, answer);
    QFETCH(bool, deletes);
    SettingsFixture f;
    f.choose(QStringLiteral("b"));
    QtMessageBoxes real;
    if (answer == MessageBoxes::Answer::Ok) {
        f.messages.passTo = &real;
        QTimer::singleShot(0, f.form.get(), [] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            QApplication::activeModalWidget()->close();
        });
    } else {
        f.messages.answers = {answer};
    }
    f.form->Command2_Click();
    QCOMPARE(f.messages.requests.size(), 1);
    const MessageBoxes::Request &box = f.messages.requests[0];
    QCOMPARE(box.text, QStringLiteral("¿Está seguro? La nota «b» irá a la papelera."));
    QCOMPARE(box.title, QStringLiteral("Confirme borrado"));
    QCOMPARE(box.icon, MessageBoxes::Icon::Exclamation);
    QCOMPARE(box.buttons, MessageBoxes::Buttons::YesNoCancel);
    QCOMPARE(box.defaultButton, MessageBoxes::Answer::Cancel);
    QCOMPARE(QFileInfo::exists(f.path(QStringLiteral("b.txt"))), !deletes);
    QCOMPARE(userNoteCaptions(f.form->TabStrip1),
             deletes
                 ? (QStringList{QStringLiteral("a"), QStringLiteral("c")})
                 : (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    // Without a yes the choice stays; after a deletion the list is rebuilt.
    QCOMPARE(f.form->Combo1->currentText(), deletes ? QString() : QStringLiteral("b"));
    QCOMPARE(f.form->TabStrip1->selectedIndex(), 2);
}

void TestNotes::deleteWithNothingChosenAsksForAChoice() {
    // Tabs of every name, the empty one included, stay with their files.
    SettingsFixture f;
    f.messages.answers = {MessageBoxes::Answer::Yes};
    QCOMPARE(f.form->Combo1->currentIndex(), -1);
    const QStringList filesBefore = f.files();
    f.form->Command2_Click();
    QCOMPARE(f.messages.requests.size(), 1);
    const MessageBoxes::Request &box = f.messages.requests[0];
    QCOMPARE(box.text, QStringLiteral("Elija en la lista la nota que quiere eliminar."));
    QCOMPARE(box.icon, MessageBoxes::Icon::Exclamation);
    QCOMPARE(box.buttons, MessageBoxes::Buttons::Ok);
    QCOMPARE(userNoteCaptions(f.form->TabStrip1),
             (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    QCOMPARE(f.files(), filesBefore);
    QCOMPARE(f.form->noteText(4), QStringLiteral("B"));
}

void TestNotes::deleteShiftsTextsDown() {
    SettingsFixture f;
    f.choose(QStringLiteral("b"));
    f.messages.answers = {MessageBoxes::Answer::Yes};
    f.form->Command2_Click();
    QCOMPARE(f.form->noteText(1), QStringLiteral("inicio"));
    QCOMPARE(f.form->noteText(3), QStringLiteral("A"));
    QCOMPARE(f.form->noteText(4), QStringLiteral("C"));
    QCOMPARE(f.form->noteText(5), QString());
    QCOMPARE(f.form->session().count(), 3);
    QCOMPARE(f.form->TabStrip1->caption(4), QStringLiteral("c"));
    QCOMPARE(listed(f.form->Combo1), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    // The remaining notes keep their own texts on disk at the next save.
    userSelects(*f.form, 4);
    QCOMPARE(f.form->Text1->text(), QStringLiteral("C"));
    QCOMPARE(f.get(QStringLiteral("c.txt")), QByteArray("C\r\n"));
    QCOMPARE(f.get(QStringLiteral("a.txt")), QByteArray("A\r\n"));
    QVERIFY(!f.files().contains(QStringLiteral("b.txt")));
}

void TestNotes::deleteEveryTabOfTheName() {
    SettingsFixture f({QStringLiteral("x"), QStringLiteral("y")});
    // Two more tabs named like the first, as older versions allowed.
    f.form->session().setText(f.form->session().addNote(QStringLiteral("x")), QStringLiteral("X2"));
    f.form->session().setText(f.form->session().addNote(QStringLiteral("x")), QStringLiteral("X3"));
    userSelects(*f.form, 2);
    f.choose(QStringLiteral("x"));
    f.messages.answers = {MessageBoxes::Answer::Yes};
    f.form->Command2_Click();
    QCOMPARE(userNoteCaptions(f.form->TabStrip1), QStringList{QStringLiteral("y")});
    QCOMPARE(f.form->noteText(3), QStringLiteral("Y"));
    QCOMPARE(f.form->noteText(4), QString());
    QVERIFY(!f.files().contains(QStringLiteral("x.txt")));
}

void TestNotes::deletedLastThenCreatedStartsEmpty() {
    SettingsFixture f;
    f.choose(QStringLiteral("c"));
    f.messages.answers = {MessageBoxes::Answer::Yes};
    f.form->Command2_Click();
    f.form->Text2->setText(QStringLiteral("nueva"));
    f.form->Command1_Click();
    QCOMPARE(f.form->TabStrip1->caption(5), QStringLiteral("nueva"));
    userSelects(*f.form, 5);
    QCOMPARE(f.form->Text1->text(), QString());
}

void TestNotes::deleteUnsavedNoteStillLosesItsTab() {
    SettingsFixture f({QStringLiteral("a")});
    f.form->Text2->setText(QStringLiteral("sin archivo"));
    f.form->Command1_Click();
    f.choose(QStringLiteral("sin archivo"));
    f.messages.answers = {MessageBoxes::Answer::Yes};
    f.form->Command2_Click();
    QCOMPARE(userNoteCaptions(f.form->TabStrip1), QStringList{QStringLiteral("a")});
    QCOMPARE(f.get(QStringLiteral("a.txt")), QByteArray("A\r\n"));
}

void TestNotes::deleteTakesNameLiterally() {
    SettingsFixture f(
        {QStringLiteral("*"), QStringLiteral("?"), QStringLiteral("ab"), QStringLiteral("b")});
    f.choose(QStringLiteral("*"));
    f.messages.answers = {MessageBoxes::Answer::Yes, MessageBoxes::Answer::Yes};
    f.form->Command2_Click();
    f.choose(QStringLiteral("?"));
    f.form->Command2_Click();
    QCOMPARE(userNoteCaptions(f.form->TabStrip1),
             (QStringList{QStringLiteral("ab"), QStringLiteral("b")}));
    QCOMPARE(f.files(), (QStringList{QStringLiteral("ab.txt"), QStringLiteral("b.txt"),
                                     QStringLiteral("notes"), QStringLiteral("notes.ini")}));
}

void TestNotes::deletedNoteIsInTheTrash() {
    QTemporaryDir empty;
    qputenv("XDG_DATA_HOME", QFile::encodeName(empty.path()));
    SettingsFixture f;
    f.choose(QStringLiteral("b"));
    f.messages.answers = {MessageBoxes::Answer::Yes};
    f.form->Command2_Click();
    QCOMPARE(f.messages.requests.size(), 1);
    QVERIFY(!f.files().contains(QStringLiteral("b.txt")));
    QCOMPARE(userNoteCaptions(f.form->TabStrip1),
             (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    // Where the file manager's "Restore" finds it and where it puts it back.
    const QString trash = empty.path() + QStringLiteral("/Trash");
    QFile trashed(trash + QStringLiteral("/files/b.txt"));
    QVERIFY(trashed.open(QIODevice::ReadOnly));
    QCOMPARE(trashed.readAll(), QByteArray("B\r\n"));
    QFile info(trash + QStringLiteral("/info/b.txt.trashinfo"));
    QVERIFY(info.open(QIODevice::ReadOnly));
    QVERIFY(info.readAll().contains(
        "\nPath=" + QFile::encodeName(f.path(QStringLiteral("b.txt"))).toPercentEncoding("/") +
        '\n'));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
}

void TestNotes::trashThatCannotTakeTheNoteAsks_data() {
    QTest::addColumn<MessageBoxes::Answer>("answer");
    QTest::addColumn<bool>("deletes");
    QTest::newRow("yes-deletes-for-good") << MessageBoxes::Answer::Yes << true;
    QTest::newRow("no-keeps-the-note") << MessageBoxes::Answer::No << false;
}

void TestNotes::trashThatCannotTakeTheNoteAsks() {
    QFETCH(MessageBoxes::Answer, answer);
    QFETCH(bool, deletes);
    // A trash that is a file, which root cannot use either.
    QTemporaryDir blocked;
    QVERIFY(QFile(blocked.path() + QStringLiteral("/Trash")).open(QIODevice::WriteOnly));
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocked.path()));
    SettingsFixture f;
    f.choose(QStringLiteral("b"));
    f.messages.answers = {MessageBoxes::Answer::Yes, answer};
    f.form->Command2_Click();
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));

    // The confirmation as ever, then the question, which the user must
    // answer: the deletion was theirs.
    QCOMPARE(f.messages.requests.size(), 2);
    QCOMPARE(f.messages.requests[0].text,
             QStringLiteral("¿Está seguro? La nota «b» irá a la papelera."));
    const MessageBoxes::Request &question = f.messages.requests[1];
    QVERIFY2(question.text.startsWith(
                 QStringLiteral("La nota «b» no se puede mover a la papelera: no hay ninguna "
                                "papelera que pueda guardarla")),
             qPrintable(question.text));
    QVERIFY2(question.text.contains(blocked.path() + QStringLiteral("/Trash")),
             qPrintable(question.text));
    QVERIFY(question.text.endsWith(
        QStringLiteral("¿Borrarla definitivamente? Esto no se puede deshacer.")));
    QCOMPARE(question.title, QStringLiteral("Confirme borrado"));
    QCOMPARE(question.icon, MessageBoxes::Icon::Exclamation);
    QCOMPARE(question.buttons, MessageBoxes::Buttons::YesNo);
    QCOMPARE(question.defaultButton, MessageBoxes::Answer::No);

    QCOMPARE(QFileInfo::exists(f.path(QStringLiteral("b.txt"))), !deletes);
    QCOMPARE(userNoteCaptions(f.form->TabStrip1),
             deletes
                 ? (QStringList{QStringLiteral("a"), QStringLiteral("c")})
                 : (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    QCOMPARE(f.form->Combo1->currentText(), deletes ? QString() : QStringLiteral("b"));
    if (!deletes)
        QCOMPARE(f.form->noteText(4), QStringLiteral("B"));
}

void TestNotes::enterFollowsTheFocus() {
    SettingsFixture f({QStringLiteral("a")});
    Form1 &form = *f.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.Command1->isDefault() && !form.Command2->isDefault());

    form.Text2->setFocus();
    QTRY_VERIFY(form.Text2->hasFocus());
    QVERIFY(form.Command1->isDefault());
    QVERIFY(!form.Command2->isDefault());
    QTest::keyClicks(form.Text2, QStringLiteral("nota"));
    QTest::keyClick(form.Text2, Qt::Key_Return);
    QCOMPARE(userNoteCaptions(form.TabStrip1),
             (QStringList{QStringLiteral("a"), QStringLiteral("nota")}));

    form.Combo1->setFocus();
    QTRY_VERIFY(form.Combo1->hasFocus());
    QVERIFY(!form.Command1->isDefault());
    QVERIFY(form.Command2->isDefault());
    f.choose(QStringLiteral("a"));
    f.messages.answers = {MessageBoxes::Answer::Yes};
    QTest::keyClick(form.Combo1, Qt::Key_Return);
    QCOMPARE(f.messages.requests.size(), 1);
    QCOMPARE(userNoteCaptions(form.TabStrip1), QStringList{QStringLiteral("nota")});
}

void TestNotes::linksOpenTheirExactAddresses() {
    SettingsFixture f(QStringList{});
    Form1 &form = *f.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.findChild<QWidget *>(QStringLiteral("Label4")), Qt::LeftButton);
    QTest::mouseClick(form.findChild<QWidget *>(QStringLiteral("Picture3")), Qt::LeftButton);
    QTest::mouseClick(form.findChild<QWidget *>(QStringLiteral("Picture3")), Qt::LeftButton);
    QCOMPARE(f.urls.opened,
             (QStringList{QStringLiteral("https://www.example.org/"),
                          QStringLiteral("https://www.paypal.com/cgi-bin/webscr?cmd=_xclick"
                                         "&business=donaciones@example.org"
                                         "&item_name=Donaci%c3%b3n%20a%20proyecto%20Quillet%20Notes"
                                         "&no_shipping=2&no_note=1&tax=0&currency_code=EUR"
                                         "&bn=PP%2dDonationsBF&charset=UTF%2d8"),
                          QStringLiteral("https://www.paypal.com/cgi-bin/webscr?cmd=_xclick"
                                         "&business=donaciones@example.org"
                                         "&item_name=Donaci%c3%b3n%20a%20proyecto%20Quillet%20Notes"
                                         "&no_shipping=2&no_note=1&tax=0&currency_code=EUR"
                                         "&bn=PP%2dDonationsBF&charset=UTF%2d8")}));
    // Nothing of the notes is touched.
    QCOMPARE(f.files(),
             QStringList{QStringLiteral("notes")} + QStringList{QStringLiteral("notes.ini")});
}

void TestNotes::unopenedLinkShowsItsAddress() {
    SettingsFixture f(QStringList{});
    f.urls.browserMissing = true;
    f.form->Label4_Click();
    QCOMPARE(f.messages.requests.size(), 1);
    const MessageBoxes::Request &box = f.messages.requests[0];
    QCOMPARE(box.text,
             QStringLiteral("No se ha podido abrir la dirección en un navegador. "
                            "Puede copiarla y abrirla a mano:\n\nhttps://www.example.org/"));
    QCOMPARE(box.icon, MessageBoxes::Icon::Exclamation);
    QCOMPARE(box.buttons, MessageBoxes::Buttons::Ok);
    QVERIFY(box.selectable);
}

void TestNotes::aboutBox() {
    SettingsFixture f(QStringList{});
    f.form->Command4_Click();
    QCOMPARE(f.about.shown.size(), 1);
    QCOMPARE(f.about.shown[0].applicationText, QStringLiteral("Quillet Notes"));
    QVERIFY(f.about.shown[0].otherText.contains(QStringLiteral("Quillet")));
    QVERIFY(!f.about.shown[0].icon.isNull());
    QVERIFY(!AboutBox::systemDescription().isEmpty());
}

QTEST_MAIN(TestNotes)
#include "tst_notes.moc"
