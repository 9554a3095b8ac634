/*
 * Shows the emulated VGA frame or the console's text screen in an SDL window, and turns the
 * window's keyboard and mouse events into BIOS keys and mouse-driver calls. open picks a path: a
 * renderer with a streaming texture when a graphics processor seems to draw, otherwise the window
 * surface; close_renderer and close release them. Each present first brings frame_ up to date from
 * VGA damage or the text picture, collecting changed rectangles in changed_ unless whole_ is set.
 * It then copies frame_ to the texture or scales it into the surface. What was shown is recorded
 * so that stale and text_stale can tell when another frame is needed.
 */
#include "host/sdl/game_window.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "host/keys.h"
#include "host/text_picture.h"
#include "platform/dos/dos.h"
#include "platform/dos/text_screen.h"
#include "platform/mouse_driver.h"
#include "platform/vga/vga.h"

namespace host {

namespace scan = platform::dos::scan;

namespace {

constexpr int kW = platform::vga::kWidth;
constexpr int kH = platform::vga::kHeight;
// Room kept for the window's title bar and frame when fitting the desktop.
constexpr int kDecorationPx = 48;
// Frames are never presented faster than this, even on displays with a higher refresh rate.
constexpr int kMaxFrameHz = 70;

std::string sdl_error(const char* what) {
    return std::string(what) + ": " + SDL_GetError();
}

// The BIOS key of a key that types no text, if it has one.
bool bios_key(const SDL_Keysym& k, BiosKey& out) {
    // Only keys that type no text are mapped here; printable characters arrive through
    // SDL_TEXTINPUT in handle_events.
    const bool numlock = (k.mod & KMOD_NUM) != 0;
    switch (k.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            out = {13, scan::kEnter};
            return true;
        case SDLK_BACKSPACE:
            out = {8, scan::kBackspace};
            return true;
        case SDLK_ESCAPE:
            out = {27, scan::kEsc};
            return true;
        case SDLK_TAB:
            out = {9, scan::kTab};
            return true;
        case SDLK_HOME:
            out = {0, scan::kHome};
            return true;
        case SDLK_UP:
            out = {0, scan::kUp};
            return true;
        case SDLK_PAGEUP:
            out = {0, scan::kPageUp};
            return true;
        case SDLK_LEFT:
            out = {0, scan::kLeft};
            return true;
        case SDLK_RIGHT:
            out = {0, scan::kRight};
            return true;
        case SDLK_END:
            out = {0, scan::kEnd};
            return true;
        case SDLK_DOWN:
            out = {0, scan::kDown};
            return true;
        case SDLK_PAGEDOWN:
            out = {0, scan::kPageDown};
            return true;
        default:
            break;
    }
    // The offset from F1 carries over to the scan code: F3 gives kF1 + 2. F11 and F12 fall outside
    // the range and are not mapped.
    if (k.sym >= SDLK_F1 && k.sym <= SDLK_F10) {
        out = {0, static_cast<uint8_t>(scan::kF1 + (k.sym - SDLK_F1))};
        return true;
    }
    // The keypad moves the cursor while Num Lock is off (with it on, it types digits).
    if (!numlock) {
        switch (k.sym) {
            case SDLK_KP_7:
                out = {0, scan::kHome};
                return true;
            case SDLK_KP_8:
                out = {0, scan::kUp};
                return true;
            case SDLK_KP_9:
                out = {0, scan::kPageUp};
                return true;
            case SDLK_KP_4:
                out = {0, scan::kLeft};
                return true;
            case SDLK_KP_6:
                out = {0, scan::kRight};
                return true;
            case SDLK_KP_1:
                out = {0, scan::kEnd};
                return true;
            case SDLK_KP_2:
                out = {0, scan::kDown};
                return true;
            case SDLK_KP_3:
                out = {0, scan::kPageDown};
                return true;
            default:
                break;
        }
    }
    return false;
}

// Any button other than these three returns false, and handle_events then drops the event.
bool driver_button(uint8_t sdl_button, platform::mouse_driver::Button& out) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT:
            out = platform::mouse_driver::kLeft;
            return true;
        case SDL_BUTTON_MIDDLE:
            out = platform::mouse_driver::kMiddle;
            return true;
        case SDL_BUTTON_RIGHT:
            out = platform::mouse_driver::kRight;
            return true;
        default:
            return false;
    }
}

