#pragma once

#include "activation.h"
#include "instanceguard.h"

#include <QString>

class MessageBoxes;

// Whether this start may open the notes of its program directory. It may
// when it holds them; when another instance runs, that one is asked to come
// forward and the user is told, and when the lock cannot be made at all,
// the user is told why nothing opens: two windows on one folder would
// overwrite each other's notes. Nothing is read or written in the folder
// beyond the lock.
namespace StartGate {

// What a start that finds the program running asks of it.
struct Asking {
    InstanceGuard::Request request = InstanceGuard::Request::Show;
    Activation activation;
    // --show and --toggle: once the running instance has the request, the
    // user has what they asked for, and nothing is said.
    bool quietWhenReached = false;
    // The session's start at login: the program already runs, and neither
    // it nor the user is disturbed.
    bool bySession = false;
};

bool claim(InstanceGuard &instance, MessageBoxes &messages, const QString &programName,
           const Asking &asking = {});

} // namespace StartGate
