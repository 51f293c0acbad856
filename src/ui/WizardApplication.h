// The program's start: the product strings and platform kind, the interface-text library
// (without it the program ends at once with status 0, before any window), then the first
// step as the main window. Options: --image FILE (repeatable), --registry FILE; --version and
// --help print and end; --self-check builds the first step, says what it found and ends.
#pragma once

namespace kelvane::ui {

int startApplication(int argc, char** argv);

} // namespace kelvane::ui
