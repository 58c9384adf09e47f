#pragma once

#include <QString>

// What the desktop hands a program it starts so that its window may take the
// keyboard focus: the startup notification's id (X11, DESKTOP_STARTUP_ID,
// whose "_TIME" part is the time of the user's click or key) and the
// activation token (Wayland, XDG_ACTIVATION_TOKEN). A start that finds the
// program running passes them on, so that the running window takes the
// focus in its place.
struct Activation {
    QString startupId;
    QString token;

    bool operator==(const Activation &) const = default;

    // Read before Qt starts: its X11 support takes DESKTOP_STARTUP_ID out of
    // the environment for the first window it maps.
    static Activation fromEnvironment() {
        return {qEnvironmentVariable("DESKTOP_STARTUP_ID"),
                qEnvironmentVariable("XDG_ACTIVATION_TOKEN")};
    }
};
