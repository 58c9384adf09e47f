#include "form1.h"

#include "aboutbox.h"
#include "accessibleroles.h"
#include "dockcontroller.h"
#include "folderwatcher.h"
#include "imagelist.h"
#include "instanceguard.h"
#include "label.h"
#include "messagebar.h"
#include "messageboxes.h"
#include "messagetexts.h"
#include "nativewindow.h"
#include "noteeditor.h"
#include "noterenamer.h"
#include "noteversions.h"
#include "picturebox.h"
#include "pictures.h"
#include "screenmetrics.h"
#include "spellmarker.h"
#include "tabstrip.h"
#include "urlopener.h"
#include "windowarithmetic.h"
#include "windowkeys.h"
#include "windowplacement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <utility>

const QString Form1::Caption = QStringLiteral("Quillet Notes");
const QString Form1::SlideRefused = QStringLiteral(
    "Este escritorio no deja que la ventana se deslice fuera del borde de la pantalla; "
    "se queda acoplada en la esquina.");
const QString Form1::PlacingRefused = QStringLiteral(
    "Este escritorio coloca las ventanas por su cuenta y no deja que la ventana se acople en la "
    "esquina ni que se deslice fuera del borde de la pantalla.");
const QString Form1::NoPlacing = QStringLiteral(
    "En Wayland nativo la ventana no puede acoplarse en la esquina ni deslizarse fuera del "
    "borde.");
const QString Form1::MakerAddress = QStringLiteral("https://www.example.org/");
const QString Form1::MakerAddressShown = QStringLiteral("www.example.org");
const QString Form1::MakerNotice =
    QStringLiteral("Hecho por el equipo de Quillet, www.example.org");
const QString Form1::DonationAddress = QStringLiteral(
    "https://www.paypal.com/cgi-bin/webscr?cmd=_xclick&business=donaciones@example.org"
    "&item_name=Donaci%c3%b3n%20a%20proyecto%20Quillet%20Notes&no_shipping=2&no_note=1&tax=0"
    "&currency_code=EUR&bn=PP%2dDonationsBF&charset=UTF%2d8");

namespace {

// The client area the window is created with.
constexpr float DesignClientWidth = 9255.0f;
constexpr float DesignClientHeight = 8460.0f;

struct DesignGeometry {
    float left;
    float top;
    float width;
    float height;
};

// Rounds to single precision before any comparison, as the layout's
// arithmetic is single precision throughout.
float single(double value) {
    return static_cast<float>(value);
}

} // namespace

Form1::Form1(const Services &services, QWidget *parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_services(services)
    , m_session({services.program.directory, services.rescueDirectory, services.watcher,
                 services.timings, services.lastPlaceDirectory})
    , m_window(this, *services.screen) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Caption);
    setAttribute(Qt::WA_QuitOnClose, true);

    m_session.setParent(this);
    connect(&m_session, &NoteSession::noteAdded, this, &Form1::noteAdded);
    connect(&m_session, &NoteSession::noteRemoved, this, &Form1::noteRemoved);
    connect(&m_session, &NoteSession::textReplaced, this, &Form1::textReplaced);
    connect(&m_session, &NoteSession::saved, this, &Form1::saved);
    connect(&m_session, &NoteSession::noteRenamed, this, &Form1::noteRenamed);
    connect(&m_session, &NoteSession::renamedOutside, this,
            [this](NoteSession::NoteId note, const QString &oldName) {
                say(MessageTexts::renamedOutside(oldName, m_session.name(note)));
            });
    connect(&m_session, &NoteSession::conflict, this,
            [this](NoteSession::NoteId copy, NoteSession::NoteId of) {
                say(MessageTexts::conflict(m_session.name(copy), m_session.name(of)));
            });
    connect(&m_session, &NoteSession::deletedOutside, this,
            [this](const QStringList &names) { say(MessageTexts::deletedOutside(names)); });
    connect(&m_session, &NoteSession::syncCopiesArrived, this,
            [this](const QStringList &names) { say(MessageTexts::syncCopies(names)); });
    connect(&m_session, &NoteSession::historySetAside, this,
            [this](const QString &path) { say(MessageTexts::historySetAside(path)); });
    connect(&m_session, &NoteSession::rescueCopiesKept, this,
            [](const QStringList &written, const QStringList &failed) {
                for (const QString &path : written)
                    std::fprintf(stderr, "quillet-notes: copia de rescate en %s\n",
                                 QFile::encodeName(path).constData());
                for (const QString &name : failed)
                    std::fprintf(stderr,
                                 "quillet-notes: no se pudo guardar la nota «%s» en ningún sitio\n",
                                 name.toUtf8().constData());
            });

    // The controls take the desktop's own dialog font at a small dialog size: it is
    // loaded for the message boxes and menus anyway, so the window loads one family more
    // than a plain Qt window only, the editor's. Set before the controls are made, so
    // that none of them measures its text in the desktop's size first.
    QFont dialogFont = QApplication::font();
    dialogFont.setPointSizeF(8.0);
    setFont(dialogFont);

    createControls();
    m_dock = new DockController({this, &m_window, services.screen, Command3, &m_notes.Collapsed,
                                 [this] { return twips(TabStrip1).width(); },
                                 services.windowPlaceable, services.placementTimings},
                                this);
    connect(m_dock, &DockController::layoutNeeded, this, &Form1::Form_Resize);
    connect(m_dock, &DockController::refused, this, [this](DockController::Refusal refusal) {
        say(refusal == DockController::Refusal::Slide ? SlideRefused : PlacingRefused);
    });
    connect(m_dock, &DockController::captionChanged, this, &Form1::describeCollapse);
    m_dock->showState();
    applyLooks();
    placeDesignGeometry();
    describeForAccessibility();
    setTabOrder();
    m_messageBar = new MessageBar(Text1);
    connect(m_messageBar, &MessageBar::dismissed, this, [this] {
        // Told once; the copies themselves stay where they are. A session
        // that ends while the notice stands tells again at the next start.
        if (std::exchange(m_rescueNoticeStanding, false) && !m_closing)
            m_session.rescueCopiesTold();
    });
    new WindowKeys(this);
    m_versions = new NoteVersions(this);
    // The key as the menu's own entries name theirs, in the translation's words.
    auto *versionsAction =
        new QAction(QStringLiteral("Versiones anteriores…\t") +
                        QKeySequence(Qt::CTRL | Qt::Key_H).toString(QKeySequence::NativeText),
                    this);
    versionsAction->setObjectName(QStringLiteral("versionsAction"));
    connect(versionsAction, &QAction::triggered, m_versions, &NoteVersions::open);
    Text1->addContextAction(versionsAction);
    new NoteRenamer(this, m_services.messages);
    new SpellMarker(Text1, SpellChecker::standardPlaces(), QLocale::system().name(), this);
    m_session.setView(
        {[this] { return Text1->text(); },
         [this] {
             return SettingsFormat::Window{windowWidth(), windowHeight(), m_notes.Collapsed};
         },
         [this] {
             const NoteEditor::Place place = Text1->place();
             return NoteSession::EditorPlace{place.cursor, place.firstLine};
         },
         [this] { return Text1->textLater(); }});
    m_window.setClientSize(DesignClientWidth, DesignClientHeight);
    if (!m_services.windowPlaceable)
        Command3->setEnabled(false);
}

