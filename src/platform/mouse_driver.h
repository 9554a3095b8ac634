// The mouse driver behind interrupt 33h (functions 0-5, 7, 8, 20-23), fed by the host.
#pragma once

#include <cstdint>

#include "platform/interrupts.h"

namespace platform::mouse_driver {

// Condition-mask bits of the event handler (function 20).
inline constexpr uint16_t kMoved = 0x01;
inline constexpr uint16_t kLeftPressed = 0x02;
inline constexpr uint16_t kLeftReleased = 0x04;
inline constexpr uint16_t kRightPressed = 0x08;
inline constexpr uint16_t kRightReleased = 0x10;
inline constexpr uint16_t kMiddlePressed = 0x20;
inline constexpr uint16_t kMiddleReleased = 0x40;

// Button numbers and bits: 0 left (bit 0), 1 right (bit 1), 2 middle (bit 2).
enum Button : uint8_t { kLeft = 0, kRight = 1, kMiddle = 2 };

// A driver with a 3-button mouse is installed (true) or not (int 33h vector null, reset
// answers AX = 0). Resets the driver's state.
void install(bool present);
bool installed();

// Interrupt 33h.
void int33(Registers& regs);

// ---- For the hosts -------------------------------------------------------------------------

// Pointer moved to screen pixel (x, y); the driver clamps it to its limits.
void host_move(int x, int y);
// Button pressed or released at the current position. The event handler hears of both at
// once; the button status the program reads (functions 3 and 5) shows a press, even one
// released at once, until a status read has shown it and 30 ms of program time have gone by
// since it (one that is never read is forgotten after half a second).
void host_button(Button button, bool down);

// The driver's cursor, which the host draws over the frame (never into video memory).
bool cursor_visible();  // show count >= 0
int cursor_x();
int cursor_y();
int show_count();
uint16_t buttons();  // the buttons down now: bit 0 left, bit 1 right, bit 2 middle

// ---- For tests ------------------------------------------------------------------------------

// The number of buttons the reset (function 0) reports, to stand for other mice; install()
// puts it back to 3. The driver still tracks three buttons whatever it reports.
void set_button_count(int count);
// Interrupt 33h calls since install().
uint32_t call_count();

}  // namespace platform::mouse_driver
