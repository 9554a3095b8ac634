// Build-time generator of the graphics library's fonts.
//
//   fontgen BITMAP.psf STROKED.jhf OUTPUT.cpp
//
// Reads an 8 x 8 PC screen font (PSF1 or PSF2, uncompressed, with a Unicode table) and a
// Hershey font in JHF form, and writes a C++ source file defining the tables that
// src/platform/graph/font_data.h declares. A malformed file stops it with a message naming
// the file and the fault, and exit status 1; the output is then not written.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/graph/font_data.h"

namespace {

namespace fd = platform::graph::font_data;

constexpr size_t kMaxInputBytes = 16 << 20;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Failure(path + ": cannot open the file");
    }
    std::string data;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        data.append(buffer, static_cast<size_t>(in.gcount()));
        if (data.size() > kMaxInputBytes) {
            throw Failure(path + ": too large for a font file");
        }
    }
    if (in.bad()) {
        throw Failure(path + ": read error");
    }
    return data;
}

// ---- Bitmap font -------------------------------------------------------------------------

// Unicode code point of every code page 437 character; 0-31 are the PC's graphic symbols.
constexpr std::array<uint16_t, 256> kCodePage437 = [] {
    std::array<uint16_t, 256> t{};
    constexpr uint16_t low[32] = {
        0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
        0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
        0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    };
    constexpr uint16_t high[128] = {
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
        0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
        0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
        0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
        0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
        0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
        0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
        0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
        0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
        0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
        0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
        0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
    };
    for (int c = 0; c < 32; ++c) {
        t[c] = low[c];
    }
    for (int c = 32; c < 127; ++c) {
        t[c] = static_cast<uint16_t>(c);
    }
    t[127] = 0x2302;
    for (int c = 128; c < 256; ++c) {
        t[c] = high[c - 128];
    }
    return t;
}();

uint32_t le32(const std::string& d, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}

struct Bitmap {
    std::array<std::array<uint8_t, 8>, 256> rows{};
    std::vector<int> missing;  // codes 128-255 the font has no glyph for
};

// Code point -> glyph number, from the font's Unicode table. Only single code points count;
// sequences (combining forms) are skipped.
using UnicodeMap = std::map<uint32_t, uint32_t>;

void add_mapping(UnicodeMap& map, uint32_t code_point, uint32_t glyph) {
    map.emplace(code_point, glyph);  // the first glyph that claims a code point keeps it
}

UnicodeMap psf1_table(const std::string& d, size_t at, uint32_t glyphs, const std::string& path) {
    UnicodeMap map;
    for (uint32_t g = 0; g < glyphs; ++g) {
        bool in_sequence = false;
        for (;;) {
            if (at + 2 > d.size()) {
                throw Failure(path + ": the Unicode table ends inside the entry of glyph " +
                              std::to_string(g));
            }
            uint32_t v = static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8;
            at += 2;
            if (v == 0xFFFF) {
                break;
            }
            if (v == 0xFFFE) {
                in_sequence = true;
            } else if (!in_sequence) {
                add_mapping(map, v, g);
            }
        }
    }
    return map;
}

UnicodeMap psf2_table(const std::string& d, size_t at, uint32_t glyphs, const std::string& path) {
    UnicodeMap map;
    for (uint32_t g = 0; g < glyphs; ++g) {
        bool in_sequence = false;
        for (;;) {
            if (at >= d.size()) {
                throw Failure(path + ": the Unicode table ends inside the entry of glyph " +
                              std::to_string(g));
            }
            uint8_t b = static_cast<uint8_t>(d[at]);
            if (b == 0xFF) {
                ++at;
                break;
            }
            if (b == 0xFE) {
                ++at;
                in_sequence = true;
                continue;
            }
            // One UTF-8 encoded code point.
            int extra = b < 0x80             ? 0
                        : (b & 0xE0) == 0xC0 ? 1
                        : (b & 0xF0) == 0xE0 ? 2
                        : (b & 0xF8) == 0xF0 ? 3
                                             : -1;
            if (extra < 0 || at + 1 + extra > d.size()) {
                throw Failure(path + ": bad UTF-8 in the Unicode table entry of glyph " +
                              std::to_string(g));
            }
            uint32_t v = extra == 0 ? b : b & (0x3F >> extra);
            for (int i = 1; i <= extra; ++i) {
                uint8_t c = static_cast<uint8_t>(d[at + i]);
                if ((c & 0xC0) != 0x80) {
                    throw Failure(path + ": bad UTF-8 in the Unicode table entry of glyph " +
                                  std::to_string(g));
                }
                v = v << 6 | (c & 0x3F);
            }
            at += 1 + extra;
            if (!in_sequence) {
                add_mapping(map, v, g);
            }
        }
    }
    return map;
}

