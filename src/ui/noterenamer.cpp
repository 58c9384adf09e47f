#include "noterenamer.h"

#include "form1.h"
#include "messageboxes.h"
#include "messagetexts.h"
#include "noteeditor.h"
#include "renamedialog.h"
#include "tabstrip.h"

#include <QMenu>
#include <QShortcut>

NoteRenamer::NoteRenamer(Form1 *form, MessageBoxes *messages)
    : QObject(form)
    , m_form(form)
    , m_messages(messages) {
    auto *key = new QShortcut(QKeySequence(Qt::Key_F2), m_form);
    connect(key, &QShortcut::activated, this, [this] { renameTab(m_form->notes().CurrentTab); });
    m_form->TabStrip1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_form->TabStrip1, &QWidget::customContextMenuRequested, this,
            &NoteRenamer::showTabMenu);
}

void NoteRenamer::showTabMenu(const QPoint &where) {
    const int tab = m_form->TabStrip1->tabAt(where);
    if (tab < 1)
        return;
    QMenu menu(m_form->TabStrip1);
    QAction *rename = menu.addAction(MenuText);
    // The home note and the settings have no name of their own to change.
    rename->setEnabled(m_form->session().renamable(m_form->noteOfTab(tab)));
    // The rename window opens once the menu is gone.
    connect(
        rename, &QAction::triggered, this, [this, tab] { renameTab(tab); }, Qt::QueuedConnection);
    menu.exec(m_form->TabStrip1->mapToGlobal(where));
}

bool NoteRenamer::renameTab(int tab) {
    const NoteSession::NoteId note = m_form->noteOfTab(tab);
    if (!m_form->session().renamable(note))
        return false;
    RenameDialog dialog(
        m_form->session().name(note),
        [this, note](const QString &name) { return tryName(note, name); }, m_form);
    const bool renamed = dialog.exec() == QDialog::Accepted;
    // Without a window manager nobody gives the keyboard back to the window.
    m_form->activateWindow();
    if (m_form->Text1->isEnabled())
        m_form->Text1->setFocus(Qt::OtherFocusReason);
    return renamed;
}

bool NoteRenamer::tryName(NoteSession::NoteId note, const QString &name) {
    // The note may have gone while the window asked.
    if (!m_form->session().renamable(note))
        return true;
    const NoteSession::Renaming renaming = m_form->session().rename(note, name);
    if (renaming.ok())
        return true;
    const QString why = renaming.refusal ? MessageTexts::nameRefusal(*renaming.refusal, name)
                                         : MessageTexts::renameFailed(name, renaming.error);
    if (m_messages)
        m_messages->show(m_form, {why, Form1::Caption, MessageBoxes::Icon::Exclamation,
                                  MessageBoxes::Buttons::Ok, MessageBoxes::Answer::Ok});
    return false;
}
