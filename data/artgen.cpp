// The game's default pictures, drawn by program.
//
//   kv_artgen OUTDIR [--preview]
//
// Writes into OUTDIR, as PNG files in the four greys of the game palette (black, dark grey,
// grey, light grey; transparent where a sprite shows what lies behind it):
//
//   opening.png, battlefield.png      640 x 480 backgrounds (night sky dark at the top, where
//                                     the title, the score and the falling bombs go)
//   lighthouse.png hospital.png radar.png power_station.png factory.png city.png
//                                     the six ground targets
//   ltr_bomber.png ltr_transport.png ltr_fighter.png ltr_gunship.png
//   rtl_...                           the four delivery vehicles flying right, and mirrored
//   unused.png                        the one image of the trailer's first block
//   emblem.png, logo_image.h          the 50 x 44 emblem, in colours 12 and 15, as a picture
//                                     and as a header in the graphics library's get-image form
//   icon_16.png ... icon_256.png      the emblem as the application icon, 16, 24, 32, 48, 64,
//                                     128 and 256 pixels square, transparent around the shield
//
// and with --preview also preview_battlefield.png and preview_opening.png, mock screens in
// the game's colours with the sites, vehicles, bombs and text stand-ins laid over the
// pictures, and preview_targets.png, preview_vehicles.png, preview_emblems.png, the sprites
// enlarged five times over black and over grey: for judging the art as a player sees it
// (build/kv_artgen /tmp/art --preview).
//
// The sizes are fixed by the game (a sprite's PNG is 8 pixels narrower than its image: pimtool
// adds a blank byte before every row). Everything here is plain drawing: polygons, ellipses,
// lines, ordered-dither tones; a seeded generator places the stars and windows, so every run
// gives the same pictures. Change a drawing, rebuild, and the game carries the new art.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pimtool/picture.h"
#include "pimtool/png_io.h"

namespace {

using pimtool::kLevelGrey;
using pimtool::Picture;

constexpr int kClear = -1;  // a transparent pixel of a sprite

// ---- Canvas and drawing ----------------------------------------------------------------------

// 4 x 4 ordered-dither thresholds, 0..15.
constexpr int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The level a tone (0.0 .. 3.0, between the greys) takes at pixel (x, y).
int dither(double tone, int x, int y) {
    const double t = (kBayer4[y & 3][x & 3] + 0.5) / 16.0;
    return std::clamp(static_cast<int>(std::floor(tone + t)), 0, 3);
}

using ToneFn = std::function<double(int x, int y)>;

ToneFn solid(int level) {
    return [level](int, int) { return static_cast<double>(level); };
}

struct Point {
    double x, y;
};

class Canvas {
  public:
    Canvas(int w, int h, int fill = kClear) : w_(w), h_(h), px_(static_cast<size_t>(w) * h, fill) {}
    int width() const { return w_; }
    int height() const { return h_; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w_ && y < h_; }
    int get(int x, int y) const { return inside(x, y) ? px_[idx(x, y)] : kClear; }
    void set(int x, int y, int level) {
        if (inside(x, y)) {
            px_[idx(x, y)] = level;
        }
    }
    void tone(int x, int y, double t) { set(x, y, dither(t, x, y)); }

    // Pixels whose centres lie inside the polygon (even-odd rule).
    void poly(const std::vector<Point>& pts, const ToneFn& fn) {
        for (int y = 0; y < h_; ++y) {
            const double yc = y + 0.5;
            std::vector<double> xs;
            for (size_t i = 0; i < pts.size(); ++i) {
                const Point& a = pts[i];
                const Point& b = pts[(i + 1) % pts.size()];
                if ((a.y <= yc && b.y > yc) || (b.y <= yc && a.y > yc)) {
                    xs.push_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y));
                }
            }
            std::sort(xs.begin(), xs.end());
            for (size_t i = 0; i + 1 < xs.size(); i += 2) {
                for (int x = std::max(0, static_cast<int>(std::ceil(xs[i] - 0.5)));
                     x < w_ && x + 0.5 < xs[i + 1]; ++x) {
                    set(x, y, dither(fn(x, y), x, y));
                }
            }
        }
    }
    void poly(const std::vector<Point>& pts, int level) { poly(pts, solid(level)); }

    void ellipse(double cx, double cy, double rx, double ry, const ToneFn& fn) {
        for (int y = std::max(0, static_cast<int>(cy - ry - 1));
             y <= std::min(h_ - 1, static_cast<int>(cy + ry + 1)); ++y) {
            for (int x = std::max(0, static_cast<int>(cx - rx - 1));
                 x <= std::min(w_ - 1, static_cast<int>(cx + rx + 1)); ++x) {
                const double dx = (x + 0.5 - cx) / rx;
                const double dy = (y + 0.5 - cy) / ry;
                if (dx * dx + dy * dy <= 1.0) {
                    set(x, y, dither(fn(x, y), x, y));
                }
            }
        }
    }
    void ellipse(double cx, double cy, double rx, double ry, int level) {
        ellipse(cx, cy, rx, ry, solid(level));
    }

    void rect(int x0, int y0, int x1, int y1, const ToneFn& fn) {  // inclusive corners
        for (int y = std::max(0, y0); y <= std::min(h_ - 1, y1); ++y) {
            for (int x = std::max(0, x0); x <= std::min(w_ - 1, x1); ++x) {
                set(x, y, dither(fn(x, y), x, y));
            }
        }
    }
    void rect(int x0, int y0, int x1, int y1, int level) { rect(x0, y0, x1, y1, solid(level)); }

    void line(int x0, int y0, int x1, int y1, int level) {
        const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
        const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            set(x0, y0, level);
            if (x0 == x1 && y0 == y1) {
                return;
            }
            const int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
    }
    // A straight band `width` pixels across from a to b.
    void band(Point a, Point b, double width, const ToneFn& fn) {
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        const double nx = -(b.y - a.y) / len * width / 2, ny = (b.x - a.x) / len * width / 2;
        poly({{a.x + nx, a.y + ny},
              {b.x + nx, b.y + ny},
              {b.x - nx, b.y - ny},
              {a.x - nx, a.y - ny}},
             fn);
    }
    void band(Point a, Point b, double width, int level) { band(a, b, width, solid(level)); }

    // Lays `other` over this canvas with its top-left corner at (x, y); clear pixels show
    // what was there.
    void draw(const Canvas& other, int x, int y) {
        for (int oy = 0; oy < other.h_; ++oy) {
            for (int ox = 0; ox < other.w_; ++ox) {
                const int v = other.get(ox, oy);
                if (v != kClear) {
                    set(x + ox, y + oy, v);
                }
            }
        }
    }
    Canvas mirrored() const {
        Canvas m(w_, h_);
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                m.set(w_ - 1 - x, y, get(x, y));
            }
        }
        return m;
    }
    // Replaces every pixel of level `from` by `to` (kClear allowed).
    void recolour(int from, int to) {
        for (int& v : px_) {
            if (v == from) {
                v = to;
            }
        }
    }

    Picture picture() const {
        Picture p(w_, h_);
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                const int v = get(x, y);
                uint8_t* o = p.at(x, y);
                if (v != kClear) {
                    o[0] = o[1] = o[2] = kLevelGrey[v];
                    o[3] = 255;
                }
            }
        }
        return p;
    }

  private:
    size_t idx(int x, int y) const { return static_cast<size_t>(y) * w_ + x; }
    int w_, h_;
    std::vector<int> px_;
};

// A small seeded generator, the same on every machine.
class Random {
  public:
    explicit Random(uint32_t seed) : s_(seed * 2654435761u + 1) {}
    uint32_t next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    double unit() { return (next() & 0xFFFFFF) / 16777216.0; }

  private:
    uint32_t s_;
};