Bitmap read_psf(const std::string& path) {
    const std::string d = read_whole(path);
    uint32_t glyphs = 0, height = 0, width = 0, bytes_per_glyph = 0;
    size_t glyph_start = 0;
    bool has_table = false, psf2 = false;
    if (d.size() >= 4 && static_cast<uint8_t>(d[0]) == 0x36 && static_cast<uint8_t>(d[1]) == 0x04) {
        uint8_t mode = static_cast<uint8_t>(d[2]);
        glyphs = (mode & 0x01) ? 512 : 256;
        has_table = (mode & 0x02) != 0;
        height = static_cast<uint8_t>(d[3]);
        width = 8;
        bytes_per_glyph = height;
        glyph_start = 4;
    } else if (d.size() >= 32 && le32(d, 0) == 0x864AB572) {
        psf2 = true;
        uint32_t header = le32(d, 8);
        has_table = (le32(d, 12) & 1) != 0;
        glyphs = le32(d, 16);
        bytes_per_glyph = le32(d, 20);
        height = le32(d, 24);
        width = le32(d, 28);
        if (header < 32 || header > d.size()) {
            throw Failure(path + ": the PSF2 header size is impossible");
        }
        glyph_start = header;
        if (glyphs == 0 || glyphs > 65536) {
            throw Failure(path + ": the PSF2 glyph count " + std::to_string(glyphs) +
                          " is impossible");
        }
    } else {
        throw Failure(path + ": not a PC screen font (no PSF1 or PSF2 magic number)" +
                      std::string(d.size() >= 2 && d[0] == '\x1f' && d[1] == '\x8b'
                                      ? "; it is gzip-compressed, decompress it first"
                                      : ""));
    }
    if (width != 8 || height != 8 || bytes_per_glyph != 8) {
        throw Failure(path + ": the glyphs are " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels; an 8 x 8 font is needed");
    }
    size_t glyph_end = glyph_start + static_cast<size_t>(glyphs) * bytes_per_glyph;
    if (glyph_end > d.size()) {
        throw Failure(path + ": the file ends inside its glyphs (" + std::to_string(glyphs) +
                      " glyphs expected)");
    }
    if (!has_table) {
        throw Failure(path + ": the font has no Unicode table, so its glyph order is unknown");
    }
    UnicodeMap map =
        psf2 ? psf2_table(d, glyph_end, glyphs, path) : psf1_table(d, glyph_end, glyphs, path);

    Bitmap out;
    for (int code = 0; code < 256; ++code) {
        uint32_t cp = kCodePage437[code];
        auto it = map.find(cp);
        if (it == map.end() && cp == 0x00A0) {
            it = map.find(0x20);  // no-break space drawn as a space
        }
        if (it == map.end()) {
            if (code >= 32 && code <= 126) {
                throw Failure(path + ": the font has no glyph for '" +
                              std::string(1, static_cast<char>(code)) + "' (ASCII " +
                              std::to_string(code) + ")");
            }
            if (code >= 128) {
                out.missing.push_back(code);
            }
            continue;  // blank
        }
        for (int r = 0; r < 8; ++r) {
            out.rows[code][r] = static_cast<uint8_t>(d[glyph_start + it->second * 8 + r]);
        }
    }
    return out;
}

// ---- Stroked font ------------------------------------------------------------------------

struct Vertex {
    int x, y;
    bool pen_up;
};

struct Glyph {
    int number = 0;
    int left = 0, right = 0;
    std::vector<Vertex> vertices;
};

// Reads the JHF records in file order. A record is a 5-character glyph number, a
// 3-character vertex count and that many pairs of coordinate characters (offsets from 'R');
// the first pair holds the left and right margins and " R" lifts the pen. A record may run
// on over several lines.
std::vector<Glyph> read_jhf(const std::string& path) {
    const std::string d = read_whole(path);
    std::vector<Glyph> glyphs;
    size_t at = 0;
    int line = 1;
    auto where = [&](int l) { return path + ":" + std::to_string(l) + ": "; };
    // The next character of the record, line breaks inside a record skipped.
    auto next = [&](int record_line, const char* what) -> char {
        while (at < d.size() && (d[at] == '\n' || d[at] == '\r')) {
            if (d[at] == '\n') {
                ++line;
            }
            ++at;
        }
        if (at >= d.size()) {
            throw Failure(where(record_line) + "the file ends inside a glyph record (" + what +
                          ")");
        }
        char c = d[at++];
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            throw Failure(where(line) + "unexpected byte " +
                          std::to_string(static_cast<unsigned char>(c)) + " in a glyph record");
        }
        return c;
    };
    auto number_field = [&](int width, int record_line, const char* what) {
        std::string field;
        for (int i = 0; i < width; ++i) {
            field += next(record_line, what);
        }
        size_t s = field.find_first_not_of(' ');
        if (s == std::string::npos ||
            field.find_first_not_of("0123456789", s) != std::string::npos) {
            throw Failure(where(record_line) + "the " + what + " field \"" + field +
                          "\" is not a number");
        }
        return std::stoi(field.substr(s));
    };

    for (;;) {
        // Skip blank lines between records.
        while (at < d.size() && (d[at] == '\n' || d[at] == '\r' || d[at] == ' ' || d[at] == '\t')) {
            // Only a line holding nothing but blanks is skipped; a record starts with blanks too.
            size_t eol = d.find('\n', at);
            std::string rest =
                d.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
            if (rest.find_first_not_of(" \t\r") != std::string::npos) {
                break;
            }
            if (eol == std::string::npos) {
                at = d.size();
            } else {
                at = eol + 1;
                ++line;
            }
        }
        if (at >= d.size()) {
            break;
        }
        const int record_line = line;
        Glyph g;
        g.number = number_field(5, record_line, "glyph number");
        int count = number_field(3, record_line, "vertex count");
        if (count < 1) {
            throw Failure(where(record_line) + "glyph " + std::to_string(g.number) +
                          " has no margin pair (vertex count 0)");
        }
        for (int i = 0; i < count; ++i) {
            char cx = next(record_line, "coordinates");
            char cy = next(record_line, "coordinates");
            if (i == 0) {
                g.left = cx - 'R';
                g.right = cy - 'R';
            } else if (cx == ' ' && cy == 'R') {
                g.vertices.push_back({0, 0, true});
            } else {
                g.vertices.push_back({cx - 'R', cy - 'R', false});
            }
        }
        // The rest of the line must be empty.
        while (at < d.size() && d[at] != '\n') {
            if (d[at] != ' ' && d[at] != '\r' && d[at] != '\t') {
                throw Failure(where(line) + "glyph " + std::to_string(g.number) +
                              " has more coordinates than its vertex count " +
                              std::to_string(count) + " says");
            }
            ++at;
        }
        glyphs.push_back(std::move(g));
    }
    return glyphs;
}

