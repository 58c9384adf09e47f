#include "versionswindow.h"

#include "messageboxes.h"
#include "notesession.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int FileNameRole = Qt::UserRole;
constexpr int InFolderRole = Qt::UserRole + 1;

// A note's text shown as lines: each CR LF, and any other break a note may
// hold, is one line break of the view.
QString asLines(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

template <typename Widget> Widget *named(Widget *widget, const QString &name) {
    widget->setObjectName(name);
    widget->setAccessibleName(name);
    return widget;
}

} // namespace

const QString VersionsWindow::Title = QStringLiteral("Versiones anteriores");
const QString VersionsWindow::Deleted = QStringLiteral("(eliminada)");

VersionsWindow::VersionsWindow(Services services, std::vector<Note> inFolder, const QString &shown,
                               const QFont &noteFont, QWidget *parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_inFolder(std::move(inFolder))
    , m_notes(named(new QComboBox(this), QStringLiteral("Nota")))
    , m_versions(named(new QListWidget(this), QStringLiteral("Versiones")))
    , m_text(named(new QPlainTextEdit(this), QStringLiteral("Texto de la versión")))
    , m_restore(
          named(new QPushButton(QStringLiteral("&Restaurar"), this), QStringLiteral("Restaurar")))
    , m_copy(named(new QPushButton(QStringLiteral("&Copiar"), this), QStringLiteral("Copiar")))
    , m_forget(named(new QPushButton(QStringLiteral("&Olvidar su historial…"), this),
                     QStringLiteral("Olvidar su historial")))
    , m_close(named(new QPushButton(QStringLiteral("Cerrar"), this), QStringLiteral("Cerrar"))) {
    setObjectName(QStringLiteral("VersionsWindow"));
    setWindowTitle(Title);
    m_text->setReadOnly(true);
    m_text->setFont(noteFont);
    // The view only shows: Tab goes on to the buttons, as everywhere else.
    m_text->setTabChangesFocus(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);

    auto *noteLabel = new QLabel(QStringLiteral("&Nota:"), this);
    noteLabel->setBuddy(m_notes);
    auto *listLabel = new QLabel(QStringLiteral("&Versiones:"), this);
    listLabel->setBuddy(m_versions);
    auto *textLabel = new QLabel(QStringLiteral("&Texto de la versión:"), this);
    textLabel->setBuddy(m_text);

    auto *noteRow = new QHBoxLayout;
    noteRow->addWidget(noteLabel);
    noteRow->addWidget(m_notes, 1);
    auto *listColumn = new QVBoxLayout;
    listColumn->addWidget(listLabel);
    listColumn->addWidget(m_versions);
    auto *textColumn = new QVBoxLayout;
    textColumn->addWidget(textLabel);
    textColumn->addWidget(m_text);
    auto *columns = new QHBoxLayout;
    columns->addLayout(listColumn, 2);
    columns->addLayout(textColumn, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_restore);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_forget);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(noteRow);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);

    // Enter brings the version selected back; the others only by their key.
    for (QPushButton *button : {m_copy, m_forget, m_close})
        button->setAutoDefault(false);
    m_restore->setDefault(true);
    setTabOrder(m_notes, m_versions);
    setTabOrder(m_versions, m_text);
    setTabOrder(m_text, m_restore);
    setTabOrder(m_restore, m_copy);
    setTabOrder(m_copy, m_forget);
    setTabOrder(m_forget, m_close);

    connect(m_notes, &QComboBox::currentIndexChanged, this, &VersionsWindow::showNote);
    connect(m_versions, &QListWidget::currentRowChanged, this, &VersionsWindow::showVersion);
    connect(m_restore, &QPushButton::clicked, this, &VersionsWindow::restore);
    connect(m_copy, &QPushButton::clicked, this, &VersionsWindow::copy);
    connect(m_forget, &QPushButton::clicked, this, &VersionsWindow::forget);
    // Esc closes too, as in every dialog.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    // Wide enough for a whole line with the longest date and origin.
    const QString widest = lineFor(
        {0, QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), NoteSession::Origin::SyncCopy});
    m_versions->setMinimumWidth(m_versions->fontMetrics().horizontalAdvance(widest) +
                                m_versions->verticalScrollBar()->sizeHint().width() +
                                4 * m_versions->frameWidth() + 8);
    m_versions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    resize(760, 440);
    fillNotes(shown);
    m_versions->setFocus(Qt::OtherFocusReason);
}

VersionsWindow::~VersionsWindow() = default;

QString VersionsWindow::originText(NoteSession::Origin origin) {
    switch (origin) {
    case NoteSession::Origin::WrittenHere:
        return QStringLiteral("escrita aquí");
    case NoteSession::Origin::FromOutside:
        return QStringLiteral("de otro programa");
    case NoteSession::Origin::SyncCopy:
        return QStringLiteral("copia de sincronización");
    case NoteSession::Origin::BeforeDeletion:
        return QStringLiteral("antes de eliminarla");
    }
    return QString();
}

QString VersionsWindow::lineFor(const NoteSession::Version &version) {
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    return spanish.toString(version.time.toLocalTime(), QStringLiteral("d MMM yyyy, HH:mm:ss")) +
           QStringLiteral(" — ") + originText(version.origin);
}

