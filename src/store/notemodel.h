#pragma once

#include "notetexts.h"

#include <QtGlobal>

// The window's note state besides the tab list, which the tab strip holds:
// the texts by tab index, the tab whose text the editor shows, and whether
// the window is collapsed against the right edge of the screen. The member
// names are the ones the window's procedures use.
struct NoteModel {
    NoteTexts NoteBuffer;
    qint16 CurrentTab = 0; // tab index shown in the editor; 0 until start-up sets it
    qint16 Collapsed = 0;  // 1 collapsed, 0 docked
};
