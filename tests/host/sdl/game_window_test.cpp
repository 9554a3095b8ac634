/*
 * Tests for host::GameWindow on SDL's dummy video driver, where events are pushed into SDL's queue
 * by hand and handle_events drains them. Results are read back through the DOS keyboard calls,
 * which return what landed in the BIOS key buffer, and through the mouse driver's state and its
 * int33 interface. A second fixture opens the window at several scales, on both presentation paths
 * and in full screen. It draws into emulated VGA memory through the graphics controller, presents,
 * and compares every surface pixel with a picture built from scan_out, the cursor and the border
 * colour. A last test checks that open refuses with a message when no display is named in the
 * environment.
 */
#include "host/sdl/game_window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/interrupts.h"
#include "platform/mouse_driver.h"
#include "platform/vga/vga.h"
#include "support/headless_fixture.h"

namespace {

namespace md = platform::mouse_driver;

// The window on SDL's dummy video driver: no display needed, events pushed by hand.
class GameWindowTest : public kvtest::HeadlessTest {
  protected:
    // SDL_VIDEODRIVER must be set before open, because SDL picks its video driver when video
    // starts. The VGA state and mouse driver are fresh before the window exists, so events it
    // delivers land on a known driver.
    void SetUp() override {
        HeadlessTest::SetUp();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        platform::vga::reset();
        md::install(true);
        // open reports failure as a message and success as an empty string; here the scale is 2,
        // windowed.
        std::string err = window_.open(2, false);
        ASSERT_EQ(err, "");
        ASSERT_TRUE(window_.is_open());
        // After this drain, a test's own handle_events result, such as ev.input, reflects only the
        // events that test pushed.
        window_.handle_events();  // whatever the window's creation queued
    }
    void TearDown() override {
        window_.close();
        md::install(false);
        HeadlessTest::TearDown();
    }

    // Only the keycode and modifiers are filled in, so the cases below exercise mapping from sym
    // and mod alone.
    static void push_key(SDL_Keycode sym, uint16_t mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    static void push_text(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // SDL_strlcpy truncates to the event's fixed text buffer and always terminates it.
        SDL_strlcpy(e.text.text, text, sizeof e.text.text);
        SDL_PushEvent(&e);
    }
    static void push_motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    }
    // x and y are window pixels, before the scale is divided out.
    static void push_button(uint8_t button, bool down, int x, int y) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    // The keys waiting in the BIOS buffer, as read_key returns them.
    static std::vector<int> keys() {
        // Drains the buffer completely, so each case starts from an empty buffer.
        std::vector<int> out;
        while (platform::dos::key_pressed()) {
            // The cast keeps codes above 127 positive; an extended key reads as two entries, 0
            // then its scan code.
            out.push_back(static_cast<unsigned char>(platform::dos::read_key()));
        }
        return out;
    }

    host::GameWindow window_;
};

// F1 gives {0, 59} and F10 {0, 68}. Keypad 8 without NumLock reads as Up (72), but with KMOD_NUM
// it gives nothing, as do F11, plain letters and Ctrl+Escape. ev.input must be true exactly when
// something reached the buffer.
TEST_F(GameWindowTest, KeysBecomeBiosKeys) {
    struct Case {
        SDL_Keycode sym;
        uint16_t mod;
        std::vector<int> bios;  // what read_key returns: ASCII, or 0 and the scan code
    };
    const Case cases[] = {
        {SDLK_RETURN, 0, {13}},        {SDLK_KP_ENTER, 0, {13}},  {SDLK_BACKSPACE, 0, {8}},
        {SDLK_ESCAPE, 0, {27}},        {SDLK_TAB, 0, {9}},        {SDLK_F1, 0, {0, 59}},
        {SDLK_F5, 0, {0, 63}},         {SDLK_F10, 0, {0, 68}},    {SDLK_HOME, 0, {0, 71}},
        {SDLK_UP, 0, {0, 72}},         {SDLK_PAGEUP, 0, {0, 73}}, {SDLK_LEFT, 0, {0, 75}},
        {SDLK_RIGHT, 0, {0, 77}},      {SDLK_END, 0, {0, 79}},    {SDLK_DOWN, 0, {0, 80}},
        {SDLK_PAGEDOWN, 0, {0, 81}},   {SDLK_KP_8, 0, {0, 72}},   {SDLK_KP_3, 0, {0, 81}},
        {SDLK_KP_8, KMOD_NUM, {}},     {SDLK_F11, 0, {}},         {SDLK_a, 0, {}},
        {SDLK_ESCAPE, KMOD_LCTRL, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << SDL_GetKeyName(c.sym) << " mod " << c.mod);
        push_key(c.sym, c.mod);
        host::GameWindow::Events ev = window_.handle_events();
        EXPECT_EQ(keys(), c.bios);
        EXPECT_EQ(ev.input, !c.bios.empty());
    }
}

// Each printable ASCII character becomes one key. The two-byte UTF-8 letter is dropped, but the
// '!' after it in the same event still arrives.
TEST_F(GameWindowTest, TypedTextGivesItsPrintableCharacters) {
    push_text("A");
    push_text("b ");
    push_text("\xc3\xa9!");  // an accented letter has no BIOS code here
    EXPECT_TRUE(window_.handle_events().input);
    EXPECT_EQ(keys(), (std::vector<int>{'A', 'b', ' ', '!'}));
}

// Both left and right Alt count. The first Alt+Enter sets FULLSCREEN_DESKTOP and the second clears
// full screen; neither counts as input or leaves a key behind.
TEST_F(GameWindowTest, AltEnterTogglesFullScreenAndTypesNothing) {
    push_key(SDLK_RETURN, KMOD_LALT);
    host::GameWindow::Events ev = window_.handle_events();
    EXPECT_FALSE(ev.input);
    EXPECT_TRUE(keys().empty());
    // SDL window ids start at 1; the first id that resolves is taken as the window.
    SDL_Window* w = nullptr;  // the one window there is
    for (Uint32 id = 1; id < 1000 && !w; ++id) {
        w = SDL_GetWindowFromID(id);
    }
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN_DESKTOP,
              Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP});
    push_key(SDLK_RETURN, KMOD_RALT);
    window_.handle_events();
    EXPECT_EQ(SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN, 0u);
    EXPECT_TRUE(keys().empty());
}

