/*
 * Checks KV_OPEN, which owns the game's background pictures. init_kv_open reads a trailer of six
 * length-suffixed blocks from the end of the executable: the general, left-to-right, right-to-left
 * and ground-target image lists, then the default picture (block 5) and the opening picture (block
 * 6). It fills the full-screen image cur_bkg_ptr with the opening picture and keeps the default
 * picture's offset. disp_opening shows the opening screen and puts the default picture into a ring
 * of BkgRec records; load_bkgs adds the readable *.BKG files of the data directory. Each record
 * keeps its stripes in expanded memory or is read from its file again when make_cur copies it into
 * cur_bkg_ptr. Each case rebuilds a simulated machine and checks the log file.
 */
#include "graphics/kv_open.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "graphics/colors.h"
#include "graphics/cross.h"
#include "graphics/pimage.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/ems.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/random.h"
#include "platform/vga/vga.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "runtime/emm.h"
#include "runtime/emm_heap.h"
#include "runtime/heap.h"
#include "support/bkg_writer.h"
#include "support/executable.h"
#include "support/headless_fixture.h"
#include "support/picture_modules.h"

namespace {

using kvtest::end_code;
using kvtest::HeadlessTest;
using kvtest::StdoutCapture;
namespace dos = platform::dos;
namespace graph = platform::graph;
namespace vga = platform::vga;
namespace arena = platform::arena;
using pimage::Pimage;

// start_picture_modules logs to this file, and log() reads it back so tests can look for lines.
constexpr const char* kLogName = "KVOPEN.LOG";
// This is 80 bytes per row times 480 rows, matching the full-screen image's pitch and height.
constexpr int kPictureBytes = 38400;  // one colour plane of the full screen

// Byte i of full-screen plane p (1 or 2) of picture number `n`: every picture differs from
// the others in nearly every byte.
uint8_t picture_byte(int n, int p, int i) {
    // The terms depend on i, on the plane and on the picture number, so two pictures differ in
    // nearly every byte. For example, picture_byte(5, 1, 0) = 101 + 285 = 386, which becomes 130
    // as a byte.
    return static_cast<uint8_t>(i * 7 + (i >> 7) * 3 + p * 101 + n * 57);
}
std::function<uint8_t(int, int)> picture(int n) {
    // This is the (plane, index) generator form that bkg_file and filled_image take, with the
    // picture number captured.
    return [n](int p, int i) { return picture_byte(n, p, i); };
}

// A small masked image of the kind the ground targets and vehicles are.
kvtest::PimImage small_image(int n) {
    // 24 pixels wide at pitch 3 and 5 rows high, with plane bits 0b00111: the mask and colour
    // planes 0 and 1, which the default-set test expects of every list image. n shifts the bytes
    // so each image differs.
    return kvtest::filled_image(24, 3, 5, 0b00111,
                                [n](int p, int i) { return static_cast<uint8_t>(n * 16 + p + i); });
}
std::vector<kvtest::PimImage> small_images(int count) {
    std::vector<kvtest::PimImage> images;
    for (int i = 0; i < count; ++i) {
        images.push_back(small_image(i));
    }
    return images;
}

// The lists of trailer blocks 1-6 (index 0 unused) of a correct default set; block 5 holds
// picture 5 and block 6 picture 6.
struct TrailerParts {
    // Entries 1 to 6 hold the blocks in file order; entry 0 stays empty.
    std::array<std::string, 7> lists;
    std::array<int64_t, 7> lengths;  // -1: the true length
    // The prefix stands in front of the trailer, so every block offset in start() begins after its
    // 302 bytes.
    std::string prefix = "MZ" + std::string(300, '\x90');

    TrailerParts() {
        lists[1] = kvtest::pim_list(pimage::kGeneralType, small_images(1));
        lists[2] = kvtest::pim_list(pimage::kLtrType, small_images(4));
        lists[3] = kvtest::pim_list(pimage::kRtlType, small_images(4));
        lists[4] = kvtest::pim_list(pimage::kAstType, small_images(6));
        lists[5] = kvtest::bkg_file(picture(5));
        lists[6] = kvtest::bkg_file(picture(6));
        lengths.fill(-1);
    }
    // Each trailer_block is a list followed by its four-byte length, either lengths[k] or the true
    // size when that is -1. Block 6's length therefore ends the file, and the reader finds the
    // blocks from there backwards.
    std::string bytes() const {
        std::string out = prefix;
        for (int k = 1; k <= 6; ++k) {
            out += kvtest::trailer_block(lists[k], lengths[k]);
        }
        return out;
    }
    // The offset of block k is the prefix plus, for each earlier block, its list and 4 length
    // bytes. For example, start(1) = 302 and start(2) = 302 + lists[1].size() + 4.
    int64_t start(int k) const {
        int64_t at = static_cast<int64_t>(prefix.size());
        for (int j = 1; j < k; ++j) {
            at += static_cast<int64_t>(lists[j].size()) + 4;
        }
        return at;
    }
};

const uint8_t* plane_of(const Pimage* image, int p) {
    // A plane is an emm_heap handle, so resolving it gives a pointer whether the bytes sit in
    // conventional or expanded memory.
    return static_cast<const uint8_t*>(emm_heap::resolve(image->planes[p]));
}

// Whether the full-screen image's colour planes 0 and 1 hold picture n.
bool holds_picture(const Pimage* image, int n) {
    if (!image) {
        return false;
    }
    // Plane indices 1 and 2 hold colour planes 0 and 1 (index 0 is the mask), and picture_byte is
    // keyed by the same index.
    for (int p = 1; p <= 2; ++p) {
        const uint8_t* plane = plane_of(image, p);
        if (!plane) {
            return false;
        }
        for (int i = 0; i < kPictureBytes; ++i) {
            if (plane[i] != picture_byte(n, p, i)) {
                return false;
            }
        }
    }
    return true;
}

bool has_line(const std::string& log, const std::string& line) {
    // Matching with the trailing newline requires the text to end a log line, not just appear
    // inside one.
    return log.find(line + "\n") != std::string::npos;
}

class KvOpenTest : public HeadlessTest {
  protected:
    // Starts the modules KV_OPEN builds on, then KV_OPEN itself, with this command line and
    // this much expanded memory.
    void start(std::vector<std::string> args = {}, int ems_pages = platform::ems::kDefaultPages,
               const std::string& exe_name = "KV.EXE") {
        // The executable sits directly in the scratch directory unless exe_name holds folders, as
        // in the long-path test.
        exe_ = dir() + "/" + exe_name;
        // A fresh machine for each case of a table.
        platform::exit_chain::clear();
        // The arena and expanded memory are reset before any module starts, so memory counts and
        // in_ems results do not carry over between table rows.
        arena::reset(arena::kDefaultFreeBytes);
        platform::ems::install(ems_pages);
        dos::set_command_line(exe_, std::move(args));
        kvtest::start_picture_modules(kLogName);
        cross::init();
        colors::init();
        // KV_OPEN starts last: its init reads the command line set above and links its exit
        // routine after the modules it uses.
        kv_open::init();
    }

    // Writes the executable with this trailer and reads it.
    void ready(const TrailerParts& parts = TrailerParts{}) {
        // Only the file name part of exe_ is written, so this helper suits only executables placed
        // directly in the scratch directory.
        write_file(std::filesystem::path(exe_).filename().string(), parts.bytes());
        kv_open::init_kv_open();
    }

    // The log so far; logging stops.
    std::string log() {
        // Switching echo to memory stops further file logging, so call this only after the steps
        // under test.
        echo::set_echo(echo::echo_memory);
        return read_file(kLogName);
    }

    // Runs f, which is to stop the program; answers its exit code.
    template <class F>
    int stops(F f) {
        // The fatal message also goes to standard output, and this capture keeps it out of the
        // test output.
        StdoutCapture quiet;
        return end_code(f);
    }

    // A record for the file, loaded.
    kv_open::BkgRec* load(const std::string& name, int32_t offset = 0) {
        kv_open::BkgRec* rec = kv_open::new_bkg();
        kv_open::set_file_name(*rec, name);
        rec->file_offset = offset;
        // attempt_load takes the pointer by reference. The tests expect it to be null after a
        // refused file and, on success, linked into the ring as top_bkg_ptr with bkg_cnt counting
        // it.
        kv_open::attempt_load(rec);
        return rec;
    }

