/*
 * Starts ECHO logging to the named file, then HEAP, EMM, EMM_HEAP and PIMAGE in that order, enters
 * graphics with the driver detected, and only after that passes PIMAGE the screen limits.
 */
#include "support/picture_modules.h"

#include "graphics/pimage.h"
#include "platform/graph/graph.h"
#include "runtime/echo.h"
#include "runtime/emm.h"
#include "runtime/emm_heap.h"
#include "runtime/heap.h"

namespace kvtest {

void start_picture_modules(const char* log_name) {
    echo::init();
    echo::set_file_name(log_name);
    echo::set_echo(echo::echo_file);
    heap::init();
    emm::init();
    emm_heap::init();
    pimage::init();
    int driver = platform::graph::kDetect, mode = 0;
    platform::graph::initgraph(driver, mode, "");
    pimage::set_screen_limits();
}

}  // namespace kvtest
