// VIEWPORT: a stack of saved graphics-library viewports. A routine that draws in screen
// coordinates pushes (which switches to the full screen without clipping), draws, and pops to
// put back whatever viewport was in force.
#pragma once

#include <cstdint>

namespace viewport {

// One saved viewport, on the heap, in a DLINK ring whose head is the top of the stack.
struct ViewportRec {
    ViewportRec* prev = nullptr;
    ViewportRec* next = nullptr;
    int16_t x1 = 0;
    int16_t y1 = 0;
    int16_t x2 = 0;
    int16_t y2 = 0;
    bool clip = false;
};

// Logs, links the exit routine and empties the stack.
void init();

// Saves the current viewport and switches to the full screen without clipping. When no record
// can be allocated, nothing is pushed and the viewport stays as it was.
void push_viewport();
// Puts back the most recently saved viewport and frees its record; an empty stack is logged
// and the viewport is left alone.
void pop_viewport();

// The top of the stack; nil when it is empty.
const ViewportRec* viewport_stack();

}  // namespace viewport
