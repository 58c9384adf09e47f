#pragma once

#include <QString>
#include <QStringList>

// The program's options, read before anything else starts, so that --help
// and --version need no display and touch no note, lock or window.
//
// Qt's own options (-session, -display, -platform, -style ...) are let
// through to Qt: a session manager restarts the program at login with
// "-session <id>", and that start is the session's, not the user's.
struct CommandLine {
    enum class Action {
        Start,   // opens the window, or brings forward the one that runs
        Show,    // --show: the window comes in docked, with the keyboard
        Toggle,  // --toggle: slides out when in front, comes in otherwise
        Help,    // --help: the usage on stdout
        Version, // --version
        Invalid, // an option not known, or one too many: the usage on stderr
    };
    Action action = Action::Start;
    // Started by the desktop session at login (--autostart, or the session
    // manager's -session): the window opens without taking the focus from
    // what the user already does, and finding the program running, it says
    // nothing and leaves it alone.
    bool bySession = false;
    // The argument that made the line invalid.
    QString invalid;

    // The arguments after the program's name.
    static CommandLine parse(const QStringList &arguments);

    static QString usage();
    static QString version(const QString &number);
};