    std::string exe_;
};

// ---- Switches -------------------------------------------------------------------------------

struct DataCase {
    std::vector<std::string> args;
    std::string data_dir;
};

TEST_F(KvOpenTest, DataSwitchSetsTheDirectoryPrefix) {
    // The cases show the /DATA= switch: its case is ignored, its value is upper-cased, and a
    // backslash is added unless one ends it. An empty value clears the prefix, the last switch
    // wins, and near-misses such as "/DATAX=" or a leading space are ignored.
    const DataCase cases[] = {
        {{}, ""},
        {{"/data=c:\\pics"}, "C:\\PICS\\"},
        {{"/DATA=C:\\PICS\\"}, "C:\\PICS\\"},
        {{"/DATA="}, ""},
        {{"/Data=first", "/DEBUG", "/data=second"}, "SECOND\\"},
        {{"/data=x", "/DATA="}, ""},
        {{"/DATAX=pics", "DATA=pics", " /DATA=pics", "/DAT"}, ""},
        {{"/DATA=/home/me/pics"}, "/HOME/ME/PICS\\"},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
        // Only the command line is set, and init is called again for each row without a fresh
        // machine; each call must set data_dir anew.
        dos::set_command_line("KV.EXE", c.args);
        kv_open::init();
        EXPECT_EQ(kv_open::data_dir, c.data_dir);
    }
}

TEST_F(KvOpenTest, StartUpLogsClearsTheStateAndLinksTheExitRoutine) {
    start();
    EXPECT_EQ(kv_open::top_bkg_ptr, nullptr);
    EXPECT_EQ(kv_open::bkg_cnt, 0);
    EXPECT_EQ(kv_open::cur_bkg_ptr, nullptr);
    EXPECT_EQ(kv_open::def_bkg_offset, 0);
    // Running the chain calls KV_OPEN's exit routine, which writes the shutdown line checked
    // below.
    platform::exit_chain::run();
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "KV_OPEN:  Initializing."));
    EXPECT_TRUE(has_line(text, "KV_OPEN:  Shutting down."));
}

// ---- The data trailer -----------------------------------------------------------------------

TEST_F(KvOpenTest, TrailerGivesTheOpeningPictureAndTheBuiltInSets) {
    start();
    TrailerParts parts;
    ready(parts);

    ASSERT_NE(kv_open::cur_bkg_ptr, nullptr);
    // The full-screen image is 640 x 480 at pitch 80, and only its two colour planes are
    // allocated.
    const Pimage& cur = *kv_open::cur_bkg_ptr;
    EXPECT_EQ(cur.width, 640);
    EXPECT_EQ(cur.pitch, 80);
    EXPECT_EQ(cur.height, 480);
    EXPECT_TRUE(cur.planes[0].is_nil());
    EXPECT_TRUE(cur.planes[3].is_nil());
    EXPECT_TRUE(cur.planes[4].is_nil());
    // Colour planes 0 and 1 in conventional memory, which the repair boxes read directly.
    for (int p = 1; p <= 2; ++p) {
        // The handle's offset and page_or_segment form a far pointer, and contains checks that it
        // lands inside the conventional-memory arena rather than an expanded-memory page.
        EXPECT_TRUE(arena::contains(
            arena::ptr_of(arena::FarPtr{cur.planes[p].offset, cur.planes[p].page_or_segment})));
    }
    EXPECT_TRUE(holds_picture(kv_open::cur_bkg_ptr, 6));

    // At start-up the default picture is only located: def_bkg_offset is where block 5 begins, and
    // the ring is still empty.
    EXPECT_EQ(kv_open::def_bkg_offset, parts.start(5));
    EXPECT_EQ(dlink::count(kv_open::init_asset_list), 6);
    EXPECT_EQ(dlink::count(kv_open::init_r_to_l_list), 4);
    EXPECT_EQ(dlink::count(kv_open::init_l_to_r_list), 4);
    EXPECT_EQ(kv_open::init_asset_list->width, 24);
    EXPECT_FALSE(kv_open::init_asset_list->planes[0].is_nil());

    // After reading the trailer, the reader's file type and memory classes are back at the
    // background-picture defaults that later loads rely on.
    EXPECT_EQ(pimage::pim_file_type, pimage::kBkgType);
    const pimage::MemClasses defaults = {emm_heap::conven_only, emm_heap::any_mem,
                                         emm_heap::any_mem, emm_heap::any_mem, emm_heap::any_mem};
    EXPECT_EQ(pimage::pim_mem_classes, defaults);
    EXPECT_EQ(kv_open::top_bkg_ptr, nullptr);  // the library starts with the opening screen
    EXPECT_EQ(log().find("Could not"), std::string::npos);
}

TEST_F(KvOpenTest, ExecutablePathWithoutADotStillReachesTheTrailer) {
    // The scratch directory must have no dot, so that the dotless name "kestrovar" reaches the
    // "./" rule of reader_file_name.
    ASSERT_EQ(dir().find('.'), std::string::npos) << "the scratch directory has a dot";
    start({}, platform::ems::kDefaultPages, "kestrovar");
    ready();
    EXPECT_TRUE(holds_picture(kv_open::cur_bkg_ptr, 6));
    // disp_opening loads block 5 into the ring and makes it current, replacing the opening picture
    // with picture 5.
    kv_open::disp_opening();
    ASSERT_NE(kv_open::top_bkg_ptr, nullptr);
    EXPECT_TRUE(holds_picture(kv_open::cur_bkg_ptr, 5));
    EXPECT_EQ(log().find("Could not"), std::string::npos);
}