// The largest whole factor at which the picture fits the desktop's usable area.
int fitting_scale() {
    // Falls back to scale 1 when the usable bounds cannot be read. Example, were the picture
    // 320x200 on a usable 1920x1080: min(1920/320 = 6, (1080 - 48)/200 = 5) gives 5.
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0) {
        return 1;
    }
    return std::max(1, std::min(r.w / kW, (r.h - kDecorationPx) / kH));
}

// The path the environment's SDL_FRAMEBUFFER_ACCELERATION asks for: true the renderer, false
// the window surface; nothing when it is not set.
std::optional<bool> renderer_asked() {
    // Any set value other than 0, false or software chooses the renderer; the two words are
    // compared without case.
    const char* hint = std::getenv("SDL_FRAMEBUFFER_ACCELERATION");
    if (!hint) {
        return std::nullopt;
    }
    return !(std::strcmp(hint, "0") == 0 || SDL_strcasecmp(hint, "false") == 0 ||
             SDL_strcasecmp(hint, "software") == 0);
}

// Whether a graphics processor is likely to draw for SDL's renderer: a render node of the
// kernel's graphics drivers is there (without one, OpenGL is a software rasteriser).
bool gpu_likely() {
    std::error_code ec;
    // With the error_code overload, a missing or unreadable /dev/dri gives an empty loop and the
    // answer false, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0) {
            return true;
        }
    }
    return false;
}

// Whether the renderer's OpenGL draws on the CPU (an X server without direct rendering, a
// remote display).
bool software_opengl(const char* renderer_name) {
    // Only renderers whose name starts with opengl are checked. glGetString is looked up at run
    // time through SDL; if it or its string is missing, the renderer counts as hardware.
    if (std::strncmp(renderer_name, "opengl", 6) != 0) {
        return false;
    }
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned kGlRenderer = 0x1F01;
    const char* name = get ? reinterpret_cast<const char*>(get(kGlRenderer)) : nullptr;
    if (!name) {
        return false;
    }
    // A substring match of the OpenGL renderer string against known software rasterisers.
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR"}) {
        if (std::strstr(name, soft)) {
            return true;
        }
    }
    return false;
}

// The picture's place in a drawable area of ow x oh pixels: a whole multiple of its size,
// centred, or shrunk to fit keeping its shape when even scale 1 does not fit.
void fit(int ow, int oh, int& x, int& y, int& w, int& h) {
    // Example, for a 320x200 picture: a 1000x700 area gives s = 3, so 960x600 at (20, 50). A
    // 200x200 area gives s = 0, so w = min(200, 320) = 200 and h = min(200, 125) = 125, placed at
    // (0, 37).
    int s = std::min(ow / kW, oh / kH);
    if (s >= 1) {
        w = kW * s;
        h = kH * s;
    } else {
        w = std::max(1, std::min(ow, oh * kW / kH));
        h = std::max(1, std::min(oh, ow * kH / kW));
    }
    x = (ow - w) / 2;
    y = (oh - h) / 2;
}

