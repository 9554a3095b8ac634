// MOUSE: the game's interface to the mouse driver.
#pragma once

namespace mouse {

// The mouse switches' part of the command-line help, on standard output.
void mouse_switch_help();

}  // namespace mouse
