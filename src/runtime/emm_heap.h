// EMM_HEAP: the heap built on expanded memory.
#pragma once

namespace emm_heap {

// The /NOEMS part of the command-line help, on standard output.
void ems_switch_help();

}  // namespace emm_heap