void VersionsWindow::fillNotes(const QString &pick) {
    const QSignalBlocker quiet(m_notes);
    m_notes->clear();
    const QStringList kept = m_services.history->notes();
    const QSet<QString> withVersions(kept.begin(), kept.end());
    QSet<QString> present;
    // The notes in the folder that have versions, in the window's order, and
    // the note shown even without any; then those no longer there.
    for (const Note &note : m_inFolder) {
        present.insert(note.fileName);
        if (!withVersions.contains(note.fileName) && note.fileName != pick)
            continue;
        m_notes->addItem(note.name);
        m_notes->setItemData(m_notes->count() - 1, note.fileName, FileNameRole);
        m_notes->setItemData(m_notes->count() - 1, true, InFolderRole);
    }
    QStringList gone;
    for (const QString &fileName : kept) {
        if (!present.contains(fileName))
            gone.append(fileName);
    }
    std::sort(gone.begin(), gone.end(), [](const QString &a, const QString &b) {
        return QString::localeAwareCompare(NoteSession::noteNameOfFile(a),
                                           NoteSession::noteNameOfFile(b)) < 0;
    });
    for (const QString &fileName : gone) {
        m_notes->addItem(NoteSession::noteNameOfFile(fileName) + QLatin1Char(' ') + Deleted);
        m_notes->setItemData(m_notes->count() - 1, fileName, FileNameRole);
        m_notes->setItemData(m_notes->count() - 1, false, InFolderRole);
    }
    const int picked = m_notes->findData(pick, FileNameRole);
    m_notes->setCurrentIndex(picked >= 0 ? picked : 0);
    showNote(m_notes->currentIndex());
}

void VersionsWindow::showNote(int index) {
    const QString fileName = m_notes->itemData(index, FileNameRole).toString();
    setWindowTitle(index < 0 ? Title
                             : Title + QStringLiteral(" de «") + m_notes->itemText(index) +
                                   QStringLiteral("»"));
    m_shownVersions =
        index < 0 ? std::vector<NoteSession::Version>() : m_services.history->versions(fileName);
    const QSignalBlocker quiet(m_versions);
    m_versions->clear();
    QStringList lines;
    lines.reserve(qsizetype(m_shownVersions.size()));
    for (const auto &version : m_shownVersions)
        lines.append(lineFor(version));
    m_versions->addItems(lines);
    m_forget->setEnabled(!m_shownVersions.empty());
    m_text->setPlaceholderText(m_shownVersions.empty()
                                   ? QStringLiteral("Esta nota no tiene versiones anteriores.")
                                   : QString());
    m_versions->setCurrentRow(m_shownVersions.empty() ? -1 : 0);
    showVersion(m_versions->currentRow());
}

void VersionsWindow::showVersion(int row) {
    const std::optional<QString> text = row < 0 ? std::nullopt : selectedText();
    m_text->setPlainText(text ? asLines(*text) : QString());
    m_restore->setEnabled(text.has_value());
    m_copy->setEnabled(text.has_value());
}

std::optional<QString> VersionsWindow::selectedText() {
    const int row = m_versions->currentRow();
    if (row < 0 || row >= int(m_shownVersions.size()))
        return std::nullopt;
    return m_services.history->text(m_shownVersions[std::size_t(row)].id);
}

void VersionsWindow::restore() {
    const int index = m_notes->currentIndex();
    if (index < 0)
        return;
    const QString fileName = m_notes->itemData(index, FileNameRole).toString();
    const std::optional<QString> text = selectedText();
    if (!text) {
        // Gone since the list was made (the keep rules ran meanwhile): the
        // list shows what there is now.
        fillNotes(fileName);
        return;
    }
    m_chosen = Chosen{fileName, NoteSession::noteNameOfFile(fileName),
                      m_notes->itemData(index, InFolderRole).toBool(), *text};
    accept();
}

void VersionsWindow::copy() {
    if (const std::optional<QString> text = selectedText())
        QGuiApplication::clipboard()->setText(asLines(*text));
}

void VersionsWindow::forget() {
    const int index = m_notes->currentIndex();
    if (index < 0 || !m_services.messages || !m_services.forget)
        return;
    const QString fileName = m_notes->itemData(index, FileNameRole).toString();
    const MessageBoxes::Answer answer = m_services.messages->show(
        this, {QStringLiteral("¿Olvidar para siempre todas las versiones anteriores de «%1»? "
                              "(Esto no se puede deshacer)")
                   .arg(NoteSession::noteNameOfFile(fileName)),
               Title, MessageBoxes::Icon::Exclamation, MessageBoxes::Buttons::YesNo,
               MessageBoxes::Answer::No});
    if (answer != MessageBoxes::Answer::Yes)
        return;
    if (!m_services.forget(fileName)) {
        m_services.messages->show(this,
                                  {QStringLiteral("No se ha podido olvidar el historial de «%1».")
                                       .arg(NoteSession::noteNameOfFile(fileName)),
                                   Title, MessageBoxes::Icon::Critical, MessageBoxes::Buttons::Ok,
                                   MessageBoxes::Answer::Ok});
    }
    // A note still in the folder stays in the list, with no versions; one no
    // longer there leaves it.
    fillNotes(fileName);
    m_versions->setFocus(Qt::OtherFocusReason);
}
