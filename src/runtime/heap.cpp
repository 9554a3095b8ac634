/*
 * Accounts for free conventional memory in the arena: init records the free amount as both the
 * starting figure and the low-water mark, links the exit routine and installs head_error_handler
 * as the arena's failure hook. Only init and the failure hook touch the low-water mark. At exit,
 * the routine prints the starting and closing amounts and their difference, and then unlinks
 * itself.
 */
#include "runtime/heap.h"

#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "runtime/echo.h"

namespace heap {

namespace {

struct State {
    int32_t start_mem = 0;
    int32_t min_heap = 0;
};

State g;

int32_t free_memory() {
    return static_cast<int32_t>(platform::arena::mem_avail());
}

void exit_routine() {
    int32_t free_now = free_memory();
    echo::write_text("HEAP:        Started with ");
    echo::write_int(g.start_mem);
    echo::write_line(" bytes.");
    echo::write_text("HEAP:  Shutting down with ");
    echo::write_int(free_now);
    echo::write_line(" bytes available.");
    echo::write_line("HEAP:                -------------");
    echo::write_text("HEAP:  Unaccounted for         ");
    echo::write_int(g.start_mem - free_now);
    echo::write_line(" bytes.");
    // Any difference between the starting and closing free memory sounds the buzzer as well as
    // being printed.
    if (g.start_mem != free_now) {
        echo::buzz();
    }
    echo::write_text("HEAP:  Minimum heap size was = ");
    echo::write_int(g.min_heap);
    echo::end_line();
    platform::exit_chain::unlink(exit_routine);
}

}  // namespace

void init() {
    int32_t free_now = free_memory();
    echo::write_text("HEAP:  Initializing with ");
    echo::write_int(free_now);
    echo::write_line(" bytes available.");
    g = State{free_now, free_now};
    platform::exit_chain::link(exit_routine);
    platform::arena::set_failure_hook(head_error_handler);
}

void head_error_handler(uint32_t size) {
    int32_t free_now = free_memory();
    // Free memory is sampled only here and in init, so the mark shows the lowest amount seen when
    // an allocation failed, not after every allocation.
    if (free_now < g.min_heap) {
        g.min_heap = free_now;
    }
    // A size of 0 only updates the mark and logs nothing.
    if (size != 0) {
        echo::write_text("HEAP.HEAD_ERROR_HANDLER:  Could not allocate bytes = ");
        echo::write_int(static_cast<int32_t>(size));
        echo::end_line();
    }
}

int32_t start_mem() {
    return g.start_mem;
}
int32_t min_heap() {
    return g.min_heap;
}

}  // namespace heap
