/*
 * Loads the opening screen, the ring of background pictures and the built-in image lists kept in a
 * trailer at the end of the executable. init() reads the /DATA= switch and links exit_routine,
 * which frees the current picture, every ring record and any built-in list still held.
 * init_kv_open() needs the graphics mode up: it sizes cur_bkg_ptr to the screen, copies trailer
 * block 6 into it and reads blocks 4, 3 and 2; disp_opening() adds block 5 as a ring record, and
 * load_bkgs() adds each *.BKG file. make_cur() fills cur_bkg_ptr from the ring's top record and
 * disp_bkg() puts it on screen. The shared reader settings pim_file_type and pim_mem_classes are
 * set before reads and set back afterwards.
 */
#include "graphics/kv_open.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "graphics/colors.h"
#include "graphics/cross.h"
#include "graphics/image.h"
#include "graphics/pim_format.h"
#include "input/mouse.h"
#include "logo_image.h"
#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/random.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "runtime/emm_heap.h"
#include "runtime/file_exists.h"
#include "runtime/str_util.h"
#include "runtime/timer.h"

namespace kv_open {

// The ring of loaded background records, kept with dlink; the pointer marks the record make_cur()
// shows, and bkg_cnt counts the members.
BkgRec* top_bkg_ptr = nullptr;
int16_t bkg_cnt = 0;
// The screen-sized picture disp_bkg() puts; only its planes 1 and 2 are allocated.
pimage::Pimage* cur_bkg_ptr = nullptr;
std::string data_dir;
// Start of trailer block 5 in the executable, -1 when that block is missing or does not fit.
int32_t def_bkg_offset = 0;
// Built-in lists from trailer blocks 4, 3 and 2; exit_routine frees whichever is still non-nil.
pimage::Pimage* init_asset_list = nullptr;
pimage::Pimage* init_r_to_l_list = nullptr;
pimage::Pimage* init_l_to_r_list = nullptr;

namespace {

namespace dos = platform::dos;
namespace graph = platform::graph;
namespace arena = platform::arena;
using emm_heap::MemClass;

// The file names of the library's records, by slot. A record lives in conventional memory and
// is dropped with the arena in tests, so its name of any length cannot live inside it.
std::vector<std::string> bkg_names;

// Settings restored after the special reads: the first class conventional memory only, the rest
// any memory; attempt_load changes entries 1 and 2 for a while.
constexpr pimage::MemClasses kDefaultClasses = {emm_heap::conven_only, emm_heap::any_mem,
                                                emm_heap::any_mem, emm_heap::any_mem,
                                                emm_heap::any_mem};

// ---- Image lists in files ---------------------------------------------------------------

// Exactly `count` bytes at `position`, or false.
bool read_at(dos::File& f, int64_t position, void* buffer, uint32_t count) {
    // Partial reads are refused; the sum is 64-bit so it cannot wrap. Example: size 100, position
    // 98, count 4 gives 102 > 100, so false.
    if (position < 0 || position + count > f.size()) {
        return false;
    }
    return f.seek(static_cast<uint32_t>(position)) && f.read(buffer, count) == count;
}

// What an image list in a file looks like, from its headers alone.
struct ListScan {
    bool fits = false;        // the header, every record and every plane lie before the limit
    bool background = false;  // the list can be shown as a background picture
};

// Walks the image list at `offset` without reading its planes; `end` is where the list must
// end at the latest.
ListScan scan_list(dos::File& f, int64_t offset, int64_t end) {
    // Every early return leaves fits and background false.
    ListScan scan;
    uint8_t header[pimage::kHeaderBytes];
    if (offset < 0 || offset + pimage::kHeaderBytes > end ||
        !read_at(f, offset, header, sizeof header)) {
        return scan;
    }
    // A count of zero or below runs no record, so such a list fits with no shapes and
    // check_background judges an empty set.
    const int16_t count = pim_format::decode_header(header).count;
    std::vector<pim_format::Shape> shapes;
    int64_t pos = offset + pimage::kHeaderBytes;
    for (int i = 0; i < count; ++i) {
        uint8_t rec[pimage::kRecordBytes];
        if (pos + pimage::kRecordBytes > end || !read_at(f, pos, rec, sizeof rec)) {
            return scan;
        }
        pos += pimage::kRecordBytes;
        const pim_format::Shape shape = pim_format::decode_record(rec);
        // Negative sizes are refused before their data size is added to pos.
        if (shape.pitch < 0 || shape.height < 0) {
            return scan;
        }
        // The planes are skipped, not read; the check that follows catches a list whose plane data
        // runs past end.
        pos += shape.data_bytes();
        if (pos > end) {
            return scan;
        }
        // Only the first kStripeCount shapes go to check_background, but later records are still
        // walked so that fits covers the whole list.
        if (shapes.size() < pim_format::kStripeCount) {
            shapes.push_back(shape);
        }
    }
    scan.fits = true;
    scan.background = pim_format::check_background(shapes).ok();
    return scan;
}

// The list in the file at the offset, scanned up to the end of the file; fits = false when the
// file cannot be opened.
ListScan scan_file(std::string_view name, int32_t offset, bool& opened) {
    dos::File f;
    // opened lets callers tell a missing file from one whose list is bad.
    opened = f.open(pimage::with_default_extension(name));
    if (!opened) {
        return {};
    }
    return scan_list(f, offset, f.size());
}

// Whether a list read from a file can be shown as a background picture.
bool is_background(const pimage::Pimage* list) {
    std::vector<pim_format::Shape> shapes;
    // The list is circular, so the walk stops when next comes back to the head, or after
    // kStripeCount shapes.
    for (const pimage::Pimage* s = list; s && shapes.size() < pim_format::kStripeCount;
         s = s->next == list ? nullptr : s->next) {
        // The plane mask has bit p set for each non-nil plane; planes 1 and 2 present gives 6.
        pim_format::Shape shape{s->width, s->pitch, s->height, 0};
        for (int p = 0; p < pimage::kPlaneCount; ++p) {
            if (!s->planes[p].is_nil()) {
                shape.planes |= static_cast<uint8_t>(1 << p);
            }
        }
        shapes.push_back(shape);
    }
    return pim_format::check_background(shapes).ok();
}

// ---- The data trailer -------------------------------------------------------------------

// Walks the lengths back from the end of the file. A length shorter than a length field and
// an empty list, or one reaching before the start of the file, breaks the chain: that block and
// the ones before it are not found.
pim_format::TrailerWalk walk_trailer(dos::File& f) {
    // Each length is a little-endian 32-bit word read at the offset the walk asks for; a read
    // outside the file ends the walk with nullopt.
    return pim_format::walk_trailer(f.size(), [&f](int64_t at) -> std::optional<int32_t> {
        uint8_t word[4];
        if (!read_at(f, at, word, sizeof word)) {
            return std::nullopt;
        }
        return static_cast<int32_t>(pim_format::get_le32(word));
    });
}

// The executable's path as the image readers are given it.
std::string exe_file_name() {
    return reader_file_name(dos::exe_path());
}

// Reads the list of a trailer block with the file type; nil when the block is missing, does
// not hold its list within its length, cannot be shown as a background (when one is wanted)
// or cannot be read.
pimage::Pimage* read_block(dos::File& f, const pim_format::TrailerWalk& t, int k,
                           const std::string& name, const pimage::Real48& type, bool want_stripes) {
    // pim_file_type stays set to type after return; init_kv_open() sets it back at its end. Blocks
    // are numbered from 1, hence k - 1.
    pimage::pim_file_type = type;
    const int64_t start = t.start[k - 1];
    if (start < 0) {
        return nullptr;
    }
    // Scanning only up to the block's own end rejects a list that runs into the next block.
    const ListScan scan = scan_list(f, start, t.end[k - 1]);
    if (!scan.fits || (want_stripes && !scan.background)) {
        return nullptr;
    }
    // The list is read by name through the image reader, not through f.
    return pimage::read_pimage_list(name, static_cast<int32_t>(start));
}

[[noreturn]] void fail(std::string_view log_line, std::string_view fatal_text, bool internal) {
    echo::write_line(log_line);
    echo::fatal_error(fatal_text, internal);
}

// Draws a text embossed: four times in colour 12 around it, then in its own colour.
void emboss(int x, int y, std::string_view text, int color) {
    graph::setcolor(colors::kEmptyColor);
    graph::outtextxy(x + 1, y + 1, text);
    graph::outtextxy(x + 1, y - 1, text);
    graph::outtextxy(x - 1, y + 1, text);
    graph::outtextxy(x - 1, y - 1, text);
    graph::setcolor(color);
    graph::outtextxy(x, y, text);
}

void exit_routine() {
    echo::write_line("KV_OPEN:  Shutting down.");
    // rec keeps the record while dlink::remove moves top_bkg_ptr on, and the loop ends once the
    // ring is empty.
    if (cur_bkg_ptr) {
        pimage::dispose_pimage(cur_bkg_ptr);
    }
    while (top_bkg_ptr) {
        BkgRec* rec = top_bkg_ptr;
        dlink::remove(top_bkg_ptr);
        dispose_bkg(rec);
        --bkg_cnt;
    }
    // Built-in sets that no module took over.
    for (pimage::Pimage** list : {&init_asset_list, &init_r_to_l_list, &init_l_to_r_list}) {
        if (*list) {
            pimage::dispose_pimage_list(*list);
        }
    }
}

}  // namespace

void init() {
    echo::write_line("KV_OPEN:  Initializing.");
    platform::exit_chain::link(exit_routine);
    top_bkg_ptr = nullptr;
    bkg_names.clear();
    bkg_cnt = 0;
    cur_bkg_ptr = nullptr;
    data_dir.clear();
    def_bkg_offset = 0;
    init_asset_list = init_r_to_l_list = init_l_to_r_list = nullptr;
    // Switches are compared upper-cased, so /data= works too; the last /DATA= wins and the
    // directory is kept upper-cased. Example: "/data=c:\games" gives "C:\GAMES\".
    for (int i = 1; i <= dos::param_count(); ++i) {
        const std::string param = str_util::upper(dos::param_str(i));
        if (param.compare(0, 6, "/DATA=") == 0) {
            data_dir = param.substr(6);
        }
    }
    // The trailing backslash lets callers append a file pattern directly; an empty data_dir means
    // the current directory.
    if (!data_dir.empty() && data_dir.back() != '\\') {
        data_dir += '\\';
    }
}

BkgRec* new_bkg() {
    // Failure is only logged; each caller decides whether nil is fatal.
    BkgRec* rec = arena::make<BkgRec>();
    if (!rec) {
        echo::write_line("KV_OPEN.NEW_BKG:  Could not allocate a bkg rec.");
    }
    return rec;
}

// Clears the caller's pointer as well; a nil record is only logged.
void dispose_bkg(BkgRec*& rec) {
    if (!rec) {
        echo::write_line("KV_OPEN.DISPOSE_BKG:  Can not dispose a nil bkg rec.");
        return;
    }
    rec->prev = rec->next = nullptr;
    rec->in_ems = false;
    if (rec->name_slot >= 0) {
        // The slot stays in bkg_names, emptied, so other records' slot numbers keep pointing at
        // their own names.
        bkg_names[rec->name_slot] = std::string();  // frees the name; the slot is not reused
        rec->name_slot = -1;
    }
    rec->file_offset = -1;
    // Only records held in EMS own a stripes list.
    if (rec->stripes) {
        pimage::dispose_pimage_list(rec->stripes);
    }
    arena::destroy(rec);
    rec = nullptr;
}

// The view points into bkg_names and may no longer be valid once set_file_name adds a slot or
// changes the name.
std::string_view file_name(const BkgRec& rec) {
    return rec.name_slot >= 0 ? std::string_view(bkg_names[rec.name_slot]) : std::string_view();
}

void set_file_name(BkgRec& rec, std::string_view name) {
    // A slot is taken on the first call only; later calls overwrite the same slot.
    if (rec.name_slot < 0) {
        rec.name_slot = static_cast<int32_t>(bkg_names.size());
        bkg_names.emplace_back();
    }
    bkg_names[rec.name_slot] = name;
}

// Copies one stripe, kStripeBytes from the start of src's planes 1 and 2, into dest at row *
// kStripePitch; a src too small or a target range past dest's plane size (pitch * height + 1)
// skips the copy.
void direct_move(int16_t row, const pimage::Pimage* src, pimage::Pimage* dest) {
    if (!src || !dest) {
        echo::write_line(!src ? "KV_OPEN.DIRECT_MOVE:  SRC is nil."
                              : "KV_OPEN.DIRECT_MOVE:  DEST is nil.");
        echo::fatal_error("Internal program error:  KV_OPEN.DIRECT_MOVE.", true);
    }
    const int64_t at = int64_t{row} * pim_format::kStripePitch;
    const int64_t src_bytes = int64_t{src->pitch} * src->height + 1;
    const int64_t dest_bytes = int64_t{dest->pitch} * dest->height + 1;
    if (at < 0 || src_bytes < pim_format::kStripeBytes ||
        at + pim_format::kStripeBytes > dest_bytes) {
        return;  // never reaches outside either plane
    }
    // Only planes 1 and 2, the ones cur_bkg_ptr is allocated with; a plane that resolves to nil is
    // skipped.
    for (int p = 1; p <= 2; ++p) {
        const void* from = emm_heap::resolve_page(src->planes[p], 0);
        void* to = emm_heap::resolve_page(dest->planes[p], 1);
        if (from && to) {
            std::memcpy(static_cast<uint8_t*>(to) + at, from, pim_format::kStripeBytes);
        }
    }
}

// The ring must not be empty. A record held in EMS is copied stripe by stripe; any other is read
// again from its file into cur_bkg_ptr.
void make_cur() {
    if (!top_bkg_ptr) {
        fail("KV_OPEN.MAKE_CUR:  TOP_BKG_PTR = nil.", "Internal program error:  KV_OPEN.MAKE_CUR.",
             true);
    }
    BkgRec& rec = *top_bkg_ptr;
    if (rec.in_ems) {
        const pimage::Pimage* s = rec.stripes;
        // Three stripes at rows 0, kStripeHeight and 2 * kStripeHeight, following next around the
        // circular list.
        for (int16_t row = 0; row < 3 * pim_format::kStripeHeight;
             row += pim_format::kStripeHeight, s = s->next) {
            direct_move(row, s, cur_bkg_ptr);
        }
        return;
    }
    // The file was proved readable when it joined the ring; it is looked at again before the
    // read, since it may have changed since.
    bool opened = false;
    const ListScan scan = scan_file(file_name(rec), rec.file_offset, opened);
    // A file that cannot be opened still goes to the reader, whose failure is logged; one that
    // opens must fit and be a background.
    const bool readable = !opened || (scan.fits && scan.background);
    if (!readable || !pimage::read_pimage_into(file_name(rec), rec.file_offset, cur_bkg_ptr)) {
        echo::write_line(
            std::string("KV_OPEN.MAKE_CUR:  Could not read bkg ").append(file_name(rec)));
    }
}

void init_kv_open() {
    // Only entries 1 and 2 get memory, both conventional, for cur_bkg_ptr and the block 6 read
    // below.
    pimage::pim_mem_classes = {emm_heap::no_mem, emm_heap::conven_only, emm_heap::conven_only,
                               emm_heap::no_mem, emm_heap::no_mem};
    // One more than the maximum coordinates: 640 by 480 when getmaxx is 639 and getmaxy 479.
    cur_bkg_ptr =
        pimage::new_pimage(static_cast<int16_t>(graph::getmaxx() + 1), pim_format::kStripePitch,
                           static_cast<int16_t>(graph::getmaxy() + 1), pimage::pim_mem_classes);
    if (!cur_bkg_ptr) {
        fail("KV_OPEN.INIT_KV_OPEN:  Could not allocate the CUR_BKG_PTR.",
             "Memory allocation error:  KV_OPEN.INIT_KV_OPEN.", false);
    }

    const std::string path = dos::exe_path();
    // Without the executable there is no trailer: def_bkg_offset keeps the 0 from init() and the
    // built-in lists stay nil.
    if (!file_exists::file_exists(path)) {
        echo::write_line("KV_OPEN.INIT_KV_OPEN:  Could not find the executable file " + path);
        pimage::pim_mem_classes = kDefaultClasses;
        pimage::pim_file_type = pimage::kBkgType;
        return;
    }

    dos::File f;
    f.open(path);
    const pim_format::TrailerWalk t = walk_trailer(f);
    // -1 unless block 5 lies within the file and within its own length.
    def_bkg_offset = -1;
    if (t.start[4] >= 0 && scan_list(f, t.start[4], t.end[4]).fits) {
        def_bkg_offset = static_cast<int32_t>(t.start[4]);  // block 5
    }
    const std::string name = exe_file_name();

    // Read with the conventional-only settings above, copied into cur_bkg_ptr's top three stripes
    // and then freed.
    pimage::Pimage* opening = read_block(f, t, 6, name, pimage::kBkgType, true);
    if (!opening) {
        fail("KV_OPEN.INIT_KV_OPEN:  Could not load the kv bkg.",
             "KV bkg file read error:  KV_OPEN.INIT_KV_OPEN.", false);
    }
    const pimage::Pimage* s = opening;
    for (int16_t row = 0; row < 3 * pim_format::kStripeHeight;
         row += pim_format::kStripeHeight, s = s->next) {
        direct_move(row, s, cur_bkg_ptr);
    }
    pimage::dispose_pimage_list(opening);

    // Restored before the built-in lists, which are kept.
    pimage::pim_mem_classes = kDefaultClasses;

    // Each list is read with its own file type; a missing one stops the program.
    init_asset_list = read_block(f, t, 4, name, pimage::kAstType, false);
    if (!init_asset_list) {
        fail("KV_OPEN.INIT_KV_OPEN:  Could not load the asset list.",
             "Asset list file read error:  KV_OPEN.INIT_KV_OPEN.", false);
    }
    init_r_to_l_list = read_block(f, t, 3, name, pimage::kRtlType, false);
    if (!init_r_to_l_list) {
        fail("KV_OPEN.INIT_KV_OPEN:  Could not load the R_TO_L bomber list.",
             "R_TO_L bomber file read error:  KV_OPEN.INIT_KV_OPEN.", false);
    }
    init_l_to_r_list = read_block(f, t, 2, name, pimage::kLtrType, false);
    if (!init_l_to_r_list) {
        fail("KV_OPEN.INIT_KV_OPEN:  Could not load the L_TO_R bomber list.",
             "L_TO_R bomber file read error:  KV_OPEN.INIT_KV_OPEN.", false);
    }
    f.close();
    // read_block left pim_file_type at the L_TO_R type.
    pimage::pim_file_type = pimage::kBkgType;
}

// Takes over rec: on failure it is disposed and the caller's pointer cleared, on success it joins
// the ring. EMS is tried first; only a list read there is kept as the record's stripes, otherwise
// the checked list is freed and make_cur() rereads the file each time.
void attempt_load(BkgRec*& rec) {
    if (!rec) {
        echo::write_line("KV_OPEN.ATTEMPT_LOAD:  Cannot load for a nil bkg rec.");
        return;
    }
    // A file that is there but whose list runs past its end is not read at all.
    bool opened = false;
    const ListScan scan = scan_file(file_name(*rec), rec->file_offset, opened);
    // A negative offset, as from a missing block 5, is never read; a file that cannot be opened is
    // still tried.
    const bool readable = rec->file_offset >= 0 && (!opened || scan.fits);

    pimage::Pimage* list = nullptr;
    bool held = false;
    if (readable) {
        if (emm_heap::mem_avail(emm_heap::emm_only) > 0) {
            pimage::pim_mem_classes[1] = pimage::pim_mem_classes[2] = emm_heap::emm_only;
            list = pimage::read_pimage_list(file_name(*rec), rec->file_offset);
            held = list != nullptr;
        }
        if (!list) {
            pimage::pim_mem_classes[1] = pimage::pim_mem_classes[2] = emm_heap::any_mem;
            list = pimage::read_pimage_list(file_name(*rec), rec->file_offset);
        }
        // Entries 1 and 2 go back to any memory whichever read ran.
        pimage::pim_mem_classes[1] = pimage::pim_mem_classes[2] = emm_heap::any_mem;
        // Only lists that hold a whole picture join the library.
        if (list && !is_background(list)) {
            pimage::dispose_pimage_list(list);
        }
    }
    if (!list) {
        echo::write_line(
            std::string("KV_OPEN.ATTEMPT_LOAD:  Could not load ").append(file_name(*rec)));
        rec->in_ems = false;
        dispose_bkg(rec);
        return;
    }
    echo::write_line(std::string("KV_OPEN.ATTEMPT_LOAD:  Loaded ").append(file_name(*rec)) +
                     " okay.");
    // held is true only when the EMS-only read produced the list.
    if (held) {
        rec->in_ems = true;
        rec->stripes = list;
    } else {
        rec->in_ems = false;
        pimage::dispose_pimage_list(list);
        rec->stripes = nullptr;
    }
    dlink::insert(top_bkg_ptr, rec);
    ++bkg_cnt;
}

// Adds block 5 as a ring record, shows cur_bkg_ptr as init_kv_open() left it, then make_cur()
// refills it from the ring top; make_cur() stops the program when the ring is empty.
void disp_opening() {
    BkgRec* rec = new_bkg();
    if (!rec) {
        fail("KV_OPEN.DISP_OPENING:  Could not allocate the def bkg rec.",
             "Memory allocation error:  KV_OPEN.DISP_OPENING.", false);
    }
    set_file_name(*rec, exe_file_name());
    rec->file_offset = def_bkg_offset;
    attempt_load(rec);

    disp_bkg();
    make_cur();
    disp_logo(graph::kCopyPut);
    graph::setwritemode(graph::kCopyPut);
    colors::fade_to(colors::game_palette);

    const int max_x = graph::getmaxx();
    const int max_y = graph::getmaxy();
    graph::settextstyle(graph::kTriplexFont, graph::kHorizDir, 20);
    {
        const char* title = "Kestrovar";
        const int w = graph::textwidth(title), h = graph::textheight(title);
        // Centred in the top third: x = (max_x - w) / 2, y = (max_y / 3 - h) / 2; with max_x 639
        // and w 401, x = 119.
        emboss((max_x - w) / 2, (max_y / 3 - h) / 2, title, 4);
    }
    {
        const char* title = "";  // the title takes one line
        const int w = graph::textwidth(title), h = graph::textheight(title);
        // Same centring within the middle third of the screen.
        emboss((max_x - w) / 2, max_y / 3 + (max_y / 3 - h) / 2, title, 4);
    }
    graph::settextstyle(graph::kTriplexFont, graph::kHorizDir, 2);
    {
        const char* version = "Version 1.3D";
        const int w = graph::textwidth(version), h = graph::textheight(version);
        // Placed six text heights above the bottom edge.
        emboss((max_x - w) / 2, max_y - 6 * h, version, 8);
    }

    timer::delay(2500);

    graph::settextstyle(graph::kDefaultFont, graph::kHorizDir, 1);
    {
        const char* hint = "During play, press the F1 function key or the ESC key for the Menu";
        const int w = graph::textwidth(hint), h = graph::textheight(hint);
        emboss((max_x - w) / 2, h + 1, hint, 8);
    }
    // Leaves the default font for later text.
    graph::settextstyle(graph::kDefaultFont, graph::kHorizDir, 1);
}

// Every matching file is tried at offset 0; attempt_load disposes the ones that fail. A failed
// allocation ends the search without logging the count.
void load_bkgs() {
    const std::string pattern = data_dir + "*.BKG";
    dos::SearchRec found;
    int result = dos::find_first(pattern, dos::kAnyFile, found);
    if (result != dos::kNoError) {
        echo::write_line("KV_OPEN.LOAD_BKGS:  No " + pattern + " files found.");
        return;
    }
    while (result == dos::kNoError) {
        BkgRec* rec = new_bkg();
        if (!rec) {
            echo::write_line("KV_OPEN.LOAD_BKGS:  Could not allocate a new bkg rec.");
            return;
        }
        set_file_name(*rec, data_dir + found.name);
        rec->file_offset = 0;
        attempt_load(rec);
        result = dos::find_next(found);
    }
    echo::write_text("KV_OPEN.LOAD_BKGS:  Number of bkgs = ");
    echo::write_int(bkg_cnt);
    echo::end_line();
}

void select_rand_bkg() {
    if (!top_bkg_ptr) {
        fail("KV_OPEN.SELECT_RAND_BKG:  TOP_BKG_PTR = nil.",
             "Internal program error:  KV_OPEN.SELECT_RAND_BKG.", true);
    }
    // The ring moves one step more than the drawn number, so a draw of 0 still advances to the
    // next record.
    const int32_t n = platform::random(bkg_cnt - 1);
    for (int32_t i = 0; i <= n; ++i) {
        top_bkg_ptr = top_bkg_ptr->next;
    }
    make_cur();
}

void disp_bkg() {
    // The cross is taken off before the put and drawn again afterwards, so it ends up on top of
    // the new picture.
    cross::hide_cross();
    if (!cur_bkg_ptr) {
        fail("KV_OPEN.DISP_BKG:  Cannot disp a nil bkg.",
             "Internal program error:  KV_OPEN.DISP_BKG.", true);
    }
    // Rows 0 through getmaxy, the whole screen.
    pimage::put_pimage_rows(0, static_cast<int16_t>(graph::getmaxy()), cur_bkg_ptr);
    cross::show_at_mouse();
}

void disp_logo(int mode) {
    // Right-aligned: x = getmaxx - width + 1; a width of 100 with getmaxx 639 puts it at 540,
    // ending at column 639.
    graph::putimage(graph::getmaxx() - image::image_width(kv_data::kLogoImage) + 1, 0,
                    kv_data::kLogoImage, mode);
}

const void* logo_image() {
    return kv_data::kLogoImage;
}

// Appends each readable list with the extension to set and returns how many images were added;
// nullopt when no file matches, 0 when every file fails.
std::optional<int32_t> load_image_files(pimage::Pimage*& set, std::string_view ext,
                                        const pimage::Real48& type, const std::string& op,
                                        uint32_t keep_free) {
    const std::string pattern = data_dir + "*." + std::string(ext);
    dos::SearchRec found;
    int result = dos::find_first(pattern, dos::kAnyFile, found);
    if (result != dos::kNoError) {
        echo::write_line(op + ":  No " + pattern + " files found.");
        return std::nullopt;
    }
    int32_t total = 0;
    while (result == dos::kNoError) {
        const std::string path = data_dir + found.name;
        pimage::pim_file_type = type;
        pimage::Pimage* list = pimage::read_pimage_list(path, 0);
        pimage::pim_file_type = pimage::kBkgType;
        if (!list) {
            echo::write_line(op + ":  Could not load " + path);
        } else if (arena::max_avail() < keep_free) {
            echo::write_line(op + ":  POPUP.MIN_MEM violation.");
            pimage::dispose_pimage_list(list);
        } else {
            echo::write_line(op + ":  Loaded " + path + " okay.");
            total += dlink::count(list);
            // The images are counted before the list joins set.
            dlink::concat(set, list);
        }
        result = dos::find_next(found);
    }
    return total;
}

void data_switch_help() {
    dos::write_line();
    dos::write_line("   Alternate directory switches:");
    dos::write_line();
    dos::write_line("         /DATA=directory_path");
    dos::write_line();
    dos::write_line("              This switch can be used to specify a");
    dos::write_line("              directory where the optional data files");
    dos::write_line("              used by Kestrovar are located (if");
    dos::write_line("              other than the current directory).");
    dos::write_line();
    dos::write_line("              Optional data files have the following");
    dos::write_line("              file name extentions:");
    dos::write_line();
    dos::write_line("                 .LTR, .RTL, .AST, and .BKG");
}

// A path with any dot, even in a directory name, is returned unchanged, as with "C:\V1.0\GAME".
// Otherwise "./" goes before the last name: "C:\KV\GAME" becomes "C:\KV\./GAME" and "GAME" becomes
// "./GAME".
std::string reader_file_name(const std::string& path) {
    if (path.find('.') != std::string::npos) {
        return path;
    }
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? "./" + path
                                    : path.substr(0, cut + 1) + "./" + path.substr(cut + 1);
}

}  // namespace kv_open