struct Size {
    int width, height, pitch;
    bool operator==(const Size&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Size& s) {
    return os << s.width << " x " << s.height << " (" << s.pitch << ")";
}
// The lists are circular, so the walk stops when next comes back to the head; a null list gives an
// empty vector.
std::vector<Size> sizes_of(const Pimage* list) {
    std::vector<Size> out;
    for (const Pimage* i = list; i; i = i->next == list ? nullptr : i->next) {
        out.push_back({i->width, i->height, i->pitch});
    }
    return out;
}

TEST_F(KvOpenTest, TrailerOfTheBuiltProgramHoldsTheDefaultSet) {
    start();
    // The built program's own trailer holds the shipped set, and the command line is reset because
    // exe_ changed after start().
    exe_ = kvtest::executable();
    dos::set_command_line(exe_, {});
    kv_open::init_kv_open();
    // Each pitch is the width in bytes rounded up: 91 / 8 gives 12, 62 gives 8 and 65 gives 9.
    const std::vector<Size> vehicles = {{91, 30, 12}, {62, 38, 8}, {54, 23, 7}, {65, 26, 9}};
    EXPECT_EQ(sizes_of(kv_open::init_l_to_r_list), vehicles);
    EXPECT_EQ(sizes_of(kv_open::init_r_to_l_list), vehicles);
    EXPECT_EQ(sizes_of(kv_open::init_asset_list),
              (std::vector<Size>{
                  {38, 65, 5}, {49, 45, 7}, {53, 30, 7}, {59, 38, 8}, {55, 39, 7}, {48, 43, 6}}));
    for (const Pimage* list :
         {kv_open::init_l_to_r_list, kv_open::init_r_to_l_list, kv_open::init_asset_list}) {
        for (const Pimage* i = list; i; i = i->next == list ? nullptr : i->next) {
            EXPECT_FALSE(i->planes[0].is_nil());
            EXPECT_FALSE(i->planes[1].is_nil());
            EXPECT_FALSE(i->planes[2].is_nil());
            EXPECT_TRUE(i->planes[3].is_nil());
            EXPECT_TRUE(i->planes[4].is_nil());
        }
    }
    kv_open::disp_opening();
    ASSERT_NE(kv_open::top_bkg_ptr, nullptr);
    // With the default expanded-memory pages the default picture fits, so its record keeps its
    // stripes there.
    EXPECT_TRUE(kv_open::top_bkg_ptr->in_ems);
    // The default pictures use all four grey levels.
    std::set<int> levels;
    // The sample covers every 7th row from 300 and every 3rd column. Masking with 3 keeps the bits
    // of display planes 0 and 1, so four levels mean both planes vary.
    for (int y = 300; y < 480; y += 7) {
        for (int x = 0; x < 640; x += 3) {
            levels.insert(vga::pixel(x, y) & 3);
        }
    }
    EXPECT_EQ(levels.size(), 4u);
    const std::string text = log();
    EXPECT_EQ(text.find("Could not"), std::string::npos) << text;
    EXPECT_NE(text.find("KV_OPEN.ATTEMPT_LOAD:  Loaded "), std::string::npos);
}

struct TrailerFault {
    const char* name;
    std::function<std::string()> executable;
    const char* log_line;
    const char* fatal_text;
};

// Each trailer block has its own log line and fatal message. In the test below they are listed in
// the order the start-up reaches them: opening picture, ground targets, right-to-left, then
// left-to-right.
constexpr const char* kBkgLine = "KV_OPEN.INIT_KV_OPEN:  Could not load the kv bkg.";
constexpr const char* kBkgFatal = "KV bkg file read error:  KV_OPEN.INIT_KV_OPEN.";
constexpr const char* kAssetLine = "KV_OPEN.INIT_KV_OPEN:  Could not load the asset list.";
constexpr const char* kAssetFatal = "Asset list file read error:  KV_OPEN.INIT_KV_OPEN.";
constexpr const char* kRtlLine = "KV_OPEN.INIT_KV_OPEN:  Could not load the R_TO_L bomber list.";
constexpr const char* kRtlFatal = "R_TO_L bomber file read error:  KV_OPEN.INIT_KV_OPEN.";
constexpr const char* kLtrLine = "KV_OPEN.INIT_KV_OPEN:  Could not load the L_TO_R bomber list.";
constexpr const char* kLtrFatal = "L_TO_R bomber file read error:  KV_OPEN.INIT_KV_OPEN.";

// with starts from a correct default trailer and applies one change, so each fault row differs
// from a good file in a single place.
std::string with(const std::function<void(TrailerParts&)>& change) {
    TrailerParts parts;
    change(parts);
    return parts.bytes();
}

TEST_F(KvOpenTest, BrokenTrailerStopsWithTheErrorOfTheBlock) {
    // whole supplies a correct trailer, so a row can cut its last four bytes (block 6's length)
    // and splice in a bad one.
    const std::string whole = TrailerParts{}.bytes();
    const TrailerFault faults[] = {
        {"empty file", [] { return std::string(); }, kBkgLine, kBkgFatal},
        {"shorter than a length", [] { return std::string("\x10\x00", 2); }, kBkgLine, kBkgFatal},
        {"last length zero", [&] { return whole.substr(0, whole.size() - 4) + kvtest::le32(0); },
         kBkgLine, kBkgFatal},
        {"last length negative",
         [&] { return whole.substr(0, whole.size() - 4) + kvtest::le32(-77); }, kBkgLine,
         kBkgFatal},
        {"last length beyond the file",
         [&] {
             // This length is one byte more than the whole file, so block 6 would start before
             // offset 0.
             return whole.substr(0, whole.size() - 4) +
                    kvtest::le32(static_cast<int32_t>(whole.size() + 1));
         },
         kBkgLine, kBkgFatal},
        {"last length huge",
         [&] { return whole.substr(0, whole.size() - 4) + kvtest::le32(0x7FFFFFFF); }, kBkgLine,
         kBkgFatal},
        {"opening picture cut short",
         [] { return with([](TrailerParts& t) { t.lists[6].resize(t.lists[6].size() - 500); }); },
         kBkgLine, kBkgFatal},
        {"opening picture counts a fourth stripe",
         [] {
             return with([](TrailerParts& t) {
                 t.lists[6] =
                     kvtest::pim_list(pimage::kBkgType, kvtest::bkg_stripes(picture(6)), 4);
             });
         },
         kBkgLine, kBkgFatal},
        {"opening picture with a stripe 159 rows high",
         [] {
             return with([](TrailerParts& t) {
                 auto stripes = kvtest::bkg_stripes(picture(6));
                 stripes[1] = kvtest::filled_image(640, 80, 159, 0b00110, picture(6));
                 t.lists[6] = kvtest::pim_list(pimage::kBkgType, stripes);
             });
         },
         kBkgLine, kBkgFatal},
        {"opening picture of two stripes",
         [] {
             return with([](TrailerParts& t) {
                 auto stripes = kvtest::bkg_stripes(picture(6));
                 stripes.pop_back();
                 t.lists[6] = kvtest::pim_list(pimage::kBkgType, stripes);
             });
         },
         kBkgLine, kBkgFatal},
        {"opening picture of the wrong type",
         [] {
             return with([](TrailerParts& t) {
                 t.lists[6] = kvtest::pim_list(pimage::kLtrType, kvtest::bkg_stripes(picture(6)));
             });
         },
         kBkgLine, kBkgFatal},
        {"length of block 5 past the start",
         [] { return with([](TrailerParts& t) { t.lengths[5] = 0x1000000; }); }, kAssetLine,
         kAssetFatal},
        {"length of block 5 too short",
         [] { return with([](TrailerParts& t) { t.lengths[5] = 3; }); }, kAssetLine, kAssetFatal},
        {"ground targets count one too many",
         [] {
             return with([](TrailerParts& t) {
                 t.lists[4] = kvtest::pim_list(pimage::kAstType, small_images(6), 7);
             });
         },
         kAssetLine, kAssetFatal},
        {"ground targets of the wrong type",
         [] {
             return with([](TrailerParts& t) {
                 t.lists[4] = kvtest::pim_list(pimage::kRtlType, small_images(6));
             });
         },
         kAssetLine, kAssetFatal},
        {"length of block 4 past the start",
         [] { return with([](TrailerParts& t) { t.lengths[4] = 1 << 20; }); }, kAssetLine,
         kAssetFatal},
        {"right-to-left vehicles cut short",
         [] { return with([](TrailerParts& t) { t.lists[3].resize(t.lists[3].size() - 10); }); },
         kRtlLine, kRtlFatal},
        {"length of block 3 negative",
         [] { return with([](TrailerParts& t) { t.lengths[3] = -4; }); }, kRtlLine, kRtlFatal},
        {"length of block 2 zero", [] { return with([](TrailerParts& t) { t.lengths[2] = 0; }); },
         kLtrLine, kLtrFatal},
        {"left-to-right vehicles empty",
         [] {
             return with(
                 [](TrailerParts& t) { t.lists[2] = kvtest::pim_list(pimage::kLtrType, {}); });
         },
         kLtrLine, kLtrFatal},
        {"left-to-right block reaching before the file",
         [] {
             // With no prefix, block 1 is just its 4 length bytes, so block 2's list starts at
             // offset 4. A declared length of size + 9 puts its start at 4 + size - (size + 9) =
             // -5, five bytes before the file.
             return with([](TrailerParts& t) {
                 t.prefix.clear();
                 t.lists[1].clear();
                 t.lengths[1] = 0;
                 t.lengths[2] = static_cast<int64_t>(t.lists[2].size()) + 4 + 5;
             });
         },
         kLtrLine, kLtrFatal},
    };
    for (const TrailerFault& f : faults) {
        SCOPED_TRACE(f.name);
        // Each row gets a fresh machine before the executable is rewritten, so a stop in one row
        // cannot leave state for the next.
        start();
        write_file("KV.EXE", f.executable());
        EXPECT_EQ(stops([] { kv_open::init_kv_open(); }), 1);
        const std::string text = log();
        EXPECT_TRUE(has_line(text, f.log_line)) << text;
        EXPECT_TRUE(has_line(text, f.fatal_text));
        // Nothing else failed before the block that stopped the start-up.
        for (const char* earlier : {kBkgLine, kAssetLine, kRtlLine, kLtrLine}) {
            // The loop checks only the lines before the expected one, since the constants above
            // are in the order the start-up reaches them.
            if (std::string(earlier) == f.log_line) {
                break;
            }
            EXPECT_FALSE(has_line(text, earlier));
        }
    }
}

TEST_F(KvOpenTest, UnreadableDefaultPictureStaysOutOfTheLibrary) {
    start();
    TrailerParts parts;
    // Cutting 1000 bytes from block 5's content leaves every length true. The start-up goes on
    // with all lists, but marks the default picture unreadable with -1.
    parts.lists[5].resize(parts.lists[5].size() - 1000);
    ready(parts);
    EXPECT_EQ(kv_open::def_bkg_offset, -1);
    EXPECT_EQ(dlink::count(kv_open::init_asset_list), 6);

    // Without *.BKG files the library stays empty, which stops the game.
    EXPECT_EQ(stops([] { kv_open::disp_opening(); }), 1);
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "KV_OPEN.ATTEMPT_LOAD:  Could not load " + exe_));
    EXPECT_TRUE(has_line(text, "KV_OPEN.MAKE_CUR:  TOP_BKG_PTR = nil."));
    EXPECT_TRUE(has_line(text, "Internal program error:  KV_OPEN.MAKE_CUR."));
}