Form1::~Form1() = default;

void Form1::createControls() {
    // Qt stacks later siblings in front, so the controls are made back to
    // front: the tab strip first, the collapse button last.
    TabStrip1 = new TabStrip(this);
    Text1 = new NoteEditor(this);

    Frame1 = new QGroupBox(this);
    Frame2 = new QGroupBox(Frame1);
    Command1 = new QPushButton(Frame2);
    Text2 = new QLineEdit(Frame2);
    Frame3 = new QGroupBox(Frame1);
    Command2 = new QPushButton(Frame3);
    Combo1 = new QComboBox(Frame3);
    Frame4 = new QGroupBox(Frame1);
    Label1 = new Label(Frame4);
    Label2 = new Label(Frame4);
    Label3 = new Label(Frame4);
    Label4 = new Label(Frame4);
    Command4 = new QPushButton(Frame4);
    Picture3 = new PictureBox(Frame1);

    Picture1 = new PictureBox(this);
    Picture2 = new PictureBox(this);
    Command3 = new QPushButton(this);

    ImageList1 = new ImageList(this);

    const std::pair<QObject *, const char *> names[] = {
        {Command3, "Command3"},   {Picture2, "Picture2"},     {Picture1, "Picture1"},
        {Frame1, "Frame1"},       {Picture3, "Picture3"},     {Frame4, "Frame4"},
        {Command4, "Command4"},   {Label4, "Label4"},         {Label3, "Label3"},
        {Label2, "Label2"},       {Label1, "Label1"},         {Frame3, "Frame3"},
        {Combo1, "Combo1"},       {Command2, "Command2"},     {Frame2, "Frame2"},
        {Text2, "Text2"},         {Command1, "Command1"},     {Text1, "Text1"},
        {TabStrip1, "TabStrip1"}, {ImageList1, "ImageList1"},
    };
    for (const auto &[control, name] : names)
        control->setObjectName(QString::fromLatin1(name));

    Frame1->setTitle(QStringLiteral("Gestión y configuración"));
    Frame4->setTitle(QStringLiteral("Acerca de este programa"));
    Command4->setText(QStringLiteral("Información adicional..."));
    Label4->setText(MakerAddressShown);
    Label3->setText(QStringLiteral("© 2026 Quillet. Todos los derechos reservados."));
    Label2->setText(QString());
    Label1->setText(
        QStringLiteral("Quillet Notes es un bloc de notas rápido hecho por el equipo de Quillet."));
    Frame3->setTitle(QStringLiteral("Borrar una muesca"));
    Command2->setText(QStringLiteral("Eliminar"));
    Frame2->setTitle(QStringLiteral("Crear nueva muesca"));
    Command1->setText(QStringLiteral("Nuevo"));

    // The settings panel lies over the editor and must hide it completely.
    Frame1->setAutoFillBackground(true);
    Combo1->setEditable(false);
    Label4->setWordWrap(false);
    Command4->setVisible(false);

    for (QPushButton *button : {Command1, Command2, Command3, Command4}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    ImageList1->setImages(Pictures::tabImages());
    TabStrip1->setImages(ImageList1->images());
    // A tab clicked hands the keys to the note or the settings at once: the
    // focus does not pass through the strip on its way, with a repaint of
    // the editor and the strip each way. The Tab key still reaches it.
    TabStrip1->setFocusPolicy(Qt::TabFocus);
    // A tab switch repaints the whole text area, which fills itself with the
    // note's colour.
    TabStrip1->setPaneCover(Text1->viewport());

    Picture1->setPixmap(Pictures::unsavedIndicator());
    Picture2->setPixmap(Pictures::savedIndicator());
    Picture3->setPixmap(Pictures::donationButton());

    connect(Text1, &QPlainTextEdit::textChanged, this, &Form1::Text1_Change);
    connect(TabStrip1, &TabStrip::clicked, this, &Form1::TabStrip1_Click);
    connect(Picture1, &PictureBox::clicked, this, &Form1::Picture1_Click);
    connect(Picture3, &PictureBox::clicked, this, &Form1::Picture3_Click);
    connect(Label4, &Label::clicked, this, &Form1::Label4_Click);
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Form1::Command4_Click);
    Text2->installEventFilter(this);
    Combo1->installEventFilter(this);
}

