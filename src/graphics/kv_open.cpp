#include "graphics/kv_open.h"

#include "platform/dos/dos.h"

namespace kv_open {

void data_switch_help() {
    namespace dos = platform::dos;
    dos::write_line();
    dos::write_line("   Alternate directory switches:");
    dos::write_line();
    dos::write_line("         /DATA=directory_path");
    dos::write_line();
    dos::write_line("              This switch can be used to specify a");
    dos::write_line("              directory where the optional data files");
    dos::write_line("              used by Kestrovar are located (if");
    dos::write_line("              other than the current directory).");
    dos::write_line();
    dos::write_line("              Optional data files have the following");
    dos::write_line("              file name extentions:");
    dos::write_line();
    dos::write_line("                 .LTR, .RTL, .AST, and .BKG");
}

}  // namespace kv_open
