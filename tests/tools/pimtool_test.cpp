// pimtool: the image-list format, pictures to images and back, the command line, the data
// trailer, and the trailer the build appends to kestrovar.
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pimtool/cli.h"
#include "pimtool/picture.h"
#include "pimtool/pim.h"
#include "pimtool/png_io.h"
#include "pimtool/trailer.h"
#include "support/executable.h"
#include "support/headless_fixture.h"

#ifndef KV_PIMTOOL
#error "KV_PIMTOOL must name the pimtool executable"
#endif
#ifndef KV_ART_DIR
#error "KV_ART_DIR must name the directory of the drawn default pictures"
#endif

namespace {

using pimtool::Error;
using pimtool::FileType;
using pimtool::Image;
using pimtool::ImageList;
using pimtool::Picture;

// Narrows each int to a byte, so the byte tables below can be written as plain int literals.
std::vector<uint8_t> bytes_of(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list) {
        v.push_back(static_cast<uint8_t>(b));
    }
    return v;
}

// Little-endian 16-bit read, sign-extended through int16_t, so the bytes FF FF come back as -1
// rather than 65535.
int get16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<int16_t>(b[at] | b[at + 1] << 8);
}
// Little-endian 32-bit read; the top byte is widened to uint32_t before its shift, so a byte of
// 0x80 or more does not shift into an int's sign bit.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Overwrites two bytes at an existing offset without growing the vector; a negative v such as -1
// is stored as FF FF by the masks.
void put16(std::vector<uint8_t>& b, size_t at, int v) {
    b[at] = static_cast<uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
// Low half first, so the four bytes come out little-endian, matching get32.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, static_cast<int>(v & 0xFFFF));
    put16(b, at + 2, static_cast<int>(v >> 16));
}

// A picture whose pixels are given as levels 0..3, or -1 for transparent.
Picture levels_picture(int w, int h, const std::vector<int>& levels) {
    // Pixels whose level is -1 are left as the Picture constructor made them; the round-trip tests
    // below expect those to come back as transparent.
    Picture p(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int l = levels[static_cast<size_t>(y) * w + x];
            uint8_t* px = p.at(x, y);
            if (l >= 0) {
                // The grey is taken from pimtool's own level table, so a picture built here
                // already holds exactly the greys the packer maps to levels, and a round trip can
                // compare the pixels byte for byte.
                px[0] = px[1] = px[2] = pimtool::kLevelGrey[l];
                px[3] = 255;
            }
        }
    }
    return p;
}

// Every pixel gets the same grey and alpha; the brightness and alpha-threshold cases below use
// one-pixel pictures of this kind.
Picture grey_picture(int w, int h, uint8_t grey, uint8_t alpha = 255) {
    Picture p(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* px = p.at(x, y);
            px[0] = px[1] = px[2] = grey;
            px[3] = alpha;
        }
    }
    return p;
}

// A small image with all five planes, each filled with its own pattern.
Image patterned_image() {
    // Width 20, pitch 3, height 4, all five planes. Each plane holds 13 bytes (3 x 4 plus one
    // spare, as the write test counts them).
    Image im = pimtool::make_image(20, 3, 4, {0, 1, 2, 3, 4});
    for (int p = 0; p < pimtool::kPlaneCount; ++p) {
        for (size_t i = 0; i < im.plane_size(); ++i) {
            // Plane p is filled with p * 40 + i, so plane 0 holds 0..12 and plane 4 holds
            // 160..172. No two planes share a byte value, so a plane written in the wrong place
            // shows up.
            im.planes[p][i] = static_cast<uint8_t>(p * 40 + i);
        }
    }
    return im;
}

// ---- 48-bit reals -------------------------------------------------------------------------

TEST(PimtoolReal48, FileTypesAndVersionHaveTheirStoredBytes) {
    // Each value must encode to exactly the listed six bytes, decode back within 1e-11, and print
    // as the given short text.
    struct Case {
        double value;
        std::vector<uint8_t> bytes;
        const char* text;
    };
    const Case cases[] = {
        {2.1, bytes_of({0x82, 0x66, 0x66, 0x66, 0x66, 0x06}), "2.1"},
        {2.3, bytes_of({0x82, 0x33, 0x33, 0x33, 0x33, 0x13}), "2.3"},
        {2.4, bytes_of({0x82, 0x9A, 0x99, 0x99, 0x99, 0x19}), "2.4"},
        {2.5, bytes_of({0x82, 0x00, 0x00, 0x00, 0x00, 0x20}), "2.5"},
        {2.6, bytes_of({0x82, 0x66, 0x66, 0x66, 0x66, 0x26}), "2.6"},
        {1.2, bytes_of({0x81, 0x9A, 0x99, 0x99, 0x99, 0x19}), "1.2"},
        {-1.5, bytes_of({0x81, 0x00, 0x00, 0x00, 0x00, 0xC0}), "-1.5"},
        {0.0, bytes_of({0, 0, 0, 0, 0, 0}), "0"},
    };
    for (const Case& c : cases) {
        const pimtool::Real48 r = pim_format::to_real48(c.value);
        EXPECT_EQ(std::vector<uint8_t>(r.bytes.begin(), r.bytes.end()), c.bytes) << c.value;
        EXPECT_NEAR(pim_format::from_real48(r), c.value, 1e-11) << c.value;
        EXPECT_EQ(pimtool::real48_text(r), c.text);
    }
    // The version the format writes is the Real48 of 1.2. The check below requires the bytes part
    // to follow the short form 2.30469 and a single space, that is, to begin at index 8.
    EXPECT_EQ(pim_format::to_real48(1.2), pim_format::kPimVersion);
    // A value that prints short but is not stored that way shows its bytes as well.
    EXPECT_EQ(pimtool::real48_text({0x82, 0x33, 0x33, 0x33, 0x33, 0x14}).find("(bytes 82 33"),
              std::string("2.30469").size() + 1);
}

TEST(PimtoolReal48, EveryTypeIsFoundByItsBytesAndItsName) {
    // For each of the five types, the stored bytes and the name both lead back to the type, and
    // the type's decimal text, parsed with strtod, encodes to those same bytes.
    for (FileType t : {FileType::kGeneral, FileType::kBackground, FileType::kLeftToRight,
                       FileType::kRightToLeft, FileType::kGroundTargets}) {
        const pimtool::TypeInfo& info = pimtool::type_info(t);
        EXPECT_EQ(pimtool::type_from_bytes(info.bytes), t);
        EXPECT_EQ(pimtool::type_from_name(info.name), t);
        EXPECT_EQ(pim_format::to_real48(std::strtod(info.value, nullptr)), info.bytes);
    }
    // The upper-case name is accepted here, and the command-line tests below pass the lower-case
    // "ast".
    EXPECT_EQ(pimtool::type_from_name("AST"), FileType::kGroundTargets);
    // Lookups for an unknown name or unknown bytes test false; 2.2 is the Real48 of no type.
    EXPECT_FALSE(pimtool::type_from_name("png"));
    EXPECT_FALSE(pimtool::type_from_bytes(pim_format::to_real48(2.2)));
}

// ---- The file format ------------------------------------------------------------------------