struct Stroked {
    std::vector<int> advance;
    std::vector<std::pair<int, int>> ranges;  // first, count
    std::vector<std::array<int, 2>> points;   // x == kPenUp for a pen lift
    int height = 0;
    std::vector<std::string> notes;
};

Stroked build_stroked(const std::string& path) {
    std::vector<Glyph> glyphs = read_jhf(path);
    constexpr int kNeeded = fd::kLastStroked - fd::kFirstStroked + 1;
    if (static_cast<int>(glyphs.size()) < kNeeded) {
        throw Failure(path + ": holds " + std::to_string(glyphs.size()) + " glyphs; " +
                      std::to_string(kNeeded) + " are needed (ASCII 32-126 in order)");
    }
    glyphs.resize(kNeeded);

    Stroked out;
    int top = 0, bottom = 0;
    bool any_ink = false;
    for (Glyph& g : glyphs) {
        int min_x = 0, max_x = 0;
        bool ink = false;
        for (const Vertex& v : g.vertices) {
            if (v.pen_up) {
                continue;
            }
            if (!ink) {
                min_x = max_x = v.x;
            }
            if (!any_ink) {
                top = bottom = v.y;
            }
            ink = any_ink = true;
            min_x = std::min(min_x, v.x);
            max_x = std::max(max_x, v.x);
            top = std::min(top, v.y);
            bottom = std::max(bottom, v.y);
        }
        const int code = fd::kFirstStroked + static_cast<int>(&g - glyphs.data());
        // A margin that cuts into the glyph (one record of rowmant.jhf has its right margin
        // equal to its left) is moved out so that the glyph keeps the gap of its other side.
        if (ink && (g.left > min_x || g.right < max_x)) {
            int old_left = g.left, old_right = g.right;
            if (g.left > min_x) {
                g.left = min_x - std::max(0, g.right - max_x);
            }
            if (g.right < max_x) {
                g.right = max_x + (min_x - g.left);
            }
            out.notes.push_back(path + ": glyph " + std::to_string(g.number) + " ('" +
                                std::string(1, static_cast<char>(code)) + "'): margins " +
                                std::to_string(old_left) + ".." + std::to_string(old_right) +
                                " cut into the glyph; using " + std::to_string(g.left) + ".." +
                                std::to_string(g.right));
        }
        if (g.right < g.left) {
            throw Failure(path + ": glyph " + std::to_string(g.number) + " ('" +
                          std::string(1, static_cast<char>(code)) +
                          "') has its right margin left of its left margin");
        }
        if (g.right - g.left > 250) {
            throw Failure(path + ": glyph " + std::to_string(g.number) + " is too wide");
        }
    }
    if (!any_ink) {
        throw Failure(path + ": no glyph draws anything");
    }
    out.height = bottom - top;
    for (const Glyph& g : glyphs) {
        int first = static_cast<int>(out.points.size());
        bool pen_down = false;
        for (const Vertex& v : g.vertices) {
            if (v.pen_up) {
                // Pen lifts at the start or twice in a row say nothing.
                if (pen_down) {
                    out.points.push_back({fd::kPenUp, fd::kPenUp});
                    pen_down = false;
                }
                continue;
            }
            out.points.push_back({v.x - g.left, v.y - top});
            pen_down = true;
        }
        if (!out.points.empty() && static_cast<int>(out.points.size()) > first &&
            out.points.back()[0] == fd::kPenUp) {
            out.points.pop_back();
        }
        out.advance.push_back(g.right - g.left);
        out.ranges.emplace_back(first, static_cast<int>(out.points.size()) - first);
    }
    if (out.points.size() > 65535) {
        throw Failure(path + ": too many vertices");
    }
    return out;
}