// The rectangles of the frame that the VGA's damage covers: a run of changed units joins the
// rectangle just above it when that grows the rectangle's width only a little. False when
// there are too many to be worth sending one by one.
bool damage_rects(const platform::vga::Damage& d, std::vector<SDL_Rect>& out) {
    namespace vga = platform::vga;
    // Each damaged row is a 64-bit mask of kDamageUnit-wide units, and each run of set bits
    // becomes a span. A span joins the first open rectangle that reached the previous row or this
    // one and overlaps or touches it, provided the joined width exceeds the wider of the two by at
    // most kSlackPx.
    constexpr int kSlackPx = 2 * vga::kDamageUnit;
    constexpr size_t kMostRects = 256;
    struct Open {
        SDL_Rect r;
        int last_row;
    };
    std::vector<Open> open;
    for (int row = d.top; row < d.bottom; ++row) {
        uint64_t units = d.units[row];
        while (units) {
            // Example: units 0b111000 give u0 = 3 and countr_one = 3, so u1 = 6; the next line
            // keeps only bits 6 and up, clearing this run.
            const int u0 = std::countr_zero(units);
            const int u1 = u0 + std::countr_one(units >> u0);
            // A shift by 64 is undefined, so a run reaching the top bit clears the mask outright.
            units &= u1 >= 64 ? 0 : ~uint64_t{0} << u1;
            const int x0 = u0 * vga::kDamageUnit, x1 = u1 * vga::kDamageUnit;
            Open* joined = nullptr;
            for (Open& o : open) {
                const int left = std::min(o.r.x, x0), right = std::max(o.r.x + o.r.w, x1);
                // A rectangle already extended in this row can take a second span of the same row,
                // covering the gap between them when the slack allows.
                if (o.last_row >= row - 1 && x0 <= o.r.x + o.r.w && x1 >= o.r.x &&
                    right - left <= std::max(o.r.w, x1 - x0) + kSlackPx) {
                    o.r.x = left;
                    o.r.w = right - left;
                    o.r.h = row + 1 - o.r.y;
                    o.last_row = row;
                    joined = &o;
                    break;
                }
            }
            if (!joined) {
                open.push_back(Open{SDL_Rect{x0, row, x1 - x0, 1}, row});
            }
        }
        // Rectangles that did not reach this row are finished.
        size_t kept = 0;
        for (const Open& o : open) {
            if (o.last_row == row) {
                open[kept++] = o;
            } else {
                out.push_back(o.r);
            }
        }
        open.resize(kept);
        // Gives up as soon as the count passes kMostRects; scan then switches to a whole redraw
        // and discards what was pushed.
        if (out.size() > kMostRects) {
            return false;
        }
    }
    for (const Open& o : open) {
        out.push_back(o.r);
    }
    return out.size() <= kMostRects;
}

SDL_Rect cursor_rect(const cursor::State& c) {
    return SDL_Rect{c.x, c.y, cursor::kWidth, cursor::kHeight};
}

// The arrow is built once per renderer as a blended texture: shape pixels are opaque, all others
// fully transparent.
SDL_Texture* make_arrow(SDL_Renderer* renderer) {
    SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                       cursor::kWidth, cursor::kHeight);
    if (!t) {
        return nullptr;
    }
    uint32_t pixels[cursor::kWidth * cursor::kHeight];
    for (int row = 0; row < cursor::kHeight; ++row) {
        for (int col = 0; col < cursor::kWidth; ++col) {
            uint32_t rgb;
            pixels[row * cursor::kWidth + col] =
                cursor::shape_pixel(col, row, rgb) ? (0xFF000000u | rgb) : 0;
        }
    }
    SDL_UpdateTexture(t, nullptr, pixels, cursor::kWidth * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

}  // namespace

GameWindow::~GameWindow() {
    close();
}

std::string GameWindow::open(int scale, bool fullscreen, Path path) {
    // An open window returns success with nothing changed. The video subsystem is started here for
    // each window and quit again in close.
    if (window_) {
        return {};
    }
    // The terminal keeps its own signal handling; the picture is scaled without smoothing.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Without a display SDL would fall back to an invisible off-screen window (after printing
    // its own complaints): a game nobody can see. A driver chosen on purpose is used as asked.
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") &&
        !std::getenv("WAYLAND_DISPLAY")) {
        return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set; try --headless";
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return sdl_error("cannot start SDL video");
    }
    // scale only sizes the window when it is created; every present fits the picture to whatever
    // size the window has by then.
    if (scale <= 0) {
        scale = fitting_scale();
    }
    fullscreen_ = fullscreen;
    bool automatic = false;  // the renderer only if a graphics processor draws for it
    if (path == Path::Automatic) {
        if (std::optional<bool> asked = renderer_asked()) {
            path = *asked ? Path::Renderer : Path::Surface;
        } else {
            automatic = true;
            path = gpu_likely() ? Path::Renderer : Path::Surface;
        }
    }
    // By default SDL backs the window surface with its OpenGL renderer; the surface path is
    // there to avoid exactly that.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);

    std::string err = create_window(scale);
    if (err.empty() && path == Path::Renderer) {
        err = open_renderer(automatic);
        if (!err.empty() && automatic) {
            // No graphics processor after all: a fresh window (the renderer may have changed
            // the kind of this one) presented through its surface.
            close_renderer();
            SDL_DestroyWindow(window_);
            window_ = nullptr;
            err = create_window(scale);
        }
    }
    // On the surface path the surface is fetched once here, so a failure is reported by open
    // rather than frames silently not showing.
    if (err.empty() && !renderer_ && !SDL_GetWindowSurface(window_)) {
        err = sdl_error("cannot get the window surface");
    }
    if (!err.empty()) {
        close();
        return err;
    }

    SDL_DisplayMode mode;
    int hz = 0;
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0) {
        hz = mode.refresh_rate;
    }
    if (hz <= 0) {
        hz = 60;
    }
    // Example: a 144 Hz display gives 1000000 / 70 = 14285 us between frames, and a 60 Hz one
    // 16666. An unknown rate counts as 60.
    frame_interval_us_ = 1'000'000 / std::min(hz, kMaxFrameHz);

    // The desktop pointer is hidden; the mouse driver's arrow is drawn into the picture instead.
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    // frame_ holds one 0x00RRGGBB pixel per picture pixel. Marking it invalid makes the first
    // present draw all of it.
    frame_.assign(static_cast<size_t>(kW) * kH, 0);
    frame_valid_ = false;
    shown_surface_ = nullptr;
    repaint_ = true;
    return {};
}

