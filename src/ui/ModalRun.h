// Runs a step modally until it is done (accepted, rejected or closed), not merely hidden.
// QDialog::exec ends its loop as soon as the dialog hides, and a step hides while the next one
// is in front: with exec, the step would be gone when that one closed, and Back would end the
// program.
#pragma once

class QDialog;

namespace kelvane::ui {

int runModal(QDialog& step);

} // namespace kelvane::ui
