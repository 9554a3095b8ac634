/*
 * Builds planar images whose mask and colour planes are separate blocks of the expanded-memory
 * heap, and reads them from image-list files. read_pimage_list opens a file, has read_header check
 * its type against pim_file_type and its version, then calls read_pimage_from once per counted
 * image and links each one into a ring. read_pimage_into instead fills an existing full-screen
 * image with three stripes through read_pimage_from_into. Other modules set pim_file_type and
 * pim_mem_classes before a read, and init puts both back to their defaults. Each failure writes a
 * log line naming the routine and returns nil or false.
 */
#include "graphics/pimage.h"

#include <cstring>

#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "runtime/file_exists.h"

namespace pimage {

namespace {

using platform::dos::File;

// Index 0, the mask, must be in conventional memory; the four colour planes may go to any memory
// class.
constexpr MemClasses kDefaultClasses = {emm_heap::conven_only, emm_heap::any_mem, emm_heap::any_mem,
                                        emm_heap::any_mem, emm_heap::any_mem};
using pim_format::kPlaneLimit;
// Rows 0, 160 and 320 of an 80-byte-pitch picture.
constexpr uint16_t kStripeOffsets[3] = {0, 12800, 25600};

void exit_routine() {
    echo::write_line("PIMAGE:  Shutting down.");
}

// Bytes of each plane of an image of this pitch and height.
int32_t plane_bytes(int32_t pitch, int32_t height) {
    // Uses pim_format's rule of pitch * height + 1, so pitch 80 with height 160 gives 12,801.
    return static_cast<int32_t>(pim_format::Shape{0, pitch, height, 0}.plane_bytes());
}

bool read_exact(File& file, void* buffer, uint32_t count) {
    // A short read counts as a failure, so callers need no byte count of their own.
    return file.read(buffer, count) == count;
}

uint32_t bytes_left(const File& file) {
    const uint32_t size = file.size(), pos = file.position();
    // A position past the end gives 0 instead of wrapping round as an unsigned difference.
    return size > pos ? size - pos : 0;
}

void log_name(const char* text, std::string_view name) {
    echo::write_text(text);
    echo::write_text(name);
    echo::end_line();
}

void log_int(const char* text, int32_t value) {
    echo::write_text(text);
    echo::write_int(value);
    echo::end_line();
}

// Seeks to the offset and checks the file type and version; reads the count. `op` is the
// reader's log prefix ("PIMAGE.READ_PIMAGE_LIST").
bool read_header(File& file, int32_t offset, const std::string& op, int16_t& count) {
    // An offset equal to the file size passes this test and then fails as an end of file on the
    // first read.
    if (offset < 0 || static_cast<uint32_t>(offset) > file.size() ||
        !file.seek(static_cast<uint32_t>(offset))) {
        log_int((op + ":  Offset outside the file = ").c_str(), offset);
        return false;
    }
    const std::string eof = op + ":  Unexpected end of file in the header.";
    Real48 type, version;
    if (!read_exact(file, type.bytes.data(), 6)) {
        echo::write_line(eof);
        return false;
    }
    // The type must match pim_file_type byte for byte; the reals are decoded only for the log
    // line.
    if (type != pim_file_type) {
        echo::write_text(op + ":  Incompatible file type = ");
        echo::write_real(from_real48(type));
        echo::write_text(" expecting ");
        echo::write_real(from_real48(pim_file_type));
        echo::end_line();
        return false;
    }
    if (!read_exact(file, version.bytes.data(), 6)) {
        echo::write_line(eof);
        return false;
    }
    if (version != kPimVersion) {
        echo::write_text(op + ":  Incompatible version num = ");
        echo::write_real(from_real48(version));
        echo::end_line();
        return false;
    }
    uint8_t c[2];
    if (!read_exact(file, c, 2)) {
        echo::write_line(eof);
        return false;
    }
    // The count is signed; a value of zero or less makes read_pimage_list return nil without
    // reading an image.
    count = pim_format::get_le16(c);
    return true;
}

// Passes over the bytes of a plane that the file has and the image does not.
bool skip(File& file, int32_t bytes) {
    // The bytes left are checked before seeking, so a plane cut short by the end of the file fails
    // here instead of leaving the position past the end.
    return bytes_left(file) >= static_cast<uint32_t>(bytes) &&
           file.seek(file.position() + static_cast<uint32_t>(bytes));
}

}  // namespace

Real48 pim_file_type = kGeneralType;
MemClasses pim_mem_classes = kDefaultClasses;
int16_t max_x = 0;
int16_t max_y = 0;
uint16_t video_seg = 0;

// ---- Module ---------------------------------------------------------------------------------

void init() {
    echo::write_line("PIMAGE:  Initializing.");
    platform::exit_chain::link(exit_routine);
    // Resets the settings that other modules may have changed, so after init the readers demand
    // the general type and use the default memory classes.
    pim_file_type = kGeneralType;
    pim_mem_classes = kDefaultClasses;
    max_x = 0;
    max_y = 0;
    video_seg = 0;
}

void set_screen_limits() {
    max_x = static_cast<int16_t>(platform::graph::getmaxx());
    max_y = static_cast<int16_t>(platform::graph::getmaxy());
    // A000h is the segment of display memory in VGA graphics modes.
    video_seg = 0xA000;
}

// ---- Images and lists -----------------------------------------------------------------------

Pimage* new_pimage(int16_t width, int16_t pitch, int16_t height, MemClasses classes) {
    // Example: a width of 640 needs a pitch of at least 80.
    if (pitch < width / 8) {
        echo::write_text("PIMAGE.NEW_PIMAGE:  Incompatible width = ");
        echo::write_int(width);
        echo::write_text("and pitch = ");
        echo::write_int(pitch);
        echo::end_line();
        return nullptr;
    }
    if (width < 0 || pitch < 0 || height < 0) {
        echo::write_text("PIMAGE.NEW_PIMAGE:  Negative size, width = ");
        echo::write_int(width);
        echo::write_text(", pitch = ");
        echo::write_int(pitch);
        echo::write_text(", height = ");
        echo::write_int(height);
        echo::end_line();
        return nullptr;
    }
    const int32_t bytes = plane_bytes(pitch, height);
    // The size must fit the 16-bit count that get_mem takes. Pitch 80 with 819 rows gives 65,521
    // and is accepted; with 820 rows it gives 65,601 and is refused.
    if (bytes >= kPlaneLimit) {
        log_int("PIMAGE.NEW_PIMAGE:  Plane too large, bytes = ", bytes);
        return nullptr;
    }
    Pimage* image = platform::arena::make<Pimage>();
    if (!image) {
        echo::write_line("PIMAGE.NEW_PIMAGE:  Could not allocate a PIMAGE rec.");
        return nullptr;
    }
    image->width = width;
    image->pitch = pitch;
    image->height = height;
    // Planes are taken in index order. If one cannot be had, dispose_pimage releases those already
    // taken, since it frees only handles that resolve.
    for (int i = 0; i < kPlaneCount; ++i) {
        if (classes[i] == emm_heap::no_mem) {
            continue;
        }
        emm_heap::get_mem(image->planes[i], static_cast<uint16_t>(bytes), classes[i]);
        void* plane = emm_heap::resolve(image->planes[i]);
        if (!plane) {
            echo::write_line("PIMAGE.NEW_PIMAGE:  Could not allocate request mem.");
            dispose_pimage(image);
            return nullptr;
        }
        std::memset(plane, 0, static_cast<size_t>(bytes));
    }
    return image;
}

void dispose_pimage(Pimage*& image) {
    if (!image) {
        echo::write_line("PIMAGE.DISPOSE_PIMAGE:  Cannot dispose a nil pimage.");
        return;
    }
    // The size is worked out again from pitch and height, so these must be unchanged since
    // new_pimage for free_mem to be told the size that was taken.
    const auto size = static_cast<uint16_t>(plane_bytes(image->pitch, image->height));
    for (auto& handle : image->planes) {
        if (emm_heap::resolve(handle)) {
            emm_heap::free_mem(handle, size);
        }
    }
    image->prev = nullptr;
    image->next = nullptr;
    image->width = image->pitch = image->height = 0;
    platform::arena::destroy(image);
    image = nullptr;
}

void dispose_pimage_list(Pimage*& list) {
    if (!list) {
        echo::write_line("PIMAGE.DISPOSE_PIMAGE_LIST:  Cannot dispose a nil pimage list.");
        return;
    }
    // The head is saved in first before dlink::remove changes list, and is then released. The loop
    // ends when a record with no next link is disposed and list becomes nil.
    while (list) {
        if (list->next) {
            Pimage* first = list;
            dlink::remove(list);
            dispose_pimage(first);
        } else {
            dispose_pimage(list);  // a lone record outside any ring
        }
    }
}

std::string with_default_extension(std::string_view name) {
    std::string n(name);
    // Any "." counts, even one in a directory part: DATA\SHIP becomes DATA\SHIP.PIM, but ..\SHIP
    // is left unchanged.
    if (n.find('.') == std::string::npos) {
        n += ".PIM";
    }
    return n;
}

Pimage* read_pimage_list(std::string_view name, int32_t offset) {
    const std::string n = with_default_extension(name);
    File file;
    // A missing file and one that will not open give the same log line.
    if (!file_exists::file_exists(n) || !file.open(n)) {
        log_name("PIMAGE.READ_PIMAGE_LIST:  Could not find ", n);
        return nullptr;
    }
    int16_t count = 0;
    if (!read_header(file, offset, "PIMAGE.READ_PIMAGE_LIST", count)) {
        return nullptr;
    }
    Pimage* list = nullptr;
    // A count of zero or less skips the loop, and nil is returned with no log line.
    for (int k = 0; k < count; ++k) {
        Pimage* image = read_pimage_from(file);
        if (!image) {
            echo::write_line("PIMAGE.READ_PIMAGE_LIST:  Could not read a pimage rec.");
            // If the first image fails, list is still nil, so dispose_pimage_list also writes its
            // nil-list line.
            dispose_pimage_list(list);
            return nullptr;
        }
        dlink::insert(list, image);
    }
    return list;
}

Pimage* read_pimage_from(File& file) {
    uint8_t b[kRecordBytes];
    if (!read_exact(file, b, kRecordBytes)) {
        echo::write_line("PIMAGE.READ_PIMAGE_FROM:  Unexpected end of file in a pimage rec.");
        return nullptr;
    }
    const pim_format::Shape r = pim_format::decode_record(b);
    MemClasses classes;
    for (int i = 0; i < kPlaneCount; ++i) {
        // A plane the record has gets the class set in pim_mem_classes; a plane it lacks gets
        // no_mem and so no memory.
        classes[i] = r.has(i) ? pim_mem_classes[i] : emm_heap::no_mem;
    }
    // A short file is found before any memory is taken (new_pimage refuses bad sizes itself).
    const int32_t bytes = plane_bytes(r.pitch, r.height);
    // When the sizes are bad, the early test is skipped and new_pimage refuses them with its own
    // log line.
    const bool sizes_valid = r.width >= 0 && r.pitch >= 0 && r.height >= 0 && bytes < kPlaneLimit;
    if (sizes_valid && bytes_left(file) < r.data_bytes()) {
        echo::write_line("PIMAGE.READ_PIMAGE_FROM:  Unexpected end of file in the planes.");
        return nullptr;
    }
    Pimage* image = new_pimage(static_cast<int16_t>(r.width), static_cast<int16_t>(r.pitch),
                               static_cast<int16_t>(r.height), classes);
    if (!image) {
        echo::write_line("PIMAGE.READ_PIMAGE_FROM:  Could not allocate a pimage rec.");
        return nullptr;
    }
    for (int i = 0; i < kPlaneCount; ++i) {
        void* plane = emm_heap::resolve(image->planes[i]);
        // A plane present in the file but not allocated (its class in pim_mem_classes is no_mem)
        // is skipped, so the next plane is read from the right place.
        const bool ok = plane ? read_exact(file, plane, static_cast<uint32_t>(bytes))
                              : !r.has(i) || skip(file, bytes);
        if (!ok) {
            echo::write_line("PIMAGE.READ_PIMAGE_FROM:  Unexpected end of file in the planes.");
            dispose_pimage(image);
            return nullptr;
        }
    }
    return image;
}

bool read_pimage_into(std::string_view name, int32_t offset, Pimage* target) {
    const std::string n = with_default_extension(name);
    // The file is checked before the target, so a missing file is reported even when the target is
    // nil.
    if (!file_exists::file_exists(n)) {
        log_name("PIMAGE.READ_PIMAGE_INTO:  Could not find ", n);
        return false;
    }
    if (!target) {
        echo::write_line("PIMAGE.READ_PIMAGE_INTO:  Cannot read into a nil pimage.");
        return false;
    }
    File file;
    if (!file.open(n)) {
        log_name("PIMAGE.READ_PIMAGE_INTO:  Could not find ", n);
        return false;
    }
    int16_t count = 0;  // not used: a background is always three stripes
    if (!read_header(file, offset, "PIMAGE.READ_PIMAGE_INTO", count)) {
        return false;
    }
    // Exactly three stripes are read, whatever count the header gives.
    for (uint16_t stripe_offset : kStripeOffsets) {
        if (!read_pimage_from_into(file, target, stripe_offset)) {
            echo::write_line("PIMAGE.READ_PIMAGE_INTO:  Could not read a pimage rec.");
            return false;
        }
    }
    return true;
}

bool read_pimage_from_into(File& file, Pimage* target, uint16_t offset) {
    if (!target) {
        echo::write_line("PIMAGE.READ_PIMAGE_FROM_INTO:  Cannot read into a nil pimage.");
        return false;
    }
    uint8_t b[kRecordBytes];
    if (!read_exact(file, b, kRecordBytes)) {
        echo::write_line("PIMAGE.READ_PIMAGE_FROM_INTO:  Unexpected end of file in a pimage rec.");
        return false;
    }
    const pim_format::Shape r = pim_format::decode_record(b);
    // Width and pitch must equal the target's so that rows line up. The stripe may be shorter than
    // the target, which lets a 160-row stripe go into a 480-row image.
    if (r.width != target->width || r.pitch != target->pitch || r.height > target->height ||
        r.height < 0 || r.pitch < 0) {
        echo::write_line("PIMAGE.READ_PIMAGE_FROM_INTO:  Pimage attributes inappropriate.");
        return false;
    }
    for (int i = 0; i < kPlaneCount; ++i) {
        // Each plane's presence must match the target exactly, so a stripe that has a plane the
        // target lacks, or lacks one the target has, is refused.
        if (r.has(i) != !target->planes[i].is_nil()) {
            echo::write_line("PIMAGE.READ_PIMAGE_FROM_INTO:  In appropriate mask allocation.");
            return false;
        }
    }
    // The stripe, with its extra byte, must lie inside the target's planes.
    const int32_t bytes = plane_bytes(r.pitch, r.height);
    // Example: for a target of pitch 80 and 480 rows, a 160-row stripe at offset 25,600 ends at
    // 38,401, the plane size, and is accepted; at 25,601 it would be refused.
    if (offset + bytes > plane_bytes(target->pitch, target->height)) {
        log_int("PIMAGE.READ_PIMAGE_FROM_INTO:  Pimage stripe does not fit at offset = ", offset);
        return false;
    }
    // All of the stripe's data is checked as present before any plane of the target is written,
    // though stripes read earlier stay written when a later one fails.
    if (bytes_left(file) < r.data_bytes()) {
        echo::write_line("PIMAGE.READ_PIMAGE_FROM_INTO:  Unexpected end of file in the planes.");
        return false;
    }
    for (int i = 0; i < kPlaneCount; ++i) {
        auto* plane = static_cast<uint8_t*>(emm_heap::resolve(target->planes[i]));
        const bool ok = plane ? read_exact(file, plane + offset, static_cast<uint32_t>(bytes))
                              : !r.has(i) || skip(file, bytes);
        if (!ok) {
            echo::write_line(
                "PIMAGE.READ_PIMAGE_FROM_INTO:  Unexpected end of file in the planes.");
            return false;
        }
    }
    return true;
}

}  // namespace pimage