TEST_F(KvOpenTest, MissingExecutableLeavesTheDefaultsOut) {
    // GONE.EXE is never written, so the start-up logs that and goes on with a full-screen image
    // but without the trailer lists.
    start({}, platform::ems::kDefaultPages, "GONE.EXE");
    kv_open::init_kv_open();
    ASSERT_NE(kv_open::cur_bkg_ptr, nullptr);
    EXPECT_EQ(kv_open::init_asset_list, nullptr);
    // Even without a trailer, the reader's type and memory classes are left at the background
    // defaults.
    EXPECT_EQ(pimage::pim_file_type, pimage::kBkgType);
    EXPECT_EQ(pimage::pim_mem_classes[0], emm_heap::conven_only);
    EXPECT_EQ(pimage::pim_mem_classes[3], emm_heap::any_mem);

    EXPECT_EQ(stops([] { kv_open::disp_opening(); }), 1);
    const std::string text = log();
    EXPECT_TRUE(
        has_line(text, "KV_OPEN.INIT_KV_OPEN:  Could not find the executable file " + exe_));
    EXPECT_TRUE(has_line(text, "KV_OPEN.ATTEMPT_LOAD:  Could not load " + exe_));
    EXPECT_TRUE(has_line(text, "Internal program error:  KV_OPEN.MAKE_CUR."));
}

// ---- Loading pictures -----------------------------------------------------------------------

struct MemoryCase {
    const char* name;
    int ems_pages;
    std::vector<std::string> args;
    // fill_ems uses a single get_mem of everything mem_avail reports for emm_only. The ASSERT then
    // confirms no byte is left for the picture.
    bool fill_ems;  // take every expanded-memory byte before the load
    bool held;
};

TEST_F(KvOpenTest, PictureIsHeldInExpandedMemoryWhenThereIsRoom) {
    const MemoryCase cases[] = {
        {"room", 128, {}, false, true},
        {"a page too few", 1, {}, false, false},
        {"full", 1, {}, true, false},
        {"/noems with a manager", 128, {"/noems"}, false, false},
        {"/NOEMS without a manager", 0, {"/NOEMS"}, false, false},
        {"no manager", 0, {}, false, false},
    };
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.args, c.ems_pages);
        ready();
        write_file("ONE.BKG", kvtest::bkg_file(picture(1)));
        if (c.fill_ems) {
            emm_heap::Handle h;
            emm_heap::get_mem(h, static_cast<uint16_t>(emm_heap::mem_avail(emm_heap::emm_only)),
                              emm_heap::emm_only);
            ASSERT_EQ(emm_heap::mem_avail(emm_heap::emm_only), 0);
        }
        kv_open::BkgRec* rec = load("ONE.BKG");
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(kv_open::top_bkg_ptr, rec);
        EXPECT_EQ(kv_open::bkg_cnt, 1);
        EXPECT_EQ(rec->in_ems, c.held);
        EXPECT_EQ(rec->stripes != nullptr, c.held);
        if (c.held) {
            for (const Pimage* s = rec->stripes; s;
                 s = s->next == rec->stripes ? nullptr : s->next) {
                // A plane page below page_cnt shows that the stripe was placed in an
                // expanded-memory page, not in conventional memory.
                EXPECT_LT(s->planes[1].page_or_segment, emm_heap::page_cnt());
            }
        }
        kv_open::make_cur();
        EXPECT_TRUE(holds_picture(kv_open::cur_bkg_ptr, 1));

        // A picture that is not held is read from its file each time it becomes current.
        write_file("ONE.BKG", kvtest::bkg_file(picture(2)));
        kv_open::make_cur();
        // A held picture is copied from its stripes and still shows picture 1. One that is not
        // held is read from its file again and now shows picture 2.
        EXPECT_TRUE(holds_picture(kv_open::cur_bkg_ptr, c.held ? 1 : 2));
        // After re-reading, make_cur must have put the reader's colour-plane memory classes back
        // to any_mem.
        EXPECT_EQ(pimage::pim_mem_classes[1], emm_heap::any_mem);
        EXPECT_EQ(pimage::pim_mem_classes[2], emm_heap::any_mem);
        EXPECT_TRUE(has_line(log(), "KV_OPEN.ATTEMPT_LOAD:  Loaded ONE.BKG okay."));
    }
}

struct BadFile {
    const char* name;
    std::function<std::string()> content;
    const char* reader_line;  // a line the image reader logs first, or nullptr
};

// stripes_with starts from the three good stripes of picture 3, so each bad file differs from a
// readable one in one change.
std::string stripes_with(const std::function<void(std::vector<kvtest::PimImage>&)>& change) {
    auto stripes = kvtest::bkg_stripes(picture(3));
    change(stripes);
    return kvtest::pim_list(pimage::kBkgType, stripes);
}

TEST_F(KvOpenTest, FileThatIsNotAWholePictureIsRefused) {
    const std::string good = kvtest::bkg_file(picture(3));
    // An accepted file is exactly three stripes, each 640 pixels wide at pitch 80 and 160 rows
    // high, with colour planes 0 and 1 (plane bits 0b00110). Each row breaks one of these points.
    const BadFile files[] = {
        {"vehicle type",
         [] { return kvtest::pim_list(pimage::kLtrType, kvtest::bkg_stripes(picture(3))); },
         "PIMAGE.READ_PIMAGE_LIST:  Incompatible file type = "},
        {"empty file", [] { return std::string(); }, nullptr},
        {"no images", [] { return kvtest::pim_list(pimage::kBkgType, {}); }, nullptr},
        {"cut in the third stripe", [&] { return good.substr(0, good.size() - 5000); }, nullptr},
        {"cut in a header", [&] { return good.substr(0, 30); }, nullptr},
        {"counts a fourth stripe",
         [] { return kvtest::pim_list(pimage::kBkgType, kvtest::bkg_stripes(picture(3)), 4); },
         nullptr},
        {"two stripes", [] { return stripes_with([](auto& s) { s.pop_back(); }); }, nullptr},
        {"one full-screen image",
         [] {
             return kvtest::pim_list(pimage::kBkgType,
                                     {kvtest::filled_image(640, 80, 480, 0b00110, picture(3))});
         },
         nullptr},
        {"stripe without colour plane 1",
         [] { return stripes_with([](auto& s) { s[1].planes[2].clear(); }); }, nullptr},
        {"stripe without colour plane 0",
         [] { return stripes_with([](auto& s) { s[2].planes[1].clear(); }); }, nullptr},
        {"stripe with only a mask and colour planes 2 and 3",
         [] {
             return stripes_with(
                 [](auto& s) { s[0] = kvtest::filled_image(640, 80, 160, 0b11001, picture(3)); });
         },
         nullptr},
        {"stripe 159 rows high",
         [] {
             return stripes_with(
                 [](auto& s) { s[1] = kvtest::filled_image(640, 80, 159, 0b00110, picture(3)); });
         },
         nullptr},
        {"stripe of pitch 79",
         [] {
             return stripes_with(
                 [](auto& s) { s[0] = kvtest::filled_image(632, 79, 160, 0b00110, picture(3)); });
         },
         nullptr},
        {"stripe 632 pixels wide",
         [] {
             return stripes_with(
                 [](auto& s) { s[2] = kvtest::filled_image(632, 80, 160, 0b00110, picture(3)); });
         },
         nullptr},
        {"negative height", [] { return stripes_with([](auto& s) { s[0].height = -160; }); },
         nullptr},
    };
    for (const BadFile& f : files) {
        SCOPED_TRACE(f.name);
        start();
        ready();
        kv_open::BkgRec* held = load("GOOD.BKG");  // missing: refused too
        EXPECT_EQ(held, nullptr);
        write_file("BAD.BKG", f.content());
        // The free count is taken after the GOOD.BKG refusal, so refusing BAD.BKG must give back
        // every arena byte it took.
        const uint32_t free_before = arena::mem_avail();
        kv_open::BkgRec* rec = load("BAD.BKG");
        EXPECT_EQ(rec, nullptr);
        EXPECT_EQ(kv_open::top_bkg_ptr, nullptr);
        EXPECT_EQ(kv_open::bkg_cnt, 0);
        EXPECT_EQ(arena::mem_avail(), free_before);
        EXPECT_EQ(pimage::pim_mem_classes[1], emm_heap::any_mem);
        const std::string text = log();
        EXPECT_TRUE(has_line(text, "KV_OPEN.ATTEMPT_LOAD:  Could not load BAD.BKG")) << text;
        EXPECT_TRUE(has_line(text, "PIMAGE.READ_PIMAGE_LIST:  Could not find GOOD.BKG"));
        EXPECT_TRUE(has_line(text, "KV_OPEN.ATTEMPT_LOAD:  Could not load GOOD.BKG"));
        if (f.reader_line) {
            EXPECT_NE(text.find(f.reader_line), std::string::npos);
        }
        // No line may report a load, for either file.
        EXPECT_EQ(text.find("Loaded"), std::string::npos);
    }
}

