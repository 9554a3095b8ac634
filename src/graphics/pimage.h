// PIMAGE: planar images (a transparency mask and up to four colour planes, each its own block
// of the expanded-memory heap), the image-list files they are read from, and the routines that
// draw them straight into display memory.
//
// An image-list file, at the byte offset a read is given: file type and version (48-bit
// reals), a signed 16-bit count, then per image the 34-byte record (two links the reader
// ignores, width, pitch, height, five plane handles where four zero bytes mean "absent") and
// the bytes of each present plane in plane order: pitch * height rows plus one extra byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "runtime/emm_heap.h"

namespace pimage {

// ---- 48-bit reals ---------------------------------------------------------------------------

// Byte 0 the exponent biased by 129 (0: the value zero), bytes 1..5 the 39-bit fraction, least
// significant byte first, the sign in bit 7 of byte 5.
struct Real48 {
    std::array<uint8_t, 6> bytes{};
    bool operator==(const Real48&) const = default;
};

// The nearest 48-bit real (zero for values too small to hold, the largest for values too
// large).
Real48 to_real48(double value);
double from_real48(const Real48& real);

// File types of image lists, and the one version there is.
inline constexpr Real48 kGeneralType{{0x82, 0x66, 0x66, 0x66, 0x66, 0x06}};  // 2.1, "PIM"
inline constexpr Real48 kBkgType{{0x82, 0x33, 0x33, 0x33, 0x33, 0x13}};      // 2.3, .BKG
inline constexpr Real48 kLtrType{{0x82, 0x9A, 0x99, 0x99, 0x99, 0x19}};      // 2.4, .LTR
inline constexpr Real48 kRtlType{{0x82, 0x00, 0x00, 0x00, 0x00, 0x20}};      // 2.5, .RTL
inline constexpr Real48 kAstType{{0x82, 0x66, 0x66, 0x66, 0x66, 0x26}};      // 2.6, .AST
inline constexpr Real48 kPimVersion{{0x81, 0x9A, 0x99, 0x99, 0x99, 0x19}};   // 1.2

// ---- The image record -----------------------------------------------------------------------

inline constexpr int kPlaneCount = 5;  // index 0 the mask, 1..4 display planes 0..3
inline constexpr int kMaskPlane = 0;
// Bytes of the image record in a file (and of the header before the first record).
inline constexpr int kRecordBytes = 34;
inline constexpr int kHeaderBytes = 14;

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