// Smooth 1-D value noise in -1 .. 1 with features about `scale` pixels apart.
double noise1(double x, double scale, uint32_t seed) {
    auto h = [seed](int i) {
        uint32_t v = static_cast<uint32_t>(i) * 374761393u + seed * 668265263u;
        v = (v ^ (v >> 13)) * 1274126177u;
        return ((v ^ (v >> 16)) & 0xFFFF) / 32767.5 - 1.0;
    };
    const double u = x / scale;
    const int i = static_cast<int>(std::floor(u));
    const double f = u - i;
    const double s = f * f * (3 - 2 * f);
    return h(i) * (1 - s) + h(i + 1) * s;
}

double smoothstep(double a, double b, double x) {
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Rounds a tone to halves: solid greys and even checkerboards, no finer speckle (sprites are
// too small for it).
double half_step(double t) {
    return std::round(t * 2) / 2;
}

// ---- Backgrounds -------------------------------------------------------------------------------

// Night sky: black over the top third, a faint glow towards the horizon at `horizon`.
void sky(Canvas& c, int glow_from, int horizon, double glow) {
    for (int y = 0; y < c.height(); ++y) {
        const double t = glow * std::pow(smoothstep(glow_from, horizon, y), 1.7);
        for (int x = 0; x < c.width(); ++x) {
            c.tone(x, y, t);
        }
    }
}

void stars(Canvas& c, uint32_t seed, int count, int bottom, int avoid_x0 = -1, int avoid_y0 = 0,
           int avoid_x1 = -1, int avoid_y1 = 0) {
    Random r(seed);
    for (int i = 0; i < count; ++i) {
        // More stars high up, where the sky is darkest.
        const int y = static_cast<int>(bottom * std::pow(r.unit(), 1.4));
        const int x = r.below(c.width());
        const int kind = r.below(100);
        if (x >= avoid_x0 && x <= avoid_x1 && y >= avoid_y0 && y <= avoid_y1) {
            continue;
        }
        if (c.get(x, y) != 0) {
            continue;
        }
        if (kind < 62) {
            c.set(x, y, 1);
        } else if (kind < 90) {
            c.set(x, y, 2);
        } else {
            c.set(x, y, 3);  // a bright star with a small glint
            for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                if (c.get(x + dx, y + dy) == 0) {
                    c.set(x + dx, y + dy, 1);
                }
            }
        }
    }
}

// A full moon with darker seas and a few craters, in a halo `halo` pixels wide.
void moon(Canvas& c, double cx, double cy, double r, double halo, double glow) {
    // Halo first, then the disc over it.
    for (int y = static_cast<int>(cy - r - halo); y <= cy + r + halo; ++y) {
        for (int x = static_cast<int>(cx - r - halo); x <= cx + r + halo; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d > r && d < r + halo) {
                const double t = glow * std::pow(1 - (d - r) / halo, 2.0);
                if (c.get(x, y) == 0 || c.get(x, y) == kClear) {
                    c.tone(x, y, t);
                } else {
                    c.tone(x, y, std::max<double>(t, c.get(x, y)));
                }
            }
        }
    }
    // Seas and craters: fixed blobs in the moon's own coordinates (-1 .. 1).
    struct Blob {
        double x, y, r;
    };
    const Blob seas[] = {{-0.30, -0.25, 0.30}, {0.15, -0.35, 0.22}, {0.20, 0.05, 0.26},
                         {-0.15, 0.25, 0.20},  {0.45, 0.35, 0.14},  {-0.55, 0.10, 0.15}};
    const Blob craters[] = {{0.05, 0.62, 0.10},
                            {-0.62, -0.35, 0.08},
                            {0.55, -0.55, 0.07},
                            {-0.35, 0.62, 0.07},
                            {0.70, 0.05, 0.06}};
    for (int y = static_cast<int>(cy - r - 1); y <= cy + r + 1; ++y) {
        for (int x = static_cast<int>(cx - r - 1); x <= cx + r + 1; ++x) {
            const double u = (x + 0.5 - cx) / r, v = (y + 0.5 - cy) / r;
            if (u * u + v * v > 1.0) {
                continue;
            }
            double t = 3.0;
            for (const Blob& b : seas) {
                const double d = std::hypot(u - b.x, v - b.y) / b.r;
                if (d < 1) {
                    t = std::min(t, 2.0 + 0.9 * d * d);
                }
            }
            for (const Blob& b : craters) {
                const double d = std::hypot(u - b.x, v - b.y) / b.r;
                if (d < 1.0 && d > 0.55) {
                    t = std::min(t, 2.2);
                }
            }
            // Darker towards the rim.
            t -= 0.5 * std::pow(u * u + v * v, 3.0);
            c.tone(x, y, t);
        }
    }
}

// A mountain ridge: returns the ridge row for every column.
std::vector<double> ridge(int width, double base, double amplitude, uint32_t seed) {
    std::vector<double> y(width);
    for (int x = 0; x < width; ++x) {
        const double n = 0.55 * noise1(x, 140, seed) + 0.3 * noise1(x, 55, seed + 1) +
                         0.15 * noise1(x, 17, seed + 2);
        y[x] = base - amplitude * n;
    }
    return y;
}

// A small conifer standing on (x, y).
void conifer(Canvas& c, int x, int y, int h, int level) {
    c.poly({{x + 0.5, y - h + 0.0}, {x + h * 0.32 + 0.5, y + 0.5}, {x - h * 0.32 + 0.5, y + 0.5}},
           level);
}

// One peak of a mountain range: a shadowed left face, a moonlit right face, snow on the
// tall ones; edges and the dividing ridge are jagged.
struct Peak {
    double x, top, left, right;  // apex column and row, half-widths of the foot
};

void peak(Canvas& c, const Peak& p, double base, uint32_t seed, double shadow, double lit,
          double snow_depth) {
    auto jag = [&](double t, int k) {
        return 2.2 * noise1(t * 37 + k * 101, 5, seed) * t * (1 - t);
    };
    std::vector<Point> left_edge, divide, right_edge;
    const int n = 24;
    for (int i = 0; i <= n; ++i) {
        const double t = static_cast<double>(i) / n;
        const double y = p.top + (base - p.top) * t;
        left_edge.push_back({p.x - p.left * t + 10 * jag(t, 1), y});
        divide.push_back({p.x + (p.right - p.left) * 0.18 * t + 8 * jag(t, 2), y});
        right_edge.push_back({p.x + p.right * t + 10 * jag(t, 3), y});
    }
    const double snow_line = p.top + snow_depth;
    auto tone = [&](double face, double snow) {
        return [=, &p](int x, int y) {
            const double line = snow_line + 2.5 * noise1(x, 4, seed + 9);
            if (snow_depth > 0 && y < line) {
                return snow;
            }
            return face;
        };
    };
    std::vector<Point> shade = left_edge;
    shade.insert(shade.end(), divide.rbegin(), divide.rend());
    c.poly(shade, tone(shadow, 2.0));
    std::vector<Point> sun = divide;
    sun.insert(sun.end(), right_edge.rbegin(), right_edge.rend());
    c.poly(sun, tone(lit, 3.0));
}

// A range of peaks across the picture, the tallest drawn first so lower ones stand in front.
void range(Canvas& c, uint32_t seed, int count, double base, double highest, double lowest,
           double shadow, double lit, double snow_above) {
    Random r(seed);
    std::vector<Peak> peaks;
    for (int i = 0; i < count; ++i) {
        const double x = (i + 0.2 + 0.6 * r.unit()) * c.width() / count;
        const double top = highest + (lowest - highest) * r.unit();
        const double h = base - top;
        peaks.push_back({x, top, h * (1.1 + 1.2 * r.unit()), h * (1.1 + 1.2 * r.unit())});
    }
    std::sort(peaks.begin(), peaks.end(),
              [](const Peak& a, const Peak& b) { return a.top < b.top; });
    for (size_t i = 0; i < peaks.size(); ++i) {
        const Peak& p = peaks[i];
        const double snow = p.top < snow_above ? (snow_above - p.top) * 0.6 + 3 : 0;
        peak(c, p, base, seed * 31 + static_cast<uint32_t>(i), shadow, lit, snow);
    }
    c.rect(0, static_cast<int>(base), c.width() - 1, c.height() - 1, solid(1));
}

