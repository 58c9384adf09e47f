#include "form1.h"
#include "imagelist.h"
#include "label.h"
#include "noteeditor.h"
#include "picturebox.h"
#include "pictures.h"
#include "screenmetrics.h"
#include "spanish.h"
#include "tabstrip.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A window as created, over a program directory of its own: closing it
// saves there.
struct Fixture {
    explicit Fixture(float factor = 15.0f)
        : metrics(factor, factor)
        , form(Form1::Services{&metrics,
                               {programDirectory.path(), QStringLiteral("quillet-notes")},
                               nullptr,
                               nullptr,
                               nullptr}) {}
    QTemporaryDir programDirectory;
    FixedScreenMetrics metrics;
    Form1 form;
};

QString captionOf(const QObject *control) {
    if (auto *button = qobject_cast<const QPushButton *>(control))
        return button->text();
    if (auto *frame = qobject_cast<const QGroupBox *>(control))
        return frame->title();
    if (auto *editor = qobject_cast<const NoteEditor *>(control))
        return editor->toPlainText();
    if (auto *line = qobject_cast<const QLineEdit *>(control))
        return line->text();
    if (auto *combo = qobject_cast<const QComboBox *>(control))
        return combo->currentText() + QString::number(combo->count());
    if (auto *strip = qobject_cast<const TabStrip *>(control))
        return QString::number(strip->count());
    if (auto *picture = qobject_cast<const PictureBox *>(control))
        return picture->pixmap().isNull() ? QStringLiteral("(none)") : QStringLiteral("(picture)");
    if (auto *label = qobject_cast<const Label *>(control))
        return label->text();
    return {};
}

const float Factors[] = {15.0f, 12.0f};

} // namespace

class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    void controls_data();
    void controls();
    void stackingOrder();
    void windowAsCreated_data();
    void windowAsCreated();
    void tabOrder();
    void looks();
    void pointers();
    void everyReachableControlIsNamedForScreenReaders();
    void clickableControlsAreMetAsWhatTheyDo_data();
    void clickableControlsAreMetAsWhatTheyDo();
    void freshWindowState();
    void programmaticTextChangeRaisesChangeOnce();
    void sizeSetByProgramRunsLayoutAtOnce();
    void focusRequestBeforeShownDoesNothing();
    void closingEndsWithClosedSignal();
    void editorLineEnds_data();
    void editorLineEnds();
    void editedTextComesBackWithCrLf();
    void qtOwnTextsAreSpanish();
};

void TestForm1::controls_data() {
    QTest::addColumn<float>("factor");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRectF>("twips");
    QTest::addColumn<bool>("visible");

    struct Row {
        const char *name;
        const char *kind;
        const char *container;
        QString caption;
        QRectF twips;
        bool visible;
    };
    const Row rows[] = {
        {"Command3", "QPushButton", "Form1", QStringLiteral(">"), {7200, 120, 135, 5415}, true},
        {"Picture2",
         "PictureBox",
         "Form1",
         QStringLiteral("(picture)"),
         {2520, 4800, 210, 210},
         true},
        {"Picture1",
         "PictureBox",
         "Form1",
         QStringLiteral("(picture)"),
         {2280, 4800, 210, 210},
         true},
        {"Frame1",
         "QGroupBox",
         "Form1",
         QStringLiteral("Gestión y configuración"),
         {4080, 600, 3135, 5775},
         true},
        {"Picture3",
         "PictureBox",
         "Frame1",
         QStringLiteral("(picture)"),
         {1080, 2280, 960, 495},
         true},
        {"Frame4",
         "QGroupBox",
         "Frame1",
         QStringLiteral("Acerca de este programa"),
         {240, 2880, 2655, 2655},
         true},
        {"Command4",
         "QPushButton",
         "Frame4",
         QStringLiteral("Información adicional..."),
         {120, 0, 2175, 255},
         false},
        {"Label4",
         "Label",
         "Frame4",
         QStringLiteral("www.example.org"),
         {480, 1080, 1530, 195},
         true},
        {"Label3",
         "Label",
         "Frame4",
         QStringLiteral("© 2026 Quillet. Todos los derechos reservados."),
         {120, 2040, 2295, 495},
         true},
        {"Label2", "Label", "Frame4", QString(), {120, 1440, 2415, 495}, true},
        {"Label1",
         "Label",
         "Frame4",
         QStringLiteral("Quillet Notes es un bloc de notas rápido hecho por el equipo de Quillet."),
         {120, 360, 2385, 675},
         true},
        {"Frame3",
         "QGroupBox",
         "Frame1",
         QStringLiteral("Borrar una muesca"),
         {240, 1320, 2655, 855},
         true},
        {"Combo1", "QComboBox", "Frame3", QStringLiteral("0"), {120, 360, 1455, 315}, true},
        {"Command2",
         "QPushButton",
         "Frame3",
         QStringLiteral("Eliminar"),
         {1680, 360, 855, 255},
         true},
        {"Frame2",
         "QGroupBox",
         "Frame1",
         QStringLiteral("Crear nueva muesca"),
         {240, 360, 2655, 855},
         true},
        {"Text2", "QLineEdit", "Frame2", QString(), {120, 360, 1455, 285}, true},
        {"Command1", "QPushButton", "Frame2", QStringLiteral("Nuevo"), {1680, 360, 855, 255}, true},
        {"Text1", "NoteEditor", "Form1", QString(), {480, 1080, 3375, 4455}, true},
        {"TabStrip1", "TabStrip", "Form1", QStringLiteral("0"), {0, 0, 3615, 375}, true},
    };
    for (const float factor : Factors) {
        for (const Row &row : rows) {
            QTest::addRow("%s@%g", row.name, double(factor))
                << factor << QString::fromLatin1(row.name) << QString::fromLatin1(row.kind)
                << QString::fromLatin1(row.container) << row.caption << row.twips << row.visible;
        }
    }
}

