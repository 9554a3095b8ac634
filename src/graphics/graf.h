// GRAF: the graphics mode of the game (640 x 480, 16 colours) at start-up and text mode at
// the end.
#pragma once

#include <cstdint>

namespace graf {

// The driver and mode the graphics library detected.
extern int16_t graph_driver;
extern int16_t graph_mode;
// Set once init_graf() has entered the graphics mode; tells close_graf() what to undo.
extern bool graphics_active;
// Page flipping: never used here (one page), so the flag stays false and both pages are 0.
extern bool paging;
extern int16_t active_page;
extern int16_t visual_page;

// Logs and links the exit routine, which runs close_graf().
void init();
// Enters the graphics mode; every failure stops the program.
void init_graf();
// Back to text mode, when init_graf() had succeeded.
void close_graf();

// The steps of init_graf() that can fail, each given the graphics library's answer; a failing
// step logs what it must and stops the program through ECHO.
void check_driver_registration(int result);
void check_font_registration(int result);
// The game runs on the VGA driver or in the 640 x 480, 16-colour mode.
bool vga_check(int driver, int mode);
void check_vga(int driver, int mode);
void check_graph_result(int result);

}  // namespace graf
