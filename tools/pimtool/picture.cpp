/*
 * Converts between RGBA pictures and the game's planar images, in both directions. Packing runs
 * through grey_levels, which turns each opaque pixel's brightness into a level 0..3, with optional
 * dithering. sprite_from_picture and stripes_from_picture then write bit 0 of each level into
 * plane index 1 and bit 1 into plane index 2; sprites also get a mask bit and 8 blank lead pixels.
 * Unpacking builds a palette colour with pixel_colour or from raw stripe bytes, and game_colour
 * turns it into RGB. background_problem and background_notes turn the stripe checks of pim_format
 * into messages.
 */
#include "pimtool/picture.h"

#include <algorithm>
#include <cmath>

namespace pimtool {

namespace {

// 8 x 8 ordered-dither thresholds (Bayer), 0..63.
constexpr uint8_t kBayer[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

// Where a brightness 0..255 lies among the four greys, as a level position 0.0 .. 3.0.
double level_position(int luma, bool stretch) {
    // With stretch the scale is linear over 0..255, so luma 170 lands exactly on position 2.0 and
    // white on 3.0.
    if (stretch) {
        return luma * 3.0 / 255.0;
    }
    // Otherwise the position is interpolated between the two neighbouring greys: luma 100 lies
    // between 73 and 125, giving 1 + 27/52, about 1.52. A luma of 0 gives 0.0.
    for (int k = 0; k < 3; ++k) {
        if (luma <= kLevelGrey[k + 1]) {
            return k +
                   static_cast<double>(luma - kLevelGrey[k]) / (kLevelGrey[k + 1] - kLevelGrey[k]);
        }
    }
    // Anything brighter than the lightest grey (above 174) is pinned to the top level.
    return 3.0;
}

// Callers add their rounding offset before this call, so 1.52 + 0.5 floors to level 2. The clamp
// also catches values that carried dither error pushes below 0 or above 3.
int clamp_level(double v) {
    return std::clamp(static_cast<int>(std::floor(v)), 0, 3);
}

}  // namespace

uint32_t game_colour(int colour) {
    // The two high bits of the colour choose the group: 0..3 white, 4..7 red, 8..11 cyan, 12..15
    // the greys.
    switch (colour >> 2) {
        case 0:
            return 0xFFFFFF;
        case 1:
            return 0xFF0000;
        case 2:
            return 0x00FFFF;
        default:
            // Multiplying by 0x010101 copies the grey into red, green and blue: level 1 (73)
            // becomes 0x494949.
            return 0x010101u * kLevelGrey[colour & 3];
    }
}

std::vector<int> grey_levels(const Picture& picture, const PackOptions& options) {
    const int w = picture.width;
    const int h = picture.height;
    // -1 marks transparent pixels and stays in place wherever the loop skips a pixel.
    std::vector<int> levels(static_cast<size_t>(w) * h, -1);
    // Error carried to this row and the next (Floyd-Steinberg), two pixels of margin.
    std::vector<double> here(static_cast<size_t>(w) + 2, 0.0), below(here.size(), 0.0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* px = picture.at(x, y);
            if (px[3] < 128) {
                continue;  // transparent: takes no level and passes no error on
            }
            // Rounded integer luma with weights of 299, 587 and 114 per thousand: pure red (255,
            // 0, 0) gives 76.
            const int luma = (299 * px[0] + 587 * px[1] + 114 * px[2] + 500) / 1000;
            const double p = level_position(luma, options.stretch);
            int level = 0;
            switch (options.dither) {
                case Dither::kNone:
                    // Plain rounding to the nearest level.
                    level = clamp_level(p + 0.5);
                    break;
                case Dither::kOrdered:
                    // The Bayer threshold (0.5/64 .. 63.5/64) replaces the fixed 0.5. A position
                    // of 1.5 reaches level 2 where the threshold is at least 0.5, in cells 32..63,
                    // which is half of the 64 cells.
                    level = clamp_level(p + (kBayer[y % 8][x % 8] + 0.5) / 64.0);
                    break;
                case Dither::kFloydSteinberg: {
                    // Pixel x lives at index x + 1, so the neighbours x - 1 and x + 1 fall inside
                    // the two margin slots. Error written to the margins is never read back.
                    const double v = p + here[x + 1];
                    level = clamp_level(v + 0.5);
                    // The rounding error goes 7/16 to the right, and 3/16, 5/16 and 1/16 to the
                    // lower-left, lower and lower-right pixels.
                    const double e = v - level;
                    here[x + 2] += e * 7 / 16;
                    below[x] += e * 3 / 16;
                    below[x + 1] += e * 5 / 16;
                    below[x + 2] += e * 1 / 16;
                    break;
                }
            }
            levels[static_cast<size_t>(y) * w + x] = level;
        }
        // The next row's error becomes the current row. The finished row's buffer is zeroed for
        // reuse as the new "below". Error that sat on skipped transparent pixels is dropped here.
        here.swap(below);
        std::fill(below.begin(), below.end(), 0.0);
    }
    return levels;
}

Image sprite_from_picture(const Picture& picture, const PackOptions& options) {
    // The 8 lead pixels are counted in WIDTH. The pitch rounds up to whole bytes: a 100-pixel
    // picture gives width 108 and pitch 14.
    const int width = picture.width + kLeadPixels;
    const int pitch = (width + 7) / 8;
    // Checked here as well as in make_image, so that the message names the picture's own size.
    const std::string problem = size_problem(width, pitch, picture.height);
    if (!problem.empty()) {
        throw Error("a " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                    " picture is too large for an image (" + problem + ")");
    }
    // Planes: the mask plus colour planes 0 and 1 (indices 1 and 2). Colour planes 2 and 3 are
    // left absent.
    Image image = make_image(width, pitch, picture.height, {kMaskPlane, 1, 2});
    const std::vector<int> levels = grey_levels(picture, options);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int level = levels[static_cast<size_t>(y) * picture.width + x];
            if (level < 0) {
                continue;
            }
            const int ix = x + kLeadPixels;
            // Every opaque pixel sets its mask bit, even at level 0, so black stays visible
            // instead of becoming transparent.
            image.set_bit(kMaskPlane, ix, y);
            if (level & 1) {
                image.set_bit(1, ix, y);
            }
            if (level & 2) {
                image.set_bit(2, ix, y);
            }
        }
    }
    return image;
}

