// MOUSE: the game's interface to the mouse driver (interrupt 33h) and the button legend.
#pragma once

#include <cstdint>
#include <string_view>

namespace mouse {

// A driver answered the reset.
extern bool mouse_present;
// Buttons in use: the driver's answer or the /BUTTONS= switch; 0 without a driver.
extern int16_t button_count;
// The position read by the last read_mouse().
extern int16_t mouse_x;
extern int16_t mouse_y;
// The movement rectangle last given to set_mouse_limits().
extern int16_t limit_x1, limit_y1, limit_x2, limit_y2;

void init();
// Finds and resets the driver, sets the limits and the legend box, honours the switches.
bool init_mouse(bool graphics);

void show_mouse();
void hide_mouse();
void read_mouse();
void set_mouse_pos(int16_t x, int16_t y);
void set_mouse_limits(int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// Whether a button is down now. After the window has been closed no button reads as down.
bool left();
bool right();
bool middle();
bool buttons_up();

void set_legend(std::string_view top, std::string_view middle, std::string_view bottom);
void legend_on();
void legend_off();
void set_legend_colors(int16_t fg, int16_t frame, int16_t bg);

void save_mouse_state();
void restore_mouse_state();

// The mouse switches' part of the command-line help, on standard output.
void mouse_switch_help();

}  // namespace mouse
