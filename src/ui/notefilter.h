#pragma once

#include <QString>

#include <vector>

// Narrows the notes to those whose name or text holds what the user typed,
// for "Ir a la nota". Case and accents do not count: "nandu" finds
// "Ñandú". Names that match come first, then notes whose text alone
// matches, each group in tab order.
//
// Built for thousands of notes: every name and text is folded once, when
// the filter is made, and a query that extends the previous one looks only
// through the notes that matched it.
class NoteFilter {
public:
    struct Note {
        int tab = 0;
        QString caption;
        QString text;
    };
    struct Match {
        int note = 0;          // index into notes()
        qsizetype inText = -1; // where the text matches, or -1 when the name does
    };

    explicit NoteFilter(std::vector<Note> notes);

    const std::vector<Note> &notes() const { return m_notes; }
    // The notes that match `query`; every note, in tab order, for an empty one.
    const std::vector<Match> &filter(const QString &query);

    // Lower case without accents, one character for one, so that positions
    // in the folded text are positions in the original.
    static QString fold(const QString &text);

    // The line of `text` around `position`, at most `width` characters.
    static QString excerpt(const QString &text, qsizetype position, qsizetype length,
                           int width = 60);

private:
    std::vector<Note> m_notes;
    std::vector<QString> m_foldedCaptions;
    std::vector<QString> m_foldedTexts;
    QString m_lastQuery; // folded
    std::vector<Match> m_matches;
    bool m_filtered = false;
};