Canvas battlefield() {
    Canvas c(640, 480, 0);
    sky(c, 170, 420, 1.3);
    stars(c, 7, 260, 330, 0, 0, 175, 62);  // the score box and the name take the top left
    // A crescent moon with a faint halo; the dark part hides the stars behind it.
    moon(c, 486, 104, 22, 14, 0.55);
    for (int y = 80; y < 130; ++y) {
        for (int x = 460; x < 512; ++x) {
            const double d1 = std::hypot(x + 0.5 - 486, y + 0.5 - 104);
            const double d2 = std::hypot(x + 0.5 - 477, y + 0.5 - 100);
            if (d1 <= 22 && d2 <= 20) {
                c.set(x, y, 0);
            }
        }
    }
    // Two ranges of mountains, the far one paler.
    range(c, 11, 9, 420, 318, 372, 1.0, 1.5, 0);
    range(c, 12, 7, 436, 340, 396, 0.5, 2.0, 372);
    // The dark hills where the sites stand, with a lit rim and pines.
    const std::vector<double> hills = ridge(640, 438, 10, 23);
    for (int x = 0; x < 640; ++x) {
        const int top = static_cast<int>(std::ceil(hills[x]));
        c.set(x, top, 1);
        for (int y = top + 1; y < 480; ++y) {
            c.set(x, y, 0);
        }
    }
    Random r(31);
    for (int x = 3; x < 637; x += 2 + r.below(8)) {
        if (noise1(x, 50, 77) > -0.2) {
            conifer(c, x, static_cast<int>(hills[x]) + 2, 5 + r.below(8), 0);
        }
    }
    // The plain along the bottom: a faint rim, dark fields, a road.
    const int plain = 458;
    for (int x = 0; x < 640; ++x) {
        const int top = plain + static_cast<int>(std::round(1.5 * noise1(x, 45, 3)));
        c.set(x, top, 1);
        for (int y = top + 1; y < 480; ++y) {
            if ((y - plain) % 5 == 2 && noise1(x, 30, y) > -0.2) {
                c.set(x, y, (x + y) % 2 ? 1 : 0);  // furrows catching the light
            }
        }
    }
    for (int x = 0; x < 640; ++x) {
        c.set(x, 469, 1);
        c.set(x, 470, (x / 6) % 3 == 0 ? 2 : 1);  // the road and its dashes
        c.set(x, 471, 1);
    }
    return c;
}

// A row of buildings with lit windows; `level` is the walls' grey.
void skyline(Canvas& c, uint32_t seed, int low, int high, int bottom, int level, int lit_percent,
             int lit_level) {
    Random r(seed);
    int x = -r.below(20);
    while (x < c.width()) {
        const int w = 18 + r.below(42);
        const int top = low + r.below(high - low);
        c.rect(x, top, x + w - 1, bottom, level);
        // Some roofs carry a mast, a water tank or a stepped crown.
        switch (r.below(5)) {
            case 0:
                c.rect(x + w / 2, top - 10 - r.below(14), x + w / 2, top - 1, level);
                break;
            case 1:
                c.rect(x + 4, top - 6, x + 11, top - 1, level);
                break;
            case 2:
                c.rect(x + w / 4, top - 8, x + w - w / 4, top - 1, level);
                c.rect(x + w / 3, top - 14, x + w - w / 3, top - 9, level);
                break;
            default:
                break;
        }
        const int cols = (w - 4) / 5;
        for (int wy = top + 5; wy < bottom - 4; wy += 6) {
            for (int i = 0; i < cols; ++i) {
                if (r.below(100) < lit_percent) {
                    const int wx = x + 3 + i * 5;
                    c.rect(wx, wy, wx + 1, wy + 2, r.below(4) == 0 ? 2 : lit_level);
                }
            }
        }
        x += w + r.below(3);
    }
}

// A searchlight beam from (x, y) upwards at `angle` (radians from the vertical), fading out.
void beam(Canvas& c, double x, double y, double angle, double length, double strength) {
    const double dx = std::sin(angle), dy = -std::cos(angle);
    for (int py = 0; py < c.height(); ++py) {
        for (int px = 0; px < c.width(); ++px) {
            const double rx = px + 0.5 - x, ry = py + 0.5 - y;
            const double along = rx * dx + ry * dy;
            if (along < 0 || along > length) {
                continue;
            }
            const double across = std::fabs(rx * dy - ry * dx);
            const double half = 2 + along * 0.055;
            if (across > half) {
                continue;
            }
            const double fade = 1 - along / length;
            const double t = strength * fade * fade * (1 - 0.5 * across / half);
            const int now = c.get(px, py);
            c.set(px, py, std::max(now, dither(t, px, py)));
        }
    }
}

Canvas bomber_picture();

Canvas opening() {
    Canvas c(640, 480, 0);
    sky(c, 190, 470, 1.3);
    stars(c, 19, 300, 360, 250, 0, 390, 14);
    moon(c, 168, 292, 64, 44, 0.9);
    beam(c, 300, 384, 0.42, 300, 2.6);
    beam(c, 420, 372, -0.18, 300, 2.4);
    beam(c, 566, 396, -0.52, 330, 2.6);
    // Raiders: one crossing the moon as a shadow, two caught in the beams.
    const Canvas raider = bomber_picture();
    Canvas shadow = raider;
    for (int level = 1; level <= 3; ++level) {
        shadow.recolour(level, 0);
    }
    c.draw(shadow, 128, 268);
    c.draw(raider, 346, 194);
    c.draw(raider, 440, 240);
    // The city: a far row, then a near row in black with the windows lit.
    skyline(c, 5, 352, 410, 479, 1, 22, 2);
    skyline(c, 9, 404, 452, 479, 0, 30, 3);
    c.rect(0, 474, 639, 479, 0);
    return c;
}

// ---- Ground targets ----------------------------------------------------------------------------
// Each stands on its bottom row; the light comes from the upper right.

