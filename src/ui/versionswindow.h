#pragma once

#include "versionreader.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MessageBoxes;
class QComboBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// "Versiones anteriores": the versions the history keeps of a note, newest
// first, one to look at, bring back ("Restaurar") or copy. It reads the
// history on a connection of its own and changes no note itself: the window
// takes the version restored from chosen() once it has closed. Forgetting a
// note's history, behind a confirmation, is the one thing it has done.
class VersionsWindow : public QDialog {
    Q_OBJECT
public:
    // A note in the folder, in the window's order.
    struct Note {
        QString fileName;
        QString name;
    };
    struct Services {
        // The history, read on a connection of its own.
        std::unique_ptr<VersionReader> history;
        MessageBoxes *messages = nullptr;
        // Forgets every version of a note for good; false when it could not.
        std::function<bool(const QString &fileName)> forget;
    };

    // `shown` is the file name of the note the window shows, picked first.
    VersionsWindow(Services services, std::vector<Note> inFolder, const QString &shown,
                   const QFont &noteFont, QWidget *parent = nullptr);
    ~VersionsWindow() override;

    // What "Restaurar" chose, once the dialog has closed with it.
    struct Chosen {
        QString fileName;
        QString name;
        bool inFolder = true;
        QString text; // CR LF line breaks, as a note's text
    };
    std::optional<Chosen> chosen() const { return m_chosen; }

    QComboBox *noteBox() const { return m_notes; }
    QListWidget *versionList() const { return m_versions; }

    // How a version's origin reads in the list.
    static QString originText(NoteSession::Origin origin);
    // One line of the list.
    static QString lineFor(const NoteSession::Version &version);

    static const QString Title;
    static const QString Deleted;

private:
    void fillNotes(const QString &pick);
    void showNote(int index);
    void showVersion(int row);
    void restore();
    void copy();
    void forget();
    // The text of the version selected; none when it cannot be read.
    std::optional<QString> selectedText();

    Services m_services;
    std::vector<Note> m_inFolder;
    std::vector<NoteSession::Version> m_shownVersions;
    std::optional<Chosen> m_chosen;

    QComboBox *m_notes;
    QListWidget *m_versions;
    QPlainTextEdit *m_text;
    QPushButton *m_restore;
    QPushButton *m_copy;
    QPushButton *m_forget;
    QPushButton *m_close;
};