std::string GameWindow::create_window(int scale) {
    Uint32 flags = fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    window_ = SDL_CreateWindow("Kestrovar", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kW * scale, kH * scale, flags);
    return window_ ? std::string() : sdl_error("cannot create the window");
}

std::string GameWindow::open_renderer(bool need_acceleration) {
    // With need_acceleration the renderer must be accelerated and must also not be an OpenGL one
    // that rasterises on the CPU.
    renderer_ = SDL_CreateRenderer(window_, -1, need_acceleration ? SDL_RENDERER_ACCELERATED : 0);
    if (!renderer_) {
        return sdl_error("cannot create a renderer");
    }
    SDL_RendererInfo info;
    if (need_acceleration &&
        (SDL_GetRendererInfo(renderer_, &info) != 0 || !(info.flags & SDL_RENDERER_ACCELERATED) ||
         software_opengl(info.name))) {
        // With an automatic choice, open then destroys this renderer and window and falls back to
        // the surface.
        return "the renderer draws in software";
    }
    texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kW, kH);
    if (!texture_) {
        return sdl_error("cannot create the picture texture");
    }
    arrow_ = make_arrow(renderer_);  // without it the cursor just is not drawn
    return {};
}

void GameWindow::close_renderer() {
    if (arrow_)
        SDL_DestroyTexture(arrow_);
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    arrow_ = nullptr;
    texture_ = nullptr;
    renderer_ = nullptr;
}

void GameWindow::close() {
    // Every pointer is null afterwards, so a second close, such as the destructor's after an
    // earlier one, releases nothing more.
    close_renderer();
    if (window_) {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    window_ = nullptr;
    shown_surface_ = nullptr;
    frame_valid_ = false;
}

// Falls back to the picture's own size when there is neither a renderer nor a window.
void GameWindow::output_size(int& w, int& h) const {
    w = kW;
    h = kH;
    if (renderer_) {
        SDL_GetRendererOutputSize(renderer_, &w, &h);
    } else if (window_) {
        SDL_GetWindowSizeInPixels(window_, &w, &h);
    }
}

void GameWindow::layout(int& x, int& y, int& w, int& h) const {
    int ow, oh;
    output_size(ow, oh);
    fit(ow, oh, x, y, w, h);
}

// Example for a 320x200 picture filling a 1280x800-point window drawn at 2560x1600 pixels: point
// (640, 400) becomes output (1280, 800), then frame (160, 100). Points over the border clamp to
// the nearest edge pixel.
void GameWindow::to_frame(int wx, int wy, int& fx, int& fy) const {
    int ww = kW, wh = kH, ow = kW, oh = kH;
    if (window_) {
        SDL_GetWindowSize(window_, &ww, &wh);
        output_size(ow, oh);
    }
    int x, y, w, h;
    layout(x, y, w, h);
    // Window points to output pixels (they differ on high-density screens), then to the frame.
    int64_t ox = ww > 0 ? int64_t{wx} * ow / ww : wx;
    int64_t oy = wh > 0 ? int64_t{wy} * oh / wh : wy;
    fx = static_cast<int>(std::clamp<int64_t>((ox - x) * kW / std::max(w, 1), 0, kW - 1));
    fy = static_cast<int>(std::clamp<int64_t>((oy - y) * kH / std::max(h, 1), 0, kH - 1));
}

void GameWindow::toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    repaint_ = true;
}