// The mapping divides by the scale and clamps to the frame. For example, 1279/2 = 639 and 959/2 =
// 479 are the last frame pixels, while -20 and 5000 clamp to 0 and 479.
TEST_F(GameWindowTest, ThePointerMovesTheDriversCursorInScreenPixels) {
    // Scale 2: window pixel (201, 101) lies on screen pixel (100, 50).
    push_motion(201, 101);
    EXPECT_TRUE(window_.handle_events().input);
    EXPECT_EQ(md::cursor_x(), 100);
    EXPECT_EQ(md::cursor_y(), 50);

    int fx, fy;
    window_.to_frame(1279, 959, fx, fy);
    EXPECT_EQ(fx, 639);
    EXPECT_EQ(fy, 479);
    window_.to_frame(-20, 5000, fx, fy);  // outside the window: clamped
    EXPECT_EQ(fx, 0);
    EXPECT_EQ(fy, 479);
}

// Driver bits are left 1, right 2, middle 4. Each press also moves the cursor to its place, (40,
// 60) / 2 = (20, 30). X1 has no bit, so after the releases only right's 0x2 remains.
TEST_F(GameWindowTest, ButtonsGoToTheDriverAtTheirPlace) {
    push_button(SDL_BUTTON_LEFT, true, 40, 60);
    window_.handle_events();
    EXPECT_EQ(md::buttons(), 0x1);
    EXPECT_EQ(md::cursor_x(), 20);
    EXPECT_EQ(md::cursor_y(), 30);
    push_button(SDL_BUTTON_RIGHT, true, 40, 60);
    push_button(SDL_BUTTON_MIDDLE, true, 40, 60);
    window_.handle_events();
    EXPECT_EQ(md::buttons(), 0x7);
    push_button(SDL_BUTTON_LEFT, false, 40, 60);
    push_button(SDL_BUTTON_MIDDLE, false, 40, 60);
    push_button(SDL_BUTTON_X1, true, 40, 60);  // no such driver button
    window_.handle_events();
    EXPECT_EQ(md::buttons(), 0x2);
}

// The AX of each call to the event handler, which is the condition mask it was called for.
std::vector<uint16_t> g_conditions;
void record_condition(const platform::Registers& regs) {
    g_conditions.push_back(regs.ax);
}

