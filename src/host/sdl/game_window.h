// The game window: the emulated VGA's 640 x 480 picture scaled by a whole factor (full
// screen letterboxed in the border colour), with the mouse driver's cursor drawn over it; the
// window's pointer, buttons and keys go into the emulated PC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/cursor.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace host {

class GameWindow {
  public:
    GameWindow() = default;
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Opens the window: `scale` 0 picks the largest factor that fits the desktop. Returns ""
    // or what went wrong.
    std::string open(int scale, bool fullscreen);
    void close();
    bool is_open() const { return window_ != nullptr; }

    struct Events {
        bool input = false;  // a key, pointer motion or button went into the emulated PC
        bool close = false;  // the window was closed
    };
    // Handles the window's pending events.
    Events handle_events();

    // Whether the picture on screen is out of date: the VGA picture or the cursor changed, or
    // the window needs repainting.
    bool stale(uint64_t generation, const cursor::State& cursor) const;
    // Shows the VGA picture (scanned out again only when `generation` changed) with the cursor.
    void present(uint64_t generation, const cursor::State& cursor);
    // Microseconds between two frames: one display refresh, at most the VGA's 70 Hz.
    int64_t frame_interval_us() const { return frame_interval_us_; }

    // The frame pixel under a point of the window (clamped to the frame).
    void to_frame(int wx, int wy, int& fx, int& fy) const;

  private:
    void key_down(const SDL_Event& e, Events& ev);
    void toggle_fullscreen();
    // Where the picture goes in the renderer's output: the whole-number scale and the
    // rectangle (x, y, w, h).
    void layout(int& x, int& y, int& w, int& h) const;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* arrow_ = nullptr;  // the cursor, with transparency
    bool fullscreen_ = false;
    bool repaint_ = true;
    int64_t frame_interval_us_ = 1'000'000 / 60;
    std::vector<uint32_t> frame_;  // the last scan-out
    uint64_t frame_generation_ = 0;
    cursor::State shown_cursor_;
    uint64_t shown_generation_ = 0;
};

}  // namespace host