void TestForm1::controls() {
    QFETCH(float, factor);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, container);
    QFETCH(QString, caption);
    QFETCH(QRectF, twips);
    QFETCH(bool, visible);

    Fixture f(factor);
    auto *control = f.form.findChild<QWidget *>(name);
    QVERIFY(control);
    QVERIFY2(control->inherits(kind.toLatin1().constData()), control->metaObject()->className());
    QCOMPARE(control->parent()->objectName(), container);
    QCOMPARE(captionOf(control), caption);
    QCOMPARE(!control->isHidden(), visible);
    QVERIFY(control->isEnabled());

    const TwipsGeometry &g = f.form.twips(control);
    QCOMPARE(g.left(), float(twips.x()));
    QCOMPARE(g.top(), float(twips.y()));
    QCOMPARE(g.width(), float(twips.width()));
    QCOMPARE(g.height(), float(twips.height()));
    QCOMPARE(control->geometry(),
             TwipsGeometry::toPixels(float(twips.x()), float(twips.y()), float(twips.width()),
                                     float(twips.height()), factor, factor));
}

void TestForm1::stackingOrder() {
    Fixture f;
    const auto order = [&](QWidget *parent) {
        // children() runs back to front.
        QStringList names;
        for (QObject *child : parent->children()) {
            if (child->isWidgetType())
                names.prepend(child->objectName());
        }
        return names;
    };
    QCOMPARE(order(&f.form), (QStringList{QStringLiteral("Command3"), QStringLiteral("Picture2"),
                                          QStringLiteral("Picture1"), QStringLiteral("Frame1"),
                                          QStringLiteral("Text1"), QStringLiteral("TabStrip1")}));
    QCOMPARE(order(f.form.Frame1),
             (QStringList{QStringLiteral("Picture3"), QStringLiteral("Frame4"),
                          QStringLiteral("Frame3"), QStringLiteral("Frame2")}));
    QCOMPARE(
        order(f.form.Frame4),
        (QStringList{QStringLiteral("Command4"), QStringLiteral("Label4"), QStringLiteral("Label3"),
                     QStringLiteral("Label2"), QStringLiteral("Label1")}));
    QVERIFY(f.form.findChild<QObject *>(QStringLiteral("ImageList1")));
    QCOMPARE(f.form.ImageList1->count(), 5);
}

void TestForm1::windowAsCreated_data() {
    QTest::addColumn<float>("factor");
    for (const float factor : Factors)
        QTest::addRow("%g-twips-per-pixel", double(factor)) << factor;
}

void TestForm1::windowAsCreated() {
    QFETCH(float, factor);
    Fixture f(factor);
    QCOMPARE(f.form.windowTitle(), QStringLiteral("Quillet Notes"));
    QCOMPARE(f.form.size(), QSize(qRound(9255 / factor), qRound(8460 / factor)));
    // Outer size: the client area plus the reference frame and caption.
    QCOMPARE(f.form.windowWidth(), float(f.form.width() + 2 * qRound(60 / factor)) * factor);
    QCOMPARE(f.form.windowHeight(),
             float(f.form.height() + qRound(330 / factor) + qRound(60 / factor)) * factor);
    if (factor == 15.0f) {
        QCOMPARE(f.form.windowWidth(), 9375.0f);
        QCOMPARE(f.form.windowHeight(), 8850.0f);
    }

    const Qt::WindowFlags flags = f.form.windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // The icon comes once the window is up, after its first paint.
    QVERIFY(!f.form.testAttribute(Qt::WA_SetWindowIcon));
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    QTRY_VERIFY(f.form.testAttribute(Qt::WA_SetWindowIcon));
    QCOMPARE(f.form.windowIcon().availableSizes(), Pictures::windowIcon().availableSizes());
}