// A background list that holds more than the picture needs.
struct RichFile {
    const char* name;
    std::function<void(std::vector<kvtest::PimImage>&)> change;
    // Under /NOEMS the picture is read back into the full-screen image when it becomes
    // current: the reader's line when that refuses it, nullptr when it is shown.
    const char* noems_line;
    bool noems_keeps_old;  // refused before any of its bytes were copied
};

// Whether the full-screen image holds colour planes 0 and 1 of the stripes as the game copies
// them: the first 12,800 bytes of each, one after the other.
bool holds_stripes(const Pimage* image, const std::vector<kvtest::PimImage>& stripes) {
    // Each stripe plane is 80 x 160 = 12,800 bytes, so stripe s lands at offset 0, 12,800 or
    // 25,600 of the full-screen plane, and any extra bytes are ignored.
    for (int p = 1; p <= 2; ++p) {
        const uint8_t* plane = plane_of(image, p);
        for (int s = 0; s < 3; ++s) {
            if (std::memcmp(plane + s * 12800, stripes[s].planes[p].data(), 12800) != 0) {
                return false;
            }
        }
    }
    return true;
}

TEST_F(KvOpenTest, PictureWithMoreThanItNeedsJoinsTheRing) {
    constexpr const char* kPlanesLine =
        "PIMAGE.READ_PIMAGE_FROM_INTO:  In appropriate mask allocation.";
    // Each row adds something beyond the three stripes the picture needs. In every row the file is
    // accepted into the ring; only the /NOEMS re-read into the full-screen image refuses some
    // rows.
    const RichFile files[] = {
        {"a mask on every stripe",
         [](auto& s) {
             for (auto& stripe : s) {
                 stripe.planes[0].assign(12801, 0xF0);
             }
         },
         kPlanesLine, true},
        {"colour planes 2 and 3 on the first stripe",
         [](auto& s) {
             s[0].planes[3].assign(12801, 0x5A);
             s[0].planes[4].assign(12801, 0xA5);
         },
         kPlanesLine, true},
        {"a fourth stripe", [](auto& s) { s.push_back(s[1]); }, nullptr, false},
        {"a first stripe 648 pixels wide at pitch 81",
         [](auto& s) { s[0] = kvtest::filled_image(648, 81, 160, 0b00110, picture(4)); },
         "PIMAGE.READ_PIMAGE_FROM_INTO:  Pimage attributes inappropriate.", true},
        {"a third stripe 170 rows high",
         [](auto& s) { s[2] = kvtest::filled_image(640, 80, 170, 0b00110, picture(4)); },
         "PIMAGE.READ_PIMAGE_FROM_INTO:  Pimage stripe does not fit at offset = 25600", false},
    };
    for (const RichFile& f : files) {
        for (bool noems : {false, true}) {
            SCOPED_TRACE(testing::Message() << f.name << (noems ? ", /NOEMS" : ""));
            start(noems ? std::vector<std::string>{"/NOEMS"} : std::vector<std::string>{});
            ready();
            auto stripes = kvtest::bkg_stripes(picture(3));
            f.change(stripes);
            write_file("RICH.BKG", kvtest::pim_list(pimage::kBkgType, stripes));
            kv_open::BkgRec* rec = load("RICH.BKG");
            ASSERT_NE(rec, nullptr);
            EXPECT_EQ(kv_open::bkg_cnt, 1);
            // Under /NOEMS no record is held in expanded memory, so make_cur below reads the file
            // again.
            EXPECT_EQ(rec->in_ems, !noems);
            kv_open::make_cur();
            const std::string text = log();
            EXPECT_TRUE(has_line(text, "KV_OPEN.ATTEMPT_LOAD:  Loaded RICH.BKG okay.")) << text;
            if (noems && f.noems_line) {
                EXPECT_TRUE(has_line(text, f.noems_line)) << text;
                EXPECT_TRUE(
                    has_line(text, "PIMAGE.READ_PIMAGE_INTO:  Could not read a pimage rec."));
                EXPECT_TRUE(has_line(text, "KV_OPEN.MAKE_CUR:  Could not read bkg RICH.BKG"));
                if (f.noems_keeps_old) {
                    EXPECT_TRUE(holds_picture(kv_open::cur_bkg_ptr, 6)) << "the opening picture";
                }
            } else {
                EXPECT_TRUE(holds_stripes(kv_open::cur_bkg_ptr, stripes));
                EXPECT_EQ(text.find("Could not"), std::string::npos) << text;
            }
        }
    }
}

TEST_F(KvOpenTest, TrailerPicturesWithMoreThanTheyNeedAreShown) {
    start();
    TrailerParts parts;
    auto opening = kvtest::bkg_stripes(picture(6));
    for (auto& stripe : opening) {
        // The opening picture gets a mask on each stripe and a fourth stripe, and the default
        // picture gets colour plane 2 on its third stripe. Both must still load and show.
        stripe.planes[0].assign(12801, 0x3C);
    }
    opening.push_back(opening[0]);
    parts.lists[6] = kvtest::pim_list(pimage::kBkgType, opening);
    auto battlefield = kvtest::bkg_stripes(picture(5));
    battlefield[2].planes[3].assign(12801, 0x81);
    parts.lists[5] = kvtest::pim_list(pimage::kBkgType, battlefield);
    ready(parts);
    EXPECT_TRUE(holds_picture(kv_open::cur_bkg_ptr, 6));
    EXPECT_EQ(kv_open::def_bkg_offset, parts.start(5));
    kv_open::disp_opening();
    ASSERT_NE(kv_open::top_bkg_ptr, nullptr);
    EXPECT_TRUE(kv_open::top_bkg_ptr->in_ems);
    EXPECT_TRUE(holds_picture(kv_open::cur_bkg_ptr, 5));
    EXPECT_EQ(log().find("Could not"), std::string::npos);
}

