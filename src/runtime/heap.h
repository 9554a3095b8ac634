// HEAP: accounting of the conventional heap and its failure handler.
#pragma once

#include <cstdint>

namespace heap {

void init();
// Installed as the heap's failure hook: notes the low-water mark, logs the size, and lets
// the allocation answer nil.
void head_error_handler(uint32_t size);

int32_t start_mem();  // free memory when HEAP started
int32_t min_heap();   // smallest free memory seen

}  // namespace heap