std::vector<Image> stripes_from_picture(const Picture& picture, const PackOptions& options) {
    // Only the exact screen size is taken; no scaling or cropping is done.
    if (picture.width != kScreenWidth || picture.height != kScreenHeight) {
        throw Error("a background must be 640 x 480 pixels, this picture is " +
                    std::to_string(picture.width) + " x " + std::to_string(picture.height));
    }
    const std::vector<int> levels = grey_levels(picture, options);
    std::vector<Image> stripes;
    // Stripe s takes picture rows s * 160 up to s * 160 + 159, at pitch 80 and with no mask plane.
    for (int s = 0; s < kScreenHeight / kStripeHeight; ++s) {
        Image stripe = make_image(kScreenWidth, kScreenPitch, kStripeHeight, {1, 2});
        for (int y = 0; y < kStripeHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                // A transparent pixel shows the empty screen: black.
                const int level = std::max(
                    0, levels[static_cast<size_t>(s * kStripeHeight + y) * kScreenWidth + x]);
                if (level & 1) {
                    stripe.set_bit(1, x, y);
                }
                if (level & 2) {
                    stripe.set_bit(2, x, y);
                }
            }
        }
        stripes.push_back(std::move(stripe));
    }
    return stripes;
}

int pixel_colour(const Image& image, int x, int y) {
    // 12 is binary 1100: colour planes 2 and 3 set, planes 0 and 1 clear, which shows as the
    // darkest grey.
    constexpr int kEmpty = 12;
    int colour = 0;
    for (int k = 0; k < 4; ++k) {
        // Planes indices 1..4 hold colour planes 0..3; the mask is not consulted here. An image
        // with only indices 1 and 2 and level 2 gives 2 | 12 = 14.
        const bool bit = image.has(k + 1) ? image.bit(k + 1, x, y) : ((kEmpty >> k) & 1);
        colour |= bit << k;
    }
    return colour;
}

