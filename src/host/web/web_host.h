// The browser host: the page's canvas shows the VGA picture (only the parts that changed are
// drawn again), the page's pointer and keys go into the emulated mouse driver and BIOS
// keyboard, the PC speaker plays through Web Audio, and the time of day is the browser's.
//
// The program busy-waits as it did on a PC; the browser only draws, plays and delivers events
// while the program has handed control back. The host does that (through ASYNCIFY) where
// the window host would nap, and at least once per animation frame when the program is at
// work for longer.
//
// With a headless host given, the program runs on that host's virtual clock and takes its
// input from that host's script, as `--headless` does natively (same pictures, same dumps);
// the page only shows it, once per animation frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/cursor.h"
#include "host/headless/headless_host.h"
#include "host/sdl/pacer.h"
#include "platform/host.h"
#include "platform/vga/vga.h"

namespace host {

// A rectangle of the frame.
struct WebRect {
    int32_t x, y, w, h;
};

class WebHost : public Host {
  public:
    explicit WebHost(std::unique_ptr<HeadlessHost> virtual_clock = nullptr);

    LocalTime local_time() override;
    int64_t elapsed_us() override;
    void pump(Poll what) override;
    void tone(uint32_t hz) override;
    void shutdown() override;

    // The longest the program may keep the browser waiting while it works without polling
    // in a way that naps: one animation frame.
    static constexpr int64_t kYieldEveryUs = 16'000;
    // Input is read at most this often; the program polls far more often than that.
    static constexpr int64_t kInputIntervalUs = 1000;
    // The pacer's time runs this many times slower than the browser's (see pump()).
    static constexpr int64_t kPacerSlowdown = 4;
    // Frames are shown at most this often (the browser paints at its own refresh anyway).
    static constexpr int64_t kFrameIntervalUs = 1'000'000 / 60;

  private:
    // The browser's clock.
    static int64_t real_us();
    // pump() on the virtual clock.
    void pump_virtual(Poll what);
    // Shows the canvas or the console as the program's screen mode changes; true on a change.
    bool follow_mode();
    // Takes the page's queued pointer and key events; true when any went into the PC.
    bool deliver_input();
    // Shows what changed on the canvas.
    void present(const cursor::State& cursor);
    // Hands control to the browser for about `us` microseconds (0: just let it run once).
    void yield(int64_t us);
    // The time of the next change the program's waiting loop could see, or -1.
    int64_t next_change_us(int64_t now_us) const;

    std::unique_ptr<HeadlessHost> virtual_;
    Pacer pacer_;
    bool graphics_ = false;
    uint32_t border_ = 0xFFFFFFFF;
    int64_t next_input_us_ = 0;
    int64_t next_frame_us_ = 0;
    int64_t last_yield_us_ = 0;
    uint64_t seen_generation_ = 0;
    uint64_t shown_generation_ = 0;
    bool frame_valid_ = false;
    cursor::State shown_cursor_;
    std::vector<uint32_t> frame_;  // the last scan-out, 0x00RRGGBB
    std::vector<uint32_t> rgba_;   // what the canvas shows, bytes R, G, B, A
    std::vector<WebRect> rects_;
};

// Rectangles that cover the VGA's damage `d`: neighbouring rows whose changed units overlap
// form one band, as wide as all its rows' changed units together. False when that takes more
// than `most` rectangles (drawing the whole frame is cheaper then).
bool damage_bands(const platform::vga::Damage& d, std::vector<WebRect>& out, size_t most);

}  // namespace host
