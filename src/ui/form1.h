#pragma once

#include "notemodel.h"
#include "programlocation.h"
#include "twipsgeometry.h"
#include "windowgeometry.h"

#include <QWidget>

#include <unordered_map>

class AboutBox;
class ImageList;
class Label;
class MessageBoxes;
class NoteEditor;
class PictureBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class ScreenMetrics;
class TabStrip;
class UrlOpener;

// The note window.
//
// The window, its controls and its event procedures keep fixed names that the
// rest of the program and its documentation refer to (Form1, Text1,
// TabStrip1, Command1 ... Picture3, TabStrip1_Click, Text1_Change, SaveAll,
// ...), so they do not follow the project's usual naming rules.
//
// Positions and sizes are kept in twips through twips() and windowTwips();
// the widgets are placed in pixels from them.
class Form1 : public QWidget {
    Q_OBJECT
public:
    struct Services {
        const ScreenMetrics *screen = nullptr;
        ProgramLocation program;
        MessageBoxes *messages = nullptr;
        UrlOpener *urls = nullptr;
        AboutBox *about = nullptr;
    };

    explicit Form1(const Services &services, QWidget *parent = nullptr);
    ~Form1() override;

    // Controls, front to back among siblings.
    QPushButton *Command3;
    PictureBox *Picture2;
    PictureBox *Picture1;
    QGroupBox *Frame1;
    PictureBox *Picture3;
    QGroupBox *Frame4;
    QPushButton *Command4;
    Label *Label4;
    Label *Label3;
    Label *Label2;
    Label *Label1;
    QGroupBox *Frame3;
    QComboBox *Combo1;
    QPushButton *Command2;
    QGroupBox *Frame2;
    QLineEdit *Text2;
    QPushButton *Command1;
    NoteEditor *Text1;
    TabStrip *TabStrip1;
    ImageList *ImageList1;

    NoteModel &notes() { return m_notes; }
    const NoteModel &notes() const { return m_notes; }

    // Twips geometry of a child control, in its container's coordinates.
    TwipsGeometry &twips(const QWidget *control);
    const TwipsGeometry &twips(const QWidget *control) const;

    // The window's outer rectangle in twips. A size set through these runs
    // the layout at once, before they return.
    float windowLeft() const { return m_window.left(); }
    float windowTop() const { return m_window.top(); }
    float windowWidth() const { return m_window.width(); }
    float windowHeight() const { return m_window.height(); }
    void setWindowLeft(float twips);
    void setWindowTop(float twips);
    void setWindowWidth(float twips);
    void setWindowHeight(float twips);

    // Gives the window the input focus; does nothing while it is not shown.
    void requestFocus();

    // The window's own texts.
    static const QString Caption;
    static const QString MakerAddress;
    static const QString MakerNotice;

signals:
    // The window was closed; the program ends with it.
    void closed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void placeDesignGeometry();
    void applyLooks();
    void describeForAccessibility();
    void setTabOrder();

    // Event procedures.
    void Form_Resize();
    void Text1_Change();

    const ScreenMetrics &screen() const { return *m_services.screen; }

    Services m_services;
    NoteModel m_notes;
    WindowGeometry m_window;
    std::unordered_map<const QWidget *, TwipsGeometry> m_twips;
};
