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
    if (stretch) {
        return luma * 3.0 / 255.0;
    }
    for (int k = 0; k < 3; ++k) {
        if (luma <= kLevelGrey[k + 1]) {
            return k +
                   static_cast<double>(luma - kLevelGrey[k]) / (kLevelGrey[k + 1] - kLevelGrey[k]);
        }
    }
    return 3.0;
}

int clamp_level(double v) {
    return std::clamp(static_cast<int>(std::floor(v)), 0, 3);
}

}  // namespace

uint32_t game_colour(int colour) {
    switch (colour >> 2) {
        case 0:
            return 0xFFFFFF;
        case 1:
            return 0xFF0000;
        case 2:
            return 0x00FFFF;
        default:
            return 0x010101u * kLevelGrey[colour & 3];
    }
}

std::vector<int> grey_levels(const Picture& picture, const PackOptions& options) {
    const int w = picture.width;
    const int h = picture.height;
    std::vector<int> levels(static_cast<size_t>(w) * h, -1);
    // Error carried to this row and the next (Floyd-Steinberg), two pixels of margin.
    std::vector<double> here(static_cast<size_t>(w) + 2, 0.0), below(here.size(), 0.0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* px = picture.at(x, y);
            if (px[3] < 128) {
                continue;  // transparent: takes no level and passes no error on
            }
            const int luma = (299 * px[0] + 587 * px[1] + 114 * px[2] + 500) / 1000;
            const double p = level_position(luma, options.stretch);
            int level = 0;
            switch (options.dither) {
                case Dither::kNone:
                    level = clamp_level(p + 0.5);
                    break;
                case Dither::kOrdered:
                    level = clamp_level(p + (kBayer[y % 8][x % 8] + 0.5) / 64.0);
                    break;
                case Dither::kFloydSteinberg: {
                    const double v = p + here[x + 1];
                    level = clamp_level(v + 0.5);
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
        here.swap(below);
        std::fill(below.begin(), below.end(), 0.0);
    }
    return levels;
}

Image sprite_from_picture(const Picture& picture, const PackOptions& options) {
    const int width = picture.width + kLeadPixels;
    const int pitch = (width + 7) / 8;
    const std::string problem = size_problem(width, pitch, picture.height);
    if (!problem.empty()) {
        throw Error("a " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                    " picture is too large for an image (" + problem + ")");
    }
    Image image = make_image(width, pitch, picture.height, {kMaskPlane, 1, 2});
    const std::vector<int> levels = grey_levels(picture, options);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int level = levels[static_cast<size_t>(y) * picture.width + x];
            if (level < 0) {
                continue;
            }
            const int ix = x + kLeadPixels;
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
    if (picture.width != kScreenWidth || picture.height != kScreenHeight) {
        throw Error("a background must be 640 x 480 pixels, this picture is " +
                    std::to_string(picture.width) + " x " + std::to_string(picture.height));
    }
    const std::vector<int> levels = grey_levels(picture, options);
    std::vector<Image> stripes;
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
    constexpr int kEmpty = 12;
    int colour = 0;
    for (int k = 0; k < 4; ++k) {
        const bool bit = image.has(k + 1) ? image.bit(k + 1, x, y) : ((kEmpty >> k) & 1);
        colour |= bit << k;
    }
    return colour;
}

bool lead_byte_blank(const Image& image) {
    if (image.pitch < 1) {
        return false;
    }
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
    if (stripes.size() != 3) {
        return "a background is 3 stripes, this list holds " + std::to_string(stripes.size()) +
               " images";
    }
    for (size_t s = 0; s < stripes.size(); ++s) {
        const Image& im = stripes[s];
        const std::string which = "stripe " + std::to_string(s + 1);
        if (im.width != kScreenWidth || im.pitch != kScreenPitch || im.height > kStripeHeight) {
            return which + " is " + std::to_string(im.width) + " x " + std::to_string(im.height) +
                   " with pitch " + std::to_string(im.pitch) +
                   "; a stripe is 640 pixels wide, pitch 80, at most 160 rows";
        }
        if (im.has(kMaskPlane) || !im.has(1) || !im.has(2) || im.has(3) || im.has(4)) {
            return which + " must have colour planes 0 and 1 only (no mask, no planes 2 and 3)";
        }
    }
    return "";
}

Picture picture_from_stripes(const std::vector<Image>& stripes) {
    Picture out(kScreenWidth, kScreenHeight);
    for (size_t i = 3; i < out.rgba.size(); i += 4) {
        out.rgba[i] = 255;  // black where no stripe reaches
    }
    for (size_t s = 0; s < stripes.size() && s < 3; ++s) {
        const Image& im = stripes[s];
        for (int y = 0; y < im.height && y < kStripeHeight; ++y) {
            for (int x = 0; x < kScreenWidth; ++x) {
                const uint32_t rgb = game_colour(pixel_colour(im, x, y));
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