// Paths as long as a host gives them: the executable's (no "." in it, so the reader is given
// one more "./") and the data directory's, at the lengths that were once cut.
TEST_F(KvOpenTest, LongPathsReachTheirFiles) {
    ASSERT_EQ(dir().find('.'), std::string::npos) << "the scratch directory has a dot";
    struct Case {
        size_t exe_length;
        size_t data_length;
    };
    for (const Case& c : {Case{254, 245}, Case{255, 251}, Case{600, 700}}) {
        SCOPED_TRACE(testing::Message() << c.exe_length << ", " << c.data_length);
        // Folders of up to 30 characters down to the length wanted.
        auto deep = [this](const std::string& top, size_t length) {
            std::string path = top;
            while ((dir() + "/" + path).size() + 32 < length) {
                path += "/abcdefghijklmnopqrstuvwxyzabc";
            }
            path += "/" + std::string(length - (dir() + "/" + path).size() - 1, 'k');
            return path;
        };
        const std::string exe = deep("exe", c.exe_length);
        const std::string data = deep("pics", c.data_length);
        ASSERT_EQ((dir() + "/" + exe).size(), c.exe_length);
        ASSERT_EQ((dir() + "/" + data).size(), c.data_length);
        // The data directory is given as an absolute path, so both the executable path and the
        // *.BKG search path reach the wanted lengths.
        start({"/DATA=" + dir() + "/" + data}, platform::ems::kDefaultPages, exe);
        write_file(exe, TrailerParts{}.bytes());
        write_file(data + "/ONE.BKG", kvtest::bkg_file(picture(1)));
        kv_open::init_kv_open();
        EXPECT_TRUE(holds_picture(kv_open::cur_bkg_ptr, 6));
        kv_open::disp_opening();
        // load_bkgs adds ONE.BKG after the default record, giving two, and select_rand_bkg is
        // expected to move to it.
        kv_open::load_bkgs();
        ASSERT_EQ(kv_open::bkg_cnt, 2);
        kv_open::select_rand_bkg();
        EXPECT_TRUE(holds_picture(kv_open::cur_bkg_ptr, 1));
        const std::string text = log();
        EXPECT_EQ(text.find("Could not"), std::string::npos) << text;
        EXPECT_TRUE(has_line(text, "KV_OPEN.LOAD_BKGS:  Number of bkgs = 2"));
    }
}

TEST_F(KvOpenTest, NilRecordsAreLoggedAndIgnored) {
    start();
    kv_open::BkgRec* rec = nullptr;
    // A nil record makes attempt_load and dispose_bkg log and return rather than stop the program.
    kv_open::attempt_load(rec);
    kv_open::dispose_bkg(rec);
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "KV_OPEN.ATTEMPT_LOAD:  Cannot load for a nil bkg rec."));
    EXPECT_TRUE(has_line(text, "KV_OPEN.DISPOSE_BKG:  Can not dispose a nil bkg rec."));
}

TEST_F(KvOpenTest, NewRecordStartsEmptyAndDisposeReleasesIt) {
    start();
    const uint32_t free_before = arena::mem_avail();
    kv_open::BkgRec* rec = kv_open::new_bkg();
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->prev, nullptr);
    EXPECT_EQ(rec->next, nullptr);
    EXPECT_EQ(rec->stripes, nullptr);
    EXPECT_FALSE(rec->in_ems);
    EXPECT_EQ(kv_open::file_name(*rec), "");
    // A new record has file_offset -1, unlike records read from the trailer, which carry the
    // offset of their block.
    EXPECT_EQ(rec->file_offset, -1);
    // A 300-character name is stored and given back whole.
    kv_open::set_file_name(*rec, std::string(300, 'N'));
    EXPECT_EQ(kv_open::file_name(*rec), std::string(300, 'N'));
    kv_open::dispose_bkg(rec);
    // dispose_bkg clears the caller's pointer and returns the record's arena bytes.
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(arena::mem_avail(), free_before);
}

TEST_F(KvOpenTest, LoadBkgsAddsTheReadableFilesOfTheDataDirectoryInNameOrder) {
    start({"/data=pics"});
    ready();
    write_file("PICS/B.BKG", kvtest::bkg_file(picture(2)));
    write_file("PICS/A.BKG", kvtest::bkg_file(picture(1)));
    write_file("PICS/C.BKG", kvtest::bkg_file(picture(3)).substr(0, 20000));
    write_file("PICS/D.BKG/inside", "a directory");
    write_file("PICS/NOTES.TXT", kvtest::bkg_file(picture(4)));
    write_file("E.BKG", kvtest::bkg_file(picture(5)));  // not in the data directory
    // B.BKG is written before A.BKG, yet A comes first in the ring, so the files are taken in name
    // order. The cut C.BKG and the directory D.BKG are refused, NOTES.TXT is never tried, and
    // E.BKG lies outside the data directory.
    kv_open::load_bkgs();

    ASSERT_EQ(kv_open::bkg_cnt, 2);
    ASSERT_EQ(dlink::count(kv_open::top_bkg_ptr), 2);
    // Stored names are the data prefix, upper-cased and with a backslash, followed by the file
    // name.
    EXPECT_EQ(kv_open::file_name(*kv_open::top_bkg_ptr), "PICS\\A.BKG");
    EXPECT_EQ(kv_open::file_name(*kv_open::top_bkg_ptr->next), "PICS\\B.BKG");
    kv_open::make_cur();
    EXPECT_TRUE(holds_picture(kv_open::cur_bkg_ptr, 1));

    const std::string text = log();
    const std::vector<std::string> lines = {
        "KV_OPEN.ATTEMPT_LOAD:  Loaded PICS\\A.BKG okay.",
        "KV_OPEN.ATTEMPT_LOAD:  Loaded PICS\\B.BKG okay.",
        "KV_OPEN.ATTEMPT_LOAD:  Could not load PICS\\C.BKG",
        "KV_OPEN.ATTEMPT_LOAD:  Could not load PICS\\D.BKG",
        "KV_OPEN.LOAD_BKGS:  Number of bkgs = 2",
    };
    size_t at = 0;
    for (const std::string& line : lines) {
        // Each search starts at the previous match, so the lines must appear in this order.
        const size_t found = text.find(line + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << text;
        at = found;
    }
    EXPECT_EQ(text.find("NOTES"), std::string::npos);
    EXPECT_EQ(text.find("E.BKG okay"), std::string::npos);
}

TEST_F(KvOpenTest, LoadBkgsWithoutFilesKeepsTheDefaultPicture) {
    start({"/DATA=C:\\PICS"});
    ready();
    kv_open::disp_opening();
    kv_open::load_bkgs();
    // No C:\PICS directory exists in the scratch area, so the ring keeps only the default record.
    EXPECT_EQ(kv_open::bkg_cnt, 1);
    kv_open::BkgRec* only = kv_open::top_bkg_ptr;
    kv_open::select_rand_bkg();
    // With one record, select_rand_bkg stays on it, and the default picture stays current.
    EXPECT_EQ(kv_open::top_bkg_ptr, only);
    EXPECT_TRUE(holds_picture(kv_open::cur_bkg_ptr, 5));
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "KV_OPEN.LOAD_BKGS:  No C:\\PICS\\*.BKG files found."));
    EXPECT_EQ(text.find("Number of bkgs"), std::string::npos);
}

TEST_F(KvOpenTest, LoadBkgsStopsWhenNoRecordCanBeAllocated) {
    start();
    ready();
    write_file("A.BKG", kvtest::bkg_file(picture(1)));
    std::vector<std::pair<void*, uint32_t>> taken;
    // The arena is drained with blocks halving from 64K down to 8 bytes, so not even a small
    // record fits. Every block is freed at the end so later steps see the arena as before.
    for (uint32_t size = 1u << 16; size >= 8; size /= 2) {
        while (void* p = arena::get(size)) {
            taken.emplace_back(p, size);
        }
    }
    EXPECT_EQ(kv_open::new_bkg(), nullptr);
    kv_open::load_bkgs();
    EXPECT_EQ(kv_open::bkg_cnt, 0);
    const std::string text = log();
    EXPECT_TRUE(has_line(text, "KV_OPEN.NEW_BKG:  Could not allocate a bkg rec."));
    EXPECT_TRUE(has_line(text, "KV_OPEN.LOAD_BKGS:  Could not allocate a new bkg rec."));
    EXPECT_EQ(text.find("Number of bkgs"), std::string::npos);
    for (auto [p, size] : taken) {
        arena::free(p, size);
    }
}