bool lead_byte_blank(const Image& image) {
    // With a pitch of 0 there is no lead byte to be blank.
    if (image.pitch < 1) {
        return false;
    }
    // Only the first byte of each row is examined, in every present plane including the mask. An
    // image with no planes counts as blank.
    for (int p = 0; p < kPlaneCount; ++p) {
        if (!image.has(p)) {
            continue;
        }
        for (int y = 0; y < image.height; ++y) {
            if (image.planes[p][static_cast<size_t>(y) * image.pitch] != 0) {
                return false;
            }
        }
    }
    return true;
}

Picture picture_from_image(const Image& image, bool strip_lead) {
    const int skip = strip_lead ? kLeadPixels : 0;
    // Clamped at 0 so that an image narrower than the lead gives an empty picture instead of a
    // negative width.
    Picture out(std::max(0, image.width - skip), image.height);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const int ix = x + skip;
            uint8_t* px = out.at(x, y);
            // Pixels that WIDTH counts but the rows do not hold stay transparent.
            if (ix >= image.pitch * 8 || (image.has(kMaskPlane) && !image.bit(kMaskPlane, ix, y))) {
                continue;
            }
            const uint32_t rgb = game_colour(pixel_colour(image, ix, y));
            px[0] = static_cast<uint8_t>(rgb >> 16);
            px[1] = static_cast<uint8_t>(rgb >> 8);
            px[2] = static_cast<uint8_t>(rgb);
            px[3] = 255;
        }
    }
    return out;
}

std::string background_problem(const std::vector<Image>& stripes) {
    std::vector<pim_format::Shape> shapes;
    for (const Image& im : stripes) {
        // The plane bitmask is built the same way write_list builds it, so the check sees the
        // shape the file would hold.
        pim_format::Shape shape{im.width, im.pitch, im.height, 0};
        for (int p = 0; p < kPlaneCount; ++p) {
            if (im.has(p)) {
                shape.planes |= static_cast<uint8_t>(1 << p);
            }
        }
        shapes.push_back(shape);
    }
    const pim_format::BackgroundCheck check = pim_format::check_background(shapes);
    if (check.ok()) {
        return "";
    }
    if (check.fault == pim_format::StripeFault::kTooFewStripes) {
        return "a background is 3 stripes, this list holds " + std::to_string(stripes.size()) +
               (stripes.size() == 1 ? " image" : " images");
    }
    // check.stripe counts from 0 and the message counts from 1.
    const Image& im = stripes[static_cast<size_t>(check.stripe)];
    const std::string which = "stripe " + std::to_string(check.stripe + 1);
    // Plane index p is colour plane p - 1. If index 1 is present, the missing plane must be index
    // 2, which is colour plane 1.
    if (check.fault == pim_format::StripeFault::kColourPlanesMissing) {
        return which + " lacks colour plane " + (im.has(1) ? "1" : "0") +
               "; the picture is made of colour planes 0 and 1";
    }
    // Any other fault is reported as the stripe's size.
    return which + " is " + std::to_string(im.width) + " x " + std::to_string(im.height) +
           " with pitch " + std::to_string(im.pitch) +
           "; a stripe is at least 640 pixels wide and 160 rows high, at least 80 bytes a row";
}