Canvas lighthouse() {
    Canvas c(30, 65);
    const double cx = 15;
    // Rocks and the keeper's hut.
    c.poly({{1, 65}, {3, 60}, {7, 58}, {12, 59}, {20, 58}, {25, 60}, {29, 65}}, 1);
    c.poly({{7, 59}, {10, 57.5}, {15, 58}, {13, 60}}, 2);
    c.poly({{19, 59}, {23, 58.5}, {26, 61}, {22, 60.5}}, 2);
    c.rect(3, 54, 9, 60, 2);
    c.poly({{2, 54.5}, {6, 51}, {10.5, 54.5}}, 1);
    c.rect(5, 56, 6, 57, 3);
    // The tower: tapering, striped, shaded on its left.
    const double y_bottom = 59, y_top = 19;
    for (int y = static_cast<int>(y_top); y < y_bottom; ++y) {
        const double f = (y - y_top) / (y_bottom - y_top);
        const double half = 4.4 + f * 3.0;
        const bool light_band = ((y - 19) / 8) % 2 == 0;
        for (int x = static_cast<int>(std::floor(cx - half)); x < cx + half; ++x) {
            const double u = (x + 0.5 - cx) / half;  // -1 left .. 1 right
            int level = light_band ? 3 : 1;
            if (u < -0.45) {
                level -= 1;
            }
            c.set(x, y, level);
        }
    }
    c.rect(14, 54, 16, 58, 0);  // door
    for (int wy : {30, 46}) {
        c.set(15, wy, 0);
        c.set(15, wy + 1, 0);
    }
    // Gallery, lantern, cap.
    c.rect(7, 17, 23, 18, 2);
    c.rect(7, 17, 8, 18, 1);
    for (int x = 8; x <= 22; x += 2) {
        c.set(x, 15, 1);
        c.set(x, 16, 1);
    }
    c.rect(8, 14, 22, 14, 1);
    c.rect(11, 9, 19, 13, 3);
    c.set(13, 9, 2);
    c.set(13, 10, 2);
    c.set(13, 11, 2);
    c.set(13, 12, 2);
    c.set(17, 9, 2);
    c.set(17, 10, 2);
    c.set(17, 11, 2);
    c.set(17, 12, 2);
    c.poly({{10, 9}, {15, 4}, {20.5, 9}}, 1);
    c.rect(15, 2, 15, 4, 2);
    // Beams of light to both sides: a light core, then every other pixel, fading out.
    for (int side : {-1, 1}) {
        for (int d = 1; d <= 10; ++d) {
            const int x = side > 0 ? 19 + d : 11 - d;
            const double spread = 0.8 + d * 0.32;
            for (int y = 0; y < 30; ++y) {
                const double dy = std::fabs(y + 0.5 - 11);
                if (dy > spread || c.get(x, y) != kClear) {
                    continue;
                }
                if (d <= 3 && dy < 1) {
                    c.set(x, y, 3);
                } else if ((x + y) % 2 == 0 && d < 9) {
                    c.set(x, y, d < 5 ? 3 : 2);
                } else if ((x + y) % 2 == 0 && (x / 2 + y) % 2 == 0) {
                    c.set(x, y, 2);
                }
            }
        }
    }
    return c;
}

void windows(Canvas& c, int x0, int y0, int x1, int y1, int dx, int dy, int w, int h, uint32_t seed,
             int lit_percent, int dark = 0) {
    Random r(seed);
    for (int y = y0; y + h - 1 <= y1; y += dy) {
        for (int x = x0; x + w - 1 <= x1; x += dx) {
            c.rect(x, y, x + w - 1, y + h - 1, r.below(100) < lit_percent ? 3 : dark);
        }
    }
}

Canvas hospital() {
    Canvas c(41, 45);
    // Wings and main block.
    c.rect(0, 28, 7, 44, 1);
    c.rect(0, 27, 7, 27, 2);
    windows(c, 2, 30, 6, 42, 3, 4, 2, 2, 41, 40);
    c.rect(33, 28, 40, 44, 2);
    c.rect(33, 27, 40, 27, 3);
    windows(c, 34, 30, 39, 42, 3, 4, 2, 2, 42, 40, 1);
    c.rect(7, 17, 33, 44, 2);
    c.rect(7, 16, 33, 16, 3);
    c.rect(7, 17, 8, 44, 1);  // shaded corner
    windows(c, 10, 19, 31, 36, 4, 5, 3, 3, 43, 45, 1);
    // Entrance with its canopy.
    c.rect(16, 39, 24, 44, 0);
    c.rect(18, 40, 22, 44, 1);
    c.rect(14, 38, 26, 38, 3);
    c.rect(15, 37, 25, 37, 2);
    // The sign on the roof: a dark cross on a light plate.
    c.rect(14, 14, 15, 16, 1);
    c.rect(25, 14, 26, 16, 1);
    c.rect(12, 0, 28, 13, 0);
    c.rect(13, 1, 27, 12, 3);
    c.rect(18, 2, 22, 11, 0);
    c.rect(14, 5, 26, 8, 0);
    return c;
}

Canvas radar() {
    Canvas c(45, 30);
    // The dome, a half sphere lit from the upper right, with its panel seams.
    const double cx = 19.5, cy = 20, r = 14.5;
    c.ellipse(cx, cy, r, r, [&](int x, int y) {
        const double u = (x + 0.5 - cx) / r, v = (y + 0.5 - cy) / r;
        const double w = std::sqrt(std::max(0.0, 1 - u * u - v * v));
        return half_step(std::clamp(1.4 + 1.9 * (0.55 * u - 0.45 * v + 0.7 * w), 1.0, 3.0));
    });
    const double kPi = 3.14159265358979;
    auto darken = [&](double fx, double fy) {
        const int x = static_cast<int>(std::floor(fx)), y = static_cast<int>(std::floor(fy));
        if (y < 20 && c.get(x, y) != kClear) {
            c.set(x, y, std::max(1, std::min(c.get(x, y), 3) - 1));
        }
    };
    for (int deg = -60; deg <= 60; deg += 30) {  // meridians
        const double phi = deg * kPi / 180;
        for (double th = 0; th < kPi / 2; th += 0.01) {
            darken(cx + r * std::sin(phi) * std::cos(th), cy - r * std::sin(th));
        }
    }
    for (int deg : {25, 52}) {  // latitude seams
        const double th = deg * kPi / 180;
        for (double fx = cx - r * std::cos(th) + 0.5; fx < cx + r * std::cos(th) - 0.5; fx += 0.5) {
            darken(fx, cy - r * std::sin(th));
        }
    }
    // The building it stands on.
    c.rect(3, 20, 35, 29, 1);
    c.rect(3, 20, 35, 20, 2);
    c.rect(3, 21, 3, 29, 0);
    windows(c, 7, 23, 33, 25, 5, 4, 3, 2, 51, 50, 0);
    c.rect(17, 26, 21, 29, 0);
    // Lattice mast with a dish.
    for (int y = 7; y < 30; ++y) {
        c.set(38, y, 2);
        c.set(41, y, 1);
        c.set(39 + (y / 2) % 2, y, (y % 4 == 0) ? 2 : kClear);
    }
    c.rect(38, 7, 41, 7, 2);
    c.poly({{35.5, 0.5}, {44.5, 2}, {43, 6.5}, {36.5, 4}}, 3);
    c.poly({{37, 1.8}, {43.2, 2.8}, {42, 5.4}, {38, 3.6}}, 2);
    c.line(40, 4, 36, 7, 1);
    return c;
}

// A hyperboloid cooling tower standing on `bottom`, centred at cx.
void cooling_tower(Canvas& c, double cx, int top, int bottom, double half_bottom, double half_waist,
                   double half_top) {
    const double waist_y = top + (bottom - top) * 0.62;
    for (int y = top; y <= bottom; ++y) {
        double half;
        if (y < waist_y) {
            const double f = (y - top) / (waist_y - top);
            half = half_top + (half_waist - half_top) * std::sin(f * 1.5708);
        } else {
            const double f = (y - waist_y) / (bottom - waist_y);
            half = half_waist + (half_bottom - half_waist) * f * f;
        }
        for (int x = static_cast<int>(std::floor(cx - half)); x < cx + half; ++x) {
            const double u = (x + 0.5 - cx) / half;
            c.tone(x, y, half_step(std::clamp(2.1 + 1.2 * u, 1.0, 3.0)));
        }
    }
    // The open top.
    c.ellipse(cx, top + 1, half_top, 1.6, 0);
    c.rect(static_cast<int>(cx - half_top), top, static_cast<int>(cx + half_top) - 1, top, 2);
}

void puff(Canvas& c, double cx, double cy, double r, double tone) {
    c.ellipse(cx, cy, r, r * 0.8, [&](int x, int y) {
        const double u = (x + 0.5 - cx) / r, v = (y + 0.5 - cy) / r;
        return half_step(tone + 0.6 * u - 0.7 * v);
    });
}

