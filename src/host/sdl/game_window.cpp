#include "host/sdl/game_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "host/keys.h"
#include "platform/dos/dos.h"
#include "platform/mouse_driver.h"
#include "platform/vga/vga.h"

namespace host {

namespace {

constexpr int kW = platform::vga::kWidth;
constexpr int kH = platform::vga::kHeight;
// Room kept for the window's title bar and frame when fitting the desktop.
constexpr int kDecorationPx = 48;
constexpr int kMaxFrameHz = 70;

std::string sdl_error(const char* what) {
    return std::string(what) + ": " + SDL_GetError();
}

// The BIOS key of a key that types no text, if it has one.
bool bios_key(const SDL_Keysym& k, BiosKey& out) {
    const bool numlock = (k.mod & KMOD_NUM) != 0;
    switch (k.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            out = {13, 28};
            return true;
        case SDLK_BACKSPACE:
            out = {8, 14};
            return true;
        case SDLK_ESCAPE:
            out = {27, 1};
            return true;
        case SDLK_TAB:
            out = {9, 15};
            return true;
        case SDLK_HOME:
            out = {0, 71};
            return true;
        case SDLK_UP:
            out = {0, 72};
            return true;
        case SDLK_PAGEUP:
            out = {0, 73};
            return true;
        case SDLK_LEFT:
            out = {0, 75};
            return true;
        case SDLK_RIGHT:
            out = {0, 77};
            return true;
        case SDLK_END:
            out = {0, 79};
            return true;
        case SDLK_DOWN:
            out = {0, 80};
            return true;
        case SDLK_PAGEDOWN:
            out = {0, 81};
            return true;
        default:
            break;
    }
    if (k.sym >= SDLK_F1 && k.sym <= SDLK_F10) {
        out = {0, static_cast<uint8_t>(59 + (k.sym - SDLK_F1))};
        return true;
    }
    // The keypad moves the cursor while Num Lock is off (with it on, it types digits).
    if (!numlock) {
        switch (k.sym) {
            case SDLK_KP_7:
                out = {0, 71};
                return true;
            case SDLK_KP_8:
                out = {0, 72};
                return true;
            case SDLK_KP_9:
                out = {0, 73};
                return true;
            case SDLK_KP_4:
                out = {0, 75};
                return true;
            case SDLK_KP_6:
                out = {0, 77};
                return true;
            case SDLK_KP_1:
                out = {0, 79};
                return true;
            case SDLK_KP_2:
                out = {0, 80};
                return true;
            case SDLK_KP_3:
                out = {0, 81};
                return true;
            default:
                break;
        }
    }
    return false;
}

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
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0) {
        return 1;
    }
    return std::max(1, std::min(r.w / kW, (r.h - kDecorationPx) / kH));
}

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

std::string GameWindow::open(int scale, bool fullscreen) {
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
    if (scale <= 0) {
        scale = fitting_scale();
    }
    fullscreen_ = fullscreen;
    Uint32 flags = fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    window_ = SDL_CreateWindow("Kestrovar", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kW * scale, kH * scale, flags);
    if (!window_) {
        std::string err = sdl_error("cannot create the window");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return err;
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
        std::string err = sdl_error("cannot create a renderer");
        close();
        return err;
    }
    texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kW, kH);
    if (!texture_) {
        std::string err = sdl_error("cannot create the picture texture");
        close();
        return err;
    }
    arrow_ = make_arrow(renderer_);  // without it the cursor just is not drawn

    SDL_DisplayMode mode;
    int hz = 0;
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0) {
        hz = mode.refresh_rate;
    }
    if (hz <= 0) {
        hz = 60;
    }
    frame_interval_us_ = 1'000'000 / std::min(hz, kMaxFrameHz);

    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    frame_.assign(static_cast<size_t>(kW) * kH, 0);
    frame_generation_ = 0;
    repaint_ = true;
    return {};
}

void GameWindow::close() {
    if (arrow_)
        SDL_DestroyTexture(arrow_);
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (window_) {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    arrow_ = nullptr;
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
}

void GameWindow::layout(int& x, int& y, int& w, int& h) const {
    int ow = kW, oh = kH;
    if (renderer_) {
        SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    }
    int s = std::min(ow / kW, oh / kH);
    if (s >= 1) {
        w = kW * s;
        h = kH * s;
    } else {
        // Smaller than the picture: shrink it, keeping its shape.
        w = std::min(ow, oh * kW / kH);
        h = std::min(oh, ow * kH / kW);
    }
    x = (ow - w) / 2;
    y = (oh - h) / 2;
}

void GameWindow::to_frame(int wx, int wy, int& fx, int& fy) const {
    int ww = kW, wh = kH, ow = kW, oh = kH;
    if (window_) {
        SDL_GetWindowSize(window_, &ww, &wh);
        SDL_GetRendererOutputSize(renderer_, &ow, &oh);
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
                key_down(e, ev);
                break;
            case SDL_TEXTINPUT:
                // Printable characters, with Shift and the keyboard layout applied (not the
                // desktop's Alt shortcuts).
                if (SDL_GetModState() & (KMOD_LALT | KMOD_GUI)) {
                    break;
                }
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
                    md::host_move(fx, fy);
                    md::host_button(b, e.type == SDL_MOUSEBUTTONDOWN);
                    ev.input = true;
                }
                break;
            }
            default:
                break;
        }
    }
    return ev;
}

bool GameWindow::stale(uint64_t generation, const cursor::State& cursor) const {
    return window_ && (repaint_ || generation != shown_generation_ || !(cursor == shown_cursor_));
}

void GameWindow::present(uint64_t generation, const cursor::State& cursor) {
    if (!window_) {
        return;
    }
    if (generation != frame_generation_) {
        platform::vga::scan_out(frame_.data());
        SDL_UpdateTexture(texture_, nullptr, frame_.data(), kW * 4);
        frame_generation_ = generation;
    }
    int x, y, w, h;
    layout(x, y, w, h);
    uint32_t border = platform::vga::border_rgb();
    SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(border >> 16),
                           static_cast<Uint8>(border >> 8), static_cast<Uint8>(border), 255);
    SDL_RenderSetViewport(renderer_, nullptr);  // the whole window, whatever its size now
    SDL_RenderClear(renderer_);
    SDL_Rect dst{x, y, w, h};
    SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    if (cursor.visible && arrow_) {
        // The arrow scales with the picture and is cut off at its edges.
        SDL_Rect at{x + cursor.x * w / kW, y + cursor.y * h / kH, cursor::kWidth * w / kW,
                    cursor::kHeight * h / kH};
        SDL_RenderSetClipRect(renderer_, &dst);
        SDL_RenderCopy(renderer_, arrow_, nullptr, &at);
        SDL_RenderSetClipRect(renderer_, nullptr);
    }
    SDL_RenderPresent(renderer_);
    shown_generation_ = generation;
    shown_cursor_ = cursor;
    repaint_ = false;
}

}  // namespace host