std::vector<std::string> background_notes(const std::vector<Image>& stripes, bool reread) {
    std::vector<std::string> notes;
    // Stripes after the third never affect any other note.
    if (stripes.size() > pim_format::kStripeCount) {
        notes.push_back("the list holds " + std::to_string(stripes.size()) +
                        " images; the game shows the first three and ignores the others");
    }
    // What keeps the picture from being read back into the full-screen image (the game does
    // that for every picture it cannot hold in expanded memory, e.g. under /NOEMS).
    std::string refused;
    for (int s = 0; s < pim_format::kStripeCount && s < static_cast<int>(stripes.size()); ++s) {
        const Image& im = stripes[static_cast<size_t>(s)];
        const std::string which = "stripe " + std::to_string(s + 1);
        // Because of the else-if, a stripe with the wrong width or pitch gets no separate note
        // about its height.
        if (im.pitch != pim_format::kStripePitch || im.width != pim_format::kStripeWidth) {
            notes.push_back(which + " is " + std::to_string(im.width) + " pixels wide with pitch " +
                            std::to_string(im.pitch) +
                            "; the game takes the first 12,800 bytes of each colour plane as 160 "
                            "rows of 80 bytes, so the rows appear shifted");
            // Only the first reason found is kept for the closing note.
            refused = refused.empty() ? which + " is not 640 pixels wide at pitch 80" : refused;
        } else if (im.height > pim_format::kStripeHeight) {
            notes.push_back(which + " is " + std::to_string(im.height) +
                            " rows high; the game shows its first 160 rows");
            refused = refused.empty() ? which + " is more than 160 rows high" : refused;
        }
        // Index 3 and 4 are colour planes 2 and 3.
        if (im.has(kMaskPlane) || im.has(3) || im.has(4)) {
            notes.push_back(which + " has " +
                            (im.has(kMaskPlane) ? "a mask" : "colour plane 2 or 3") +
                            "; the game shows only colour planes 0 and 1");
            refused =
                refused.empty() ? which + " has planes besides colour planes 0 and 1" : refused;
        }
    }
    // The note about re-reading appears only when the caller says the picture is one that gets
    // read back.
    if (reread && !refused.empty()) {
        notes.push_back(
            "without expanded memory (/NOEMS, or when it is full) the game cannot "
            "read this picture back when it is to be shown (" +
            refused +
            "; its log says \"Could not read bkg\") and keeps the picture "
            "shown before");
    }
    return notes;
}

Picture picture_from_stripes(const std::vector<Image>& stripes) {
    Picture out(kScreenWidth, kScreenHeight);
    // Only alpha is set here; the RGB bytes stay 0, so any area no stripe fills is opaque black.
    for (size_t i = 3; i < out.rgba.size(); i += 4) {
        out.rgba[i] = 255;  // black where no stripe reaches
    }
    // As the game copies them: the first 12,800 bytes of colour planes 0 and 1 of each of the
    // first three stripes, as 160 rows of 80 bytes, over the empty foreground.
    for (size_t s = 0; s < stripes.size() && s < pim_format::kStripeCount; ++s) {
        const Image& im = stripes[s];
        // A stripe without both colour planes, or too short to hold 160 rows of 80 bytes, is
        // skipped and its band stays black.
        if (!im.has(1) || !im.has(2) || im.plane_size() < pim_format::kStripeBytes) {
            continue;
        }
        for (int y = 0; y < kStripeHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                // The offset uses the screen pitch of 80, not the image's own pitch, just as the
                // game copies the bytes. A stripe with a larger pitch therefore comes out shifted.
                const size_t at = static_cast<size_t>(y) * kScreenPitch + x / 8;
                const int bit = 7 - x % 8;
                // << binds tighter than |, so plane index 2 supplies bit 1 of the level and plane
                // index 1 supplies bit 0.
                const int level = ((im.planes[1][at] >> bit) & 1) | ((im.planes[2][at] >> bit) & 1)
                                                                        << 1;
                // The level is drawn over the empty screen's colour 12, giving one of the four
                // greys.
                const uint32_t rgb = game_colour(12 | level);
                uint8_t* px = out.at(x, static_cast<int>(s) * kStripeHeight + y);
                px[0] = static_cast<uint8_t>(rgb >> 16);
                px[1] = static_cast<uint8_t>(rgb >> 8);
                px[2] = static_cast<uint8_t>(rgb);
            }
        }
    }
    return out;
}

}  // namespace pimtool
