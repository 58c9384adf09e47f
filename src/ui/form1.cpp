#include "form1.h"

#include "imagelist.h"
#include "label.h"
#include "noteeditor.h"
#include "pictures.h"
#include "picturebox.h"
#include "screenmetrics.h"
#include "tabstrip.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

const QString Form1::Caption = QStringLiteral("Quillet Notes");
const QString Form1::MakerAddress = QStringLiteral("https://www.example.org/");
const QString Form1::MakerNotice = QStringLiteral("Hecho por el equipo de Quillet (example.org).");

namespace {

// The client area the window is created with.
constexpr float DesignClientWidth = 9255.0f;
constexpr float DesignClientHeight = 8460.0f;

// Pixel allowances of the layout.
constexpr float ButtonHeightAllowance = 26.0f; // Command3 and TabStrip1 against the outer height
constexpr float StripRightAllowance = 8.0f;    // TabStrip1's right edge inside the outer width
constexpr float IndicatorRightAllowance = 21.0f; // clear of Text1's vertical scroll bar
constexpr float IndicatorBottomAllowance = 4.0f;

struct DesignGeometry {
    float left;
    float top;
    float width;
    float height;
};

// Rounds to single precision before any comparison, as the layout's
// arithmetic is single precision throughout.
float single(double value)
{
    return static_cast<float>(value);
}

} // namespace

Form1::Form1(const Services &services, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint)
    , m_services(services)
    , m_window(this, *services.screen)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Caption);
    setWindowIcon(Pictures::windowIcon());
    setAttribute(Qt::WA_QuitOnClose, true);

    createControls();
    applyLooks();
    placeDesignGeometry();
    describeForAccessibility();
    setTabOrder();
    m_window.setClientSize(DesignClientWidth, DesignClientHeight);
}

Form1::~Form1() = default;

void Form1::createControls()
{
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
        {Command3, "Command3"}, {Picture2, "Picture2"}, {Picture1, "Picture1"},
        {Frame1, "Frame1"},     {Picture3, "Picture3"}, {Frame4, "Frame4"},
        {Command4, "Command4"}, {Label4, "Label4"},     {Label3, "Label3"},
        {Label2, "Label2"},     {Label1, "Label1"},     {Frame3, "Frame3"},
        {Combo1, "Combo1"},     {Command2, "Command2"}, {Frame2, "Frame2"},
        {Text2, "Text2"},       {Command1, "Command1"}, {Text1, "Text1"},
        {TabStrip1, "TabStrip1"}, {ImageList1, "ImageList1"},
    };
    for (const auto &[control, name] : names)
        control->setObjectName(QString::fromLatin1(name));

    Command3->setText(QStringLiteral(">"));
    Frame1->setTitle(QStringLiteral("Gestión y configuración"));
    Frame4->setTitle(QStringLiteral("Acerca de este programa"));
    Command4->setText(QStringLiteral("Información adicional..."));
    Label4->setText(QStringLiteral("www.example.org"));
    Label3->setText(QStringLiteral("© 2026 Quillet. Todos los derechos reservados."));
    Label2->setText(QString());
    Label1->setText(QStringLiteral("Quillet Notes es un bloc de notas rápido hecho por el equipo de Quillet."));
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

    Picture1->setPixmap(Pictures::unsavedIndicator());
    Picture2->setPixmap(Pictures::savedIndicator());
    Picture3->setPixmap(Pictures::donationButton());

    connect(Text1, &QPlainTextEdit::textChanged, this, &Form1::Text1_Change);
}

void Form1::applyLooks()
{
    // The controls were laid out for a small dialog font; Liberation Sans has
    // the metrics they were measured with.
    QFont dialogFont(QStringLiteral("Liberation Sans"));
    dialogFont.setStyleHint(QFont::SansSerif);
    dialogFont.setPointSizeF(8.0);
    setFont(dialogFont);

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

    const QCursor hand = Pictures::handCursor();
    Picture1->setCursor(hand);
    Picture3->setCursor(hand);
    Label4->setCursor(hand);
    Picture2->setCursor(Qt::IBeamCursor);
}