Canvas power_station() {
    Canvas c(51, 38);
    // Steam first, the towers over its foot.
    puff(c, 24, 11, 5, 2.2);
    puff(c, 28, 7, 4.5, 2.4);
    puff(c, 12, 8, 6, 2.4);
    puff(c, 18, 5, 5, 2.6);
    puff(c, 8, 3.5, 3.5, 2.3);
    cooling_tower(c, 28, 13, 37, 9, 6.5, 7);
    cooling_tower(c, 13, 10, 37, 11.5, 8, 9);
    // Turbine hall and chimney.
    c.rect(36, 25, 50, 37, 1);
    c.rect(36, 24, 50, 24, 2);
    windows(c, 38, 27, 49, 33, 3, 4, 2, 2, 61, 55, 0);
    c.rect(44, 3, 47, 23, 2);
    c.rect(44, 3, 44, 23, 1);
    c.rect(44, 6, 47, 7, 3);
    c.rect(44, 14, 47, 15, 3);
    c.set(45, 2, 3);
    c.set(46, 2, 3);
    return c;
}

Canvas factory() {
    Canvas c(47, 39);
    // Smoke drifting left from the chimney.
    puff(c, 36, 5, 3.5, 1.6);
    puff(c, 30, 3, 3.2, 1.4);
    puff(c, 24, 2.5, 2.6, 1.2);
    // Chimney.
    c.poly({{39, 8}, {44, 8}, {45, 38.5}, {38, 38.5}}, 2);
    c.poly({{39, 8}, {40.5, 8}, {39.5, 38.5}, {38, 38.5}}, 1);
    c.rect(39, 11, 43, 12, 3);
    c.rect(38, 7, 44, 7, 3);
    // Hall with a saw-tooth roof: glazed faces lit from inside.
    c.rect(0, 23, 37, 38, 1);
    c.rect(0, 23, 0, 38, 0);
    for (int i = 0; i < 4; ++i) {
        const double x0 = i * 9.25;
        c.poly({{x0, 23.5}, {x0 + 9.25, 14.5}, {x0 + 9.25, 23.5}}, 2);
        for (int y = 16; y <= 22; ++y) {
            const int x = static_cast<int>(x0 + 9.25) - 1;
            c.set(x, y, y % 2 ? 3 : 2);
        }
    }
    windows(c, 2, 26, 24, 28, 4, 4, 3, 2, 71, 70, 0);
    // Loading door.
    c.rect(27, 28, 35, 38, 2);
    for (int y = 29; y <= 38; y += 2) {
        c.rect(27, y, 35, y, 1);
    }
    // A tank on legs beside the hall.
    c.rect(2, 17, 3, 22, 1);
    c.rect(8, 17, 9, 22, 1);
    c.ellipse(6, 13.5, 5, 4.5, [](int x, int) { return x < 5 ? 1.6 : 2.6; });
    return c;
}

Canvas city() {
    Canvas c(40, 43);
    struct Tower {
        int x0, x1, top, level;
    };
    const Tower towers[] = {{0, 11, 16, 1}, {26, 39, 22, 2}, {9, 21, 5, 2}, {19, 30, 14, 1}};
    uint32_t seed = 81;
    for (const Tower& t : towers) {
        c.rect(t.x0, t.top, t.x1, 42, t.level);
        c.rect(t.x0, t.top, t.x0, 42, t.level - 1);  // shaded left edge
        c.rect(t.x0 + 1, t.top, t.x1, t.top, t.level + 1);
        windows(c, t.x0 + 2, t.top + 3, t.x1 - 1, 40, 3, 3, 2, 1, seed++, 45, t.level - 1);
    }
    // Crown and antenna of the tallest tower.
    c.rect(12, 2, 18, 4, 2);
    c.rect(12, 2, 12, 4, 1);
    c.rect(15, 0, 15, 1, 3);
    // A low block in front.
    c.rect(4, 34, 15, 42, 0);
    windows(c, 5, 36, 14, 41, 3, 3, 2, 1, 90, 60, 1);
    return c;
}

// ---- Delivery vehicles, facing right -------------------------------------------------------

Canvas bomber_picture() {
    Canvas c(83, 30);
    // Tail fin with its dark cap, and the tailplane.
    c.poly({{1, 14}, {16, 14}, {9.5, 1}, {3, 1}}, [](int x, int) { return x > 8 ? 3.0 : 2.0; });
    c.poly({{3, 1}, {9.5, 1}, {9, 3}, {3.4, 3}}, 1);
    c.poly({{0, 12}, {13, 12}, {15, 14}, {0, 14}}, 1);
    // Fuselage: light back, grey flank, dark belly.
    c.poly({{1, 14}, {58, 13}, {70, 12}, {77, 13.5}, {82.5, 17.5}, {77, 20}, {60, 21}, {4, 19}},
           [](int, int y) { return y <= 14   ? 3.0
                                   : y <= 18 ? 2.0
                                             : 1.0; });
    c.rect(8, 16, 62, 16, 3);  // cheat line along the flank
    // Cockpit glazing.
    c.poly({{70, 13}, {76, 14}, {78.5, 15.8}, {71, 15.8}}, 0);
    c.set(74, 14, 3);
    // The near wing, swept back and seen a little from below, with two engine pods.
    c.poly({{55, 19}, {36, 19}, {19, 28}, {27, 28}},
           [](int x, int y) { return x + y > 58 ? 3.0 : 2.0; });
    c.poly({{36, 19}, {55, 19}, {54, 20}, {35, 20}}, 1);
    for (auto [ex, ey] : {std::pair{45.0, 22.5}, {33.5, 26.5}}) {
        c.ellipse(ex, ey, 6, 1.9, [](int, int y) { return y % 3 == 0 ? 3.0 : 2.0; });
        c.rect(static_cast<int>(ex) - 6, static_cast<int>(ey), static_cast<int>(ex) + 4,
               static_cast<int>(ey), 1);
        c.rect(static_cast<int>(ex) + 5, static_cast<int>(ey) - 1, static_cast<int>(ex) + 5,
               static_cast<int>(ey), 0);
    }
    return c;
}

Canvas transport() {
    Canvas c(54, 38);
    // Main rotor, blurred: a light blade over a darker one, the hub and mast.
    c.rect(1, 3, 52, 3, 3);
    c.rect(5, 4, 48, 4, 1);
    c.rect(27, 2, 32, 2, 2);
    c.rect(28, 5, 30, 8, 1);
    // Tail boom, fin, tail rotor disc.
    c.poly({{3, 12}, {24, 13}, {24, 20}, {5, 15}}, [](int, int y) { return y < 14 ? 3.0 : 2.0; });
    c.poly({{0.5, 4}, {5, 4}, {8, 14}, {3, 15}}, 2);
    c.ellipse(4, 8, 4.5, 4.5, [](int, int) { return 1.5; });
    c.rect(3, 7, 4, 8, 3);
    // Engine housing and cabin.
    c.poly({{21, 9}, {41, 9}, {42, 12}, {20, 12}}, [](int x, int) { return x > 38 ? 1.0 : 2.0; });
    c.rect(22, 9, 39, 9, 3);
    c.poly({{19, 12}, {44, 11}, {50, 13}, {53.5, 18}, {52, 25}, {44, 28}, {22, 28}, {18, 22}},
           [](int, int y) { return y < 15   ? 3.0
                                   : y < 24 ? 2.0
                                            : 1.0; });
    // Cockpit glazing and cabin windows.
    c.poly({{44, 12.5}, {49.5, 14}, {52.5, 18.5}, {45, 18.5}}, 0);
    c.set(47, 14, 3);
    c.set(48, 15, 3);
    for (int x = 25; x <= 39; x += 5) {
        c.rect(x, 16, x + 2, 18, 0);
    }
    c.rect(23, 15, 23, 25, 1);  // door seams
    c.rect(42, 19, 42, 26, 1);
    // Skids.
    c.rect(27, 28, 27, 33, 1);
    c.rect(44, 28, 44, 33, 1);
    c.rect(21, 34, 50, 34, 2);
    c.set(51, 33, 2);
    c.set(20, 33, 2);
    return c;
}