void Form1::applyLooks() {
    QFont noteFont(QStringLiteral("Times New Roman"));
    noteFont.setStyleHint(QFont::Serif);
    noteFont.setPointSizeF(8.25);
    noteFont.setWeight(QFont::Bold);
    noteFont.setItalic(false);
    noteFont.setUnderline(false);
    noteFont.setStrikeOut(false);
    Text1->setFont(noteFont);

    QPalette notePalette = Text1->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        notePalette.setColor(group, QPalette::Text, QColor(64, 64, 64));
        notePalette.setColor(group, QPalette::Base, QColor(255, 255, 128));
    }
    Text1->setPalette(notePalette);

    QPalette linkPalette = Label4->palette();
    linkPalette.setColor(QPalette::WindowText, linkPalette.color(QPalette::Highlight));
    Label4->setPalette(linkPalette);

    Picture1->setHandPointer();
    Picture3->setHandPointer();
    Label4->setHandPointer();
    Picture2->setCursor(Qt::IBeamCursor);
}

void Form1::placeDesignGeometry() {
    const std::pair<QWidget *, DesignGeometry> design[] = {
        {Command3, {7200, 120, 135, 5415}}, {Picture2, {2520, 4800, 210, 210}},
        {Picture1, {2280, 4800, 210, 210}}, {Frame1, {4080, 600, 3135, 5775}},
        {Picture3, {1080, 2280, 960, 495}}, {Frame4, {240, 2880, 2655, 2655}},
        {Command4, {120, 0, 2175, 255}},    {Label4, {480, 1080, 1530, 195}},
        {Label3, {120, 2040, 2295, 495}},   {Label2, {120, 1440, 2415, 495}},
        {Label1, {120, 360, 2385, 675}},    {Frame3, {240, 1320, 2655, 855}},
        {Combo1, {120, 360, 1455, 315}},    {Command2, {1680, 360, 855, 255}},
        {Frame2, {240, 360, 2655, 855}},    {Text2, {120, 360, 1455, 285}},
        {Command1, {1680, 360, 855, 255}},  {Text1, {480, 1080, 3375, 4455}},
        {TabStrip1, {0, 0, 3615, 375}},
    };
    for (const auto &[control, g] : design) {
        auto [it, inserted] = m_twips.try_emplace(control, control, screen());
        it->second.setGeometry(g.left, g.top, g.width, g.height);
    }
}

void Form1::describeForAccessibility() {
    // What a click on them does: the save indicator saves, the address and
    // the donation picture open the browser.
    AccessibleRoles::present(Picture1, QAccessible::Button);
    AccessibleRoles::present(Picture3, QAccessible::Link);
    AccessibleRoles::present(Label4, QAccessible::Link);
    TabStrip1->setAccessibleName(QStringLiteral("Notas"));
    TabStrip1->setAccessibleDescription(
        QStringLiteral("Una pestaña por nota; «Ajustes» abre la gestión de notas"));
    Text1->setAccessibleName(QStringLiteral("Texto de la nota"));
    Text2->setAccessibleName(QStringLiteral("Nombre de la nueva nota"));
    Command1->setAccessibleDescription(QStringLiteral("Crea una nota con el nombre escrito"));
    Combo1->setAccessibleName(QStringLiteral("Nota que se va a borrar"));
    Command2->setAccessibleDescription(QStringLiteral("Borra la nota elegida y su archivo"));
    Command3->setAccessibleDescription(QStringLiteral(
        "Desliza la ventana fuera del borde derecho de la pantalla, o la trae de vuelta"));
    Picture1->setAccessibleName(QStringLiteral("Guardar"));
    Picture1->setAccessibleDescription(
        QStringLiteral("Hay cambios sin guardar; púlselo para guardar todas las notas"));
    Picture2->setAccessibleName(QStringLiteral("Guardado"));
    Picture2->setAccessibleDescription(QStringLiteral("Todas las notas están guardadas"));
    Picture3->setAccessibleName(QStringLiteral("Donar"));
    Picture3->setAccessibleDescription(
        QStringLiteral("Abre la página de donaciones en el navegador"));
    Label4->setAccessibleName(Label4->text());
    Label4->setAccessibleDescription(
        QStringLiteral("Abre la página web del autor en el navegador"));
    Command4->setAccessibleDescription(QStringLiteral("Muestra la información del programa"));

    Picture1->setToolTip(QStringLiteral("Guardar los cambios"));
    Picture2->setToolTip(QStringLiteral("Todo está guardado"));
    Picture3->setToolTip(QStringLiteral("Donar"));
    Label4->setToolTip(MakerAddress);
}

