#pragma once

#include <QtGlobal>

// The window's state besides its tabs, which the tab strip holds, and the
// notes, which the note session holds: the tab whose note the editor shows,
// and whether the window is collapsed against the right edge of the screen.
// The member names are the ones the window's procedures use.
struct NoteModel {
    qint16 CurrentTab = 0; // tab index shown in the editor; 0 until start-up sets it
    qint16 Collapsed = 0;  // 1 collapsed, 0 docked
};
