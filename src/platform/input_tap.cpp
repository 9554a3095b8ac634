/*
 * Holds one listener and a count of ended waves, turning the game's reports into checkpoints; the
 * game-end checkpoint also carries a CRC-32 of the screen's colour indices.
 */
#include "platform/input_tap.h"

#include <array>

#include "platform/vga/vga.h"

namespace platform::input_tap {

namespace {
struct State {
    Listener* listener = nullptr;
    int waves = 0;
};

State g;

// Reflected CRC-32 table: each entry is its index shifted right eight times, XORing the polynomial
// whenever a set bit shifts out.
std::array<uint32_t, 256> crc_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        t[n] = c;
    }
    return t;
}
}  // namespace

void listen(Listener* l) {
    g.listener = l;
}

Listener* listener() {
    return g.listener;
}

void wave_ended(int32_t score, int32_t shot_down) {
    // Counted even with no listener, so later checkpoints still number waves from program start.
    ++g.waves;
    if (g.listener) {
        Checkpoint c;
        c.wave = g.waves;
        c.score = score;
        c.shot_down = shot_down;
        g.listener->checkpoint(c);
    }
}

void game_ending(int32_t score, int32_t shot_down) {
    if (g.listener) {
        Checkpoint c;
        c.game_end = true;
        // The ending wave has not been counted yet, so it is one past the last ended.
        c.wave = g.waves + 1;
        c.score = score;
        c.shot_down = shot_down;
        c.screen = screen_crc();
        g.listener->checkpoint(c);
    }
}

int waves_ended() {
    return g.waves;
}

uint32_t screen_crc() {
    static const std::array<uint32_t, 256> table = crc_table();
    uint32_t c = 0xFFFFFFFFu;
    for (int y = 0; y < vga::kHeight; ++y) {
        for (int x = 0; x < vga::kWidth; ++x) {
            c = table[(c ^ vga::pixel(x, y)) & 0xFF] ^ (c >> 8);
        }
    }
    return c ^ 0xFFFFFFFFu;
}

void reset() {
    g = State{};
}

}  // namespace platform::input_tap