// What tap-to-click and many wireless mice send: a press and its release in one batch. The
// program that polls the buttons still sees the press, then the release; the event handler
// hears both, in their order, as before.
TEST_F(GameWindowTest, APressAndReleaseInOneBatchAreSeenByAProgramThatPolls) {
    // INT 33h function 20 installs record_condition, given as a segment:offset, for left and right
    // presses and releases.
    platform::Registers r;
    r.ax = 20;
    r.cx = md::kLeftPressed | md::kLeftReleased | md::kRightPressed | md::kRightReleased;
    platform::arena::FarPtr h = platform::far_address(record_condition);
    r.dx = h.offset;
    r.es = h.segment;
    md::int33(r);
    // Function 5 returns the button's current state in AX, one bit per driver button.
    auto status = [](uint16_t button) {
        platform::Registers q;
        q.ax = 5;
        q.bx = button;
        md::int33(q);
        return q.ax;
    };
    struct Case {
        uint8_t sdl_button;
        uint16_t driver_button;
        uint16_t pressed, released;
    };
    const Case cases[] = {
        {SDL_BUTTON_LEFT, md::kLeft, md::kLeftPressed, md::kLeftReleased},
        {SDL_BUTTON_RIGHT, md::kRight, md::kRightPressed, md::kRightReleased},
    };
    // Two full clicks arrive in one batch. The handler hears all four conditions in order, and the
    // live button state ends at 0.
    for (const Case& c : cases) {
        g_conditions.clear();
        push_button(c.sdl_button, true, 40, 60);
        push_button(c.sdl_button, false, 40, 60);
        push_button(c.sdl_button, true, 40, 60);
        push_button(c.sdl_button, false, 40, 60);
        EXPECT_TRUE(window_.handle_events().input);
        EXPECT_EQ(g_conditions,
                  (std::vector<uint16_t>{c.pressed, c.released, c.pressed, c.released}));
        EXPECT_EQ(md::buttons(), 0);
        const uint16_t bit = static_cast<uint16_t>(1u << c.driver_button);
        // Function 5 still reports the press first, although the batch already ended released.
        EXPECT_EQ(status(c.driver_button), bit) << "the press";
        // Only after 30 ms of host time does polling report the release.
        host().advance(30'000);
        EXPECT_EQ(status(c.driver_button), 0) << "then the release";
    }
    // A zero mask and a zero address, so record_condition is not called after this test.
    r = platform::Registers{};
    r.ax = 20;
    md::int33(r);
}

TEST_F(GameWindowTest, ClosingTheWindowIsReported) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    // The close is reported once; with the queue empty again, the next drain reports none.
    EXPECT_TRUE(window_.handle_events().close);
    EXPECT_FALSE(window_.handle_events().close);
}

// stale compares the VGA generation and cursor state with those last presented. Any change to
// either, including a cursor moved by one pixel, makes the frame stale, and a closed window never
// is.
TEST_F(GameWindowTest, AFrameIsStaleUntilShownAgain) {
    host::cursor::State hidden{};
    host::cursor::State at{true, 10, 20};
    uint64_t g = platform::vga::generation();
    EXPECT_TRUE(window_.stale(g, hidden));  // nothing shown yet
    window_.present(g, hidden);
    EXPECT_FALSE(window_.stale(g, hidden));
    EXPECT_TRUE(window_.stale(g + 1, hidden));
    EXPECT_TRUE(window_.stale(g, at));
    window_.present(g, at);
    EXPECT_FALSE(window_.stale(g, at));
    EXPECT_TRUE(window_.stale(g, host::cursor::State{true, 11, 20}));
    // At most 70 frames a second, so the interval is at least 14285 µs.
    EXPECT_GE(window_.frame_interval_us(), 1'000'000 / 70);
    window_.close();
    EXPECT_FALSE(window_.stale(g + 5, at));  // no window, nothing to show
}

// ---- What the window shows --------------------------------------------------------------

namespace vga = platform::vga;

SDL_Window* the_window() {
    for (Uint32 id = 1; id < 1000; ++id) {
        if (SDL_Window* w = SDL_GetWindowFromID(id)) {
            return w;
        }
    }
    return nullptr;
}

// The window's pixels as 0x00RRGGBB, read back from its surface.
std::vector<uint32_t> shown(int& w, int& h) {
    // RGB888 leaves the top byte unspecified, so it is masked off to compare with expected's
    // 0x00RRGGBB values.
    SDL_Surface* s = SDL_GetWindowSurface(the_window());
    if (!s) {
        ADD_FAILURE() << "no window surface: " << SDL_GetError();
        return {};
    }
    w = s->w;
    h = s->h;
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    SDL_ConvertPixels(w, h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_RGB888,
                      out.data(), w * 4);
    for (uint32_t& p : out) {
        p &= 0xFFFFFF;
    }
    return out;
}