void GameWindow::key_down(const SDL_Event& e, Events& ev) {
    const SDL_Keysym& k = e.key.keysym;
    // Alt+Enter toggles full screen once per press, ignoring key repeats, and never reaches the
    // game.
    if ((k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT)) {
        if (!e.key.repeat) {
            toggle_fullscreen();
        }
        return;
    }
    if (k.mod & (KMOD_ALT | KMOD_CTRL | KMOD_GUI)) {
        return;  // shortcuts of the desktop, not the game's keys
    }
    BiosKey key{0, 0};
    if (bios_key(k, key)) {
        platform::dos::push_key(key.ascii, key.scan);
        ev.input = true;
    }
}

// Drains every pending SDL event at each call. ev.input says whether anything reached the emulated
// keyboard or mouse. ev.pressed says whether a key or button went down, which ends hold_text
// early.
GameWindow::Events GameWindow::handle_events() {
    Events ev;
    if (!window_) {
        return ev;
    }
    namespace md = platform::mouse_driver;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT:
                ev.close = true;
                break;
            case SDL_WINDOWEVENT:
                repaint_ = true;  // exposed, resized, shown: paint it again
                break;
            case SDL_KEYDOWN:
                ev.pressed = true;  // even a key the game does not see
                key_down(e, ev);
                break;
            case SDL_TEXTINPUT:
                // Printable characters, with Shift and the keyboard layout applied (not the
                // desktop's Alt shortcuts).
                if (SDL_GetModState() & (KMOD_LALT | KMOD_GUI)) {
                    break;
                }
                // Each byte is tested alone: every byte of a multi-byte UTF-8 character is 0x80 or
                // above and is dropped, so only printable ASCII reaches key_for_char.
                for (const char* c = e.text.text; *c; ++c) {
                    unsigned char u = static_cast<unsigned char>(*c);
                    if (u >= 0x20 && u < 0x7F) {
                        BiosKey key = key_for_char(static_cast<char>(u));
                        platform::dos::push_key(key.ascii, key.scan);
                        ev.input = true;
                    }
                }
                break;
            case SDL_MOUSEMOTION: {
                int fx, fy;
                to_frame(e.motion.x, e.motion.y, fx, fy);
                md::host_move(fx, fy);
                ev.input = true;
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                md::Button b;
                if (driver_button(e.button.button, b)) {
                    int fx, fy;
                    to_frame(e.button.x, e.button.y, fx, fy);
                    // The pointer moves to the click's position before the button changes, so the
                    // driver sees the press where it happened.
                    md::host_move(fx, fy);
                    md::host_button(b, e.type == SDL_MOUSEBUTTONDOWN);
                    ev.input = true;
                    ev.pressed |= e.type == SDL_MOUSEBUTTONDOWN;
                }
                break;
            }
            default:
                break;
        }
    }
    return ev;
}

// While the window shows text, the graphics picture always counts as stale, so a switch back
// redraws it.
bool GameWindow::stale(uint64_t generation, const cursor::State& cursor) const {
    return window_ &&
           (text_ || repaint_ || generation != shown_generation_ || !(cursor == shown_cursor_));
}

void GameWindow::present(uint64_t generation, const cursor::State& cursor) {
    if (!window_) {
        return;
    }
    // Leaving text mode invalidates frame_, so scan then redraws the whole VGA frame rather than
    // just its damage.
    show_text(false);
    scan();
    if (renderer_) {
        present_renderer(cursor);
    } else {
        present_surface(cursor);
    }
    // Recorded so that stale stays false until the VGA generation or the cursor changes, or a
    // window event sets repaint_.
    shown_generation_ = generation;
    shown_cursor_ = cursor;
    repaint_ = false;
    whole_ = false;
    changed_.clear();
}