void Form1::setTabOrder() {
    // Frames and labels never take the focus; the pictures do, so the save
    // indicator can be reached from the keyboard, and so does the web
    // address, a link to follow with Enter.
    for (QWidget *frameOrLabel :
         std::initializer_list<QWidget *>{Frame1, Frame2, Frame3, Frame4, Label1, Label2, Label3})
        frameOrLabel->setFocusPolicy(Qt::NoFocus);
    Label4->setFocusPolicy(Qt::TabFocus);

    const QWidget *order[] = {TabStrip1, Text1,    Text2,    Command1, Combo1,   Command2,
                              Picture1,  Picture2, Command3, Command4, Picture3, Label4};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget *>(order[i - 1]), const_cast<QWidget *>(order[i]));
}

TwipsGeometry &Form1::twips(const QWidget *control) {
    return m_twips.at(control);
}

const TwipsGeometry &Form1::twips(const QWidget *control) const {
    return m_twips.at(control);
}

void Form1::setWindowLeft(float twips) {
    m_dock->setLeft(twips);
}

void Form1::setWindowTop(float twips) {
    m_dock->setTop(twips);
}

void Form1::setWindowWidth(float twips) {
    m_dock->requested();
    m_window.setWidth(twips);
    Form_Resize();
}

void Form1::setWindowHeight(float twips) {
    m_dock->requested();
    m_window.setHeight(twips);
    Form_Resize();
}

bool Form1::windowPlaced() const {
    return m_dock->placed();
}

void Form1::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_dock->placement().moved();
    Form_Resize();
}

void Form1::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    m_dock->placement().moved();
}

void Form1::closeEvent(QCloseEvent *event) {
    if (m_closing) {
        event->accept();
        return;
    }
    // The close is the program's end: where the editor stands is kept too,
    // and everything is on disk before the program ends, not on its way.
    const bool saved = m_session.saveAll(NoteSession::Leaving::Yes) && m_session.flush();
    if (!saved && m_session.committed()) {
        // The session manager is ending the session: nobody may be asked.
        m_session.keepRescueCopies();
    } else if (!saved) {
        const MessageBoxes::Answer answer = m_services.messages->show(
            this,
            {QStringLiteral("No se pudieron guardar estos archivos:\n\n%1\n\n"
                            "¿Cerrar de todos modos? Se perderá el texto que no se pudo guardar.")
                 .arg(MessageTexts::failureLines(m_session.lastFailures()).join(QLatin1Char('\n'))),
             Caption, MessageBoxes::Icon::Exclamation, MessageBoxes::Buttons::YesNo,
             MessageBoxes::Answer::No});
        if (answer != MessageBoxes::Answer::Yes) {
            event->ignore();
            return;
        }
    }
    m_closing = true;
    event->accept();
    emit closed();
}

void Form1::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_dock->placement().shown();
    // The icon, in every size a panel may want, is the largest thing the
    // window hands the window manager, which reads it before it maps the
    // window: it follows once the window is up, and panels take it then.
    if (!testAttribute(Qt::WA_SetWindowIcon) && windowHandle())
        windowHandle()->installEventFilter(this);

    if (m_problemsShown || (m_loadProblems.isEmpty() && m_rescueNotice.isEmpty()))
        return;
    m_problemsShown = true;
    // Once the window is up, in the bar over the editor.
    if (!m_rescueNotice.isEmpty()) {
        // Selectable, so the paths can be copied into a file manager.
        m_rescueNoticeStanding = true;
        say({m_rescueNotice, MessageBar::Kind::Warning, true});
    }
    if (!m_loadProblems.isEmpty())
        say({m_loadProblems, MessageBar::Kind::Warning});
}

void Form1::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    // Nothing of the history before the window is on the screen: it is
    // looked at, off this thread, once the first paint is done.
    if (!std::exchange(m_painted, true))
        QTimer::singleShot(0, this, [this] { m_session.openHistory(); });
}

void Form1::showVersions() {
    m_versions->open();
}

