#include "windowkeys.h"

#include "findbar.h"
#include "form1.h"
#include "gotonote.h"
#include "noteannouncer.h"
#include "noteeditor.h"
#include "tabstrip.h"

#include <QLineEdit>

#include <QShortcut>

namespace {

constexpr int SettingsTab = 2;

} // namespace

WindowKeys::WindowKeys(Form1 *form)
    : QObject(form)
    , m_form(form)
    // Inside the editor, as the message bar is: Orca speaks a notification
    // there at once, and one directly in the window only seconds later.
    , m_announcer(new NoteAnnouncer(form->Text1)) {
    const auto bind = [this](const QKeySequence &keys, void (WindowKeys::*action)()) {
        auto *shortcut = new QShortcut(keys, m_form);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    const auto bindStep = [this](const QKeySequence &keys, int step) {
        auto *shortcut = new QShortcut(keys, m_form);
        connect(shortcut, &QShortcut::activated, this, [this, step] { selectNeighbour(step); });
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_S), &WindowKeys::save);
    bindStep(QKeySequence(Qt::CTRL | Qt::Key_Tab), 1);
    bindStep(QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1);
    // Shift turns Tab into Backtab before the shortcut sees it.
    bindStep(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1);
    bindStep(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1);
    bindStep(QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1);
    bind(QKeySequence(Qt::CTRL | Qt::Key_F), &WindowKeys::openFindBar);
    bind(QKeySequence(Qt::CTRL | Qt::Key_R), &WindowKeys::openReplaceBar);
    auto *next = new QShortcut(QKeySequence(Qt::Key_F3), m_form);
    connect(next, &QShortcut::activated, this, [this] { findAgain(false); });
    auto *previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), m_form);
    connect(previous, &QShortcut::activated, this, [this] { findAgain(true); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_P), &WindowKeys::goToNote);
    auto *versions = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), m_form);
    connect(versions, &QShortcut::activated, m_form, &Form1::showVersions);
}

void WindowKeys::save() {
    // On the settings tab neither indicator is shown, and a save there must
    // not bring one up.
    if (m_form->notes().CurrentTab == SettingsTab)
        m_form->SaveAll();
    else
        m_form->Picture1_Click();
}

void WindowKeys::selectNeighbour(int step) {
    const int count = m_form->TabStrip1->count();
    if (count == 0)
        return;
    // Round the row, as the tabs of a browser go.
    const int current = m_form->TabStrip1->selectedIndex();
    const int next = ((current - 1 + step) % count + count) % count + 1;
    const bool onStrip = m_form->TabStrip1->hasFocus();
    // The keys leave the hands on the keyboard, so the typing goes on in the
    // note shown, or in the new note's name on the settings tab; only a user
    // moving along the strip itself stays there.
    if (!selectAsClick(next) || onStrip)
        return;
    if (next == SettingsTab) {
        m_form->Text2->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_form->Text1->setFocus(Qt::OtherFocusReason);
    announceNote();
}

void WindowKeys::announceNote() {
    m_announcer->announce(QStringLiteral("Nota «%1»")
                              .arg(m_form->TabStrip1->caption(m_form->TabStrip1->selectedIndex())));
}

bool WindowKeys::selectAsClick(int index) {
    if (!m_form->TabStrip1->select(index))
        return false;
    m_form->TabStrip1_Click();
    return true;
}

FindBar *WindowKeys::findBar() {
    if (!m_findBar)
        m_findBar = new FindBar(m_form->Text1);
    return m_findBar;
}

void WindowKeys::openFindBar() {
    // The settings tab has no note to search.
    if (!m_form->Text1->isEnabled())
        return;
    findBar()->open(FindBar::Mode::Find);
}

void WindowKeys::openReplaceBar() {
    if (!m_form->Text1->isEnabled())
        return;
    findBar()->open(FindBar::Mode::Replace);
}

void WindowKeys::findAgain(bool backward) {
    if (!m_form->Text1->isEnabled())
        return;
    FindBar *bar = findBar();
    if (bar->isHidden() || bar->field()->text().isEmpty()) {
        bar->open();
        if (bar->field()->text().isEmpty())
            return;
    }
    if (backward)
        bar->findPrevious();
    else
        bar->findNext();
}

void WindowKeys::goToNote() {
    // The texts as they are now: the note being edited from the editor,
    // every other one from the session, which reads those not read yet
    // side by side first.
    m_form->session().readAllTexts();
    std::vector<NoteFilter::Note> notes;
    const int count = m_form->TabStrip1->count();
    notes.reserve(static_cast<std::size_t>(std::max(0, count - 1)));
    for (int tab = 1; tab <= count; ++tab) {
        if (tab == SettingsTab)
            continue;
        const QString text =
            tab == m_form->notes().CurrentTab ? m_form->Text1->text() : m_form->noteText(tab);
        notes.push_back({tab, m_form->TabStrip1->caption(tab), text});
    }

    GoToNote dialog(std::move(notes), m_form);
    const int result = dialog.exec();
    // Without a window manager nobody gives the keyboard back to the window.
    m_form->activateWindow();
    if (result != QDialog::Accepted)
        return;
    // Tabs may have come or gone while the dialog was open; a tab that no
    // longer holds the note chosen is not selected.
    const int tab = dialog.chosenTab();
    if (tab < 1 || tab > m_form->TabStrip1->count() ||
        m_form->TabStrip1->caption(tab) != dialog.chosenCaption())
        return;
    if (selectAsClick(tab) && m_form->Text1->isEnabled()) {
        m_form->Text1->setFocus(Qt::OtherFocusReason);
        announceNote();
    }
}
