#include "gotonote.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QVBoxLayout>

namespace {

// Characters of a note's text shown beside its name: about what the list's
// width holds, so that no row needs scrolling sideways.
constexpr int ExcerptWidth = 40;

} // namespace

// The matches of the filter as list rows; rows are drawn on demand, so a
// reset costs nothing per note.
class NoteMatchModel : public QAbstractListModel {
public:
    NoteMatchModel(NoteFilter &filter, QObject *parent)
        : QAbstractListModel(parent)
        , m_filter(filter) {}

    void show(const std::vector<NoteFilter::Match> *matches, qsizetype queryLength) {
        beginResetModel();
        m_matches = matches;
        m_queryLength = queryLength;
        endResetModel();
    }

    const NoteFilter::Match *matchAt(int row) const {
        if (!m_matches || row < 0 || static_cast<std::size_t>(row) >= m_matches->size())
            return nullptr;
        return &(*m_matches)[static_cast<std::size_t>(row)];
    }

    int rowCount(const QModelIndex &parent) const override {
        return parent.isValid() || !m_matches ? 0 : static_cast<int>(m_matches->size());
    }

    QVariant data(const QModelIndex &index, int role) const override {
        const NoteFilter::Match *match = matchAt(index.row());
        if (!match || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        const NoteFilter::Note &note = m_filter.notes()[static_cast<std::size_t>(match->note)];
        if (match->inText < 0)
            return note.caption;
        return note.caption + QStringLiteral(" — ") +
               NoteFilter::excerpt(note.text, match->inText, m_queryLength, ExcerptWidth);
    }

private:
    NoteFilter &m_filter;
    const std::vector<NoteFilter::Match> *m_matches = nullptr;
    qsizetype m_queryLength = 0;
};

GoToNote::GoToNote(std::vector<NoteFilter::Note> notes, QWidget *parent)
    : QDialog(parent)
    , m_filter(std::move(notes))
    , m_model(new NoteMatchModel(m_filter, this))
    , m_query(new QLineEdit(this))
    , m_list(new QListView(this))
    , m_status(new QLabel(this)) {
    setObjectName(QStringLiteral("GoToNote"));
    setWindowTitle(QStringLiteral("Ir a la nota"));

    auto *prompt =
        new QLabel(QStringLiteral("Escriba parte del nombre o del texto de una nota:"), this);
    prompt->setWordWrap(true);
    prompt->setBuddy(m_query);
    m_query->setPlaceholderText(QStringLiteral("Nombre o texto"));
    m_query->setAccessibleName(QStringLiteral("Nota que busca"));
    m_list->setAccessibleName(QStringLiteral("Notas que coinciden"));
    m_list->setModel(m_model);
    // Every row has the same height, so the view lays out ten thousand rows
    // without measuring each.
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_status->setText(QStringLiteral("Ninguna nota coincide."));
    m_status->setVisible(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(m_query);
    layout->addWidget(m_list);
    layout->addWidget(m_status);
    resize(360, 300);

    m_query->installEventFilter(this);
    connect(m_query, &QLineEdit::textChanged, this, &GoToNote::narrow);
    connect(m_list, &QListView::activated, this, &GoToNote::choose);
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex &index) { m_list->setCurrentIndex(index); });
    narrow(QString());
}

GoToNote::~GoToNote() = default;

QStringList GoToNote::listed() const {
    QStringList captions;
    for (int row = 0; row < m_model->rowCount({}); ++row)
        captions.append(
            m_filter.notes()[static_cast<std::size_t>(m_model->matchAt(row)->note)].caption);
    return captions;
}

void GoToNote::narrow(const QString &query) {
    m_model->show(&m_filter.filter(query), query.size());
    const bool any = m_model->rowCount({}) > 0;
    m_status->setVisible(!any);
    if (any)
        m_list->setCurrentIndex(m_model->index(0));
}

void GoToNote::choose() {
    const NoteFilter::Match *match = m_model->matchAt(m_list->currentIndex().row());
    if (!match)
        return;
    const NoteFilter::Note &note = m_filter.notes()[static_cast<std::size_t>(match->note)];
    m_chosenTab = note.tab;
    m_chosenCaption = note.caption;
    accept();
}

bool GoToNote::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_query || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // The highlight moves while the typing goes on in the field.
        QApplication::sendEvent(m_list, key);
        return true;
    default:
        return QDialog::eventFilter(watched, event);
    }
}
