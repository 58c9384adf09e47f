#pragma once

#include <QString>

class InstanceGuard;
class MessageBoxes;

// Whether this start may open the notes of its program directory. It may
// when it holds them; when another instance runs, that one is asked to come
// forward and the user is told, and when the lock cannot be made at all,
// the user is told why nothing opens: two windows on one folder would
// overwrite each other's notes. Nothing is read or written in the folder
// beyond the lock.
namespace StartGate {

bool claim(InstanceGuard &instance, MessageBoxes &messages, const QString &programName);

} // namespace StartGate