TEST(PimtoolFormat, ListIsWrittenFieldByFieldAndReadBackWhole) {
    // Two images: the patterned one with all planes, and a 9 x 2 one with pitch 3 that holds only
    // some planes, so absent planes can be seen in the output.
    ImageList list;
    list.type = FileType::kGroundTargets;
    list.images.push_back(patterned_image());
    // In the plane order used throughout (mask, colour 0, colour 1, ...), {0, 2} is the mask and
    // colour plane 1; each of its planes holds 3 x 2 + 1 = 7 bytes.
    Image second = pimtool::make_image(9, 2, 3, {0, 2});  // mask and colour plane 1 only
    second.planes[2][5] = 0xAB;
    list.images.push_back(second);

    const std::vector<uint8_t> b = pimtool::write_list(list);
    // Header: type 2.6, version 1.2, count 2.
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 12),
              bytes_of({0x82, 0x66, 0x66, 0x66, 0x66, 0x26, 0x81, 0x9A, 0x99, 0x99, 0x99, 0x19}));
    // The count follows the two 6-byte reals (type, then version), at byte 12; the first record
    // starts at 14.
    EXPECT_EQ(get16(b, 12), 2);
    // First record at 14: sizes at 8, 10, 12, five non-zero handles, then 5 x 13 plane bytes.
    EXPECT_EQ(get16(b, 14 + 8), 20);
    EXPECT_EQ(get16(b, 14 + 10), 3);
    EXPECT_EQ(get16(b, 14 + 12), 4);
    for (int p = 0; p < 5; ++p) {
        // A present plane's handle is written non-zero; the reader below uses the handles to
        // decide which planes follow.
        EXPECT_NE(get32(b, 14 + 14 + 4 * p), 0u) << p;
        EXPECT_EQ(b[14 + 34 + 13 * p], p * 40) << "plane " << p << " starts with its own bytes";
    }
    // Second record: only the handles of planes 0 and 2 are set; its planes follow in order.
    const size_t second_at = 14 + 34 + 5 * 13;
    EXPECT_EQ(get16(b, second_at + 8), 9);
    const uint32_t handles[] = {get32(b, second_at + 14), get32(b, second_at + 18),
                                get32(b, second_at + 22), get32(b, second_at + 26),
                                get32(b, second_at + 30)};
    EXPECT_NE(handles[0], 0u);
    EXPECT_EQ(handles[1], 0u);
    EXPECT_NE(handles[2], 0u);
    EXPECT_EQ(handles[3], 0u);
    EXPECT_EQ(handles[4], 0u);
    // Only the present planes are stored, in order: mask bytes at 113 + 34, then colour plane 1.
    // Its byte 5 is therefore at 113 + 34 + 7 + 5 = 159.
    EXPECT_EQ(b[second_at + 34 + 7 + 5], 0xAB);
    // The file is 113 + 34 + 2 x 7 = 161 bytes and ends there: absent planes take no space.
    EXPECT_EQ(b.size(), second_at + 34 + 2 * 7);

    size_t used = 0;
    std::vector<uint8_t> with_tail = b;
    // A trailing byte is added that the reader must not consume; used must report exactly the
    // list's own 161 bytes.
    with_tail.push_back(0x55);
    const ImageList back = pimtool::read_list(with_tail, &used);
    EXPECT_EQ(used, b.size());
    ASSERT_EQ(back.images.size(), 2u);
    EXPECT_EQ(back.type, FileType::kGroundTargets);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back.images[i].width, list.images[i].width);
        EXPECT_EQ(back.images[i].pitch, list.images[i].pitch);
        EXPECT_EQ(back.images[i].height, list.images[i].height);
        // Whole plane vectors are compared, so an absent plane must come back absent and not as a
        // filled one.
        EXPECT_EQ(back.images[i].planes, list.images[i].planes) << "image " << i;
    }
}

TEST(PimtoolFormat, MalformedListsAreRefusedWithTheReason) {
    ImageList list;
    list.type = FileType::kLeftToRight;
    list.images.push_back(patterned_image());
    const std::vector<uint8_t> good = pimtool::write_list(list);
    // The unchanged list reads without error, so each case below fails only through its own
    // change.
    ASSERT_NO_THROW(pimtool::read_list(good));

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<Case> cases;
    // 13 bytes is one short of the 14-byte header (two reals and the count).
    cases.push_back({"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 13),
                     "too short for an image list: 13 bytes"});
    // Copies the good list with the byte at one offset replaced.
    auto changed = [&](size_t at, int v) {
        std::vector<uint8_t> b = good;
        b[at] = static_cast<uint8_t>(v);
        return b;
    };
    // Offset 5 is the last byte of the type real; one changed byte already makes the type unknown.
    cases.push_back({"one type byte off", changed(5, 0x1A), "unknown file type"});
    std::vector<uint8_t> v13 = good;
    const pimtool::Real48 r13 = pim_format::to_real48(1.3);
    // The version real sits at bytes 6..11, right after the type.
    std::copy(r13.bytes.begin(), r13.bytes.end(), v13.begin() + 6);
    cases.push_back({"version 1.3", v13, "image-list version 1.3; only version 1.2 is read"});
    std::vector<uint8_t> negative = good;
    put16(negative, 12, -1);
    cases.push_back({"negative count", negative, "negative image count -1"});
    std::vector<uint8_t> two = good;
    // The count says two images but only one record follows, so the reader runs out while reading
    // the second one.
    put16(two, 12, 2);
    cases.push_back({"count beyond the data", two, "image 2 of 2: the file ends inside its"});
    // Dropping only the last byte cuts into plane 4, the last one stored.
    cases.push_back({"plane cut short", std::vector<uint8_t>(good.begin(), good.end() - 1),
                     "image 1 of 1: the file ends inside plane 4"});
    std::vector<uint8_t> narrow = good;
    // Width 32 needs 32 div 8 = 4 bytes a row, one more than the record's pitch of 3.
    put16(narrow, 14 + 8, 32);  // 32 div 8 = 4 > pitch 3
    cases.push_back({"pitch too small", narrow, "pitch 3 is too small for width 32"});
    std::vector<uint8_t> huge = good;
    // Pitch 1000 and height 70 make a plane of 70,000 bytes, above the 65,535 limit that
    // SizesFollowTheGamesPitchRule shows.
    put16(huge, 14 + 10, 1000);
    put16(huge, 14 + 12, 70);
    cases.push_back({"plane of 64 KB", huge, "a plane must stay below 64 KB"});
    std::vector<uint8_t> minus = good;
    // -4 is stored as FC FF; the reader treats the field as signed and refuses it.
    put16(minus, 14 + 12, -4);
    cases.push_back({"negative height", minus, "must each lie in 0..32767"});

    // Each case must throw Error carrying its text; returning normally counts as a failure.
    for (const Case& c : cases) {
        try {
            pimtool::read_list(c.bytes);
            ADD_FAILURE() << c.what << ": read";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << ": " << e.what();
        }
    }
}

