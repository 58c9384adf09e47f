#pragma once

#include "spellchecker.h"

#include <QObject>
#include <QTimer>

#include <future>
#include <memory>

class QMenu;
class QPlainTextEdit;
class QPoint;
class QWidget;

// Marks the misspelt words of the note with a red wavy underline, and puts
// what to do with one at the top of the editor's context menu: up to five
// suggestions, "Añadir al diccionario", "Ignorar"; at its end, the check
// item "Revisar la ortografía" turns the marks on or off, remembered.
//
// Typing never waits for it: the words are looked at once typing pauses,
// or, when the lines shown change whole (another note, a scroll), just
// before they are painted; and only those of the lines shown, so a note of
// any length costs the same. The word the cursor is typing is left alone
// until it is done. The dictionary is read on a thread of its own at the
// first key typed, the first context menu or when checking is turned on,
// so that the window comes up without waiting for it nor holding its
// memory unused.
class SpellMarker : public QObject {
    Q_OBJECT
public:
    struct Timings {
        // How long after the last key (or move of the cursor) the words shown
        // are looked at.
        int pauseMs = 250;
    };
    SpellMarker(QPlainTextEdit *editor, const SpellChecker::Places &places,
                const QString &localeName, const Timings &timings, QObject *parent = nullptr);
    SpellMarker(QPlainTextEdit *editor, const SpellChecker::Places &places,
                const QString &localeName, QObject *parent = nullptr)
        : SpellMarker(editor, places, localeName, Timings(), parent) {}
    // Waits for the dictionary being read, if it is.
    ~SpellMarker() override;

    static inline const QString AddText = QStringLiteral("Añadir al diccionario");
    static inline const QString IgnoreText = QStringLiteral("Ignorar");
    static inline const QString CheckText = QStringLiteral("Revisar la ortografía");
    static inline const QString NoSuggestionText = QStringLiteral("(Sin sugerencias)");

    bool checking() const { return m_checking; }
    void setChecking(bool on);
    // Reads the dictionary on a thread of its own, unless it is read or
    // being read already or the marks are off; the first key typed in the
    // editor asks for it.
    void loadDictionary();
    // The dictionary has been read, or there turned out to be none.
    bool loaded() const { return m_checker != nullptr; }
    // The words marked now, as (position, length) in the document.
    QList<std::pair<int, int>> marks() const;

    // The editor's own context menu for a right click at `where` (viewport
    // coordinates), with the spelling items; the caller owns it.
    QMenu *contextMenuAt(const QPoint &where);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startLoading();
    void takeLoaded();
    void markLater();
    bool linesShownChanged() const;
    void mark();
    void showMarks(const QList<std::pair<int, int>> &marks);

    QPlainTextEdit *m_editor;
    // Told apart without asking the editor, which may be going away while
    // its text area still sends events.
    QWidget *m_viewport;
    QWidget *m_window;
    // The text shown changed whole (another text, a resize): marked again
    // at the window's next paint, as a scroll is.
    bool m_stale = true;
    int m_markedFrom = -1; // where the scroll bar stood when the marks were set
    SpellChecker::Places m_places;
    QString m_localeName;
    bool m_checking;
    std::unique_ptr<SpellChecker> m_checker; // none until it is read
    std::future<std::unique_ptr<SpellChecker>> m_loading;
    QTimer m_pause;
    // Where the last change to the text ended: the cursor there is typing.
    int m_lastEdit = -1;
};