void GameWindow::show_text(bool on) {
    // Both pictures share frame_, so switching between them invalidates it.
    if (on != text_) {
        text_ = on;
        frame_valid_ = false;  // the other picture is drawn afresh
        repaint_ = true;
    }
}

bool GameWindow::text_stale(const platform::dos::TextScreen& screen, bool cursor_on) const {
    return window_ &&
           (!text_ || repaint_ || !frame_valid_ || screen.generation() != shown_text_generation_ ||
            cursor_on != shown_text_cursor_);
}

void GameWindow::present_text(platform::dos::TextScreen& screen, bool cursor_on) {
    if (!window_) {
        return;
    }
    show_text(true);
    // One bit per text row: bit r stands for row r.
    uint32_t rows = screen.take_dirty_rows();
    if (!frame_valid_) {
        text_picture::draw(screen, cursor_on, frame_.data());
        frame_valid_ = true;
        whole_ = true;
    } else {
        if (cursor_on != shown_text_cursor_ || screen.cursor_row() != shown_text_cursor_row_) {
            // The cursor's old and new rows are redrawn when it blinks or moves. Example: a move
            // from row 3 to row 5 adds bits 8 and 32, mask 0x28.
            rows |= (1u << shown_text_cursor_row_) | (1u << screen.cursor_row());
        }
        for (int r = 0; r < platform::dos::TextScreen::kRows; ++r) {
            if (rows & (1u << r)) {
                text_picture::draw_row(screen, r, cursor_on, frame_.data());
                changed_.push_back(SDL_Rect{0, text_picture::kTop + r * text_picture::kCellHeight,
                                            kW, text_picture::kCellHeight});
            }
        }
    }
    const cursor::State no_pointer{};  // the mouse driver draws nothing in text mode
    if (renderer_) {
        present_renderer(no_pointer);
    } else {
        present_surface(no_pointer);
    }
    shown_text_generation_ = screen.generation();
    shown_text_cursor_ = cursor_on;
    shown_text_cursor_row_ = screen.cursor_row();
    shown_cursor_ = no_pointer;
    repaint_ = false;
    whole_ = false;
    changed_.clear();
}

// In text mode the area around the picture takes text colour 0; in graphics it takes the VGA's
// border colour.
uint32_t GameWindow::border_rgb() const {
    return text_ ? text_picture::colour(0) : platform::vga::border_rgb();
}

// The damage is cleared after every scan, so the next one sees only later changes. Once whole_ is
// set, further rectangles are not collected.
void GameWindow::scan() {
    namespace vga = platform::vga;
    const vga::Damage& d = vga::damage();
    if (!frame_valid_ || d.whole) {
        vga::scan_out(frame_.data());
        frame_valid_ = true;
        whole_ = true;
    } else if (!d.empty()) {
        vga::scan_out(frame_.data(), d);
        // When there would be too many rectangles, the whole frame is sent instead and the partial
        // list is dropped.
        if (!whole_ && !damage_rects(d, changed_)) {
            whole_ = true;
            changed_.clear();
        }
    }
    vga::clear_damage();
}

void GameWindow::present_renderer(const cursor::State& cursor) {
    // Each changed rectangle is uploaded from its first pixel in frame_, with the full row pitch
    // of kW pixels.
    if (whole_) {
        SDL_UpdateTexture(texture_, nullptr, frame_.data(), kW * 4);
    } else {
        for (const SDL_Rect& r : changed_) {
            SDL_UpdateTexture(texture_, &r, &frame_[static_cast<size_t>(r.y) * kW + r.x], kW * 4);
        }
    }
    int x, y, w, h;
    layout(x, y, w, h);
    uint32_t border = border_rgb();
    SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(border >> 16),
                           static_cast<Uint8>(border >> 8), static_cast<Uint8>(border), 255);
    SDL_RenderSetViewport(renderer_, nullptr);  // the whole window, whatever its size now
    // Clearing first paints the border colour around the picture; the picture then covers its own
    // area.
    SDL_RenderClear(renderer_);
    SDL_Rect dst{x, y, w, h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    if (cursor.visible && arrow_) {
        // The arrow scales with the picture and is cut off at its edges.
        SDL_Rect at{x + cursor.x * w / kW, y + cursor.y * h / kH, cursor::kWidth * w / kW,
                    cursor::kHeight * h / kH};
        // Clipping to the picture keeps an arrow near the right or bottom edge out of the border.
        SDL_RenderSetClipRect(renderer_, &dst);
        SDL_RenderCopy(renderer_, arrow_, nullptr, &at);
        SDL_RenderSetClipRect(renderer_, nullptr);
    }
    SDL_RenderPresent(renderer_);
}