// Two sources alternate: even rounds damage the list, odd rounds damage a trailer built from one
// small block per trailer type.
TEST(PimtoolFormat, DamagedFilesAreReadOrRefusedNeverOverrun) {
    // Random damage to a list and to a trailer: every read either succeeds within the bytes
    // it was given or throws Error (the sanitizer build watches the reads).
    ImageList list;
    list.type = FileType::kGroundTargets;
    list.images.push_back(patterned_image());
    list.images.push_back(pimtool::make_image(24, 3, 5, {0, 1, 2}));
    std::vector<std::vector<uint8_t>> blocks;
    for (FileType t : pimtool::kTrailerTypes) {
        ImageList block;
        block.type = t;
        block.images.push_back(pimtool::make_image(16, 2, 3, {0, 1, 2}));
        blocks.push_back(pimtool::write_list(block));
    }
    const std::vector<uint8_t> sources[] = {pimtool::write_list(list),
                                            pimtool::build_trailer(blocks)};
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator, so every run damages the same bytes in the same
    // way; the low 8 bits of the state are dropped from each draw.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int lists_refused = 0, trailers_refused = 0;
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> b = sources[round % 2];
        // One to four bytes are overwritten, each at a random position with a random value.
        const int hits = 1 + static_cast<int>(next() % 4);
        for (int h = 0; h < hits; ++h) {
            b[next() % b.size()] = static_cast<uint8_t>(next());
        }
        // One round in three also truncates the damaged buffer to a random length from 0 to its
        // full size.
        if (next() % 3 == 0) {
            b.resize(next() % (b.size() + 1));
        }
        // Exactly the damaged bytes on the heap, so that reading past them is caught.
        const std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(b.size(), 1)]);
        std::copy(b.begin(), b.end(), exact.get());
        try {
            size_t used = 0;
            // The raw-pointer overload is used so the reader sees only the exact allocation; used
            // must stay within it.
            pimtool::read_list(exact.get(), b.size(), &used);
            EXPECT_LE(used, b.size());
        } catch (const Error&) {
            // Both readers run on every buffer, but each counter counts only rounds of its own
            // source: lists on even rounds, trailers on odd ones.
            lists_refused += round % 2 == 0;
        }
        try {
            for (const pimtool::TrailerBlock& block : pimtool::walk_trailer(b)) {
                EXPECT_LE(block.start + block.length, b.size());
            }
        } catch (const Error&) {
            trailers_refused += round % 2;
        }
    }
    // Some damage hits only plane bytes and reads fine; the rest is refused.
    EXPECT_GT(lists_refused, 200);
    EXPECT_LT(lists_refused, 2000);
    EXPECT_GT(trailers_refused, 200);
    EXPECT_LT(trailers_refused, 2000);
}

// An empty string means the sizes are accepted. The rule, as the cases show: width div 8 may not
// exceed the pitch, and a plane of pitch x height + 1 bytes must stay below 64 KB.
TEST(PimtoolFormat, SizesFollowTheGamesPitchRule) {
    // 72 div 8 = 9 and 79 div 8 = 9 both fit pitch 9; 80 div 8 = 10 does not; 72 needs 9 and pitch
    // 8 is too small.
    EXPECT_EQ(pimtool::size_problem(72, 9, 10), "");
    EXPECT_EQ(pimtool::size_problem(79, 9, 10), "");
    EXPECT_NE(pimtool::size_problem(80, 9, 10), "");
    EXPECT_NE(pimtool::size_problem(72, 8, 10), "");
    EXPECT_EQ(pimtool::size_problem(640, 80, 160), "");
    // 2 x 32767 + 1 = 65,535 bytes is the largest plane allowed.
    EXPECT_EQ(pimtool::size_problem(16, 2, 32767), "");  // 65,535 bytes a plane
    // 3 x 21845 + 1 = 65,536 crosses the limit, and height 32768 lies outside 0..32767.
    EXPECT_NE(pimtool::size_problem(16, 3, 21845), "");  // 65,536
    EXPECT_NE(pimtool::size_problem(16, 2, 32768), "");
    // make_image applies the same rule and throws instead of building an image the game could not
    // use.
    EXPECT_THROW(pimtool::make_image(80, 9, 1, {0}), Error);
}

// ---- Pictures and images --------------------------------------------------------------------

TEST(PimtoolPicture, SpriteGainsALeadByteAndComesBackExactlyWithEveryDithering) {
    // 10 x 3: all four greys, transparent pixels, a pixel in the last bit of a byte.
    const std::vector<int> levels = {0,  1,  2, 3, -1, 3, 2, 1, 0,  3,   //
                                     -1, -1, 3, 3, 2,  2, 1, 1, 0,  -1,  //
                                     3,  2,  1, 0, 0,  1, 2, 3, -1, 2};
    // Levels are chosen so every pixel is already one of the four greys; dithering then has no
    // error to spread and every mode must give the same planes.
    const Picture pic = levels_picture(10, 3, levels);
    for (pimtool::Dither d :
         {pimtool::Dither::kFloydSteinberg, pimtool::Dither::kOrdered, pimtool::Dither::kNone}) {
        {
            SCOPED_TRACE(static_cast<int>(d));
            pimtool::PackOptions o;
            o.dither = d;
            // The sprite gains eight blank columns at the left: width 10 + 8 = 18, and 18 pixels
            // need pitch 3.
            const Image im = pimtool::sprite_from_picture(pic, o);
            EXPECT_EQ(im.width, 18);
            EXPECT_EQ(im.pitch, 3);
            EXPECT_EQ(im.height, 3);
            // Only the mask and colour planes 0 and 1 are made; colour planes 2 and 3 stay absent.
            EXPECT_TRUE(im.has(0) && im.has(1) && im.has(2));
            EXPECT_FALSE(im.has(3) || im.has(4));
            EXPECT_TRUE(pimtool::lead_byte_blank(im));
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < 10; ++x) {
                    const int l = levels[static_cast<size_t>(y) * 10 + x];
                    // Picture column x lands at image column x + 8. The mask bit is set for every
                    // opaque pixel, even black (level 0); the colour bits are the level's two
                    // bits, and transparent pixels get none.
                    EXPECT_EQ(im.bit(0, x + 8, y), l >= 0) << x << "," << y;
                    EXPECT_EQ(im.bit(1, x + 8, y), l > 0 && (l & 1)) << x << "," << y;
                    EXPECT_EQ(im.bit(2, x + 8, y), l > 0 && (l & 2)) << x << "," << y;
                }
            }
            // Plane 0 holds 3 x 3 + 1 = 10 bytes; the last one lies past the rows and must stay
            // zero.
            EXPECT_EQ(im.planes[0].back(), 0) << "the spare byte stays zero";
            // Passing true drops the lead byte again, so the picture comes back 10 pixels wide and
            // must match the input exactly, transparency included.
            const Picture back = pimtool::picture_from_image(im, true);
            ASSERT_EQ(back.width, 10);
            EXPECT_EQ(back.rgba, pic.rgba);
        }
    }
}

TEST(PimtoolPicture, GreysBetweenLevelsAreDitheredToTheirAverage) {
    // 99 lies half-way between the greys 73 and 125.
    const Picture mid = grey_picture(32, 32, 99);
    struct Case {
        pimtool::Dither dither;
        double low, high;  // range of the mean level
        bool mixed;
    };
    const Case cases[] = {{pimtool::Dither::kFloydSteinberg, 1.45, 1.55, true},
                          {pimtool::Dither::kOrdered, 1.45, 1.55, true},
                          {pimtool::Dither::kNone, 1.0, 2.0, false}};
    for (const Case& c : cases) {
        pimtool::PackOptions o;
        o.dither = c.dither;
        // grey_levels gives one level (0..3) per pixel, or -1 for a transparent one.
        const std::vector<int> l = pimtool::grey_levels(mid, o);
        double sum = 0;
        bool ones = false, twos = false;
        for (int v : l) {
            sum += v;
            ones |= v == 1;
            twos |= v == 2;
            // Whatever the dithering, only the two neighbouring levels may appear.
            EXPECT_TRUE(v == 1 || v == 2) << v;
        }
        const double mean = sum / l.size();
        EXPECT_GE(mean, c.low);
        EXPECT_LE(mean, c.high);
        // Both dithering modes must mix 1s and 2s; without dithering all pixels round to a single
        // level, anywhere in 1..2.
        EXPECT_EQ(ones && twos, c.mixed);
    }
    // Brightness above the lightest grey is that grey; stretched, white is.
    pimtool::PackOptions none;
    none.dither = pimtool::Dither::kNone;
    // Without stretching, 200 is beyond the lightest grey 174 and clamps to level 3.
    EXPECT_EQ(pimtool::grey_levels(grey_picture(1, 1, 200), none)[0], 3);
    pimtool::PackOptions stretched = none;
    stretched.stretch = true;
    // Stretched, brightness spans 0..255 over levels 0..3: 200 x 3 / 255 = 2.35 rounds to 2, 255
    // gives 3, and 40 gives 0.47, which rounds to 0.
    EXPECT_EQ(pimtool::grey_levels(grey_picture(1, 1, 200), stretched)[0], 2);  // 2.35
    EXPECT_EQ(pimtool::grey_levels(grey_picture(1, 1, 255), stretched)[0], 3);
    EXPECT_EQ(pimtool::grey_levels(grey_picture(1, 1, 40), stretched)[0], 0);  // 0.47
    // Colour counts by its brightness: pure red (luma 76) is nearest the dark grey 73.
    Picture red(1, 1);
    // Only red and alpha are set here; brightness weighs red at about 0.3, so 255 gives 76, nearer
    // 73 (level 1) than 0.
    red.at(0, 0)[0] = 255;
    red.at(0, 0)[3] = 255;
    EXPECT_EQ(pimtool::grey_levels(red, none)[0], 1);
    // Alpha 127 is transparent, 128 opaque.
    EXPECT_EQ(pimtool::grey_levels(grey_picture(1, 1, 174, 127), none)[0], -1);
    EXPECT_EQ(pimtool::grey_levels(grey_picture(1, 1, 174, 128), none)[0], 3);
}

