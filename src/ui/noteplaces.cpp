#include "noteplaces.h"

void NotePlaces::keep(NoteSession::NoteId note, const NoteEditor::Place &place) {
    if (note != NoteSession::NoNote)
        m_places[note] = place;
}

NoteEditor::Place NotePlaces::of(NoteSession::NoteId note) const {
    const auto found = m_places.find(note);
    return found == m_places.end() ? NoteEditor::Place() : found->second;
}

void NotePlaces::forget(NoteSession::NoteId note) {
    m_places.erase(note);
}