Canvas fighter() {
    Canvas c(46, 23);
    // Tail fin.
    c.poly({{1, 11}, {12, 11}, {6, 1}, {2, 1}}, [](int x, int) { return x > 5 ? 3.0 : 2.0; });
    c.poly({{2.4, 1}, {6, 1}, {6.8, 3}, {3, 3}}, 1);
    // Fuselage with its pointed nose.
    c.poly({{0, 11}, {26, 10}, {31, 8.6}, {40, 10}, {45.5, 13}, {40, 15}, {26, 16}, {0, 15}},
           [](int, int y) { return y <= 11   ? 3.0
                                   : y <= 13 ? 2.0
                                             : 1.0; });
    // Bubble canopy: dark glass, a glint, a frame.
    c.ellipse(33.5, 9.6, 6, 2.6, 1);
    c.poly({{30, 8.5}, {36, 7.6}, {38, 9}, {31, 9.6}}, 2);
    c.set(34, 8, 3);
    c.set(35, 8, 3);
    c.rect(29, 10, 38, 10, 0);
    // Intake and exhaust.
    c.poly({{23, 12}, {28, 12}, {28, 14}, {23, 14}}, 0);
    c.rect(0, 11, 1, 15, 1);
    // Delta wing with a missile under it.
    c.poly({{9, 15}, {30, 15}, {16, 21}, {9, 21}}, [](int x, int) { return x > 17 ? 3.0 : 2.0; });
    c.rect(9, 15, 29, 15, 1);
    c.rect(13, 19, 26, 19, 3);
    c.rect(12, 19, 12, 19, 1);
    c.set(27, 19, 2);
    // Tailplane.
    c.poly({{0, 13}, {9, 13}, {7, 15}, {0, 15}}, 2);
    return c;
}

Canvas gunship() {
    Canvas c(57, 26);
    // Rotor and mast.
    c.rect(3, 2, 55, 2, 3);
    c.rect(8, 3, 50, 3, 1);
    c.rect(31, 1, 35, 1, 2);
    c.rect(32, 4, 33, 6, 1);
    // Tail boom, fin, tail rotor disc.
    c.poly({{2, 9}, {24, 8}, {24, 13}, {3, 12}}, [](int, int y) { return y < 10 ? 3.0 : 2.0; });
    c.poly({{0, 3}, {4, 3}, {7, 12}, {2, 12}}, 2);
    c.ellipse(3, 5, 3.2, 3.2, [](int, int) { return 1.5; });
    // Fuselage, slim, nose down.
    c.poly({{20, 8}, {30, 7}, {46, 8}, {54, 11}, {56.5, 14}, {52, 17}, {36, 17}, {22, 14}},
           [](int, int y) { return y < 10   ? 3.0
                                   : y < 14 ? 2.0
                                            : 1.0; });
    // Stepped canopies: pilot behind and above, gunner in front.
    c.poly({{37.5, 4.5}, {43.5, 4.5}, {46, 8.5}, {37, 8.5}}, 0);
    c.poly({{46, 8}, {51, 8.5}, {53.5, 11.5}, {46, 11.5}}, 0);
    c.set(41, 5, 3);
    c.set(49, 9, 3);
    // Engine intake and exhaust.
    c.rect(28, 8, 31, 9, 0);
    c.rect(21, 9, 23, 10, 1);
    // Stub wing with a rocket pod.
    c.rect(27, 14, 39, 14, 3);
    c.poly({{27, 15}, {38, 15}, {39.5, 18}, {27, 18}}, 2);
    c.rect(38, 15, 39, 17, 0);
    // Chin gun and skids.
    c.rect(50, 17, 52, 18, 1);
    c.rect(53, 18, 56, 18, 2);
    c.rect(30, 18, 30, 22, 1);
    c.rect(45, 17, 45, 22, 1);
    c.rect(25, 23, 49, 23, 2);
    c.set(50, 22, 2);
    return c;
}

// ---- The unused image and the emblem --------------------------------------------------------

// A kestrel hovering, seen from below: long pointed wings, a fanned tail with a dark band
// near its end. The bird spans 60 units (x -30 .. 30) and 40 down from `top`; `scale` pixels
// a unit. Levels: body, wing, the dark hand (primaries), marks (spots, band, moustache).
void kestrel(Canvas& c, double cx, double top, double scale, int body, int wing, int hand,
             int marks, bool detail) {
    auto P = [&](double x, double y) { return Point{cx + x * scale, top + y * scale}; };
    // Tail: flaring from the body, rounded end, dark band, light tip.
    c.poly({P(-2.6, 19), P(2.6, 19), P(7, 33), P(5.5, 37), P(0, 38.2), P(-5.5, 37), P(-7, 33)},
           wing);
    c.poly({P(-6.7, 32), P(6.7, 32), P(7, 34.2), P(-7, 34.2)}, marks);
    c.poly({P(-7, 34.2), P(7, 34.2), P(5.5, 37), P(0, 38.2), P(-5.5, 37)}, body);
    for (int side : {-1, 1}) {
        auto S = [&](double x, double y) { return P(side * x, y); };
        // Arm and hand, raised: leading edge out to the wrist, the hand swept back to a tip.
        c.poly({S(2.5, 10), S(9, 7), S(16, 4.6), S(23, 3.0), S(30.5, 2.0), S(27.5, 6.0),
                S(21.5, 9.6), S(13, 13.8), S(3.5, 18.5)},
               wing);
        c.poly({S(20, 3.5), S(23, 3.0), S(30.5, 2.0), S(27.5, 6.0), S(22.5, 9.0)}, hand);
        // The feathers of the hand, a light line between each.
        for (int f = 0; f < 2; ++f) {
            c.band(S(22.8 + f * 2.4, 8.8 - f * 1.1), S(27 + f * 1.6, 4.0 - f * 0.5), 0.45 * scale,
                   wing);
        }
        if (!detail) {
            continue;
        }
        // Spots on the inner wing.
        for (auto [sx, sy] :
             {std::pair{8.0, 10.0}, {12.0, 8.6}, {16.0, 7.2}, {11.0, 12.2}, {15.5, 10.4}}) {
            const Point q = S(sx, sy);
            c.ellipse(q.x, q.y, 0.75 * scale, 0.6 * scale, marks);
        }
    }
    // Body: broad chest narrowing to the tail; the head.
    c.poly({P(-3.6, 7.5), P(3.6, 7.5), P(5, 10.5), P(4.6, 15), P(2.8, 20.5), P(-2.8, 20.5),
            P(-4.6, 15), P(-5, 10.5)},
           body);
    c.ellipse(cx, top + 5.2 * scale, 3.6 * scale, 3.7 * scale, body);
    if (!detail) {
        return;
    }
    // Spotted breast, dark moustaches, hooked beak.
    for (auto [sx, sy] : {std::pair{-2.0, 11.0},
                          {2.0, 11.6},
                          {0.0, 13.2},
                          {-2.6, 14.6},
                          {2.4, 15.2},
                          {-0.8, 17.0},
                          {1.2, 18.4}}) {
        c.set(static_cast<int>(cx + sx * scale), static_cast<int>(top + sy * scale), marks);
    }
    c.poly({P(-2.6, 5.2), P(-1.6, 5.2), P(-1.7, 8.6), P(-2.6, 8)}, marks);
    c.poly({P(2.6, 5.2), P(1.6, 5.2), P(1.7, 8.6), P(2.6, 8)}, marks);
    c.poly({P(-0.9, 6.8), P(0.9, 6.8), P(0, 9.2)}, hand);
}

Canvas unused_image() {
    Canvas c(64, 57);
    kestrel(c, 32, 9, 1.0, 3, 2, 1, 0, true);
    return c;
}

