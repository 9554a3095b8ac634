// MOUSEBUF: the mouse event buffer that the driver's event handler fills at interrupt time
// and the main loop drains.
#pragma once

#include <cstdint>

#include "platform/interrupts.h"

namespace mousebuf {

// Event codes: presses 1-3 and releases 4-6, each in the order left, middle, right.
enum EventCode : uint8_t {
    ev_none = 0,         // get_event found no event (x = y = -1)
    ev_left_down = 1,    // condition mask 2
    ev_middle_down = 2,  // 32
    ev_right_down = 3,   // 8
    ev_left_up = 4,      // 4
    ev_middle_up = 5,    // 64
    ev_right_up = 6,     // 16
    ev_other = 7,        // any other mask, e.g. two conditions reported in one call
};

// One event as the buffer stores it: 5 bytes, packed.
#pragma pack(push, 1)
struct MouseEvent {
    uint8_t code;
    int16_t x;  // position the driver reported with the event
    int16_t y;
};
#pragma pack(pop)
static_assert(sizeof(MouseEvent) == 5, "a mouse event is 5 bytes");

// Logs, links the exit routine, and starts with no buffer and no handler installed.
void init();

// Makes the buffer for `capacity` events; false (logged) when it cannot be made.
bool init_mousebuf(int16_t capacity);
// Installs mouse_handler in the driver: all six button conditions with 3 buttons, left and
// right only otherwise. Nothing happens when it is already installed.
void install_handler();
// Gives the driver back the handler and mask it had before install_handler.
void remove_handler();
bool handler_installed();

// Takes the oldest event out; with none, code 0 and x = y = -1.
void get_event(MouseEvent& event);
// Appends a made-up event; a full buffer drops it without a word.
void put_event(const MouseEvent& event);
void clear_mousebuf();
// Removes the handler if it is installed, then frees the buffer.
void dispose_mousebuf();

// The event handler the driver calls at interrupt time: AX condition mask, CX x, DX y.
void mouse_handler(const platform::Registers& regs);

}  // namespace mousebuf
