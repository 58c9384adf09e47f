#pragma once

#include "instanceguard.h"
#include "messagebar.h"
#include "notemodel.h"
#include "noteplaces.h"
#include "notesession.h"
#include "programlocation.h"
#include "savenotices.h"
#include "twipsgeometry.h"
#include "windowarithmetic.h"
#include "windowgeometry.h"
#include "windowplacement.h"

#include <QWidget>

#include <functional>
#include <unordered_map>

class AboutBox;
class FolderWatcher;
class ImageList;
class Label;
class MessageBoxes;
class NoteEditor;
class NoteVersions;
class PictureBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTimer;
class ScreenMetrics;
class TabStrip;
class UrlOpener;
class DockController;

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
        // Held by this program already: a second start asks through it for
        // the window to come forward.
        InstanceGuard *instance = nullptr;
        // Watching the program directory from before the notes are read.
        FolderWatcher *watcher = nullptr;
        // Where the text goes that the session's end could not write to the
        // notes folder; nothing is kept when empty.
        QString rescueDirectory = QString();
        // False where the program cannot place its own window (a native
        // Wayland session): the window is a note pad there, and the
        // collapse button says why it does nothing.
        bool windowPlaceable = true;
        NoteSession::Timings timings = NoteSession::Timings();
        WindowPlacement::Timings placementTimings = WindowPlacement::Timings();
        // Told once the window is up: why the usual place of the rescue
        // copies was refused; nothing when it was not.
        QString stateNotice = QString();
        // The last place for that text, when the rescue directory cannot
        // take it either.
        QString lastPlaceDirectory = QString();
    };

    explicit Form1(const Services &services, QWidget *parent = nullptr);
    ~Form1() override;

    // Controls, front to back among siblings.
    QPushButton *Command3 = nullptr;
    PictureBox *Picture2 = nullptr;
    PictureBox *Picture1 = nullptr;
    QGroupBox *Frame1 = nullptr;
    PictureBox *Picture3 = nullptr;
    QGroupBox *Frame4 = nullptr;
    QPushButton *Command4 = nullptr;
    Label *Label4 = nullptr;
    Label *Label3 = nullptr;
    Label *Label2 = nullptr;
    Label *Label1 = nullptr;
    QGroupBox *Frame3 = nullptr;
    QComboBox *Combo1 = nullptr;
    QPushButton *Command2 = nullptr;
    QGroupBox *Frame2 = nullptr;
    QLineEdit *Text2 = nullptr;
    QPushButton *Command1 = nullptr;
    NoteEditor *Text1 = nullptr;
    TabStrip *TabStrip1 = nullptr;
    ImageList *ImageList1 = nullptr;

    NoteModel &notes() { return m_notes; }
    const NoteModel &notes() const { return m_notes; }
    NoteSession &session() { return m_session; }
    MessageBoxes *messages() const { return m_services.messages; }

    // "Versiones anteriores" for the note shown (Ctrl+H, the editor's
    // context menu).
    void showVersions();

    // The note of a tab: the home note for tab 1, none for the settings,
    // the user notes from tab 3 on; and the tab of a note.
    NoteSession::NoteId noteOfTab(int tab) const;
    int tabOfNote(NoteSession::NoteId note) const;
    // The text the session holds for a tab's note.
    QString noteText(int tab) const { return m_session.text(noteOfTab(tab)); }

    // Start-up, run once before the window is first shown: loads every
    // note and restores the stored size and dock state.
    void Form_Load();

    // Files that start-up could not read or had no room for, in the words
    // the user is shown after the window appears; empty when all went well.
    QString loadProblems() const { return m_loadProblems; }
    // Where the text lies that the last session's end could not write to
    // the notes folder, told after the window appears; empty when none.
    QString rescueNotice() const { return m_rescueNotice; }
    // The bar over the editor where the window tells what only informs.
    MessageBar *messageBar() const { return m_messageBar; }

    // Writes the notes that changed and notes.ini. True when everything was
    // written; the save indicator's tooltip names what was not, and why.
    bool SaveAll();

    // The session ends (SIGTERM, SIGHUP, SIGINT, the session manager's
    // logout): saves what it can, keeps a rescue copy of every note that
    // could not be written, and closes without asking, so a logout never
    // waits on a question.
    void endSession();

    // The session manager asks for everything to be saved, at a logout or
    // at a checkpoint after which the session goes on: saves what it can
    // and keeps rescue copies, without asking and without closing. Until
    // the next change in the editor, a close that follows (the logout's)
    // does not ask either.
    void commitSession();

    // The program ends without the window being closed (the display went
    // away and the toolkit calls exit(), or the event loop was left): the
    // same save and rescue copies, without touching the window. Does nothing
    // once the window has closed.
    void saveBeforeExit();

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
    // The window stands where the program put it, and the window manager's
    // answers to the program's requests are in.
    bool windowPlaced() const;

    // The user asked for the window (a second start, --show, --toggle, a
    // start from a menu): it comes in docked and in its normal state, in
    // front, with the keyboard in the editor where a note is shown.
    // `activation` is what the desktop gave the start that asked.
    void comeForward(const Activation &activation = {});
    // --toggle: a docked window in front with the keyboard slides out; any
    // other comes forward, and so does one that cannot slide here.
    void toggle(const Activation &activation = {});
    // The keyboard to the shown window, with the cursor in the editor (in
    // the new note's name on the settings tab).
    void takeFocus(const Activation &activation = {});

    // The screen's size or the monitor arrangement changed. The window is
    // placed again for its dock state, so that a collapsed window's sliver
    // cannot end up off every screen; a window the user moved is left where
    // it is while part of it is on a screen.
    void screenChanged();

    // The window's own texts.
    static const QString Caption;
    static const QString SlideRefused;
    static const QString PlacingRefused;
    static const QString NoPlacing;
    static const QString MakerAddress;
    static const QString MakerAddressShown;
    static const QString MakerNotice;
    static const QString DonationAddress;

    // The most user notes the window holds: tab indices are 16-bit, and
    // tabs 1 and 2 are the home note and the settings.
    static constexpr int MaxTabs = 32767;
    static constexpr int MaxUserNotes = NoteSession::MaxUserNotes;
    static_assert(MaxUserNotes == MaxTabs - 2);

    // Event procedures, public so that the program and its tests can run
    // them as the toolkit would.
    void TabStrip1_Click();
    void Text1_Change();
    void Picture1_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Text2_GotFocus();
    void Combo1_GotFocus();
    void Label4_Click();
    void Picture3_Click();

