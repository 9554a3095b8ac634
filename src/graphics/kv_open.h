// KV_OPEN: the background library, the data trailer and the opening screen.
//
// The executable ends with six image-list blocks, each followed by a 32-bit length that counts
// the whole block, the length included; they are found by walking back from the end of the
// file. Block 6 is the opening picture, 5 the default battlefield picture, 4 the ground
// targets, 3 and 2 the right-to-left and left-to-right vehicles; block 1 is not used.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "graphics/pimage.h"

namespace kv_open {

// One picture of the background library.
struct BkgRec {
    BkgRec* prev = nullptr;
    BkgRec* next = nullptr;
    // The picture's stripes (the first three are shown), kept only while the picture is held
    // in expanded memory.
    pimage::Pimage* stripes = nullptr;
    bool in_ems = false;
    // The file that holds the picture and the offset of its image list. The name is the host's
    // path as the game was given it, of any length (a picture in a deep folder still loads), so
    // the library keeps it outside the record: read and set it with file_name()/set_file_name().
    int32_t name_slot = -1;
    int32_t file_offset = -1;
};

// The emblem: 50 x 44 pixels in the graphics library's image format.
inline constexpr int kLogoWidth = 50;
inline constexpr int kLogoHeight = 44;

// The ring of the library; the record it points to is the current background.
extern BkgRec* top_bkg_ptr;
extern int16_t bkg_cnt;
// The full-screen image (colour planes 0 and 1 in conventional memory) that holds the current
// picture.
extern pimage::Pimage* cur_bkg_ptr;
// Prefix of data-file searches: empty, or a directory path ending in a backslash.
extern std::string data_dir;
// Offset of the default battlefield picture in the executable; -1 when its block is unusable.
extern int32_t def_bkg_offset;

// The built-in image sets read from the trailer: the ground targets, the right-to-left and the
// left-to-right vehicles. The modules that use them take them over (and set these to nil);
// a set still here at shut-down is released with the library.
extern pimage::Pimage* init_asset_list;
extern pimage::Pimage* init_r_to_l_list;
extern pimage::Pimage* init_l_to_r_list;

// The name under which the image readers are given a file named by `path`. A path with no
// "." anywhere (its directories included) would get the readers' default extension, so it
// names the same file through "./" before its last part; any other path is used unchanged.
std::string reader_file_name(const std::string& path);

// Logs, links the exit routine, clears the state and reads /DATA= from the command line.
void init();

BkgRec* new_bkg();
void dispose_bkg(BkgRec*& rec);
std::string_view file_name(const BkgRec& rec);
void set_file_name(BkgRec& rec, std::string_view name);

// Copies the colour planes 0 and 1 of a stripe into the full-screen image at the row.
void direct_move(int16_t row, const pimage::Pimage* src, pimage::Pimage* dest);
// Makes the current record's picture the content of cur_bkg_ptr; draws nothing.
void make_cur();
// Creates cur_bkg_ptr, puts the opening picture into it and reads the built-in image sets.
void init_kv_open();
// Reads the record's picture; a readable one joins the ring, any other is released (nil).
void attempt_load(BkgRec*& rec);
// The opening screen; the default battlefield picture becomes current.
void disp_opening();
// Adds every readable *.BKG file of the data directory to the ring.
void load_bkgs();
// Makes a different picture current (the same one when there is only one).
void select_rand_bkg();
// Draws cur_bkg_ptr (display planes 0 and 1).
void disp_bkg();
// Puts the emblem at the top right corner with the graphics library's put operation.
void disp_logo(int mode);
// The emblem's bitmap.
const void* logo_image();

// Appends to `set` the image list of every data file *.EXT (`ext`), each read as a file of
// `type`. A file that cannot be read, or that would leave less than `keep_free` bytes of
// conventional memory, is logged under `op` and left out. The number of images added, or
// nothing (after a log line) when no file matches.
std::optional<int32_t> load_image_files(pimage::Pimage*& set, std::string_view ext,
                                        const pimage::Real48& type, const std::string& op,
                                        uint32_t keep_free);

// The /DATA= part of the command-line help, on standard output.
void data_switch_help();

}  // namespace kv_open
