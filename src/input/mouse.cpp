#include "input/mouse.h"

#include "platform/dos/dos.h"

namespace mouse {

void mouse_switch_help() {
    namespace dos = platform::dos;
    dos::write_line();
    dos::write_line("   Mouse button switches:");
    dos::write_line();
    dos::write_line("         /BUTTONS=2");
    dos::write_line("         /BUTTONS=3");
}

}  // namespace mouse
