// Filled polygons: the interior by scan lines (even-odd rule, pixel centres on or inside the
// edges) in the fill colour and copy mode, then the closed outline in the drawing colour, the
// line thickness and the write mode.
#include <algorithm>
#include <vector>

#include "platform/graph/draw.h"

namespace platform::graph {

namespace {

int64_t floor_div(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int64_t ceil_div(int64_t a, int64_t b) {
    return -floor_div(-a, b);
}

// Where an edge crosses a scan line: num / den, den > 0.
struct Crossing {
    int64_t num, den;
};

}  // namespace

void fillpoly(int count, const Point* points) {
    detail::State& s = detail::state();
    if (count < 1 || points == nullptr) {
        s.result = kGrError;
        return;
    }
    std::vector<int64_t> xs(static_cast<size_t>(count)), ys(static_cast<size_t>(count));
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (int i = 0; i < count; ++i) {
        xs[i] = int64_t{s.view.x1} + points[i].x;
        ys[i] = int64_t{s.view.y1} + points[i].y;
        top = std::min(top, ys[i]);
        bottom = std::max(bottom, ys[i]);
    }

    const detail::Rect clip = detail::clip_rect();
    {
        detail::Mask interior(clip);
        std::vector<Crossing> crossings;
        const int64_t from = std::max<int64_t>(top, clip.y1);
        const int64_t to = std::min<int64_t>(bottom, clip.y2);
        for (int64_t y = from; y <= to; ++y) {
            crossings.clear();
            for (int i = 0; i < count; ++i) {
                const int j = (i + 1) % count;
                int64_t x0 = xs[i], y0 = ys[i], x1 = xs[j], y1 = ys[j];
                if (y0 == y1) {
                    continue;  // horizontal edges belong to the outline
                }
                if (y0 > y1) {
                    std::swap(x0, x1);
                    std::swap(y0, y1);
                }
                // Each edge counts from its upper end up to, not including, its lower end, so
                // a vertex shared by two edges counts once or twice as the shape needs.
                if (y < y0 || y >= y1) {
                    continue;
                }
                const int64_t den = y1 - y0;
                crossings.push_back(Crossing{x0 * den + (y - y0) * (x1 - x0), den});
            }
            std::sort(crossings.begin(), crossings.end(), [](const Crossing& a, const Crossing& b) {
                return a.num * b.den < b.num * a.den;
            });
            for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
                const int64_t left = ceil_div(crossings[k].num, crossings[k].den);
                const int64_t right = floor_div(crossings[k + 1].num, crossings[k + 1].den);
                if (left <= right) {
                    interior.add_span(y, left, right);
                }
            }
        }
        interior.flush(detail::fill_value(), 0);
    }

    detail::Mask outline(clip);
    for (int i = 0; i < count; ++i) {
        const int j = (i + 1) % count;
        detail::add_line(outline, xs[i], ys[i], xs[j], ys[j], s.thickness);
    }
    outline.flush(s.color, detail::write_function(s.write_mode));
}

}  // namespace platform::graph
