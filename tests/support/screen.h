// The emulated screen as colour indices, for tests that compare pictures.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace kvtest {

// 640 x 480 colour indices, rows top to bottom.
using Screen = std::vector<uint8_t>;
using Pixels = std::set<std::pair<int, int>>;

Screen snapshot();
// The pixels that differ between two screens; each must differ by exactly `xor_value` (a
// failed expectation names the first pixel that does not).
Pixels toggled(const Screen& before, const Screen& after, uint8_t xor_value = 12);

// An empty battlefield over a picture: foreground layer 3 everywhere, the four background
// layers in columns three pixels wide. Drawn in copy mode; the write mode is left as it was.
void paint_striped_battlefield();

}  // namespace kvtest