// What a w x h window should show: the full scan-out with the cursor, scaled by the largest
// whole factor that fits, centred, the border colour around it.
std::vector<uint32_t> expected(int w, int h, const host::cursor::State& cursor) {
    std::vector<uint32_t> picture(vga::kWidth * vga::kHeight);
    vga::scan_out(picture.data());
    if (cursor.visible) {
        host::cursor::draw(picture.data(), vga::kWidth, vga::kHeight, cursor.x, cursor.y);
    }
    // Nearest-neighbour scaling: a window 3*kWidth by 3*kHeight gives s = 3 and x0 = y0 = 0. A
    // larger full-screen surface gets s from the tighter axis, and the leftover is split evenly as
    // border on both sides.
    const int s = std::min(w / vga::kWidth, h / vga::kHeight);
    const int x0 = (w - vga::kWidth * s) / 2, y0 = (h - vga::kHeight * s) / 2;
    std::vector<uint32_t> out(static_cast<size_t>(w) * h, vga::border_rgb());
    for (int y = 0; y < vga::kHeight * s; ++y) {
        for (int x = 0; x < vga::kWidth * s; ++x) {
            out[static_cast<size_t>(y0 + y) * w + x0 + x] = picture[(y / s) * vga::kWidth + x / s];
        }
    }
    return out;
}

// The first window pixel that differs, as "x,y: got G want W", or "" when none does.
std::string first_difference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                             int w) {
    if (got.size() != want.size()) {
        return "sizes differ";
    }
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i]) {
            char buf[96];
            // Index i maps to x = i % w and y = i / w.
            std::snprintf(buf, sizeof buf, "%d,%d: got %06X want %06X", static_cast<int>(i % w),
                          static_cast<int>(i / w), got[i], want[i]);
            return buf;
        }
    }
    return "";
}

// Graphics controller registers are written as an index, then the value on the data port.
void gc(uint8_t index, uint8_t value) {
    vga::out(vga::kGraphicsIndex, index);
    vga::out(vga::kGraphicsData, value);
}

// Bytes [first, last) of display memory in one colour.
void paint(uint32_t first, uint32_t last, uint8_t colour) {
    // With set/reset enabled on all four planes, each write puts the colour into all 8 pixels of
    // the byte, whatever the data; it is disabled again afterwards.
    gc(vga::kSetReset, colour);
    gc(vga::kEnableSetReset, 0x0F);
    for (uint32_t o = first; o < last; ++o) {
        vga::write(o, 0xFF);
    }
    gc(vga::kEnableSetReset, 0);
}

void xor_pixel(int x, int y) {
    // 0x18 selects the XOR function with no rotation. The bit mask confines the write to pixel x %
    // 8 of the byte.
    gc(vga::kDataRotate, 0x18);
    gc(vga::kBitMask, static_cast<uint8_t>(0x80 >> (x % 8)));
    const auto offset = static_cast<uint32_t>(y * vga::kBytesPerRow + x / 8);
    (void)vga::read(offset);
    // Writing 0xFF XORs all four plane bits of the selected pixel, flipping colour c to c ^ 15.
    vga::write(offset, 0xFF);
    gc(vga::kBitMask, 0xFF);
    gc(vga::kDataRotate, 0);
}

class GameWindowPictureTest : public kvtest::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        vga::reset();
    }
    void TearDown() override {
        window_.close();
        HeadlessTest::TearDown();
    }
    // Presents and compares the window with the full scan-out through the scale.
    void check(const char* step, const host::cursor::State& cursor) {
        SCOPED_TRACE(step);
        // Presents the current generation, then compares the whole surface, so any region left
        // unredrawn after a change shows up.
        window_.present(vga::generation(), cursor);
        int w = 0, h = 0;
        const std::vector<uint32_t> got = shown(w, h);
        EXPECT_EQ(first_difference(got, expected(w, h, cursor), w), "");
    }

    host::GameWindow window_;
};