namespace {

// Whether the surface's pixels are 0x00RRGGBB (or with alpha in the top byte).
bool is_xrgb(const SDL_PixelFormat* f) {
    return f->BytesPerPixel == 4 && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF;
}

// Writes n pixels (0x00RRGGBB) into the surface at (x, y), in the surface's pixel format.
void store_row(SDL_Surface* surface, int x, int y, const uint32_t* rgb, int n) {
    const SDL_PixelFormat* f = surface->format;
    auto* dst = static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch +
                static_cast<size_t>(x) * f->BytesPerPixel;
    if (is_xrgb(f)) {
        auto* out = reinterpret_cast<uint32_t*>(dst);
        // OR-ing in Amask makes each pixel opaque where the format has alpha; Amask is 0
        // otherwise.
        const uint32_t alpha = f->Amask;
        for (int i = 0; i < n; ++i) {
            out[i] = rgb[i] | alpha;
        }
    } else {
        SDL_ConvertPixels(n, 1, SDL_PIXELFORMAT_RGB888, rgb, n * 4, f->format, dst, surface->pitch);
    }
}

// Puts the cursor's pixels into `row`, the frame's pixels [x0, x0 + n) of row fy.
void cursor_over_row(const cursor::State& c, int fy, int x0, int n, uint32_t* row) {
    // Rows outside the cursor, and columns outside [x0, x0 + n), leave row untouched.
    if (!c.visible || fy < c.y || fy >= c.y + cursor::kHeight) {
        return;
    }
    for (int col = 0; col < cursor::kWidth; ++col) {
        const int fx = c.x + col;
        uint32_t rgb;
        if (fx >= x0 && fx < x0 + n && cursor::shape_pixel(col, fy - c.y, rgb)) {
            row[fx - x0] = rgb;
        }
    }
}

}  // namespace

// Draws frame rectangle r, with the cursor over it, at s times size into the surface, the picture
// placed at (x, y). Each source row is copied out so the cursor can be drawn over it without
// touching frame_. It is written as the first window line, and that line is then copied s - 1
// times below.
void GameWindow::scale_into(SDL_Surface* surface, const SDL_Rect& r, int x, int y, int s,
                            const cursor::State& cursor) {
    const SDL_PixelFormat* f = surface->format;
    // row_ holds the scaled row, then the source row after it; the kW tail always has room, since
    // r never exceeds the frame.
    row_.resize(static_cast<size_t>(r.w) * s + kW);
    uint32_t* src = row_.data() + static_cast<size_t>(r.w) * s;  // the frame's row, then
    uint32_t* out = row_.data();                                 // scaled
    const size_t bytes = static_cast<size_t>(r.w) * s * f->BytesPerPixel;
    const uint32_t alpha = f->Amask;
    for (int fy = r.y; fy < r.y + r.h; ++fy) {
        std::memcpy(src, &frame_[static_cast<size_t>(fy) * kW + r.x], r.w * 4u);
        cursor_over_row(cursor, fy, r.x, r.w, src);
        const int wy = y + fy * s;
        const int wx = x + r.x * s;
        auto* first = static_cast<uint8_t*>(surface->pixels) +
                      static_cast<size_t>(wy) * surface->pitch +
                      static_cast<size_t>(wx) * f->BytesPerPixel;
        if (is_xrgb(f)) {
            // The common case: straight into the surface.
            auto* d = reinterpret_cast<uint32_t*>(first);
            if (s == 1) {
                for (int i = 0; i < r.w; ++i) {
                    d[i] = src[i] | alpha;
                }
            } else if (s == 2) {
                for (int i = 0; i < r.w; ++i) {
                    d[2 * i] = d[2 * i + 1] = src[i] | alpha;
                }
            } else {
                for (int i = 0; i < r.w; ++i) {
                    std::fill_n(d + static_cast<size_t>(i) * s, s, src[i] | alpha);
                }
            }
        } else {
            for (int i = 0; i < r.w; ++i) {
                std::fill_n(out + static_cast<size_t>(i) * s, s, src[i]);
            }
            store_row(surface, wx, wy, out, r.w * s);
        }
        // Example at s = 3: frame row fy is written to window line y + 3fy, then copied to lines y
        // + 3fy + 1 and y + 3fy + 2.
        for (int k = 1; k < s; ++k) {
            std::memcpy(first + static_cast<size_t>(k) * surface->pitch, first, bytes);
        }
    }
}

