// Between pictures (8-bit RGBA, as PNG files hold them) and the game's images: four grey
// levels in colour planes 0 and 1, a transparency mask, the blank lead byte of every row.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/pim_format.h"
#include "pimtool/pim.h"

namespace pimtool {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel

    Picture() = default;
    Picture(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
    uint8_t* at(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
};

// The grey the game palette shows for background levels 0..3 (DAC levels 0, 18, 31, 43 of 63).
constexpr std::array<uint8_t, 4> kLevelGrey = {0, 73, 125, 174};
// The 16 colours of the game palette as 0xRRGGBB: white, red, cyan, then the four greys.
uint32_t game_colour(int colour);

// The first 8 pixels of every row of a masked image are blank; WIDTH counts them.
constexpr int kLeadPixels = 8;
// Background pictures: 640 x 480, stored as three stripes of 160 rows (graphics/pim_format.h).
constexpr int kScreenWidth = pim_format::kStripeWidth;
constexpr int kScreenHeight = pim_format::kStripeCount * pim_format::kStripeHeight;
constexpr int kStripeHeight = pim_format::kStripeHeight;
constexpr int kScreenPitch = pim_format::kStripePitch;

enum class Dither { kNone, kOrdered, kFloydSteinberg };

struct PackOptions {
    Dither dither = Dither::kFloydSteinberg;
    // Spread the picture's whole brightness range over the four greys (white becomes the
    // lightest grey). Without it a pixel keeps its own brightness as near as the greys allow,
    // and everything brighter than the lightest grey becomes that grey.
    bool stretch = false;
};

// Grey level 0..3 of every pixel, or -1 where alpha < 128 (transparent).
std::vector<int> grey_levels(const Picture& picture, const PackOptions& options);

// A masked image (mask, colour planes 0 and 1) of WIDTH picture width + 8: the blank lead
// byte, then the picture. Throws Error when the result is too large for the game.
Image sprite_from_picture(const Picture& picture, const PackOptions& options);

// The three stripes of a 640 x 480 background (colour planes 0 and 1, no mask; transparent
// pixels become black). Throws Error for any other size.
std::vector<Image> stripes_from_picture(const Picture& picture, const PackOptions& options);

// The colour (0..15) the game shows for pixel (x, y) of an image drawn over an empty screen
// (colour 12): the image's own bits where it has the plane, the empty screen's elsewhere.
int pixel_colour(const Image& image, int x, int y);

// Whether the first 8 pixels of every row are blank in every plane.
bool lead_byte_blank(const Image& image);

// The picture of an image as the game palette shows it; pixels under a clear mask bit are
// transparent. With `strip_lead` the first 8 columns are left out.
Picture picture_from_image(const Image& image, bool strip_lead);

// A background list shown as the game shows it: colour planes 0 and 1 of the first three
// stripes, each at row 160 * i of a 640 x 480 picture. Only for lists that the game can show
// as a background (see background_problem).
Picture picture_from_stripes(const std::vector<Image>& stripes);
// Why the game cannot show this list as a background ("" when it can): the game's own rule.
std::string background_problem(const std::vector<Image>& stripes);
// What the game makes of the parts of a background it can show that go beyond three 640 x 160
// stripes of colour planes 0 and 1, one line each. `reread`: the picture is one that is read
// back from its file when it is not held in expanded memory (a *.BKG file, the battlefield
// picture of the trailer; not the opening picture).
std::vector<std::string> background_notes(const std::vector<Image>& stripes, bool reread);

}  // namespace pimtool
