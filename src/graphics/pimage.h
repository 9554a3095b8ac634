// PIMAGE: planar images (a transparency mask and up to four colour planes, each its own block
// of the expanded-memory heap), the image-list files they are read from, and the routines that
// draw them straight into display memory.
//
// The image-list file format is described in graphics/pim_format.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/pim_format.h"
#include "platform/dos/dos.h"
#include "runtime/emm_heap.h"

namespace pimage {

// ---- The file format -----------------------------------------------------------------------

// The 48-bit reals, file types and record layout of image-list files live in pim_format; the
// readers below and their callers name them through this module too.
using pim_format::from_real48;
using pim_format::kAstType;
using pim_format::kBkgType;
using pim_format::kGeneralType;
using pim_format::kHeaderBytes;
using pim_format::kLtrType;
using pim_format::kMaskPlane;
using pim_format::kPimVersion;
using pim_format::kPlaneCount;
using pim_format::kRecordBytes;
using pim_format::kRtlType;
using pim_format::Real48;
using pim_format::to_real48;

// ---- The image record -----------------------------------------------------------------------

struct Pimage {
    Pimage* prev = nullptr;  // links of the DLINK ring of an image list; nil for a lone image
    Pimage* next = nullptr;
    int16_t width = 0;   // pixels, counting the blank lead byte of every row
    int16_t pitch = 0;   // bytes per row in every plane
    int16_t height = 0;  // rows
    // Nil handle: the plane is absent. Each present plane is pitch * height + 1 bytes.
    std::array<emm_heap::Handle, kPlaneCount> planes{};
};

using MemClasses = std::array<emm_heap::MemClass, kPlaneCount>;

// ---- Settings other modules set -------------------------------------------------------------

// The file type the next READ_PIMAGE_LIST or READ_PIMAGE_INTO demands.
extern Real48 pim_file_type;
// The memory class READ_PIMAGE_FROM asks for each plane a file's image has.
extern MemClasses pim_mem_classes;
// Largest screen coordinates and the display segment, from set_screen_limits().
extern int16_t max_x;
extern int16_t max_y;
extern uint16_t video_seg;

void init();

// max_x, max_y from the graphics library; video_seg = A000h.
void set_screen_limits();

// ---- Images and lists -----------------------------------------------------------------------

// A new image with zeroed planes of the given classes (NO_MEM: no plane), or nil after a log
// line: a pitch below width div 8, a negative size, a plane of 64 KB or more, or no memory.
Pimage* new_pimage(int16_t width, int16_t pitch, int16_t height, MemClasses classes);
// Releases the image and its planes; the pointer becomes nil.
void dispose_pimage(Pimage*& image);
// Releases every image of a list (or one lone image); the pointer becomes nil.
void dispose_pimage_list(Pimage*& list);

// The image list in the file at the byte offset, or nil (a count of 0 reads as nil with no log
// line). A name without a "." gets the extension ".PIM". Demands pim_file_type.
Pimage* read_pimage_list(std::string_view name, int32_t offset);
// Reads a background of three 160-row stripes into a full-screen image. Demands pim_file_type.
bool read_pimage_into(std::string_view name, int32_t offset, Pimage* target);
// One image from the file's current position, or nil.
Pimage* read_pimage_from(platform::dos::File& file);
// One image from the file's current position into the target's planes at the byte offset.
bool read_pimage_from_into(platform::dos::File& file, Pimage* target, uint16_t offset);

// The name a reader opens: a name with no "." anywhere gets ".PIM".
std::string with_default_extension(std::string_view name);

// ---- Drawing into display memory ------------------------------------------------------------
//
// None of these reports an error: a nil image, an image wholly off the screen or one without a
// mask draws nothing. The masked puts end with the map mask at 15.

// Byte-aligned masked put: image pixel P of a row lands at 8 * floor(x / 8) + P.
void put_pimage_masked(int16_t x, int16_t y, const Pimage* image);
// Copies rows of a full-screen image (width - 1 = max_x, pitch = the screen's) to the screen.
void put_pimage_rows(int16_t first_row, int16_t last_row, const Pimage* image);
// Shifted masked put: image pixel P lands at x + P - 8; the pixels under a clear mask bit in
// the bytes drawn come from the full-screen background image (colour planes in conventional
// memory).
void put_pimage_over(int16_t x, int16_t y, const Pimage* image, const Pimage* background);
// As put_pimage_over, with the pixels under a clear mask bit taking the colour.
void put_pimage_on_color(int16_t x, int16_t y, const Pimage* image, uint8_t color);

}  // namespace pimage