// The emblem's shield in its own units (50 wide, 44 high): straight sides, then curving in to
// a point at the bottom. The shape is convex.
bool inside_shield(double x, double y) {
    if (y < 1 || y > 43.6) {
        return false;
    }
    const double t = std::max(0.0, (y - 21) / 22.6);
    const double half = 24 * std::pow(std::cos(t * 1.5708), 0.75);
    return std::fabs(x - 25) <= half;
}

// The kestrel of the emblem, drawn into a canvas whose emblem unit is `scale` pixels and
// whose emblem origin lies `dy` units down.
void emblem_bird(Canvas& c, double scale, double dy) {
    kestrel(c, 25 * scale, (6 + dy) * scale, 0.72 * scale, 3, 3, 3, 0, false);
}

// The emblem: a shield with a kestrel in light grey on black. Level 3 stands for colour 15,
// level 0 for colour 12.
Canvas emblem() {
    Canvas c(50, 44, 0);
    // The shield with a border two pixels wide all round.
    const auto inside = inside_shield;
    for (int y = 0; y < 44; ++y) {
        for (int x = 0; x < 50; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            if (!inside(px, py)) {
                continue;
            }
            bool edge = false;
            for (int dy = -2; dy <= 2 && !edge; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    if (dx * dx + dy * dy <= 4 && !inside(px + dx, py + dy)) {
                        edge = true;
                        break;
                    }
                }
            }
            c.set(x, y, edge ? 3 : 0);
        }
    }
    Canvas bird(50, 44);
    emblem_bird(bird, 1.0, 0);
    c.draw(bird, 0, 0);
    return c;
}

// The sizes of the application icon.
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// The emblem as the application icon: SIZE x SIZE pixels, the shield centred and transparent
// around it, in the game's colours 12 and 15. Drawn at four times the size and averaged down,
// so the edges are smooth; the border is two emblem units wide but never thinner than one
// icon pixel.
Picture emblem_icon(int size) {
    constexpr int kSamples = 4;
    const int n = size * kSamples;
    const double scale = static_cast<double>(n) / 50;  // pixels of the big canvas a unit
    const double dy = (50 - 44) / 2.0;                 // centres the shield vertically
    const double border = std::max(2.0, 50.0 / size);
    Canvas c(n, n);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const double ux = (x + 0.5) / scale, uy = (y + 0.5) / scale - dy;
            if (!inside_shield(ux, uy)) {
                continue;
            }
            // The shield is convex: a point lies within `border` of its outline exactly when
            // the circle of that radius around it leaves the shield.
            bool edge = false;
            for (int k = 0; k < 32 && !edge; ++k) {
                const double a = k * (2 * 3.14159265358979 / 32);
                edge = !inside_shield(ux + border * std::cos(a), uy + border * std::sin(a));
            }
            c.set(x, y, edge ? 3 : 0);
        }
    }
    Canvas bird(n, n);
    emblem_bird(bird, scale, dy);
    c.draw(bird, 0, 0);

    const uint32_t colours[4] = {pimtool::game_colour(12), 0, 0, pimtool::game_colour(15)};
    Picture icon(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int covered = 0;
            int sum[3] = {0, 0, 0};
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const int level = c.get(x * kSamples + sx, y * kSamples + sy);
                    if (level == kClear) {
                        continue;
                    }
                    ++covered;
                    for (int ch = 0; ch < 3; ++ch) {
                        sum[ch] += (colours[level] >> (16 - 8 * ch)) & 0xFF;
                    }
                }
            }
            uint8_t* px = icon.at(x, y);
            for (int ch = 0; ch < 3 && covered > 0; ++ch) {
                px[ch] = static_cast<uint8_t>((sum[ch] + covered / 2) / covered);
            }
            px[3] = static_cast<uint8_t>((covered * 255 + kSamples * kSamples / 2) /
                                         (kSamples * kSamples));
        }
    }
    return icon;
}

// The emblem in the graphics library's get-image form: width - 1, height - 1 (16-bit, little
// endian), then per row the bytes of planes 0, 1, 2 and 3, (width + 7) / 8 each.
std::string logo_header(const Canvas& e) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(e.width() - 1), 0,
                                  static_cast<uint8_t>(e.height() - 1), 0};
    const int row_bytes = (e.width() + 7) / 8;
    for (int y = 0; y < e.height(); ++y) {
        for (int plane = 0; plane < 4; ++plane) {
            for (int b = 0; b < row_bytes; ++b) {
                uint8_t v = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = b * 8 + bit;
                    const int colour = x < e.width() ? (e.get(x, y) == 3 ? 15 : 12) : 0;
                    if ((colour >> plane) & 1) {
                        v |= static_cast<uint8_t>(0x80 >> bit);
                    }
                }
                bytes.push_back(v);
            }
        }
    }
    std::string s =
        "// Generated by kv_artgen (data/artgen.cpp): the emblem drawn in the top-right corner,\n"
        "// 50 x 44 pixels in colours 12 and 15, in the graphics library's get-image form.\n"
        "#pragma once\n\n#include <cstdint>\n\nnamespace kv_data {\n\n"
        "inline constexpr uint8_t kLogoImage[] = {";
    for (size_t i = 0; i < bytes.size(); ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X,", bytes[i]);
        s += (i % 14 == 0 ? "\n    " : " ");
        s += hex;
    }
    s += "\n};\n\n}  // namespace kv_data\n";
    return s;
}

// ---- Preview --------------------------------------------------------------------------------

// A mock screen in the game's colours: `levels` is the picture layer, and `over` holds
// foreground colours (white 0, red 4, cyan 8) drawn on top, -1 where nothing is.
Picture compose(const Canvas& levels, const std::vector<int>& over) {
    Picture p(640, 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const int o = over[static_cast<size_t>(y) * 640 + x];
            const int colour = o >= 0 ? o : 12 + std::max(0, levels.get(x, y));
            const uint32_t rgb = pimtool::game_colour(colour);
            uint8_t* px = p.at(x, y);
            px[0] = static_cast<uint8_t>(rgb >> 16);
            px[1] = static_cast<uint8_t>(rgb >> 8);
            px[2] = static_cast<uint8_t>(rgb);
            px[3] = 255;
        }
    }
    return p;
}

// A blocky stand-in for the game's text: 5 x 7 capitals scaled up, with a black edge.
void mock_text(std::vector<int>& over, Canvas& levels, const std::string& text, int x, int y,
               int scale, int colour) {
    static const std::array<const char*, 7> kRows[] = {
        {"1...1", "1..1.", "1.1..", "11...", "1.1..", "1..1.", "1...1"},  // K
        {"11111", "1....", "1....", "1111.", "1....", "1....", "11111"},  // E
        {".1111", "1....", "1....", ".111.", "....1", "....1", "1111."},  // S
        {"11111", "..1..", "..1..", "..1..", "..1..", "..1..", "..1.."},  // T
        {"1111.", "1...1", "1...1", "1111.", "1.1..", "1..1.", "1...1"},  // R
        {".111.", "1...1", "1...1", "1...1", "1...1", "1...1", ".111."},  // O
        {"1...1", "1...1", "1...1", "1...1", "1...1", ".1.1.", "..1.."},  // V
        {".111.", "1...1", "1...1", "11111", "1...1", "1...1", "1...1"},  // A
    };
    const std::string letters = "KESTROVA";
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t g = letters.find(text[i]);
        if (g == std::string::npos) {
            continue;
        }
        for (int gy = 0; gy < 7; ++gy) {
            for (int gx = 0; gx < 5; ++gx) {
                if (kRows[g][gy][gx] != '1') {
                    continue;
                }
                const int x0 = x + static_cast<int>(i) * 6 * scale + gx * scale;
                const int y0 = y + gy * scale;
                for (int py = y0 - 1; py <= y0 + scale; ++py) {  // the edge: black
                    for (int px = x0 - 1; px <= x0 + scale; ++px) {
                        if (px >= 0 && px < 640 && py >= 0 && py < 480 &&
                            over[static_cast<size_t>(py) * 640 + px] < 0) {
                            levels.set(px, py, 0);
                        }
                    }
                }
                for (int py = y0; py < y0 + scale; ++py) {
                    for (int px = x0; px < x0 + scale; ++px) {
                        over[static_cast<size_t>(py) * 640 + px] = colour;
                    }
                }
            }
        }
    }
}

