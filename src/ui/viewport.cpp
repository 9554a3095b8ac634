#include "ui/viewport.h"

#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"

namespace viewport {

namespace {

namespace arena = platform::arena;
namespace graph = platform::graph;

struct State {
    ViewportRec* stack = nullptr;
};

State g;

// Leftover records are freed without being put back: the screen is going away.
void exit_routine() {
    echo::write_line("VIEWPORT:  Shutting down.");
    platform::exit_chain::unlink(exit_routine);
    while (g.stack) {
        echo::write_line("VIEWPORT.SHUTDOWN:  Extra viewport rec found.");
        ViewportRec* rec = g.stack;
        dlink::remove(g.stack);
        arena::destroy(rec);
    }
}

}  // namespace

void init() {
    echo::write_line("VIEWPORT:  Initializing.");
    platform::exit_chain::link(exit_routine);
    g = State{};
}

void push_viewport() {
    ViewportRec* rec = arena::make<ViewportRec>();
    if (!rec) {
        echo::write_line("VIEWPORT.PUSH_VIEWPORT:  Could not allocate a viewport record.");
        return;
    }
    const graph::ViewPort vp = graph::getviewsettings();
    rec->x1 = static_cast<int16_t>(vp.x1);
    rec->y1 = static_cast<int16_t>(vp.y1);
    rec->x2 = static_cast<int16_t>(vp.x2);
    rec->y2 = static_cast<int16_t>(vp.y2);
    rec->clip = vp.clip;
    graph::setviewport(0, 0, graph::getmaxx(), graph::getmaxy(), false);
    // The new record goes in before the head and becomes the head, so the head's successor
    // is always the record pushed before it.
    dlink::insert(g.stack, rec);
    g.stack = rec;
}

void pop_viewport() {
    if (!g.stack) {
        echo::write_line("VIEWPORT.POP_VIEWPORT:  Cannot pop a nil viewport.");
        return;
    }
    ViewportRec* rec = g.stack;
    dlink::remove(g.stack);
    graph::setviewport(rec->x1, rec->y1, rec->x2, rec->y2, rec->clip);
    arena::destroy(rec);
}

const ViewportRec* viewport_stack() {
    return g.stack;
}

}  // namespace viewport