TEST(PimtoolPicture, TransparentPixelsPassNoDitherErrorOn) {
    // Level position 1.5 everywhere, pixel 1 transparent: pixel 0 rounds up to 2 and owes
    // 0.5; the share meant for pixel 1 is dropped there, so pixel 2 starts clean and rounds
    // up as well, and only pixel 3 pays (1.5 - 7/32 rounds down).
    Picture p = grey_picture(4, 1, 99);
    p.at(1, 0)[3] = 0;
    // Default options are used; the expected levels follow the trace in the comment above, where
    // the transparent pixel stops the error from passing on.
    const std::vector<int> l = pimtool::grey_levels(p, pimtool::PackOptions{});
    EXPECT_EQ(l, (std::vector<int>{2, -1, 2, 1}));
}

TEST(PimtoolPicture, BackgroundBecomesThreeStripesAndComesBackExactly) {
    std::vector<int> levels(640 * 480);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            // Levels change every 7 columns and every 5 rows, so all four levels appear in every
            // stripe and the stripe borders at rows 160 and 320 cut through the pattern.
            levels[static_cast<size_t>(y) * 640 + x] = (x / 7 + y / 5) % 4;
        }
    }
    Picture pic = levels_picture(640, 480, levels);
    // A transparent pixel cannot be kept in a background, so it is expected back as opaque black
    // (colour 12, level 0).
    pic.at(5, 170)[3] = 0;  // transparent: shown black
    // Three 640 x 160 stripes, pitch 80, holding only colour planes 0 and 1 and no mask.
    const std::vector<Image> stripes = pimtool::stripes_from_picture(pic, {});
    ASSERT_EQ(stripes.size(), 3u);
    for (const Image& s : stripes) {
        EXPECT_EQ(s.width, 640);
        EXPECT_EQ(s.pitch, 80);
        EXPECT_EQ(s.height, 160);
        EXPECT_FALSE(s.has(0) || s.has(3) || s.has(4));
        EXPECT_TRUE(s.has(1) && s.has(2));
    }
    EXPECT_EQ(pimtool::background_problem(stripes), "");
    // Row 170 is row 10 of the second stripe.
    const int l = levels[170 * 640 + 3];
    // Picture row 170 is stripe 2's row 10; a pixel's colour index is 12 plus its level.
    EXPECT_EQ(pimtool::pixel_colour(stripes[1], 3, 10), 12 + l);
    EXPECT_EQ(pimtool::pixel_colour(stripes[1], 5, 10), 12);

    Picture expected = pic;
    uint8_t* hole = expected.at(5, 170);
    hole[0] = hole[1] = hole[2] = 0;
    hole[3] = 255;
    EXPECT_EQ(pimtool::picture_from_stripes(stripes).rgba, expected.rgba);

    // A picture one row short of 640 x 480 is refused.
    EXPECT_THROW(pimtool::stripes_from_picture(grey_picture(640, 479, 0), {}), Error);
    // A mask, colour planes 2 and 3 and a fourth stripe are not shown: the picture is the same.
    std::vector<Image> rich = stripes;
    rich[2].planes[0].assign(rich[2].plane_size(), 0xFF);
    rich[0].planes[3].assign(rich[0].plane_size(), 0xFF);
    rich.push_back(pimtool::make_image(8, 1, 1, {}));
    EXPECT_EQ(pimtool::background_problem(rich), "");
    EXPECT_EQ(pimtool::picture_from_stripes(rich).rgba, expected.rgba);
    std::vector<Image> no_plane = stripes;
    // Clearing stripe 3's colour plane 1 is a problem, and the message numbers the stripes from 1.
    no_plane[2].planes[2].clear();
    EXPECT_NE(pimtool::background_problem(no_plane).find("stripe 3 lacks colour plane 1"),
              std::string::npos);
    // Two stripes are not enough.
    EXPECT_NE(pimtool::background_problem({stripes[0], stripes[1]}), "");
}

TEST(PimtoolPicture, ImagesShowAsTheGamePaletteShowsThemOverAnEmptyScreen) {
    // An image with colour planes 0..2 and no plane 3: plane 3 comes from the empty screen.
    Image im = pimtool::make_image(16, 2, 1, {0, 1, 2, 3});
    for (int x = 8; x < 16; ++x) {
        // The mask covers only columns 8..15; the lead byte stays unmasked.
        im.set_bit(0, x, 0);
    }
    im.set_bit(3, 9, 0);                            // colour bit 2: 4 + 8 = 12, black
    im.set_bit(1, 10, 0);                           // colour bit 0: 1 + 8 = 9, cyan
    // No colour bits at column 8, so only the 8 from the missing plane remains.
    EXPECT_EQ(pimtool::pixel_colour(im, 8, 0), 8);  // 8: cyan
    EXPECT_EQ(pimtool::pixel_colour(im, 9, 0), 12);
    EXPECT_EQ(pimtool::pixel_colour(im, 10, 0), 9);
    // With true, the lead byte is dropped: picture column 0 is image column 8, 1 is 9 and 2 is 10.
    const Picture p = pimtool::picture_from_image(im, true);
    EXPECT_EQ(p.at(0, 0)[0], 0);  // cyan
    EXPECT_EQ(p.at(0, 0)[1], 255);
    EXPECT_EQ(p.at(1, 0)[0], 0);  // black, opaque
    EXPECT_EQ(p.at(1, 0)[3], 255);
    EXPECT_EQ(p.at(2, 0)[2], 255);
    // With false all 16 columns are kept, and the unmasked lead byte comes out transparent.
    const Picture whole = pimtool::picture_from_image(im, false);
    EXPECT_EQ(whole.width, 16);
    EXPECT_EQ(whole.at(0, 0)[3], 0) << "the lead byte is transparent";
}

// ---- The command line ------------------------------------------------------------------------

class PimtoolCli : public kvtest::HeadlessTest {
  protected:
    struct Result {
        int code;
        std::string out, err;
    };
    // pimtool::run is called in-process with string streams, so exit code, standard output and
    // errors can be compared exactly.
    Result run(const std::vector<std::string>& args) {
        std::ostringstream out, err;
        const int code = pimtool::run(args, out, err);
        return {code, out.str(), err.str()};
    }
    void save(const std::string& name, const Picture& p) { pimtool::write_png(name, p); }
};

