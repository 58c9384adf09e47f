#pragma once

#include <QString>

// Where the program keeps its own state for one program folder: the rescue
// copies and their list, the rescue reserve, the history. It is
// $XDG_STATE_HOME/quillet-notes (~/.local/state/quillet-notes when unset
// or relative), with one folder in it per program folder, named after a
// hash of that folder's canonical path, so that two program folders never
// see each other's rescues. The notes' text goes there, so it is used only
// when it is the user's own: a "quillet-notes" that is a link, is no folder
// or belongs to someone else is refused, and a private folder under
// $XDG_RUNTIME_DIR takes its place for this run.
class StateFolder {
public:
    struct Environment {
        QString stateHome;  // XDG_STATE_HOME as set, or empty
        QString home;       // HOME
        QString runtimeDir; // XDG_RUNTIME_DIR as set, or empty
    };
    static Environment ofProcess();

    enum class Refusal {
        None,
        Link,       // a symbolic link stands under the name
        NotAFolder, // a file or something else stands under the name
        NotOwn,     // a folder of another user
        NotPrivate, // the runtime folder is open to others
        System,     // it could not be made; `errorNumber` says why
    };
    struct Choice {
        // Where this program folder's state goes; empty when no place is
        // the user's own (nothing is kept then).
        QString directory;
        // The state folder refused, and why; empty and None when the usual
        // one is used.
        QString refused;
        Refusal why = Refusal::None;
        int errorNumber = 0;
        // Where the text goes when neither the notes' folder nor
        // `directory` can take it at the session's end: the private folder
        // under the runtime folder, made when first needed; empty when that
        // is `directory` already or there is none.
        QString lastPlace;
        bool fallback() const { return why != Refusal::None && !directory.isEmpty(); }
    };
    // Makes the folders that are missing (0700) and returns the one to use.
    static Choice choose(const Environment &environment, const QString &programDirectory);

    // The usual state folder, "…/quillet-notes", whether it exists or not.
    static QString usualFolder(const Environment &environment);
    // The private one under the runtime folder, or empty without one.
    static QString runtimeFolder(const Environment &environment);
    // The runtime folder is set, a folder of the user's and private.
    static bool privateRuntime(const Environment &environment);
    // The name of a program folder's own folder inside either.
    static QString keyOf(const QString &programDirectory);

    // Moves the reserve and the rescue list that older versions kept in
    // `usual` itself into `directory`, where none is yet.
    static void adoptOlderState(const QString &usual, const QString &directory);

    struct Checked {
        Refusal why = Refusal::None;
        int errorNumber = 0;
    };
    // Makes `path` (0700) when it is missing, its parents as needed; tells
    // why it cannot be used when it is not a folder of the user's own.
    static Checked ownFolder(const QString &path);
};