void TestForm1::tabOrder() {
    Fixture f;
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    // Walk the focus chain as Tab does, noting each control that can take
    // the focus.
    QStringList chain;
    QWidget *w = f.form.TabStrip1;
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w != &f.form)
            chain.append(w->objectName());
        w = w->nextInFocusChain();
    } while (w != f.form.TabStrip1);
    // The message bar's button comes right after the editor.
    QCOMPARE(chain, (QStringList{QStringLiteral("TabStrip1"), QStringLiteral("Text1"),
                                 QStringLiteral("MessageBarClose"), QStringLiteral("Text2"),
                                 QStringLiteral("Command1"), QStringLiteral("Combo1"),
                                 QStringLiteral("Command2"), QStringLiteral("Picture1"),
                                 QStringLiteral("Picture2"), QStringLiteral("Command3"),
                                 QStringLiteral("Command4"), QStringLiteral("Picture3"),
                                 QStringLiteral("Label4")}));
    for (QWidget *noFocus : std::initializer_list<QWidget *>{
             f.form.Frame1, f.form.Frame2, f.form.Frame3, f.form.Frame4, f.form.Label1,
             f.form.Label2, f.form.Label3})
        QCOMPARE(noFocus->focusPolicy(), Qt::NoFocus);
}

void TestForm1::looks() {
    Fixture f;
    const QFont font = f.form.Text1->font();
    QCOMPARE(font.family(), QStringLiteral("Times New Roman"));
    QCOMPARE(font.pointSizeF(), 8.25);
    QCOMPARE(font.weight(), QFont::Bold);
    QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
    QCOMPARE(f.form.Text1->palette().color(QPalette::Active, QPalette::Text), QColor(64, 64, 64));
    QCOMPARE(f.form.Text1->palette().color(QPalette::Active, QPalette::Base),
             QColor(255, 255, 128));
    QCOMPARE(f.form.Text1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(f.form.Text1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(f.form.Text1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(f.form.Label4->palette().color(QPalette::WindowText),
             f.form.Label4->palette().color(QPalette::Highlight));
    QVERIFY(!f.form.Combo1->isEditable());
    QCOMPARE(f.form.Picture1->pixmap().size(), QSize(14, 14));
    QCOMPARE(f.form.Picture2->pixmap().size(), QSize(14, 14));
    QCOMPARE(f.form.Picture3->pixmap().size(), QSize(62, 31));
    for (QPushButton *button : {f.form.Command1, f.form.Command2, f.form.Command3, f.form.Command4})
        QVERIFY(!button->isDefault());
}

void TestForm1::pointers() {
    Fixture f;
    for (QWidget *hand :
         std::initializer_list<QWidget *>{f.form.Picture1, f.form.Picture3, f.form.Label4}) {
        // The pointer a user sees is the one set once the mouse is over the control.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(hand, &enter);
        QCOMPARE(hand->cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(hand->cursor().hotSpot(), QPoint(13, 9));
    }
    QCOMPARE(f.form.Picture2->cursor().shape(), Qt::IBeamCursor);
}

void TestForm1::everyReachableControlIsNamedForScreenReaders() {
    Fixture f;
    // Pictures and the ">" button carry no text of their own, so they need a
    // name; the others have their text or a description.
    for (QWidget *control : std::initializer_list<QWidget *>{
             f.form.TabStrip1, f.form.Text1, f.form.Text2, f.form.Combo1, f.form.Command3,
             f.form.Picture1, f.form.Picture2, f.form.Picture3, f.form.Label4})
        QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    for (QWidget *control :
         std::initializer_list<QWidget *>{f.form.Command1, f.form.Command2, f.form.Command3,
                                          f.form.Picture1, f.form.Picture3, f.form.Label4})
        QVERIFY2(!control->accessibleDescription().isEmpty(), qPrintable(control->objectName()));
}

void TestForm1::clickableControlsAreMetAsWhatTheyDo_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("acts");
    QTest::newRow("save-indicator-is-a-button") << "Picture1" << int(QAccessible::Button) << true;
    QTest::newRow("donation-picture-is-a-link") << "Picture3" << int(QAccessible::Link) << true;
    QTest::newRow("web-address-is-a-link") << "Label4" << int(QAccessible::Link) << true;
    // "Guardado" only tells; a click on it does nothing.
    QTest::newRow("saved-indicator-stays-a-picture")
        << "Picture2" << int(QAccessible::Graphic) << false;
}

void TestForm1::clickableControlsAreMetAsWhatTheyDo() {
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(bool, acts);
    Fixture f;
    auto *widget = f.form.findChild<QLabel *>(control);
    QVERIFY(widget);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible);
    QCOMPARE(int(accessible->role()), role);
    QCOMPARE(accessible->text(QAccessible::Name), widget->accessibleName());
    QAccessibleActionInterface *actions = accessible->actionInterface();
    const bool pressable =
        actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
    QCOMPARE(pressable, acts);
    if (!acts)
        return;
    // The screen reader's press, Space and Enter each act as a click.
    const QMetaMethod clicked =
        widget->metaObject()->method(widget->metaObject()->indexOfSignal("clicked()"));
    QSignalSpy clicks(widget, clicked);
    actions->doAction(QAccessibleActionInterface::pressAction());
    QTest::keyClick(widget, Qt::Key_Space);
    QTest::keyClick(widget, Qt::Key_Return);
    QCOMPARE(clicks.count(), 3);
    QVERIFY(widget->focusPolicy() & Qt::TabFocus);
}

void TestForm1::freshWindowState() {
    Fixture f;
    QCOMPARE(f.form.notes().CurrentTab, qint16(0));
    QCOMPARE(f.form.notes().Collapsed, qint16(0));
    QCOMPARE(f.form.session().count(), 0);
    QCOMPARE(f.form.TabStrip1->count(), 0);
    QCOMPARE(f.form.Text1->toPlainText(), QString());
}

void TestForm1::programmaticTextChangeRaisesChangeOnce() {
    Fixture f;
    f.form.Picture1->hide();
    f.form.Picture2->show();
    QSignalSpy changes(f.form.Text1, &QPlainTextEdit::textChanged);
    f.form.Text1->setText(QStringLiteral("una\r\nnota"));
    // Handled at once, inside the call: the unsaved indicator is up.
    QCOMPARE(changes.count(), 1);
    QVERIFY(!f.form.Picture1->isHidden());
    QVERIFY(f.form.Picture2->isHidden());
}

void TestForm1::sizeSetByProgramRunsLayoutAtOnce() {
    Fixture f;
    f.form.setWindowWidth(6000.0f);
    // The tab strip follows the new width before the call returns.
    QCOMPARE(f.form.twips(f.form.TabStrip1).width(), 6000.0f - 8 * 15.0f - 135.0f);
    QCOMPARE(f.form.twips(f.form.Command3).left(), 0.0f);
    f.form.setWindowHeight(5000.0f);
    QCOMPARE(f.form.twips(f.form.Command3).height(), 5000.0f - 26 * 15.0f);
    QCOMPARE(f.form.twips(f.form.TabStrip1).height(), 5000.0f - 26 * 15.0f);
}

void TestForm1::focusRequestBeforeShownDoesNothing() {
    Fixture f;
    f.form.takeFocus();
    QVERIFY(!f.form.isVisible());
    QVERIFY(QApplication::activeWindow() != &f.form);
}

void TestForm1::closingEndsWithClosedSignal() {
    Fixture f;
    QSignalSpy closed(&f.form, &Form1::closed);
    f.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form));
    QVERIFY(f.form.close());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(QDir(f.programDirectory.path()).entryList(QDir::Files),
             (QStringList{QStringLiteral("notes"), QStringLiteral("notes.ini")}));
}