void GameWindow::present_surface(const cursor::State& cursor) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) {
        return;
    }
    int x, y, w, h;
    fit(surface->w, surface->h, x, y, w, h);
    const uint32_t border = border_rgb();
    // whole_, a pending repaint, or any change of surface, size or border forces a full fill and
    // redraw. Otherwise only changed_ and the cursor's old and new places are drawn.
    const bool whole = whole_ || repaint_ || surface != shown_surface_ || surface->w != shown_w_ ||
                       surface->h != shown_h_ || border != shown_border_;
    const int s = w / kW;
    // false only when fit had to shrink the picture below scale 1, since s = 0 then; that case
    // always redraws every pixel.
    const bool whole_factor = w == kW * s && h == kH * s;
    // Nothing changed and the cursor stayed, so no lock and no window update.
    if (!whole && changed_.empty() && cursor == shown_cursor_) {
        return;
    }
    // A surface that needs locking and cannot be locked skips this frame without recording it as
    // shown.
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return;
    }
    std::vector<SDL_Rect> rects;
    if (whole || !whole_factor) {
        SDL_FillRect(surface, nullptr,
                     SDL_MapRGB(surface->format, static_cast<Uint8>(border >> 16),
                                static_cast<Uint8>(border >> 8), static_cast<Uint8>(border)));
        if (whole_factor) {
            scale_into(surface, SDL_Rect{0, 0, kW, kH}, x, y, s, cursor);
        } else {
            // Smaller than the picture: every pixel of the window takes its nearest.
            std::vector<uint32_t> picture = frame_;
            if (cursor.visible) {
                cursor::draw(picture.data(), kW, kH, cursor.x, cursor.y);
            }
            row_.resize(static_cast<size_t>(w));
            for (int wy = 0; wy < h; ++wy) {
                // Example: with h = 125 for a 200-row picture, window row 62 takes frame row 62 *
                // 200 / 125 = 99.
                const uint32_t* src = &picture[static_cast<size_t>(wy * kH / h) * kW];
                for (int wx = 0; wx < w; ++wx) {
                    row_[wx] = src[wx * kW / w];
                }
                store_row(surface, x, y + wy, row_.data(), w);
            }
        }
    } else {
        rects = changed_;
        if (!(cursor == shown_cursor_)) {
            // The cursor leaves one place (the picture shows there again) for another.
            for (const cursor::State* c :
                 std::initializer_list<const cursor::State*>{&shown_cursor_, &cursor}) {
                if (c->visible) {
                    rects.push_back(cursor_rect(*c));
                }
            }
        }
        const SDL_Rect frame{0, 0, kW, kH};
        size_t n = 0;
        for (const SDL_Rect& r : rects) {
            SDL_Rect clipped;
            if (SDL_IntersectRect(&r, &frame, &clipped)) {
                scale_into(surface, clipped, x, y, s, cursor);
                // Rectangles are compacted in place into window coordinates for
                // SDL_UpdateWindowSurfaceRects; one wholly outside the frame is dropped.
                rects[n++] =
                    SDL_Rect{x + clipped.x * s, y + clipped.y * s, clipped.w * s, clipped.h * s};
            }
        }
        rects.resize(n);
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    if (whole || !whole_factor) {
        SDL_UpdateWindowSurface(window_);
    } else if (!rects.empty()) {
        SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
    }
    // Recorded so that the next call can tell that a new or resized surface, or a new border
    // colour, needs a full redraw.
    shown_surface_ = surface;
    shown_w_ = surface->w;
    shown_h_ = surface->h;
    shown_border_ = border;
}

}  // namespace host
