#pragma once

class QDialog;

namespace pelmiro {

// Shows `dialog` modally and returns its result once it is finished: accepted, rejected or
// closed. A dialog without a modality of its own is modal to the whole program.
//
// Unlike QDialog::exec, hiding the dialog does not end it: when the main window goes to the tray,
// its open dialogs go with it, still open, and come back with it as they were. (QDialog::exec
// takes a hidden dialog for a finished one and returns, losing what was typed in it.)
// The end of the program ends the wait as well.
int RunModal(QDialog& dialog);

}  // namespace pelmiro