TEST_F(KvOpenTest, StartUpStopsWhenMemoryRunsOut) {
    struct Case {
        const char* name;
        std::function<void()> step;
        const char* log_line;
        const char* fatal_text;
    };
    const Case cases[] = {
        {"full-screen image", [] { kv_open::init_kv_open(); },
         "KV_OPEN.INIT_KV_OPEN:  Could not allocate the CUR_BKG_PTR.",
         "Memory allocation error:  KV_OPEN.INIT_KV_OPEN."},
        {"default record", [] { kv_open::disp_opening(); },
         "KV_OPEN.DISP_OPENING:  Could not allocate the def bkg rec.",
         "Memory allocation error:  KV_OPEN.DISP_OPENING."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        write_file("KV.EXE", TrailerParts{}.bytes());
        // The arena is drained after start() but before the step. For init_kv_open the full-screen
        // image is the first allocation to fail; disp_opening is called without init_kv_open, so
        // its record is the first.
        for (uint32_t size = 1u << 16; size >= 8; size /= 2) {
            while (arena::get(size)) {
            }
        }
        EXPECT_EQ(stops(c.step), 1);
        const std::string text = log();
        EXPECT_TRUE(has_line(text, c.log_line));
        EXPECT_TRUE(has_line(text, c.fatal_text));
    }
}

// ---- The current picture --------------------------------------------------------------------

TEST_F(KvOpenTest, MakeCurKeepsThePictureWhenTheFileCannotBeReadAgain) {
    const BadFile files[] = {
        {"deleted", nullptr, "PIMAGE.READ_PIMAGE_INTO:  Could not find ONE.BKG"},
        {"cut short", [] { return kvtest::bkg_file(picture(2)).substr(0, 30000); }, nullptr},
        {"stripes grew a mask",
         [] {
             auto stripes = kvtest::bkg_stripes(picture(2));
             for (auto& s : stripes) {
                 s.planes[0].assign(12801, 0xFF);
             }
             return kvtest::pim_list(pimage::kBkgType, stripes);
         },
         "PIMAGE.READ_PIMAGE_FROM_INTO:  In appropriate mask allocation."},
        {"one tall image",
         [] {
             return kvtest::pim_list(pimage::kBkgType,
                                     {kvtest::filled_image(640, 80, 480, 0b00110, picture(2))});
         },
         nullptr},
    };
    for (const BadFile& f : files) {
        SCOPED_TRACE(f.name);
        // With /NOEMS nothing is held in expanded memory, so each make_cur reads ONE.BKG again.
        start({"/NOEMS"});
        ready();
        write_file("ONE.BKG", kvtest::bkg_file(picture(1)));
        ASSERT_NE(load("ONE.BKG"), nullptr);
        kv_open::make_cur();
        ASSERT_TRUE(holds_picture(kv_open::cur_bkg_ptr, 1));
        if (f.content) {
            write_file("ONE.BKG", f.content());
        } else {
            std::filesystem::remove(dir() + "/ONE.BKG");
        }
        kv_open::make_cur();
        // Whatever way the re-read fails, the full-screen image must still hold picture 1.
        EXPECT_TRUE(holds_picture(kv_open::cur_bkg_ptr, 1));
        const std::string text = log();
        EXPECT_TRUE(has_line(text, "KV_OPEN.MAKE_CUR:  Could not read bkg ONE.BKG"));
        if (f.reader_line) {
            EXPECT_TRUE(has_line(text, f.reader_line));
        }
    }
}

TEST_F(KvOpenTest, NilStateIsAnInternalError) {
    struct Case {
        const char* name;
        std::function<void()> step;
        const char* log_line;
        const char* fatal_text;
    };
    const Case cases[] = {
        {"make_cur", [] { kv_open::make_cur(); }, "KV_OPEN.MAKE_CUR:  TOP_BKG_PTR = nil.",
         "Internal program error:  KV_OPEN.MAKE_CUR."},
        {"select_rand_bkg", [] { kv_open::select_rand_bkg(); },
         "KV_OPEN.SELECT_RAND_BKG:  TOP_BKG_PTR = nil.",
         "Internal program error:  KV_OPEN.SELECT_RAND_BKG."},
        {"disp_bkg", [] { kv_open::disp_bkg(); }, "KV_OPEN.DISP_BKG:  Cannot disp a nil bkg.",
         "Internal program error:  KV_OPEN.DISP_BKG."},
        {"direct_move without a source",
         [] { kv_open::direct_move(0, nullptr, kv_open::cur_bkg_ptr); },
         "KV_OPEN.DIRECT_MOVE:  SRC is nil.", "Internal program error:  KV_OPEN.DIRECT_MOVE."},
        {"direct_move without either", [] { kv_open::direct_move(0, nullptr, nullptr); },
         "KV_OPEN.DIRECT_MOVE:  SRC is nil.", "Internal program error:  KV_OPEN.DIRECT_MOVE."},
        {"direct_move without a destination",
         [] { kv_open::direct_move(0, kv_open::cur_bkg_ptr, nullptr); },
         "KV_OPEN.DIRECT_MOVE:  DEST is nil.", "Internal program error:  KV_OPEN.DIRECT_MOVE."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        // The direct_move rows call ready() first so that cur_bkg_ptr is set; only the nil
        // argument of each row is then at fault.
        if (std::string(c.name).rfind("direct_move", 0) == 0) {
            ready();
        }
        EXPECT_EQ(stops(c.step), 1);
        const std::string text = log();
        EXPECT_TRUE(has_line(text, c.log_line));
        EXPECT_TRUE(has_line(text, c.fatal_text));
        // An internal error writes the report.
        EXPECT_NE(text.find("Please mail this file to:"), std::string::npos);
    }
}

TEST_F(KvOpenTest, SelectRandBkgStepsOneOrTwoPlacesAmongThree) {
    start();
    ready();
    for (int n = 1; n <= 3; ++n) {
        const std::string name = "P" + std::to_string(n) + ".BKG";
        write_file(name, kvtest::bkg_file(picture(n)));
        ASSERT_NE(load(name), nullptr);
    }
    // Each load links its record after the earlier ones, so ring[i] holds picture i + 1, which the
    // check at the end of each step relies on.
    std::vector<kv_open::BkgRec*> ring = {kv_open::top_bkg_ptr, kv_open::top_bkg_ptr->next,
                                          kv_open::top_bkg_ptr->next->next};
    auto index = [&](kv_open::BkgRec* r) {
        for (int i = 0; i < 3; ++i) {
            if (ring[i] == r) {
                return i;
            }
        }
        return -1;
    };
    std::set<int> steps;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        // Multiplying by 7919 spreads the 60 seeds over a wide range of random-generator states.
        platform::set_rand_seed(seed * 7919);
        const int before = index(kv_open::top_bkg_ptr);
        kv_open::select_rand_bkg();
        const int after = index(kv_open::top_bkg_ptr);
        ASSERT_GE(after, 0);
        // Adding 3 keeps the difference non-negative. For example, going from index 2 to 0 gives
        // (0 - 2 + 3) % 3 = 1, one step forward.
        const int step = (after - before + 3) % 3;
        EXPECT_TRUE(step == 1 || step == 2) << step;
        steps.insert(step);
        ASSERT_TRUE(holds_picture(kv_open::cur_bkg_ptr, after + 1));
    }
    // Over the 60 seeds both step sizes must occur, and a step of 0 never may.
    EXPECT_EQ(steps, (std::set<int>{1, 2}));
}

// ---- Drawing --------------------------------------------------------------------------------

TEST_F(KvOpenTest, DispBkgRewritesDisplayPlanesZeroAndOneOnly) {
    start();
    ready();
    for (uint32_t i = 0; i < 38400; ++i) {
        for (int p = 0; p < 4; ++p) {
            // The map mask selects one display plane at a time, so plane p gets byte i x (p + 3)
            // at index i; the mask is set back to all four planes afterwards.
            vga::out(vga::kSequencerIndex, vga::kMapMask);
            vga::out(vga::kSequencerData, static_cast<uint8_t>(1 << p));
            vga::write(i, static_cast<uint8_t>(i * (p + 3)));
        }
    }
    vga::out(vga::kSequencerData, 0x0F);
    const int16_t shown = cross::show_count();
    kv_open::disp_bkg();
    // disp_bkg must leave the crosshair's show count as it found it.
    EXPECT_EQ(cross::show_count(), shown);
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        const uint8_t* plane = vga::plane(p);
        int wrong = 0;
        for (int i = 0; i < 38400; ++i) {
            const uint8_t want =
                p < 2 ? picture_byte(6, p + 1, i) : static_cast<uint8_t>(i * (p + 3));
            wrong += plane[i] != want;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(KvOpenTest, LogoSitsInTheTopRightCornerInColours12And15) {
    start();
    const auto* header = static_cast<const uint8_t*>(kv_open::logo_image());
    // The logo's header holds width - 1 and height - 1 as little-endian words, the same layout
    // image_width reads.
    EXPECT_EQ(header[0] | header[1] << 8, kv_open::kLogoWidth - 1);
    EXPECT_EQ(header[2] | header[3] << 8, kv_open::kLogoHeight - 1);
    graph::setfillstyle(graph::kSolidFill, 5);
    graph::bar(0, 0, 639, 479);
    kv_open::disp_logo(graph::kCopyPut);
    std::set<int> colours;
    for (int y = 0; y < kv_open::kLogoHeight; ++y) {
        for (int x = 590; x < 640; ++x) {
            colours.insert(vga::pixel(x, y));
        }
        // Column 589, just left of the logo, and the row below it must keep fill colour 5, so the
        // logo covers exactly x 590 to 639 from row 0.
        EXPECT_EQ(vga::pixel(589, y), 5);
    }
    EXPECT_EQ(colours, (std::set<int>{12, 15}));
    for (int x = 590; x < 640; ++x) {
        EXPECT_EQ(vga::pixel(x, kv_open::kLogoHeight), 5);
    }
}

TEST_F(KvOpenTest, OpeningScreenShowsTheOpeningPictureAndMakesTheDefaultCurrent) {
    start();
    TrailerParts parts;
    ready(parts);
    const dos::Time t0 = dos::get_time();
    kv_open::disp_opening();
    const dos::Time t1 = dos::get_time();

    ASSERT_NE(kv_open::top_bkg_ptr, nullptr);
    EXPECT_EQ(kv_open::bkg_cnt, 1);
    EXPECT_EQ(kv_open::file_name(*kv_open::top_bkg_ptr), exe_);
    EXPECT_EQ(kv_open::top_bkg_ptr->file_offset, parts.start(5));
    EXPECT_TRUE(holds_picture(kv_open::cur_bkg_ptr, 5));
    EXPECT_TRUE(has_line(log(), "KV_OPEN.ATTEMPT_LOAD:  Loaded " + exe_ + " okay."));

    // Between the texts the screen shows the opening picture in the background layer.
    graph::settextstyle(graph::kTriplexFont, graph::kHorizDir, 2);
    // version_y is the bottom row less six text heights of the size-2 triplex font, and the
    // background check below stops 20 rows above it.
    const int version_y = 479 - 6 * graph::textheight("Version 1.3D");
    graph::settextstyle(graph::kDefaultFont, graph::kHorizDir, 1);
    int wrong = 0;
    // Index i runs over bytes of 80 per row, from row 200 up to version_y - 20. Planes 2 and 3
    // must be clear there, so only the background layer shows.
    for (int i = 200 * 80; i < (version_y - 20) * 80; ++i) {
        wrong += vga::plane(0)[i] != picture_byte(6, 1, i);
        wrong += vga::plane(1)[i] != picture_byte(6, 2, i);
        wrong += vga::plane(2)[i] != 0 || vga::plane(3)[i] != 0;
    }
    EXPECT_EQ(wrong, 0);

    // The texts: red title in the top third, cyan version line and hint, black edges.
    auto count = [](int y1, int y2, int colour) {
        int n = 0;
        for (int y = y1; y <= y2; ++y) {
            for (int x = 0; x < 590; ++x) {
                n += vga::pixel(x, y) == colour;
            }
        }
        return n;
    };
    EXPECT_GT(count(0, 159, 4), 100);
    EXPECT_EQ(count(160, 479, 4), 0);
    EXPECT_GT(count(version_y - 2, 479, 8), 20);
    EXPECT_GT(count(8, 17, 8), 100);
    EXPECT_GT(count(0, 159, 12), 100);
    EXPECT_EQ(count(200, version_y - 20, 8), 0);
    // The emblem in the top right corner.
    std::set<int> corner;
    for (int x = 600; x < 640; ++x) {
        corner.insert(vga::pixel(x, 30));
    }
    EXPECT_EQ(corner, (std::set<int>{12, 15}));

    // Both times are turned into hundredths of a second, so elapsed >= 250 means disp_opening took
    // at least 2.5 seconds.
    const int elapsed = ((t1.hour * 60 + t1.minute) * 60 + t1.second) * 100 + t1.hundredths -
                        (((t0.hour * 60 + t0.minute) * 60 + t0.second) * 100 + t0.hundredths);
    EXPECT_GE(elapsed, 250);
    // After the opening screen the palette, write mode and text style must be back at the game's
    // settings.
    EXPECT_TRUE(colors::is_game_palette());
    EXPECT_EQ(graph::getwritemode(), graph::kCopyPut);
    const graph::TextSettings ts = graph::gettextsettings();
    EXPECT_EQ(ts.font, graph::kDefaultFont);
    EXPECT_EQ(ts.direction, graph::kHorizDir);
    EXPECT_EQ(ts.size, 1);
}

// ---- Shut-down ------------------------------------------------------------------------------

uint32_t g_free_after_kv_open = 0;
// The marker records the arena's free bytes at the moment it runs on the exit chain.
void note_free_memory() {
    g_free_after_kv_open = arena::mem_avail();
}

TEST_F(KvOpenTest, ShutDownReleasesEverythingTheLibraryHolds) {
    // Room in expanded memory for one picture: the default one is held, the file's is not.
    platform::ems::install(8);
    exe_ = dir() + "/KV.EXE";
    dos::set_command_line(exe_, {});
    kvtest::start_picture_modules(kLogName);
    cross::init();
    colors::init();
    // Linked just before KV_OPEN, the marker runs right after KV_OPEN's exit routine.
    platform::exit_chain::link(note_free_memory);
    // The count is taken before kv_open::init, so everything KV_OPEN allocates afterwards must be
    // freed by its exit routine for the two counts to match.
    const uint32_t free_before = arena::mem_avail();
    kv_open::init();

    ready();
    kv_open::disp_opening();
    write_file("A.BKG", kvtest::bkg_file(picture(1)));
    kv_open::load_bkgs();
    ASSERT_EQ(kv_open::bkg_cnt, 2);
    EXPECT_TRUE(kv_open::top_bkg_ptr->in_ems);
    EXPECT_FALSE(kv_open::top_bkg_ptr->next->in_ems);
    // The ground targets' owner takes them over and releases them at its own shut-down.
    Pimage* assets = nullptr;
    // The swap leaves init_asset_list null, so KV_OPEN's shut-down does not release the ground
    // targets; disposing them here returns their memory before the count.
    std::swap(assets, kv_open::init_asset_list);
    pimage::dispose_pimage_list(assets);

    platform::exit_chain::run();
    EXPECT_TRUE(has_line(read_file(kLogName), "KV_OPEN:  Shutting down."));
    EXPECT_EQ(kv_open::top_bkg_ptr, nullptr);
    EXPECT_EQ(kv_open::cur_bkg_ptr, nullptr);
    EXPECT_EQ(kv_open::bkg_cnt, 0);
    EXPECT_EQ(kv_open::init_r_to_l_list, nullptr);
    EXPECT_EQ(kv_open::init_l_to_r_list, nullptr);
    // The marker ran right after KV_OPEN's routine, and the arena is back to its count from before
    // KV_OPEN started.
    EXPECT_EQ(g_free_after_kv_open, free_before);
}

// A "." anywhere in the path, its folders included, means the name is used unchanged.
TEST(ReaderFileNameTest, OnlyAPathWithoutAnyDotGetsDotSlashBeforeItsLastPart) {
    // Only dotless paths change, with "./" put before the last part: "KESVAR" becomes "./KESVAR"
    // and "/kestrovar" becomes "/./kestrovar".
    const std::pair<std::string, std::string> cases[] = {
        {"/home/me/kestrovar/build/kestrovar", "/home/me/kestrovar/build/./kestrovar"},
        {"/home/me/games.d/kestrovar/build/kestrovar",
         "/home/me/games.d/kestrovar/build/kestrovar"},
        {"/opt/kv/KV.EXE", "/opt/kv/KV.EXE"},
        {"C:\\GAME.DIR\\CITY", "C:\\GAME.DIR\\CITY"},
        {"KESVAR", "./KESVAR"},
        {"/kestrovar", "/./kestrovar"},
    };
    for (const auto& [path, name] : cases) {
        EXPECT_EQ(kv_open::reader_file_name(path), name) << path;
    }
}

}  // namespace
