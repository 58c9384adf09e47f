#pragma once

#include "spellingwords.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class Hunspell;

// Spanish spelling with a Hunspell dictionary, the user's own words beside
// it. Made and loaded on any thread (a dictionary takes a moment to read),
// then asked from one thread at a time.
//
// The dictionary is the one of the user's locale when it is a Spanish one
// that is installed (es_MX, es_AR...), else Spain's, else any Spanish one.
// Without a dictionary the checker is not available and finds every word
// right. The personal word list is a plain UTF-8 file, one word a line,
// replaced atomically when a word is added.
class SpellChecker {
public:
    struct Places {
        // Where the dictionaries are looked for, in order.
        QStringList dictionaryFolders;
        // The folder of the personal word list (and of the user's choice
        // whether to check at all).
        QString personalFolder;
    };
    // The system's dictionary folders and $XDG_CONFIG_HOME/quillet-notes.
    static Places standardPlaces();
    static inline const QString PersonalFile = QStringLiteral("diccionario-personal.txt");

    // The dictionary for a locale ("es_MX.UTF-8", "C"...): the path of its
    // files without ".aff" / ".dic", or none installed.
    static std::optional<QString> dictionaryFor(const QStringList &folders,
                                                const QString &localeName);

    SpellChecker();
    ~SpellChecker();
    SpellChecker(const SpellChecker &) = delete;
    SpellChecker &operator=(const SpellChecker &) = delete;

    // Reads the dictionary for `localeName` and the personal list. False,
    // and the checker not available, without a dictionary.
    bool load(const Places &places, const QString &localeName);
    bool available() const { return m_hunspell != nullptr; }
    // The dictionary's name, "es_ES"; empty when none.
    QString dictionaryName() const { return m_dictionaryName; }

    // Whether the dictionary, the personal list or the words ignored know
    // the word; true for every word without a dictionary.
    bool isRight(const QString &word) const;
    // The words of a line that are misspelt, leaving alone the one that
    // `typing` (a position in the line, -1 for none) touches.
    std::vector<SpellingWords::Word> misspelt(QStringView line, qsizetype typing = -1) const;
    // Up to `most` right words the misspelt one may have meant.
    QStringList suggestions(const QString &word, int most = 5) const;

    // The word is right from now on, in this session and the next ones.
    // False when the list could not be written (the word is still right in
    // this session).
    bool addToPersonal(const QString &word);
    // The word is right until the program ends.
    void ignore(const QString &word);

    // Whether the user wants the words checked, as last chosen; yes at first.
    static bool checkingWanted(const QString &personalFolder);
    static bool rememberChecking(const QString &personalFolder, bool wanted);

private:
    std::string encode(const QString &word) const;
    QString decode(const std::string &bytes) const;

    std::unique_ptr<Hunspell> m_hunspell;
    QString m_dictionaryName;
    bool m_utf8 = true; // else ISO 8859-1, the only other form read
    QString m_personalFolder;
    QSet<QString> m_personal;
    QSet<QString> m_ignored;
    // What the dictionary said of each word asked, since words repeat.
    mutable QHash<QString, bool> m_verdicts;
};
