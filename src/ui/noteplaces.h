#pragma once

#include "noteeditor.h"
#include "notesession.h"

#include <unordered_map>

// Where the user was in each note this session (the cursor, the selection
// and the first line shown), so that a note left and come back to goes on
// where it was. Kept by the session's note, not by tab, so that tabs coming
// and going around a note do not move its place onto another. Only the
// note shown at the end goes to notes.ini, through the session.
class NotePlaces {
public:
    // The editor's place in `note`, as the user leaves it.
    void keep(NoteSession::NoteId note, const NoteEditor::Place &place);
    // Where `note` was left; the text's start for a note not left yet.
    NoteEditor::Place of(NoteSession::NoteId note) const;
    void forget(NoteSession::NoteId note);

private:
    std::unordered_map<NoteSession::NoteId, NoteEditor::Place> m_places;
};