signals:
    // The window was closed; the program ends with it.
    void closed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A click on the collapse button; `thenShown` runs as the window is
    // mapped again after it.
    void slide(std::function<void()> thenShown);
    void createControls();
    void placeDesignGeometry();
    void applyLooks();
    void describeForAccessibility();
    void setTabOrder();

    void Form_Resize();
    void loadNotes();
    void restoreSettings();
    QSizeF smallestWindow() const;
    void refillNoteList();
    void describeCollapse();
    void openLink(const QString &address);
    void showIndicator(bool unsaved);
    void showSettingsPanel(bool settings);
    void nameEditorForNote();
    void applyReadOnly();
    void noteAdded(NoteSession::NoteId note);
    void noteRemoved(NoteSession::NoteId note);
    void noteRenamed(NoteSession::NoteId note);
    void textReplaced(NoteSession::NoteId note);
    void saved(bool ok);
    void replaceEditorText(const QString &text);
    // Puts the program's own text in the editor: a note shown, a text
    // replaced by its file's. Text1_Change fires for it as for any change,
    // but it is no typing: nothing waits to be saved for it, the indicator
    // keeps its state, and a session the session manager committed stays so.
    void showInEditor(const QString &text);
    void say(const QString &text);
    void say(const MessageBar::Notice &notice);
    void showPendingMessages();
    void showNoteLeft();

    const ScreenMetrics &screen() const { return *m_services.screen; }
    WindowArithmetic::Factors screenFactors() const;
    // The window's outer size as the layout counts it: in the reference
    // frame, whatever frame the window manager draws.

    Services m_services;
    NoteModel m_notes;
    // Made first, so that the notes are read while the controls are built.
    NoteSession m_session;
    QString m_loadProblems;
    QString m_rescueNotice;
    SaveNotices m_saveNotices;
    bool m_problemsShown = false;
    // To be shown once the window is back in its event loop.
    QList<MessageBar::Notice> m_messages;
    MessageBar *m_messageBar = nullptr;
    // The rescue notice stands in the bar; it counts as told once the user
    // closes the bar.
    bool m_rescueNoticeStanding = false;
    bool m_closing = false;
    // The editor's text is being set by showInEditor(), not typed.
    bool m_showingText = false;
    // The history is first looked at once the window has been painted.
    bool m_painted = false;
    NoteVersions *m_versions = nullptr;
    // The window that had the keyboard before the user asked for this one,
    // which gets it back when the key slides this one out.
    uint32_t m_keyboardBefore = 0;

    // Where the user was in each note left this session.
    NotePlaces m_places;

    WindowGeometry m_window;
    DockController *m_dock = nullptr;
    std::unordered_map<const QWidget *, TwipsGeometry> m_twips;
};