void Form1::placeDesignGeometry()
{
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

void Form1::describeForAccessibility()
{
    TabStrip1->setAccessibleName(QStringLiteral("Notas"));
    TabStrip1->setAccessibleDescription(
        QStringLiteral("Una pestaña por nota; «Ajustes» abre la gestión de notas"));
    Text1->setAccessibleName(QStringLiteral("Texto de la nota"));
    Text2->setAccessibleName(QStringLiteral("Nombre de la nueva nota"));
    Command1->setAccessibleDescription(QStringLiteral("Crea una nota con el nombre escrito"));
    Combo1->setAccessibleName(QStringLiteral("Nota que se va a borrar"));
    Command2->setAccessibleDescription(QStringLiteral("Borra la nota elegida y su archivo"));
    Command3->setAccessibleName(QStringLiteral("Recoger o desplegar la ventana"));
    Command3->setAccessibleDescription(
        QStringLiteral("Desliza la ventana fuera del borde derecho de la pantalla, o la trae de vuelta"));
    Picture1->setAccessibleName(QStringLiteral("Guardar"));
    Picture1->setAccessibleDescription(
        QStringLiteral("Hay cambios sin guardar; púlselo para guardar todas las notas"));
    Picture2->setAccessibleName(QStringLiteral("Guardado"));
    Picture2->setAccessibleDescription(QStringLiteral("Todas las notas están guardadas"));
    Picture3->setAccessibleName(QStringLiteral("Donar"));
    Picture3->setAccessibleDescription(QStringLiteral("Abre la página de donaciones en el navegador"));
    Label4->setAccessibleName(Label4->text());
    Label4->setAccessibleDescription(QStringLiteral("Abre la página web del autor en el navegador"));
    Command4->setAccessibleDescription(QStringLiteral("Muestra la información del programa"));

    Picture1->setToolTip(QStringLiteral("Guardar los cambios"));
    Picture2->setToolTip(QStringLiteral("Todo está guardado"));
    Picture3->setToolTip(QStringLiteral("Donar"));
    Label4->setToolTip(MakerAddress);
}

void Form1::setTabOrder()
{
    // Frames and labels never take the focus; the pictures do, so the save
    // indicator can be reached from the keyboard.
    for (QWidget *frameOrLabel :
         std::initializer_list<QWidget *>{Frame1, Frame2, Frame3, Frame4, Label1, Label2, Label3, Label4})
        frameOrLabel->setFocusPolicy(Qt::NoFocus);

    const QWidget *order[] = {TabStrip1, Text1,    Text2,    Command1, Combo1,  Command2,
                              Picture1,  Picture2, Command3, Command4, Picture3};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(const_cast<QWidget *>(order[i - 1]), const_cast<QWidget *>(order[i]));
}

TwipsGeometry &Form1::twips(const QWidget *control)
{
    return m_twips.at(control);
}

const TwipsGeometry &Form1::twips(const QWidget *control) const
{
    return m_twips.at(control);
}

void Form1::setWindowLeft(float twips)
{
    m_window.setLeft(twips);
}

void Form1::setWindowTop(float twips)
{
    m_window.setTop(twips);
}

void Form1::setWindowWidth(float twips)
{
    m_window.setWidth(twips);
    Form_Resize();
}

void Form1::setWindowHeight(float twips)
{
    m_window.setHeight(twips);
    Form_Resize();
}

void Form1::requestFocus()
{
    if (!isVisible())
        return;
    raise();
    activateWindow();
}

void Form1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_window.sync();
    Form_Resize();
}

void Form1::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    m_window.sync();
}

void Form1::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit closed();
}

void Form1::Form_Resize()
{
    const float fx = screen().twipsPerPixelX();
    const float fy = screen().twipsPerPixelY();
    TwipsGeometry &button = twips(Command3);
    TwipsGeometry &strip = twips(TabStrip1);
    TwipsGeometry &editor = twips(Text1);
    TwipsGeometry &panel = twips(Frame1);
    TwipsGeometry &unsaved = twips(Picture1);
    TwipsGeometry &saved = twips(Picture2);

    const auto assignIfPositive = [](TwipsGeometry &g, void (TwipsGeometry::*set)(float), float value) {
        if (value > 0.0f)
            (g.*set)(value);
    };
    // The tab strip's client area follows from where it stands, so it is
    // read only once the strip has been placed.
    const auto clientArea = [&] {
        const QRect r = TabStrip1->clientRect();
        return DesignGeometry{single(strip.left() + static_cast<float>(r.x()) * fx),
                              single(strip.top() + static_cast<float>(r.y()) * fy),
                              single(static_cast<float>(r.width()) * fx),
                              single(static_cast<float>(r.height()) * fy)};
    };

    button.setLeft(0.0f);
    button.setTop(0.0f);
    assignIfPositive(button, &TwipsGeometry::setHeight,
                     single(windowHeight() - ButtonHeightAllowance * fy));
    strip.setLeft(single(button.width() + button.left()));
    strip.setTop(0.0f);
    assignIfPositive(strip, &TwipsGeometry::setWidth,
                     single(windowWidth() - StripRightAllowance * fx - button.width() - button.left()));
    assignIfPositive(strip, &TwipsGeometry::setHeight,
                     single(windowHeight() - ButtonHeightAllowance * fy));

    for (TwipsGeometry *cover : {&editor, &panel}) {
        cover->setLeft(clientArea().left);
        cover->setTop(clientArea().top);
        assignIfPositive(*cover, &TwipsGeometry::setWidth, clientArea().width);
        assignIfPositive(*cover, &TwipsGeometry::setHeight, clientArea().height);
    }

    const float indicatorLeft =
        single(editor.width() + editor.left() - unsaved.width() - IndicatorRightAllowance * fx);
    const float indicatorTop =
        single(editor.height() + editor.top() - unsaved.height() - IndicatorBottomAllowance * fy);
    unsaved.setLeft(indicatorLeft);
    unsaved.setTop(indicatorTop);
    saved.setLeft(indicatorLeft);
    saved.setTop(indicatorTop);
}

void Form1::Text1_Change()
{
    Picture1->setVisible(true);
    Picture2->setVisible(false);
}
