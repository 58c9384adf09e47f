#pragma once

#include <QAccessible>

class QWidget;

// A picture or a label that acts on a click is met by assistive technology
// as what it does, not as an image or a text: the save indicator as a
// button, the web address and the donation picture as links, each with a
// press action that clicks it. Qt gives any QLabel the role StaticText or
// Graphic and no action.
namespace AccessibleRoles {

// The role `control` (a PictureBox or a Label) is presented with from now
// on; the press action emits its clicked() signal.
void present(QWidget *control, QAccessible::Role role);

} // namespace AccessibleRoles