// ---- Output ------------------------------------------------------------------------------

std::string emit(const Bitmap& bitmap, const Stroked& stroked, const std::string& psf_path,
                 const std::string& jhf_path) {
    std::ostringstream o;
    o << "// Generated by tools/fontgen from " << psf_path << " and " << jhf_path
      << ". Do not edit.\n";
    o << "#include \"platform/graph/font_data.h\"\n\n";
    o << "namespace platform::graph::font_data {\n\n";
    if (!bitmap.missing.empty()) {
        o << "// Codes without a glyph in the bitmap font (blank):";
        for (int c : bitmap.missing) {
            o << ' ' << c;
        }
        o << "\n";
    }
    o << "const uint8_t kBitmap[256][8] = {\n";
    char buf[64];
    for (int c = 0; c < 256; ++c) {
        o << "    {";
        for (int r = 0; r < 8; ++r) {
            std::snprintf(buf, sizeof buf, "0x%02X%s", bitmap.rows[c][r], r < 7 ? ", " : "");
            o << buf;
        }
        o << "},  // " << c << "\n";
    }
    o << "};\n\n";
    o << "const int kStrokeHeight = " << stroked.height << ";\n\n";
    o << "const StrokeGlyph kStrokeGlyphs[kLastStroked - kFirstStroked + 1] = {\n";
    for (size_t i = 0; i < stroked.advance.size(); ++i) {
        o << "    {" << stroked.advance[i] << ", " << stroked.ranges[i].first << ", "
          << stroked.ranges[i].second << "},  // " << fd::kFirstStroked + i << "\n";
    }
    o << "};\n\n";
    o << "const StrokePoint kStrokePoints[] = {\n";
    size_t glyph = 0;
    for (size_t i = 0; i < stroked.points.size(); ++i) {
        while (glyph < stroked.ranges.size() &&
               static_cast<size_t>(stroked.ranges[glyph].first) == i) {
            o << "    // " << fd::kFirstStroked + glyph << "\n";
            ++glyph;
        }
        o << "    {" << stroked.points[i][0] << ", " << stroked.points[i][1] << "},\n";
    }
    if (stroked.points.empty()) {
        o << "    {0, 0},\n";
    }
    o << "};\n\n";
    o << "}  // namespace platform::graph::font_data\n";
    return o.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fontgen BITMAP.psf STROKED.jhf OUTPUT.cpp\n");
        return 2;
    }
    try {
        Bitmap bitmap = read_psf(argv[1]);
        Stroked stroked = build_stroked(argv[2]);
        for (const std::string& note : stroked.notes) {
            std::fprintf(stderr, "fontgen: note: %s\n", note.c_str());
        }
        std::string text = emit(bitmap, stroked, argv[1], argv[2]);
        std::string out_path = argv[3];
        std::string tmp_path = out_path + ".tmp";
        {
            std::ofstream out(tmp_path, std::ios::binary | std::ios::trunc);
            if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size()))) {
                throw Failure(tmp_path + ": cannot write the output");
            }
        }
        if (std::rename(tmp_path.c_str(), out_path.c_str()) != 0) {
            std::remove(tmp_path.c_str());
            throw Failure(out_path + ": cannot write the output");
        }
    } catch (const Failure& e) {
        std::fprintf(stderr, "fontgen: error: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fontgen: error: %s\n", e.what());
        return 1;
    }
    return 0;
}