void write_previews(const std::string& dir, const Canvas& field, const Canvas& open,
                    const std::vector<Canvas>& targets, const std::vector<Canvas>& ltr,
                    const std::vector<Canvas>& rtl, const Canvas& logo) {
    // The battlefield with the nine sites of a three-button mouse.
    Canvas f = field;
    std::vector<int> over(640 * 480, -1);
    const int slot_w = 639 / 9;
    int t = 0;
    for (int i = 0; i < 9; ++i) {
        int x = i * slot_w + slot_w / 2;
        if (i == 0 || i == 4 || i == 8) {  // a base: platform and five missiles, colour 3
            x += i == 4 ? 4 : 0;
            for (int k = 0; k < 3; ++k) {
                for (int dx = -24 + k; dx <= 24 - k; ++dx) {
                    f.set(x + dx, 479 - k, 3);
                }
            }
            for (int mx : {x + 17, x + 8, x, x - 8, x - 17}) {
                const int cols[7][2] = {{3, 4},  {3, 11}, {4, 23}, {5, 25},
                                        {4, 23}, {3, 11}, {3, 4}};
                for (int k = 0; k < 7; ++k) {
                    for (int dy = cols[k][0]; dy <= cols[k][1]; ++dy) {
                        f.set(mx - 3 + k, 479 - dy, 3);
                    }
                }
            }
        } else {  // a ground target, its image drawn byte-aligned with the lead byte
            const Canvas& im = targets[t++ % targets.size()];
            const int w = im.width() + 8;
            f.draw(im, ((x - w / 2) & ~7) + 8, 479 - im.height() + 1);
        }
    }
    f.draw(ltr[0], 120, 150);
    f.draw(rtl[1], 430, 210);
    f.draw(ltr[3], 260, 120);
    f.draw(rtl[2], 520, 250);
    f.draw(logo, 590, 0);
    // Bombs falling with white trails, a missile's red cross and trail, one blast.
    auto line = [&](int x0, int y0, int x1, int y1, int colour) {
        const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int s = 0; s <= n; ++s) {
            const int x = x0 + (x1 - x0) * s / std::max(n, 1);
            const int y = y0 + (y1 - y0) * s / std::max(n, 1);
            over[static_cast<size_t>(y) * 640 + x] = colour;
        }
    };
    line(100, 0, 180, 300, 0);
    line(400, 0, 330, 260, 0);
    line(560, 0, 600, 180, 0);
    line(323, 454, 300, 200, 8);
    for (int d = -4; d <= 4; ++d) {
        over[(330 + d) * 640 + 330 + d] = 4;
        over[(330 + d) * 640 + 330 - d] = 4;
    }
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            if (std::hypot(x - 250, y - 180) < 30) {
                over[static_cast<size_t>(y) * 640 + x] = 0;
            }
        }
    }
    for (int x = 0; x < 168; ++x) {  // the score box outline
        over[x] = 0;
        over[31 * 640 + x] = 0;
    }
    for (int y = 0; y < 32; ++y) {
        over[y * 640] = 0;
        over[y * 640 + 167] = 0;
    }
    pimtool::write_png(dir + "/preview_battlefield.png", compose(f, over));

    Canvas o = open;
    std::vector<int> over2(640 * 480, -1);
    o.draw(logo, 590, 0);
    mock_text(over2, o, "KESTROVAR", 320 - 9 * 6 * 6 / 2, 58, 6, 4);
    mock_text(over2, o, "VERSTO", 320 - 6 * 6 * 2 / 2, 410, 2, 8);
    pimtool::write_png(dir + "/preview_opening.png", compose(o, over2));
}

// Every sprite enlarged five times, over black and over grey, to judge the pixels.
void write_sprite_sheet(const std::string& path, const std::vector<Canvas>& sprites) {
    constexpr int kZoom = 5;
    int width = 8, height = 0;
    for (const Canvas& s : sprites) {
        width += (s.width() + 4) * kZoom;
        height = std::max(height, s.height());
    }
    const int row = (height + 4) * kZoom;
    Picture sheet(width, 2 * row + 8);
    for (int backdrop = 0; backdrop < 2; ++backdrop) {
        int x0 = 4;
        for (const Canvas& s : sprites) {
            for (int y = -2; y < s.height() + 2; ++y) {
                for (int x = -2; x < s.width() + 2; ++x) {
                    int v = s.get(x, y);
                    if (v == kClear) {
                        v = backdrop == 0 ? 0 : 2;
                    }
                    for (int dy = 0; dy < kZoom; ++dy) {
                        for (int dx = 0; dx < kZoom; ++dx) {
                            uint8_t* px = sheet.at(x0 + (x + 2) * kZoom + dx,
                                                   4 + backdrop * row + (y + 2) * kZoom + dy);
                            px[0] = px[1] = px[2] = kLevelGrey[v];
                            px[3] = 255;
                        }
                    }
                }
            }
            x0 += (s.width() + 4) * kZoom;
        }
    }
    pimtool::write_png(path, sheet);
}

void save(const std::string& dir, const std::string& name, const Canvas& c) {
    pimtool::write_png(dir + "/" + name + ".png", c.picture());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "--preview")) {
        std::fprintf(stderr, "usage: kv_artgen OUTDIR [--preview]\n");
        return 1;
    }
    const std::string dir = argv[1];
    try {
        std::filesystem::create_directories(dir);
        const Canvas field = battlefield();
        const Canvas open = opening();
        save(dir, "battlefield", field);
        save(dir, "opening", open);

        const std::vector<std::pair<const char*, Canvas>> targets = {
            {"lighthouse", lighthouse()},       {"hospital", hospital()}, {"radar", radar()},
            {"power_station", power_station()}, {"factory", factory()},   {"city", city()}};
        std::vector<Canvas> target_images;
        for (const auto& [name, image] : targets) {
            save(dir, name, image);
            target_images.push_back(image);
        }

        const std::vector<std::pair<const char*, Canvas>> vehicles = {{"bomber", bomber_picture()},
                                                                      {"transport", transport()},
                                                                      {"fighter", fighter()},
                                                                      {"gunship", gunship()}};
        std::vector<Canvas> ltr, rtl;
        for (const auto& [name, image] : vehicles) {
            save(dir, std::string("ltr_") + name, image);
            save(dir, std::string("rtl_") + name, image.mirrored());
            ltr.push_back(image);
            rtl.push_back(image.mirrored());
        }

        save(dir, "unused", unused_image());
        const Canvas logo = emblem();
        save(dir, "emblem", logo);
        for (int size : kIconSizes) {
            pimtool::write_png(dir + "/icon_" + std::to_string(size) + ".png", emblem_icon(size));
        }
        const std::string header = logo_header(logo);
        std::FILE* f = std::fopen((dir + "/logo_image.h").c_str(), "w");
        if (!f || std::fputs(header.c_str(), f) < 0 || std::fclose(f) != 0) {
            std::fprintf(stderr, "kv_artgen: cannot write %s/logo_image.h\n", dir.c_str());
            return 1;
        }
        if (argc == 3) {
            write_previews(dir, field, open, target_images, ltr, rtl, logo);
            write_sprite_sheet(dir + "/preview_targets.png", target_images);
            write_sprite_sheet(dir + "/preview_vehicles.png", ltr);
            write_sprite_sheet(dir + "/preview_emblems.png", {unused_image(), logo});
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kv_artgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