TEST_F(GameWindowPictureTest, ShowsTheScanOutThroughTheScaleAfterEveryKindOfChange) {
    using Path = host::GameWindow::Path;
    struct Case {
        Path path;
        int scale;
    };
    // The surface path at three scales and the renderer path at one.
    const Case cases[] = {
        {Path::Surface, 1}, {Path::Surface, 2}, {Path::Surface, 3}, {Path::Renderer, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.path == Path::Surface ? "surface" : "renderer") << " scale " << c.scale);
        vga::reset();
        ASSERT_EQ(window_.open(c.scale, false, c.path), "");
        ASSERT_EQ(window_.path(), c.path);
        int w = 0, h = 0;
        SDL_GetWindowSize(the_window(), &w, &h);
        EXPECT_EQ(w, vga::kWidth * c.scale);
        EXPECT_EQ(h, vga::kHeight * c.scale);

        // A busy picture with the cursor over it.
        uint32_t s = 7;
        // Every third byte starts a span of 1 to 4 bytes (s >> 30 is 0..3), so spans overlap. The
        // colour s >> 24 & 15 covers all 16 indices.
        for (uint32_t o = 0; o < vga::kBytesPerRow * vga::kHeight; o += 3) {
            s = s * 1664525u + 1013904223u;
            paint(o, o + 1 + (s >> 30), static_cast<uint8_t>(s >> 24 & 15));
        }
        check("first frame", {true, 100, 50});
        // A line, scattered XOR pixels; the cursor moves to the corner, cut off by the edge.
        paint(200 * vga::kBytesPerRow + 3, 200 * vga::kBytesPerRow + 70, 14);
        for (int i = 0; i < 40; ++i) {
            s = s * 1664525u + 1013904223u;
            xor_pixel(static_cast<int>(s >> 8) % vga::kWidth,
                      static_cast<int>(s >> 20) % vga::kHeight);
        }
        xor_pixel(639, 479);
        check("drawn over, cursor moved", {true, 633, 470});
        xor_pixel(635, 472);  // under the cursor
        check("drawn under the cursor", {true, 633, 470});
        // DAC writes take an index, then red, green and blue six-bit levels. Entry 14 is the
        // line's colour, so the picture changes without touching display memory.
        vga::out(vga::kDacWriteIndex, 14);
        for (uint8_t level : {63, 0, 40}) {
            vga::out(vga::kDacData, level);
        }
        check("a DAC change", {true, 633, 470});
        // An empty State hides the cursor.
        check("the cursor hidden", {});
        window_.close();
    }
}

TEST_F(GameWindowPictureTest, FullScreenLetterboxesThePictureInTheBorderColour) {
    using Path = host::GameWindow::Path;
    for (Path path : {Path::Surface, Path::Renderer}) {
        SCOPED_TRACE(path == Path::Surface ? "surface" : "renderer");
        vga::reset();
        ASSERT_EQ(window_.open(1, true, path), "");
        // Fills the top of display memory in colour 4, leaving the rest at colour 0 as a contrast
        // with the border.
        paint(0, 80 * 40, 4);
        (void)vga::in(vga::kInputStatus1);
        // The overscan register holds the border colour. The palette address source bit is kept
        // set in the index written.
        vga::out(vga::kAttributePort, vga::kAttrOverscan | vga::kPaletteAddressSource);
        vga::out(vga::kAttributePort, 2);
        check("full screen", {true, 3, 4});
        int w = 0, h = 0;
        shown(w, h);
        // A full-screen surface is larger than the scaled picture, so expected fills the letterbox
        // with border_rgb.
        EXPECT_GT(w * h, vga::kWidth * vga::kHeight);  // there is a border to see
        // Alt+Enter back to the window, and a new border colour.
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_RETURN;
        e.key.keysym.mod = KMOD_LALT;
        SDL_PushEvent(&e);
        window_.handle_events();
        (void)vga::in(vga::kInputStatus1);
        vga::out(vga::kAttributePort, vga::kAttrOverscan | vga::kPaletteAddressSource);
        vga::out(vga::kAttributePort, 5);
        check("windowed again", {true, 3, 4});
        window_.close();
    }
}

}  // namespace

namespace {

// Restores an environment variable when the test ends.
class SavedEnv {
  public:
    // The value is copied at once, since later setenv or unsetenv calls can invalidate getenv's
    // pointer. The variable stays unset for the rest of the test.
    explicit SavedEnv(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) {
            value_ = v;
            had_ = true;
        }
        unsetenv(name);
    }
    // Restores only a variable that existed; one that was unset at the start stays unset.
    ~SavedEnv() {
        if (had_) {
            setenv(name_, value_.c_str(), 1);
        }
    }

  private:
    // Held as a pointer, so the name must outlive the object; the string literals used here do.
    const char* name_;
    std::string value_;
    bool had_ = false;
};

// With SDL_VIDEODRIVER, DISPLAY and WAYLAND_DISPLAY all unset, open must fail with a message
// containing "no display" and leave the window closed. The SavedEnv objects are declared first, so
// they are destroyed after the window.
TEST(GameWindowWithoutDisplay, RefusesInsteadOfOpeningAnInvisibleWindow) {
    SavedEnv driver("SDL_VIDEODRIVER"), display("DISPLAY"), wayland("WAYLAND_DISPLAY");
    host::GameWindow window;
    std::string err = window.open(1, false);
    EXPECT_NE(err.find("no display"), std::string::npos) << err;
    EXPECT_FALSE(window.is_open());
}

}  // namespace
