/*
 * Logs the module's start; the ring operations are header templates.
 */
#include "runtime/dlink.h"

namespace dlink {

void init() {
    echo::write_line("DLINK:  Initializing.");
}

}  // namespace dlink
