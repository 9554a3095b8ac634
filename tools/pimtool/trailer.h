// The data trailer at the end of the game's executable: six image-list blocks, each followed
// by a signed 32-bit little-endian length that counts the whole block, the length included.
// The game walks the chain backwards from the end of the file: the last 4 bytes give the
// length of block 6, the 4 bytes before any block's start the length of the block before it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pimtool/pim.h"

namespace pimtool {

constexpr int kTrailerBlocks = 6;
// The file type each block must have, in file order: an unused general list, the vehicles
// flying left to right, those flying right to left, the ground targets, the battlefield
// picture and the opening picture.
constexpr std::array<FileType, kTrailerBlocks> kTrailerTypes = {
    FileType::kGeneral,       FileType::kLeftToRight, FileType::kRightToLeft,
    FileType::kGroundTargets, FileType::kBackground,  FileType::kBackground};
// What each block holds, for messages.
extern const std::array<const char*, kTrailerBlocks> kTrailerContents;

struct TrailerBlock {
    size_t start = 0;   // byte offset of the block's image list in the file
    size_t length = 0;  // the block's length field: list + 4
    ImageList list;
};

// Builds the trailer from the six blocks' image-list files (in file order). Throws Error when
// a block is not a well-formed list of its block's type.
std::vector<uint8_t> build_trailer(const std::vector<std::vector<uint8_t>>& blocks);

// Walks the six blocks back from the end of `file` and reads each list. Throws Error saying
// where the chain breaks.
std::vector<TrailerBlock> walk_trailer(const std::vector<uint8_t>& file);

// The offset where a well-formed trailer starts (its block 1), or nothing when the file does
// not end with one.
std::optional<size_t> find_trailer(const std::vector<uint8_t>& file);

// Appends `trailer` (itself a well-formed trailer, checked) to the file at `path`. A trailer
// already at the end of the file is replaced, so the file ends with exactly one. Answers
// whether one was replaced. Throws Error when the file cannot be read or written.
bool append_trailer(const std::string& path, const std::vector<uint8_t>& trailer);

}  // namespace pimtool