void TestForm1::editorLineEnds_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("crlf-is-a-line-break")
        << QStringLiteral("uno\r\ndos") << QStringLiteral("uno\ndos");
    QTest::newRow("empty-lines-kept")
        << QStringLiteral("\r\n\r\nx\r\n") << QStringLiteral("\n\nx\n");
    QTest::newRow("lone-lf-from-an-old-file") << QStringLiteral("a\nb") << QStringLiteral("a\nb");
    QTest::newRow("empty") << QString() << QString();
}

void TestForm1::editorLineEnds() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    NoteEditor editor;
    editor.setText(stored);
    QCOMPARE(editor.toPlainText(), shown);
    // Showing a note and taking it back unchanged gives the same text.
    QCOMPARE(editor.text(), stored);
}

void TestForm1::editedTextComesBackWithCrLf() {
    NoteEditor editor;
    editor.setText(QStringLiteral("uno\r\ndos"));
    editor.moveCursor(QTextCursor::End);
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("tres"));
    QCOMPARE(editor.text(), QStringLiteral("uno\r\ndos\r\ntres"));
}

void TestForm1::qtOwnTextsAreSpanish() {
    QVERIFY(installSpanishTranslations(*QCoreApplication::instance()));
    Fixture f;
    std::unique_ptr<QMenu> menu(f.form.Text1->createStandardContextMenu());
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            texts.append(action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0));
    }
    QVERIFY2(texts.contains(QStringLiteral("Deshacer")), qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY(texts.contains(QStringLiteral("Pegar")));
    QVERIFY(!texts.contains(QStringLiteral("Undo")));
}

QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
