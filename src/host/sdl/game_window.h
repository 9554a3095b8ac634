// The game window: the emulated VGA's 640 x 480 picture scaled by a whole factor (full
// screen letterboxed in the border colour), with the mouse driver's cursor drawn over it; the
// window's pointer, buttons and keys go into the emulated PC.
//
// Two ways to put the picture on the screen. Without a graphics processor, SDL's renderer
// would draw through a software OpenGL: instead the window scales the picture itself into
// the window surface and hands the display only the rectangles that changed. With one, the
// renderer's texture takes the changed rows and the graphics processor scales. Either way only
// what the VGA changed since the last frame is scanned out again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/cursor.h"

namespace platform::dos {
class TextScreen;
}

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Rect;
union SDL_Event;

namespace host {

class GameWindow {
  public:
    GameWindow() = default;
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    enum class Path {
        Automatic,  // the renderer when a graphics processor is likely there, else the surface
        Surface,    // scaled here into the window surface (no OpenGL loaded)
        Renderer,   // SDL's renderer, whatever kind it is
    };

    // Opens the window: `scale` 0 picks the largest factor that fits the desktop. Returns ""
    // or what went wrong. SDL_FRAMEBUFFER_ACCELERATION=0 in the environment asks for the
    // surface, =1 for the renderer, when `path` is Automatic.
    std::string open(int scale, bool fullscreen, Path path = Path::Automatic);
    void close();
    bool is_open() const { return window_ != nullptr; }
    // How the open window presents: Surface or Renderer.
    Path path() const { return renderer_ ? Path::Renderer : Path::Surface; }

    struct Events {
        bool input = false;    // a key, pointer motion or button went into the emulated PC
        bool pressed = false;  // a key or a button went down
        bool close = false;    // the window was closed
    };
    // Handles the window's pending events.
    Events handle_events();

    // Whether the picture on screen is out of date: the VGA picture or the cursor changed, or
    // the window needs repainting.
    bool stale(uint64_t generation, const cursor::State& cursor) const;
    // Shows the VGA picture (scanned out again only when `generation` changed) with the cursor.
    void present(uint64_t generation, const cursor::State& cursor);
    // Whether the window shows the text screen (true) or the VGA picture (false).
    void show_text(bool on);
    bool showing_text() const { return text_; }
    // The same two for the text screen, with the cursor's blink phase.
    bool text_stale(const platform::dos::TextScreen& screen, bool cursor_on) const;
    void present_text(platform::dos::TextScreen& screen, bool cursor_on);

    // Microseconds between two frames: one display refresh, at most the VGA's 70 Hz.
    int64_t frame_interval_us() const { return frame_interval_us_; }

    // The frame pixel under a point of the window (clamped to the frame).
    void to_frame(int wx, int wy, int& fx, int& fy) const;

  private:
    void key_down(const SDL_Event& e, Events& ev);
    void toggle_fullscreen();
    // Creates the window with no renderer.
    std::string create_window(int scale);
    // Creates the renderer and its textures; "" or what went wrong.
    std::string open_renderer(bool need_acceleration);
    void close_renderer();
    // Pixels of the window's drawable area.
    void output_size(int& w, int& h) const;
    // Where the picture goes in the window's drawable area: the rectangle (x, y, w, h), a
    // whole multiple of 640 x 480 when it fits.
    void layout(int& x, int& y, int& w, int& h) const;
    // Brings frame_ up to date with the VGA; the parts of the frame that changed go to
    // changed_ (whole_ when it all did).
    void scan();
    // The border's colour: the VGA's overscan, black around the text.
    uint32_t border_rgb() const;
    void present_surface(const cursor::State& cursor);
    void present_renderer(const cursor::State& cursor);
    // Scales the frame rectangle `r` (with the cursor when it shows) into the surface.
    void scale_into(SDL_Surface* surface, const SDL_Rect& r, int x, int y, int s,
                    const cursor::State& cursor);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* arrow_ = nullptr;  // the cursor, with transparency
    bool fullscreen_ = false;
    bool repaint_ = true;
    int64_t frame_interval_us_ = 1'000'000 / 60;
    std::vector<uint32_t> frame_;    // the last scan-out
    bool frame_valid_ = false;       // frame_ holds a full scan-out
    bool whole_ = false;             // all of frame_ changed since the last present
    std::vector<SDL_Rect> changed_;  // else these parts of it
    std::vector<uint32_t> row_;      // one scaled row, in the surface's pixel format's order
    SDL_Surface* shown_surface_ = nullptr;
    int shown_w_ = 0, shown_h_ = 0;
    uint32_t shown_border_ = 0;
    cursor::State shown_cursor_;
    uint64_t shown_generation_ = 0;
    bool text_ = false;  // the text screen is the picture
    uint64_t shown_text_generation_ = 0;
    bool shown_text_cursor_ = false;
    int shown_text_cursor_row_ = 0;
};

}  // namespace host