void Form1::keyPressEvent(QKeyEvent *event) {
    // Outside a dialog Qt gives Enter to no button, so the window hands it
    // to the button that has the focus, or else to its default button, as
    // the platform would.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *focused = qobject_cast<QPushButton *>(focusWidget());
            focused && focused->isEnabled() && focused->isVisibleTo(this)) {
            focused->click();
            return;
        }
        for (QPushButton *button : {Command1, Command2}) {
            if (button->isDefault() && button->isEnabled() && button->isVisibleTo(this)) {
                button->click();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

bool Form1::eventFilter(QObject *watched, QEvent *event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        // After the paint this exposure brings.
        QTimer::singleShot(0, this, [this] { setWindowIcon(Pictures::windowIcon()); });
    }
    if (event->type() == QEvent::FocusIn) {
        if (watched == Text2)
            Text2_GotFocus();
        else if (watched == Combo1)
            Combo1_GotFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::Form_Resize() {
    const float fx = screen().twipsPerPixelX();
    const float fy = screen().twipsPerPixelY();
    TwipsGeometry &button = twips(Command3);
    TwipsGeometry &strip = twips(TabStrip1);
    TwipsGeometry &editor = twips(Text1);
    TwipsGeometry &panel = twips(Frame1);
    TwipsGeometry &unsaved = twips(Picture1);
    TwipsGeometry &saved = twips(Picture2);

    const QSizeF outer = m_dock->layoutSize();
    const WindowArithmetic::ButtonAndStrip placed = WindowArithmetic::buttonAndStrip(
        float(outer.width()), float(outer.height()), button.width(), screenFactors());
    button.setLeft(placed.buttonLeft);
    button.setTop(placed.buttonTop);
    if (placed.buttonHeight)
        button.setHeight(*placed.buttonHeight);
    strip.setLeft(placed.stripLeft);
    strip.setTop(placed.stripTop);
    if (placed.stripWidth)
        strip.setWidth(*placed.stripWidth);
    if (placed.stripHeight)
        strip.setHeight(*placed.stripHeight);

    // The tab strip's client area follows from where it stands, so it is
    // read only now that the strip has been placed.
    const QRect r = TabStrip1->clientRect();
    const WindowArithmetic::Cover area = WindowArithmetic::cover(QRectF(
        single(strip.left() + static_cast<float>(r.x()) * fx),
        single(strip.top() + static_cast<float>(r.y()) * fy),
        single(static_cast<float>(r.width()) * fx), single(static_cast<float>(r.height()) * fy)));
    for (TwipsGeometry *covering : {&editor, &panel}) {
        covering->setLeft(area.left);
        covering->setTop(area.top);
        if (area.width)
            covering->setWidth(*area.width);
        if (area.height)
            covering->setHeight(*area.height);
    }

    const QPointF indicator = WindowArithmetic::indicatorPosition(
        QRectF(editor.left(), editor.top(), editor.width(), editor.height()), unsaved.width(),
        unsaved.height(), screenFactors());
    for (TwipsGeometry *picture : {&unsaved, &saved}) {
        picture->setLeft(float(indicator.x()));
        picture->setTop(float(indicator.y()));
    }
}

void Form1::Text1_Change() {
    if (m_showingText)
        return;
    showIndicator(true);
    m_session.editorChanged();
}

void Form1::saved(bool ok) {
    const QStringList lines = MessageTexts::failureLines(m_session.lastFailures());
    Picture1->setToolTip(ok ? QStringLiteral("Guardar los cambios")
                            : QStringLiteral("No se pudieron guardar: ") +
                                  lines.join(QStringLiteral(", ")));
    // Whoever saved, a note shown says how it went: a save is shown as done
    // only once its text is on the disk in the note's file or in the
    // history, and a failed save is never shown as saved.
    if (m_notes.CurrentTab != 2)
        showIndicator(!ok);
    const auto &failures = m_session.lastFailures();
    if (const auto notice =
            m_saveNotices.afterSave(failures, SaveNotices::namesOf(failures, m_session)))
        say({MessageTexts::saveNotice(*notice),
             notice->savedAgain ? MessageBar::Kind::Information : MessageBar::Kind::Warning});
}

void Form1::Form_Load() {
    if (m_services.instance) {
        connect(m_services.instance, &InstanceGuard::showRequested, this,
                [this](const Activation &activation) { comeForward(activation); });
        connect(m_services.instance, &InstanceGuard::toggleRequested, this,
                [this](const Activation &activation) { toggle(activation); });
    }
    loadNotes();
}

void Form1::screenChanged() {
    m_dock->screenChanged();
}

WindowArithmetic::Factors Form1::screenFactors() const {
    return m_dock->screenFactors();
}

void Form1::comeForward(const Activation &activation) {
    m_dock->comeForward([this, activation] { takeFocus(activation); });
}

void Form1::toggle(const Activation &activation) {
    // Sliding out is for a window the user has in front; one behind other
    // windows, minimised, or on a desktop that keeps it from sliding comes
    // forward instead, which is what the key is for there.
    const bool inFront =
        isVisible() && NativeWindow(this).hasKeyboard() && !m_window.outOfNormalState();
    if (m_services.windowPlaceable && !m_dock->refusalTold() && inFront && !m_dock->collapsed()) {
        slide([this] {
            NativeWindow(this).giveKeyboardBackOnceShown(std::exchange(m_keyboardBefore, 0));
        });
        return;
    }
    comeForward(activation);
}

void Form1::takeFocus(const Activation &activation) {
    // On the settings tab the keys go where a click on it puts them.
    (m_notes.CurrentTab == 2 ? static_cast<QWidget *>(Text2) : Text1)
        ->setFocus(Qt::OtherFocusReason);
    if (!isVisible())
        return;
    NativeWindow native(this);
    if (const uint32_t owner = native.keyboardOwner())
        m_keyboardBefore = owner;
    native.activate(activation);
}

void Form1::loadNotes() {
    showInEditor(QString());
    // The indicator starts at unsaved: only the stored window settings,
    // read back whole, show it saved (restoreSettings()).
    showIndicator(true);

    // First docking, for the design width.
    m_dock->dockFirst();

    // Note view. The settings controls stay disabled until the settings tab
    // is selected.
    Frame1->setVisible(false);
    Text2->setEnabled(false);
    Command1->setEnabled(false);
    Combo1->setEnabled(false);
    Command2->setEnabled(false);

    // Building the tabs raises no tab click: a switch now would store the
    // empty editor and save it over notes not loaded yet.
    TabStrip1->clear();
    TabStrip1->add(1, QStringLiteral("kinicio"), QStringLiteral("Inicio"), 2);
    TabStrip1->add(2, QStringLiteral("kconfig"), QStringLiteral("Ajustes"), 3);

    const NoteSession::Loaded loaded = m_session.load();
    TabStrip1->append(m_session.userNames(), 2);
    m_notes.CurrentTab = 1;
    nameEditorForNote();
    m_loadProblems = MessageTexts::loadProblems(loaded);
    if (!m_services.stateNotice.isEmpty())
        m_loadProblems = m_loadProblems.isEmpty()
                             ? m_services.stateNotice
                             : m_services.stateNotice + QStringLiteral("\n\n") + m_loadProblems;
    QStringList rescue;
    if (!loaded.rescued.isEmpty())
        rescue.append(MessageTexts::rescueNotice(loaded.rescued));
    if (!loaded.fromReserve.isEmpty())
        rescue.append(MessageTexts::fromReserve(loaded.fromReserve));
    m_rescueNotice = rescue.join(QStringLiteral("\n\n"));
    applyReadOnly();
    showInEditor(m_session.text(m_session.home()));
    // A missing home note is the first start: nothing more to restore.
    if (loaded.home == NoteSession::Home::Missing)
        return;

    restoreSettings();
    showNoteLeft();
}

void Form1::showNoteLeft() {
    // The note shown when the program last ended, with the cursor and the
    // lines where they were; the indicator stays as start-up left it.
    const NoteSession::Left left = m_session.noteLeft();
    const int tab = tabOfNote(left.note);
    if (tab >= 3) {
        m_notes.CurrentTab = static_cast<qint16>(tab);
        TabStrip1->select(tab);
        showInEditor(m_session.show(left.note));
        applyReadOnly();
    }
    Text1->restorePlace({left.place.cursor, left.place.firstLine});
    nameEditorForNote();
}

QSizeF Form1::smallestWindow() const {
    // The strip's frame is what it keeps around its client area, its
    // borders and the row of tabs; both are read from the strip as it
    // stands, in pixels.
    const QRect client = TabStrip1->clientRect();
    const QSizeF stripFrame(
        single(static_cast<float>(TabStrip1->width() - client.width()) * screen().twipsPerPixelX()),
        single(static_cast<float>(TabStrip1->height() - client.height()) *
               screen().twipsPerPixelY()));
    const TwipsGeometry &indicator = twips(Picture1);
    return WindowArithmetic::smallestWindow(twips(Command3).width(), stripFrame,
                                            QSizeF(indicator.width(), indicator.height()),
                                            screenFactors());
}

void Form1::restoreSettings() {
    const std::optional<SettingsFormat::Values> values = m_session.loadSettings();
    if (!values)
        return;
    // Applied in the order width, height, dock state; the first value that
    // does not convert ends the restoring there.
    // A size from the file is brought within reason before it is applied:
    // a window too small for its layout, or larger than the screen, would
    // be lost off the screen or take the memory of a 32767-pixel window.
    // The strip's frame is measured on the strip laid out for the window
    // as it stands; before the window is first shown no resize has run.
    Form_Resize();
    const QSizeF smallest = smallestWindow();
    const QRectF workArea = screen().workAreaTwips();
    const std::optional<float> width = SettingsFormat::toSize(values->width);
    if (!width)
        return;
    setWindowWidth(
        WindowArithmetic::restoredSize(*width, float(smallest.width()), float(workArea.width())));
    const std::optional<float> height = SettingsFormat::toSize(values->height);
    if (!height)
        return;
    setWindowHeight(WindowArithmetic::restoredSize(*height, float(smallest.height()),
                                                   float(workArea.height())));
    const std::optional<qint16> dockState = SettingsFormat::toDockState(values->dockState);
    if (!dockState)
        return;
    m_dock->restore(*dockState);
    showIndicator(false);
}

void Form1::applyReadOnly() {
    // A note that cannot be read or written must not invite typing that
    // would never be saved.
    const NoteSession::NoteId shown = noteOfTab(m_notes.CurrentTab);
    // Set again, the same state would still tell the editor's every part.
    if (const bool readOnly = m_session.isReadOnly(shown); readOnly != Text1->isReadOnly())
        Text1->setReadOnly(readOnly);
    Text1->setToolTip(m_session.leadsOutside(shown) ? MessageTexts::linkOutsideTip() : QString());
}

NoteSession::NoteId Form1::noteOfTab(int tab) const {
    if (tab == 1)
        return m_session.home();
    return tab >= 3 ? m_session.noteAt(tab - 2) : NoteSession::NoNote;
}

int Form1::tabOfNote(NoteSession::NoteId note) const {
    const int position = m_session.positionOf(note);
    return position < 0 ? 0 : position == 0 ? 1 : position + 2;
}

bool Form1::SaveAll() {
    return m_session.saveAll();
}

void Form1::endSession() {
    if (m_closing)
        return;
    m_session.end();
    m_closing = true;
    hide();
    emit closed();
}

void Form1::commitSession() {
    if (!m_closing)
        m_session.commit();
}

void Form1::saveBeforeExit() {
    if (!m_closing)
        m_session.saveOrRescue();
}

void Form1::noteAdded(NoteSession::NoteId note) {
    TabStrip1->add(TabStrip1->count() + 1, QString(), m_session.name(note), 2);
    if (m_notes.CurrentTab == 2)
        refillNoteList();
}

void Form1::noteRenamed(NoteSession::NoteId note) {
    const int tab = tabOfNote(note);
    TabStrip1->setCaption(tab, m_session.name(note));
    // The editor is named for the note it shows.
    if (tab == m_notes.CurrentTab)
        nameEditorForNote();
    if (m_notes.CurrentTab == 2)
        refillNoteList();
}

void Form1::noteRemoved(NoteSession::NoteId note) {
    const int tab = tabOfNote(note);
    if (tab < 3)
        return;
    TabStrip1->remove(tab);
    m_places.forget(note);
    if (tab < m_notes.CurrentTab) {
        m_notes.CurrentTab = static_cast<qint16>(m_notes.CurrentTab - 1);
    } else if (tab == m_notes.CurrentTab) {
        // The note shown was deleted outside: the home note takes its place,
        // where the user left it.
        m_notes.CurrentTab = 1;
        showInEditor(m_session.text(m_session.home()));
        Text1->restorePlace(m_places.of(m_session.home()));
        nameEditorForNote();
    }
    TabStrip1->select(m_notes.CurrentTab);
    if (m_notes.CurrentTab == 2)
        refillNoteList();
    applyReadOnly();
}

void Form1::textReplaced(NoteSession::NoteId note) {
    if (m_notes.CurrentTab != 2 && note == noteOfTab(m_notes.CurrentTab))
        replaceEditorText(m_session.text(note));
    applyReadOnly();
}

void Form1::replaceEditorText(const QString &text) {
    // The user goes on where they were.
    const int position = Text1->textCursor().position();
    const int scroll = Text1->verticalScrollBar()->value();
    showInEditor(text);
    QTextCursor cursor = Text1->textCursor();
    cursor.setPosition(std::min(position, Text1->document()->characterCount() - 1));
    Text1->setTextCursor(cursor);
    Text1->verticalScrollBar()->setValue(scroll);
}

void Form1::showInEditor(const QString &text) {
    const QScopedValueRollback<bool> showing(m_showingText, true);
    Text1->setText(text);
}

void Form1::say(const QString &text) {
    say(MessageBar::Notice{text, MessageBar::Kind::Information});
}

void Form1::say(const MessageBar::Notice &notice) {
    m_messages.append(notice);
    // Never in the middle of a save: the bar changes the editor's layout.
    QTimer::singleShot(0, this, &Form1::showPendingMessages);
}

void Form1::showPendingMessages() {
    // What only informs goes to the bar over the editor, which takes neither
    // the focus nor a key: the user may be typing when it comes.
    if (m_closing)
        return;
    for (const MessageBar::Notice &notice : std::exchange(m_messages, {}))
        m_messageBar->add(notice);
}

void Form1::showIndicator(bool unsaved) {
    Picture1->setVisible(unsaved);
    Picture2->setVisible(!unsaved);
}

void Form1::refillNoteList() {
    Combo1->clear();
    Combo1->addItems(m_session.userNames());
    Combo1->setCurrentIndex(-1);
}

void Form1::TabStrip1_Click() {
    const int selected = TabStrip1->selectedIndex();
    const NoteSession::NoteId shown = noteOfTab(selected);
    m_places.keep(noteOfTab(m_notes.CurrentTab), Text1->place());
    showInEditor(m_session.leaveFor(shown));
    if (shown != NoteSession::NoNote)
        Text1->restorePlace(m_places.of(shown));
    showSettingsPanel(selected == 2);
    m_notes.CurrentTab = static_cast<qint16>(selected);
    nameEditorForNote();
    applyReadOnly();
    SaveAll();
    // A tab clicked is the one to type into: the keys go where the tab order
    // leads from the strip, the editor or the new note's name. The arrow keys
    // on the strip move along the row and keep the focus there.
    if (TabStrip1->chosenByPointer())
        (selected == 2 ? static_cast<QWidget *>(Text2) : Text1)->setFocus(Qt::TabFocusReason);
}

void Form1::nameEditorForNote() {
    // A screen reader says which note the keys are in: the editor's name
    // names it, so a switch that leaves the keys in the editor (Ctrl+Tab,
    // Ctrl+P) is heard as a change of that name.
    const QString caption =
        m_notes.CurrentTab == 2 ? QString() : TabStrip1->caption(m_notes.CurrentTab);
    Text1->setAccessibleName(caption.isEmpty()
                                 ? QStringLiteral("Texto de la nota")
                                 : QStringLiteral("Texto de la nota «%1»").arg(caption));
}

void Form1::showSettingsPanel(bool settings) {
    // The settings controls are enabled only while the panel is shown, and
    // the panel hides the editor and both indicators.
    Text1->setEnabled(!settings);
    Frame1->setVisible(settings);
    for (QWidget *control : std::initializer_list<QWidget *>{Text2, Command1, Combo1, Command2})
        control->setEnabled(settings);
    if (settings)
        refillNoteList();
    Picture1->setVisible(false);
    Picture2->setVisible(!settings);
}

void Form1::Picture1_Click() {
    SaveAll();
}

void Form1::Command3_Click() {
    slide({});
}

void Form1::slide(std::function<void()> thenShown) {
    m_dock->toggle([this, thenShown = std::move(thenShown)] {
        // Back from the sliver the keys go to the note, as after --toggle:
        // the click left them on the button, where letters do nothing. The
        // window's activation also tells a screen reader where the user is
        // again.
        if (!m_dock->collapsed())
            takeFocus();
        if (thenShown)
            thenShown();
    });
}

void Form1::describeCollapse() {
    // The caption says what a click does next, and the tooltip and the name
    // a screen reader reads say it in words.
    const QString action = !m_dock->collapsed() ? QStringLiteral("Ocultar la ventana a la derecha")
                                                : QStringLiteral("Mostrar la ventana");
    Command3->setAccessibleName(action);
    Command3->setToolTip(!m_services.windowPlaceable ? NoPlacing : action);
}

void Form1::Command1_Click() {
    const QString name = Text2->text();
    QString refusal;
    if (m_session.full())
        refusal = MessageTexts::noRoomForNotes();
    else if (const auto why = m_session.refusalOfNewName(name))
        refusal = MessageTexts::nameRefusal(*why, name);
    if (!refusal.isEmpty()) {
        m_services.messages->show(this, {refusal, Caption, MessageBoxes::Icon::Exclamation,
                                         MessageBoxes::Buttons::Ok, MessageBoxes::Answer::Ok});
        return;
    }
    m_session.addNote(name);
}

void Form1::Command2_Click() {
    // With no entry picked there is nothing to delete, and a confirmation
    // would promise a deletion that cannot happen.
    if (Combo1->currentIndex() < 0) {
        m_services.messages->show(this,
                                  {QStringLiteral("Elija en la lista la nota que quiere eliminar."),
                                   Caption, MessageBoxes::Icon::Exclamation,
                                   MessageBoxes::Buttons::Ok, MessageBoxes::Answer::Ok});
        return;
    }
    const QString name = Combo1->currentText();
    const MessageBoxes::Answer answer = m_services.messages->show(
        this, {MessageTexts::deleteConfirmation(name), QStringLiteral("Confirme borrado"),
               MessageBoxes::Icon::Exclamation, MessageBoxes::Buttons::YesNoCancel,
               MessageBoxes::Answer::Cancel});
    if (answer != MessageBoxes::Answer::Yes)
        return;
    const NoteSession::Deletion deletion = m_session.removeNotesNamed(name);
    if (!deletion.done()) {
        // The user asked for the deletion, so they decide whether a note the
        // trash cannot keep goes for good.
        const MessageBoxes::Answer forGood = m_services.messages->show(
            this, {MessageTexts::trashRefused(name, deletion), QStringLiteral("Confirme borrado"),
                   MessageBoxes::Icon::Exclamation, MessageBoxes::Buttons::YesNo,
                   MessageBoxes::Answer::No});
        if (forGood != MessageBoxes::Answer::Yes)
            return;
        m_session.removeNotesNamed(name, NoteSession::Disposal::ForGood);
    }
    refillNoteList();
    TabStrip1->select(2);
}

void Form1::Text2_GotFocus() {
    Command1->setDefault(true);
    Command2->setDefault(false);
}

void Form1::Combo1_GotFocus() {
    Command1->setDefault(false);
    Command2->setDefault(true);
}

void Form1::Command4_Click() {
    if (m_services.about)
        m_services.about->show(this, {Caption, MakerNotice, Pictures::windowIcon()});
}

void Form1::Label4_Click() {
    openLink(MakerAddress);
}

void Form1::Picture3_Click() {
    openLink(DonationAddress);
}

void Form1::openLink(const QString &address) {
    if (!m_services.urls || !m_services.messages)
        return;
    m_services.urls->open(address, this, [this](const QString &unopened) {
        m_services.messages->show(
            this, {QStringLiteral("No se ha podido abrir la dirección en un navegador. "
                                  "Puede copiarla y abrirla a mano:\n\n%1")
                       .arg(unopened),
                   Caption, MessageBoxes::Icon::Exclamation, MessageBoxes::Buttons::Ok,
                   MessageBoxes::Answer::Ok, true});
    });
}
