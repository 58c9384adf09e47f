#pragma once

#include "notefilter.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListView;
class NoteMatchModel;

// "Ir a la nota": the user types part of a note's name or text, the list
// narrows as they type, and Enter picks the note under the highlight. The
// window then selects that tab as a click would; the dialog itself changes
// nothing.
class GoToNote : public QDialog {
    Q_OBJECT
public:
    // `notes` as they are when the dialog opens.
    explicit GoToNote(std::vector<NoteFilter::Note> notes, QWidget *parent = nullptr);
    ~GoToNote() override;

    // The tab of the note picked, and its caption then; 0 while none is.
    int chosenTab() const { return m_chosenTab; }
    QString chosenCaption() const { return m_chosenCaption; }

    QLineEdit *queryField() const { return m_query; }
    QListView *list() const { return m_list; }
    // The captions listed now, top to bottom.
    QStringList listed() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void narrow(const QString &query);
    void choose();

    NoteFilter m_filter;
    NoteMatchModel *m_model;
    QLineEdit *m_query;
    QListView *m_list;
    QLabel *m_status;
    int m_chosenTab = 0;
    QString m_chosenCaption;
};
