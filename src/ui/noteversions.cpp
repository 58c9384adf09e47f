#include "noteversions.h"

#include "form1.h"
#include "messageboxes.h"
#include "messagetexts.h"
#include "noteeditor.h"
#include "tabstrip.h"

#include <QPointer>

NoteVersions::NoteVersions(Form1 *form)
    : QObject(form)
    , m_form(form) {}

void NoteVersions::open() {
    NoteSession &session = m_form->session();
    const NoteSession::NoteId shown = session.current();
    std::unique_ptr<VersionReader> history = session.readVersions();
    if (shown == NoteSession::NoNote || !history || m_window)
        return;
    std::vector<VersionsWindow::Note> notes;
    notes.reserve(std::size_t(session.count()));
    for (int position = 0; position < session.count(); ++position) {
        const NoteSession::NoteId note = session.noteAt(position);
        notes.push_back({session.fileName(note), session.name(note)});
    }
    QPointer<VersionsWindow> window = new VersionsWindow(
        {std::move(history), m_form->messages(),
         [this](const QString &fileName) { return m_form->session().forgetHistory(fileName); }},
        std::move(notes), session.fileName(shown), m_form->Text1->font(), m_form);
    m_window = window;
    const int result = window->exec();
    m_window = nullptr;
    // Without a window manager nobody gives the keyboard back to the window.
    m_form->activateWindow();
    const std::optional<VersionsWindow::Chosen> chosen =
        window && result == QDialog::Accepted ? window->chosen() : std::nullopt;
    delete window;
    if (chosen)
        restore(*chosen);
}

NoteSession::NoteId NoteVersions::noteOfFile(const QString &fileName) const {
    const NoteSession &session = m_form->session();
    for (int position = 0; position < session.count(); ++position) {
        const NoteSession::NoteId note = session.noteAt(position);
        if (session.fileName(note) == fileName)
            return note;
    }
    return NoteSession::NoNote;
}

std::optional<QString> NoteVersions::freeName(const QString &name, bool ownNameToo,
                                              const std::function<bool(const QString &)> &refused) {
    if (ownNameToo && !refused(name))
        return name;
    const QString recovered = name + QStringLiteral(" (recuperada");
    for (int n = 1; n < 100; ++n) {
        const QString candidate = recovered +
                                  (n == 1 ? QString() : QLatin1Char(' ') + QString::number(n)) +
                                  QLatin1Char(')');
        if (!refused(candidate))
            return candidate;
    }
    return std::nullopt;
}

void NoteVersions::restore(const VersionsWindow::Chosen &chosen) {
    NoteSession &session = m_form->session();
    NoteSession::NoteId note = chosen.inFolder ? noteOfFile(chosen.fileName) : NoteSession::NoNote;
    // A note gone meanwhile, or one that cannot be written, gets the text as
    // a note of its own: the version is never lost for want of its place.
    if (note == NoteSession::NoNote || session.isReadOnly(note)) {
        const std::optional<QString> name =
            session.full() ? std::nullopt
                           : freeName(chosen.name, note == NoteSession::NoNote,
                                      [&session](const QString &candidate) {
                                          return session.refusalOfNewName(candidate).has_value();
                                      });
        if (!name) {
            m_form->messages()->show(
                m_form, {session.full() ? MessageTexts::noRoomForNotes()
                                        : QStringLiteral("No se ha podido volver a crear la nota "
                                                         "«%1».")
                                              .arg(chosen.name),
                         Form1::Caption, MessageBoxes::Icon::Exclamation, MessageBoxes::Buttons::Ok,
                         MessageBoxes::Answer::Ok});
            return;
        }
        note = session.addNote(*name);
    }
    const int tab = m_form->tabOfNote(note);
    if (tab != m_form->notes().CurrentTab) {
        if (!m_form->TabStrip1->select(tab))
            return;
        m_form->TabStrip1_Click();
    }
    if (session.current() != note)
        return;
    m_form->Text1->replaceAsOneEdit(chosen.text);
    m_form->Text1->setFocus(Qt::OtherFocusReason);
}
