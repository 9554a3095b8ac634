#include "runtime/emm_heap.h"

#include "platform/dos/dos.h"

namespace emm_heap {

void ems_switch_help() {
    namespace dos = platform::dos;
    dos::write_line();
    dos::write_line("   EMS memory switches:");
    dos::write_line();
    dos::write_line("         /NOEMS     Using this switch will prevent the");
    dos::write_line("                    use of expanded memory even though");
    dos::write_line("                    it may be available.");
}

}  // namespace emm_heap