TEST_F(PimtoolCli, PackInfoUnpackRoundTripOfGroundTargets) {
    const Picture a = levels_picture(3, 2, {0, 1, -1, 2, 3, 3});
    const Picture b = levels_picture(30, 65, std::vector<int>(30 * 65, 2));
    save("a.png", a);
    save("b.png", b);

    // ast names the ground-target type; each picture becomes a sprite 8 pixels wider, with mask
    // and colour planes 0 and 1.
    Result r = run({"pack", "--type", "ast", "T.AST", "a.png", "b.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Image 1 is 3 + 8 = 11 wide with pitch 2 and height 2: three planes of 5 bytes. Image 2 is 38
    // wide, pitch 5, height 65: three planes of 326 bytes. That gives 14 + 34 + 15 + 34 + 978 =
    // 1075 bytes.
    EXPECT_EQ(r.out, "T.AST: ground targets (type 2.6, *.AST), version 1.2, 2 images, " +
                         std::to_string(14 + 34 + 3 * 5 + 34 + 3 * 326) + " bytes\n");
    EXPECT_EQ(r.err, "");

    r = run({"info", "T.AST"});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "T.AST: ground targets (type 2.6, *.AST), version 1.2, 2 images, 1075 bytes\n"
              "  1: width 11, pitch 2, height 2; planes: mask, colour 0, colour 1\n"
              "  2: width 38, pitch 5, height 65; planes: mask, colour 0, colour 1\n");
    EXPECT_EQ(r.err, "");

    // unpack writes one picture per image, numbered from 1 after the given prefix, with the lead
    // bytes removed again.
    r = run({"unpack", "T.AST", "out"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "out_1.png: image 1, 3 x 2\nout_2.png: image 2, 30 x 65\n");
    EXPECT_EQ(pimtool::read_png("out_1.png").rgba, a.rgba);
    EXPECT_EQ(pimtool::read_png("out_2.png").rgba, b.rgba);
}

TEST_F(PimtoolCli, BackgroundRoundTripAndTypeFromTheExtension) {
    std::vector<int> levels(640 * 480);
    for (size_t i = 0; i < levels.size(); ++i) {
        levels[i] = static_cast<int>((i * 7 / 640 + i % 13) % 4);
    }
    const Picture pic = levels_picture(640, 480, levels);
    save("sky.png", pic);
    // The --dither=value form is accepted, and with no --type the .BKG extension picks the
    // background type.
    Result r = run({"pack", "--dither=ordered", "CITY.BKG", "sky.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Three stripes, each a 34-byte record with two planes of 80 x 160 + 1 = 12,801 bytes.
    EXPECT_EQ(pimtool::read_file("CITY.BKG").size(), 14u + 3 * (34 + 2 * 12801));
    r = run({"unpack", "CITY.BKG", "back"});
    ASSERT_EQ(r.code, 0) << r.err;
    // A background that can be shown comes back as a single 640 x 480 picture.
    EXPECT_EQ(r.out, "back.png: the background, 640 x 480\n");
    EXPECT_EQ(pimtool::read_png("back.png").rgba, pic.rgba);

    // A type given against the extension is done, with a warning.
    r = run({"pack", "--type", "ltr", "PLANE.RTL", "sky.png"});
    // The explicit type wins: the file is written as left-to-right although the name ends in .RTL,
    // and a warning goes to errors.
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("the game looks for those in *.LTR files"), std::string::npos) << r.err;
    EXPECT_EQ(pimtool::read_list(pimtool::read_file("PLANE.RTL")).type, FileType::kLeftToRight);
}

TEST_F(PimtoolCli, InfoAndPackWarnAboutImagesTheGameMishandles) {
    ImageList list;
    list.type = FileType::kRightToLeft;
    // 98 rows high, with a set bit at column 0 of colour plane 0, inside the lead byte.
    Image tall = pimtool::make_image(16, 2, 98, {0, 1, 2});
    tall.set_bit(1, 0, 0);  // something in the lead byte
    list.images.push_back(tall);
    // Planes 1, 2 and 4: no mask, and colour plane 3 present.
    list.images.push_back(pimtool::make_image(16, 2, 4, {1, 2, 4}));
    pimtool::write_file("ODD.RTL", pimtool::write_list(list));
    const Result r = run({"info", "ODD.RTL"});
    EXPECT_EQ(r.code, 0);
    for (const char* warning :
         {"image 1: its first 8 pixels are not blank", "image 1 is 98 rows high",
          "image 2 has no mask: the game does not draw it at all",
          "image 2 has colour plane 2 or 3: the game draws those in the foreground layer"}) {
        EXPECT_NE(r.err.find(warning), std::string::npos) << warning << "\n" << r.err;
    }
    ImageList bkg;
    bkg.type = FileType::kBackground;
    // A list with a single stripe cannot form a background; info still succeeds but warns.
    bkg.images.push_back(pimtool::make_image(640, 80, 160, {1, 2}));
    pimtool::write_file("ONE.BKG", pimtool::write_list(bkg));
    EXPECT_NE(run({"info", "ONE.BKG"}).err.find("cannot show this as a background"),
              std::string::npos);
    const Result u = run({"unpack", "ONE.BKG", "one"});
    EXPECT_EQ(u.code, 0);
    // unpack still succeeds; instead of one.png it writes one file per image.
    EXPECT_TRUE(file_present("one_1.png")) << "a bad background is unpacked image by image";
}

// pimtool's verdict on a background is the game's: refused only when part of the picture is
// missing; what the game leaves out or cannot read back is said as such.
TEST_F(PimtoolCli, BackgroundWarningsSayWhatTheGameDoes) {
    struct Case {
        const char* name;
        std::function<void(std::vector<Image>&)> change;
        std::vector<const char*> warnings;  // empty: none
        bool unpacked_whole;
    };
    // Each case changes three plain stripes and lists warnings that must appear; unpacked_whole
    // says whether unpack may still write a single P.png.
    const Case cases[] = {
        {"three plain stripes", [](auto&) {}, {}, true},
        {"a stripe 159 rows high",
         [](auto& s) {
             s[1] = pimtool::make_image(640, 80, 159, {1, 2});
         },
         {"the game cannot show this as a background: stripe 2 is 640 x 159 with pitch 80"},
         false},
        {"two stripes",
         [](auto& s) { s.pop_back(); },
         {"cannot show this as a background: a background is 3 stripes, this list holds 2"},
         false},
        {"masks",
         [](auto& s) { s[0].planes[0].assign(s[0].plane_size(), 0xFF); },
         {"stripe 1 has a mask; the game shows only colour planes 0 and 1",
          "without expanded memory (/NOEMS, or when it is full) the game cannot read this "
          "picture back when it is to be shown (stripe 1 has planes besides colour planes 0 "
          "and 1; its log says \"Could not read bkg\")"},
         true},
        {"a fourth stripe",
         [](auto& s) { s.push_back(s[0]); },
         {"the list holds 4 images; the game shows the first three and ignores the others"},
         true},
        {"a stripe 170 rows high",
         [](auto& s) {
             s[2] = pimtool::make_image(640, 80, 170, {1, 2, 3});
         },
         {"stripe 3 is 170 rows high; the game shows its first 160 rows",
          "stripe 3 has colour plane 2 or 3", "(stripe 3 is more than 160 rows high;"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageList bkg;
        bkg.type = FileType::kBackground;
        // Each case starts from three 640 x 80 x 160 stripes holding colour planes 0 and 1.
        bkg.images.assign(3, pimtool::make_image(640, 80, 160, {1, 2}));
        c.change(bkg.images);
        pimtool::write_file("P.BKG", pimtool::write_list(bkg));
        const Result r = run({"info", "P.BKG"});
        EXPECT_EQ(r.code, 0);
        for (const char* warning : c.warnings) {
            EXPECT_NE(r.err.find(warning), std::string::npos) << warning << "\n" << r.err;
        }
        // With no warnings listed, errors must be completely empty.
        if (c.warnings.empty()) {
            EXPECT_EQ(r.err, "");
        }
        // Removed first, so the check below sees only this case's unpack.
        std::filesystem::remove("P.png");
        const Result u = run({"unpack", "P.BKG", "P"});
        EXPECT_EQ(u.code, 0);
        EXPECT_EQ(file_present("P.png"), c.unpacked_whole);
    }
}

TEST_F(PimtoolCli, BadInputIsRefusedWithAMessageAndExitCodeOne) {
    write_file("text.png", "not a picture at all");
    write_file("short.pim", "\x82\x66\x66");
    // 40 x 43 is too small for a background and 1200 x 500 too large for an image.
    save("small.png", grey_picture(40, 43, 125));
    save("big.png", grey_picture(1200, 500, 125));
    ImageList list;
    list.type = FileType::kGroundTargets;
    list.images.push_back(patterned_image());
    std::vector<uint8_t> cut = pimtool::write_list(list);
    // Cutting 10 bytes from the end lands inside the last plane, whose 13 bytes are then
    // incomplete.
    cut.resize(cut.size() - 10);
    pimtool::write_file("cut.ast", cut);

    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"pack", "--type", "ast", "o.ast", "text.png"}, "text.png: not a PNG file"},
        {{"pack", "--type", "ast", "o.ast", "nowhere.png"}, "nowhere.png: cannot open"},
        {{"pack", "--type", "bkg", "o.bkg", "small.png"},
         "small.png: a background must be 640 x 480 pixels, this picture is 40 x 43"},
        {{"pack", "--type", "bkg", "o.bkg", "small.png", "small.png"},
         "exactly one 640 x 480 picture"},
        {{"pack", "--type", "ast", "o.ast", "big.png"},
         "big.png: a 1200 x 500 picture is too large"},
        {{"pack", "o.png", "small.png"}, "give the type with --type"},
        {{"pack", "--type", "gif", "o.ast", "small.png"}, "unknown type 'gif'"},
        {{"pack", "--type"}, "--type needs a value"},
        {{"pack", "--dither", "lots", "o.ast", "small.png"}, "unknown dithering 'lots'"},
        {{"pack", "--shiny", "o.ast", "small.png"}, "unknown option --shiny"},
        {{"pack", "o.ast"}, "at least one PNG picture"},
        {{"unpack", "text.png", "x"}, "text.png: not an image list: unknown file type"},
        {{"unpack", "cut.ast", "x"}, "cut.ast: image 1 of 1: the file ends inside plane 4"},
        {{"unpack", "short.pim", "x"}, "too short for an image list"},
        {{"unpack", "cut.ast"}, "unpack needs"},
        {{"info", "nowhere.pim"}, "nowhere.pim: cannot open"},
        {{"info", "cut.ast"}, "cut.ast: image 1 of 1"},
        {{"info", "."}, ".: cannot read"},
        {{"trailer", "t.bin", "cut.ast"}, "six image-list files"},
        {{"append", "small.png", "text.png"}, "text.png: not a data trailer"},
        {{"append", "small.png"}, "append needs"},
        {{"munge"}, "unknown command 'munge'"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.code, 1) << c.args[0] << " " << c.message;
        // rfind at position 0 tests that errors begin with the program's prefix.
        EXPECT_EQ(r.err.rfind("pimtool: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos)
            << "expected: " << c.message << "\ngot: " << r.err;
        // Every failure writes nothing on standard output.
        EXPECT_EQ(r.out, "") << c.message;
    }
    // The failed packs must leave no output file behind.
    EXPECT_FALSE(file_present("o.ast"));
    EXPECT_FALSE(file_present("o.bkg"));
    // No arguments at all fail, and --help succeeds.
    EXPECT_EQ(run({}).code, 1);
    EXPECT_EQ(run({"--help"}).code, 0);
}

TEST_F(PimtoolCli, TheProgramItselfExitsWithOneOnBadInput) {
    write_file("text.png", "not a picture");
    struct Case {
        std::string args;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"pack --type ast o.ast text.png", 1, "pimtool: text.png: not a PNG file"},
        {"info text.png", 1, "pimtool: text.png: too short"},
        {"info '" + kvtest::executable() + "'", 0, ""},
        {"", 1, "Usage:"},
    };
    for (const Case& c : cases) {
        // The built executable runs through the shell with both streams sent to files, so the real
        // exit status of the program is seen.
        const std::string cmd =
            std::string("'") + KV_PIMTOOL + "' " + c.args + " > out.txt 2> err.txt";
        const int raw = std::system(cmd.c_str());
        // An abnormal end, such as a signal, fails the case before its code is read.
        ASSERT_TRUE(WIFEXITED(raw)) << c.args;
        EXPECT_EQ(WEXITSTATUS(raw), c.code) << c.args;
        EXPECT_NE(read_file("err.txt").find(c.message), std::string::npos)
            << c.args << ": " << read_file("err.txt");
    }
}

// ---- The trailer ---------------------------------------------------------------------------

// Six small blocks of the right types; `mark` changes their content.
std::vector<std::vector<uint8_t>> six_blocks(int mark) {
    // Block i has i % 3 + 1 images of height 2 + i; mark + i in one colour byte makes blocks built
    // with different marks differ.
    std::vector<std::vector<uint8_t>> blocks;
    for (int i = 0; i < pimtool::kTrailerBlocks; ++i) {
        ImageList list;
        list.type = pimtool::kTrailerTypes[i];
        for (int n = 0; n <= i % 3; ++n) {
            Image im = pimtool::make_image(16, 2, 2 + i, {0, 1, 2});
            im.planes[1][0] = static_cast<uint8_t>(mark + i);
            list.images.push_back(im);
        }
        blocks.push_back(pimtool::write_list(list));
    }
    return blocks;
}

TEST_F(PimtoolCli, TrailerChainsSixBlocksBackwardsFromTheEnd) {
    const auto blocks = six_blocks(1);
    const std::vector<uint8_t> t = pimtool::build_trailer(blocks);
    // Each block, then its length counting itself; the last four bytes are block 6's length.
    size_t at = 0;
    for (const auto& b : blocks) {
        EXPECT_TRUE(std::equal(b.begin(), b.end(), t.begin() + static_cast<long>(at)));
        at += b.size();
        // After each block comes its length plus the 4 bytes of the length field itself.
        EXPECT_EQ(get32(t, at), b.size() + 4);
        at += 4;
    }
    EXPECT_EQ(at, t.size());

    // 1000 bytes stand in front of the trailer, which is found by walking back from the end of the
    // file.
    std::vector<uint8_t> file(1000, 0x7F);  // something before, as a program would be
    file.insert(file.end(), t.begin(), t.end());
    const std::vector<pimtool::TrailerBlock> walked = pimtool::walk_trailer(file);
    size_t start = 1000;
    for (int i = 0; i < 6; ++i) {
        // Blocks come back in order: block 1 starts at 1000, and each next one starts after the
        // previous block and its length.
        EXPECT_EQ(walked[i].start, start) << i;
        EXPECT_EQ(walked[i].length, blocks[i].size() + 4);
        EXPECT_EQ(walked[i].list.type, pimtool::kTrailerTypes[i]);
        EXPECT_EQ(walked[i].list.images.size(), static_cast<size_t>(i % 3 + 1));
        start += walked[i].length;
    }
    // find_trailer returns the start of block 1.
    EXPECT_EQ(pimtool::find_trailer(file), 1000u);
    // Without the final byte, block 6's length field is misread and no trailer is found.
    EXPECT_FALSE(pimtool::find_trailer(std::vector<uint8_t>(file.begin(), file.end() - 1)));
}

TEST_F(PimtoolCli, BrokenTrailersAreRefused) {
    auto blocks = six_blocks(1);
    // Blocks 2 and 3 are swapped; the message numbers blocks from 1 and names both the expected
    // type and the one found.
    std::swap(blocks[1], blocks[2]);
    try {
        pimtool::build_trailer(blocks);
        ADD_FAILURE() << "built";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("block 2 (the left-to-right vehicles) is a "
                                             "right-to-left delivery vehicles list"),
                  std::string::npos)
            << e.what();
    }
    // Five blocks instead of six are refused.
    EXPECT_THROW(pimtool::build_trailer(std::vector<std::vector<uint8_t>>(5)), Error);

    const std::vector<uint8_t> good = pimtool::build_trailer(six_blocks(1));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> long_last = good;
    // The file's last byte is the high byte of block 6's length; 0x40 there puts the length near 1
    // GB.
    long_last[long_last.size() - 1] = 0x40;  // block 6's length far beyond the file
    std::vector<uint8_t> tiny = good;
    // The two low bytes of block 6's length become 10 and 0, so the length reads as 10, too short
    // for any block and its length field.
    tiny[tiny.size() - 4] = 10;
    tiny[tiny.size() - 3] = 0;
    std::vector<uint8_t> shifted = good;
    // A length one too large makes block 6 seem to start a byte early, where no image list begins.
    put32(shifted, shifted.size() - 4, get32(good, good.size() - 4) + 1);  // a byte early
    const Case cases[] = {
        {"length beyond the file", long_last, "block 6 (the opening picture): the length"},
        {"length too small", tiny, "the length 10 at byte"},
        {"start off by one", shifted, "block 6 (the opening picture): not an image list"},
        {"first block missing",
         std::vector<uint8_t>(good.begin() + static_cast<long>(six_blocks(1)[0].size() + 4),
                              good.end()),
         "the file ends before block 1"},
    };
    for (const Case& c : cases) {
        try {
            pimtool::walk_trailer(c.bytes);
            ADD_FAILURE() << c.what << ": walked";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << ": " << e.what();
        }
        // Each broken trailer is also not found by find_trailer.
        EXPECT_FALSE(pimtool::find_trailer(c.bytes)) << c.what;
    }
}

TEST_F(PimtoolCli, AppendingTwiceLeavesExactlyOneTrailer) {
    const std::vector<uint8_t> program(5000, 0x90);
    pimtool::write_file("prog", program);
    const std::vector<uint8_t> first = pimtool::build_trailer(six_blocks(1));
    const std::vector<uint8_t> second = pimtool::build_trailer(six_blocks(50));
    ASSERT_NE(first, second);

    // The bool says whether an existing trailer was replaced: false the first time, true when the
    // same trailer is appended again.
    EXPECT_FALSE(pimtool::append_trailer("prog", first));
    EXPECT_TRUE(pimtool::append_trailer("prog", first));
    std::vector<uint8_t> expected = program;
    expected.insert(expected.end(), first.begin(), first.end());
    // After two appends the file holds the program and exactly one copy of the trailer.
    EXPECT_EQ(pimtool::read_file("prog"), expected);

    // A new trailer replaces the old one; through the command line, from six block files.
    std::vector<std::string> args = {"append", "prog"};
    const auto blocks = six_blocks(50);
    for (int i = 0; i < 6; ++i) {
        const std::string name = "block" + std::to_string(i + 1) + ".pim";
        pimtool::write_file(name, blocks[i]);
        args.push_back(name);
    }
    // append followed by the program and the six block files replaces the old trailer with the new
    // one.
    const Result r = run(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "prog: trailer replaced, " + std::to_string(second.size()) + " bytes\n");
    expected = program;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(pimtool::read_file("prog"), expected);

    // The trailer command writes the same bytes; a file that is not a trailer is refused
    // and the program is left alone.
    args[0] = "trailer";
    args[1] = "t.bin";
    // trailer writes the same six blocks as a separate file, byte for byte the same as
    // build_trailer's result.
    ASSERT_EQ(run(args).code, 0);
    EXPECT_EQ(pimtool::read_file("t.bin"), second);
    // A single image list is not a trailer: append throws and the program file is unchanged.
    EXPECT_THROW(pimtool::append_trailer("prog", blocks[0]), Error);
    EXPECT_EQ(pimtool::read_file("prog"), expected);
    EXPECT_THROW(pimtool::append_trailer("missing", second), Error);
}

// ---- What the build made ----------------------------------------------------------------

TEST(PimtoolBuild, KestrovarEndsWithTheDefaultTrailerExactlyOnce) {
    const std::vector<uint8_t> exe = pimtool::read_file(kvtest::executable());
    const std::vector<pimtool::TrailerBlock> blocks = pimtool::walk_trailer(exe);
    struct Expect {
        size_t length;
        std::vector<std::array<int, 3>> sizes;  // width, pitch, height
        bool mask;
    };
    // Block lengths include their 4-byte length fields; sizes are width, pitch and height of each
    // image in order. The last two blocks are backgrounds without masks.
    const Expect expect[] = {
        {1594, {{72, 9, 57}}, true},
        {3343, {{91, 12, 30}, {62, 8, 38}, {54, 7, 23}, {65, 9, 26}}, true},
        {3343, {{91, 12, 30}, {62, 8, 38}, {54, 7, 23}, {65, 9, 26}}, true},
        {5295,
         {{38, 5, 65}, {49, 7, 45}, {53, 7, 30}, {59, 8, 38}, {55, 7, 39}, {48, 6, 43}},
         true},
        {76926, {{640, 80, 160}, {640, 80, 160}, {640, 80, 160}}, false},
        {76926, {{640, 80, 160}, {640, 80, 160}, {640, 80, 160}}, false},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("block " + std::to_string(i + 1));
        const pimtool::TrailerBlock& b = blocks[i];
        EXPECT_EQ(b.length, expect[i].length);
        EXPECT_EQ(b.list.type, pimtool::kTrailerTypes[i]);
        ASSERT_EQ(b.list.images.size(), expect[i].sizes.size());
        for (size_t n = 0; n < b.list.images.size(); ++n) {
            const Image& im = b.list.images[n];
            EXPECT_EQ((std::array<int, 3>{im.width, im.pitch, im.height}), expect[i].sizes[n]);
            EXPECT_EQ(im.has(0), expect[i].mask);
            EXPECT_TRUE(im.has(1) && im.has(2));
            EXPECT_FALSE(im.has(3) || im.has(4)) << "pictures stay in colour planes 0 and 1";
            if (expect[i].mask) {
                EXPECT_TRUE(pimtool::lead_byte_blank(im)) << "image " << n + 1;
            }
        }
    }
    EXPECT_EQ(pimtool::background_problem(blocks[4].list.images), "");
    EXPECT_EQ(pimtool::background_problem(blocks[5].list.images), "");
    // Nothing before block 1 forms a trailer of its own: the link step appended it once.
    EXPECT_FALSE(pimtool::find_trailer(
        std::vector<uint8_t>(exe.begin(), exe.begin() + static_cast<long>(blocks[0].start))));

    // The right-to-left vehicles are the left-to-right ones mirrored.
    for (size_t n = 0; n < 4; ++n) {
        // Lead bytes are dropped; pixel x of each left-to-right vehicle must equal pixel width - 1
        // - x of its right-to-left match, all four RGBA bytes.
        const Picture ltr = pimtool::picture_from_image(blocks[1].list.images[n], true);
        const Picture rtl = pimtool::picture_from_image(blocks[2].list.images[n], true);
        ASSERT_EQ(ltr.width, rtl.width);
        int differences = 0;
        for (int y = 0; y < ltr.height; ++y) {
            for (int x = 0; x < ltr.width; ++x) {
                differences += std::memcmp(ltr.at(x, y), rtl.at(ltr.width - 1 - x, y), 4) != 0;
            }
        }
        EXPECT_EQ(differences, 0) << "vehicle " << n + 1;
    }
}

TEST(PimtoolBuild, DefaultPicturesUseTheFourGreysAndKeepTheTopDark) {
    namespace fs = std::filesystem;
    int pictures = 0;
    for (const auto& entry : fs::directory_iterator(KV_ART_DIR)) {
        const std::string file = entry.path().filename().string();
        // Previews and icons are skipped; icons are smoothed and are checked in
        // IconsAreTheEmblemAtEverySize.
        if (entry.path().extension() != ".png" || file.rfind("preview", 0) == 0 ||
            file.rfind("icon_", 0) == 0) {
            continue;
        }
        ++pictures;
        const Picture p = pimtool::read_png(entry.path().string());
        const bool emblem = entry.path().filename() == "emblem.png";
        for (size_t i = 0; i < p.rgba.size(); i += 4) {
            const uint8_t* px = &p.rgba[i];
            // Fully transparent pixels are allowed in every picture but the emblem.
            if (px[3] == 0) {
                EXPECT_FALSE(emblem) << "the emblem has no transparent pixels";
                continue;
            }
            // Every other pixel must be fully opaque and a pure grey.
            ASSERT_EQ(px[3], 255) << entry.path();
            ASSERT_TRUE(px[0] == px[1] && px[1] == px[2]) << entry.path();
            // The emblem uses only black and the lightest grey; the rest may use all four greys.
            const bool grey = emblem ? (px[0] == 0 || px[0] == 174)
                                     : (px[0] == 0 || px[0] == 73 || px[0] == 125 || px[0] == 174);
            ASSERT_TRUE(grey) << entry.path() << " has grey " << int(px[0]);
        }
    }
    EXPECT_EQ(pictures, 18);  // 2 backgrounds, 6 targets, 8 vehicles, the unused image, emblem

    // The title, the score and the falling bombs go over the top third: it stays dark.
    for (const char* name : {"opening.png", "battlefield.png"}) {
        const Picture p = pimtool::read_png(std::string(KV_ART_DIR) + "/" + name);
        ASSERT_EQ(p.width, 640);
        ASSERT_EQ(p.height, 480);
        long sum = 0;
        // Rows 0..159 are the top third; the mean of their red channel must stay below 12.
        for (int y = 0; y < 160; ++y) {
            for (int x = 0; x < 640; ++x) {
                sum += p.at(x, y)[0];
            }
        }
        EXPECT_LT(static_cast<double>(sum) / (640 * 160), 12.0) << name;
    }
    const Picture emblem = pimtool::read_png(std::string(KV_ART_DIR) + "/emblem.png");
    EXPECT_EQ(emblem.width, 50);
    EXPECT_EQ(emblem.height, 44);
}

// The application icons are the emblem, smoothed: square, transparent around the shield, in
// the greys between the emblem's two colours, and the large one shows the emblem's pixels.
TEST(PimtoolBuild, IconsAreTheEmblemAtEverySize) {
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE("icon " + std::to_string(size));
        const Picture icon =
            pimtool::read_png(std::string(KV_ART_DIR) + "/icon_" + std::to_string(size) + ".png");
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        for (size_t i = 0; i < icon.rgba.size(); i += 4) {
            const uint8_t* px = &icon.rgba[i];
            if (px[3] > 0) {
                // Any pixel with some opacity is a grey no lighter than 174, the emblem's light
                // colour.
                ASSERT_TRUE(px[0] == px[1] && px[1] == px[2] && px[0] <= 174);
            }
        }
        // Three corners must be transparent and the centre opaque.
        EXPECT_EQ(icon.at(0, 0)[3], 0);  // beside the shield's point and above its top
        EXPECT_EQ(icon.at(0, size - 1)[3], 0);
        EXPECT_EQ(icon.at(size - 1, size - 1)[3], 0);
        EXPECT_EQ(icon.at(size / 2, size / 2)[3], 255);
    }
    // The emblem is 50 x 44; in the 256-pixel icon it is 5.12 times as large and 3 of its rows
    // lower. Nearly every emblem pixel is light exactly where the icon is light there (only
    // the outline's staircase differs).
    const Picture emblem = pimtool::read_png(std::string(KV_ART_DIR) + "/emblem.png");
    const Picture icon = pimtool::read_png(std::string(KV_ART_DIR) + "/icon_256.png");
    int agree = 0;
    for (int y = 0; y < 44; ++y) {
        for (int x = 0; x < 50; ++x) {
            const uint8_t* px =
                icon.at(static_cast<int>((x + 0.5) * 5.12), static_cast<int>((y + 3.5) * 5.12));
            // 87 is half of 174, so an icon pixel counts as light when it is opaque and nearer the
            // light grey than black.
            const bool icon_light = px[3] == 255 && px[0] > 87;
            agree += icon_light == (emblem.at(x, y)[0] == 174);
        }
    }
    // At least 95 % of the 2200 emblem pixels (2090) must agree.
    EXPECT_GT(agree, 50 * 44 * 95 / 100);
}

TEST(PimtoolBuild, EmblemHeaderHoldsTheGetImageBytes) {
    const std::vector<uint8_t> text = pimtool::read_file(std::string(KV_ART_DIR) + "/logo_image.h");
    const std::string s(text.begin(), text.end());
    std::vector<int> bytes;
    // Every 0x in the header starts a byte; the two hex digits after it are read.
    for (size_t at = s.find("0x"); at != std::string::npos; at = s.find("0x", at + 2)) {
        bytes.push_back(std::stoi(s.substr(at + 2, 2), nullptr, 16));
    }
    // 4 header bytes, then 44 rows of four planes of 7 bytes each.
    ASSERT_EQ(bytes.size(), 4u + 44 * 4 * 7);
    // The header's two 16-bit values are 49 and 43, one less than the emblem's 50 x 44.
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 49);
    EXPECT_EQ(bytes[2] | bytes[3] << 8, 43);
    // Colours 12 and 15 only: planes 2 and 3 are set wherever a pixel is, planes 0 and 1 match
    // each other, and the emblem picture's light pixels are exactly the planes-0 bits.
    const Picture emblem = pimtool::read_png(std::string(KV_ART_DIR) + "/emblem.png");
    for (int y = 0; y < 44; ++y) {
        for (int b = 0; b < 7; ++b) {
            // Each row is 28 bytes: planes 0 and 1 at offsets 0 and 7, planes 2 and 3 at 14 and
            // 21.
            const size_t row = 4 + static_cast<size_t>(y) * 28;
            const int valid = b < 6 ? 0xFF : 0xC0;  // 50 pixels: 2 in the last byte
            EXPECT_EQ(bytes[row + 14 + b], valid);
            EXPECT_EQ(bytes[row + 21 + b], valid);
            EXPECT_EQ(bytes[row + b], bytes[row + 7 + b]);
            for (int bit = 0; bit < 8 && b * 8 + bit < 50; ++bit) {
                const bool light = emblem.at(b * 8 + bit, y)[0] == 174;
                // The leftmost pixel of a byte is its high bit, so pixel b * 8 + bit is bit 7 -
                // bit.
                EXPECT_EQ(((bytes[row + b] >> (7 - bit)) & 1) != 0, light);
            }
        }
    }
}

}  // namespace
