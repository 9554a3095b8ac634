/*
 * Builds, walks and installs the six-block data trailer. build_trailer validates each block with
 * read_block and follows it with its length field. walk_trailer leaves the chain arithmetic to
 * pim_format::walk_trailer, then parses the lists from last to first and reports where the chain
 * broke. find_trailer and append_trailer use walk_trailer to locate an existing trailer, truncate
 * it away and append the new one.
 */
#include "pimtool/trailer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace pimtool {

const std::array<const char*, kTrailerBlocks> kTrailerContents = {
    "the unused image",   "the left-to-right vehicles", "the right-to-left vehicles",
    "the ground targets", "the battlefield picture",    "the opening picture"};

namespace {

std::string block_name(int index) {
    // The index is 0-based: block_name(0) gives "block 1 (the unused image)".
    return "block " + std::to_string(index + 1) + " (" + kTrailerContents[index] + ")";
}

// Reads block `index`'s list and checks its type.
ImageList read_block(const uint8_t* data, size_t size, int index) {
    ImageList list;
    try {
        list = read_list(data, size);
    } catch (const Error& e) {
        // read_list's message is kept, prefixed with the block's name.
        throw Error(block_name(index) + ": " + e.what());
    }
    // The type is checked by position, so blocks 5 and 6 must both be background lists.
    if (list.type != kTrailerTypes[index]) {
        throw Error(block_name(index) + " is a " + type_info(list.type).kind + " list (type " +
                    type_info(list.type).value + "); it must be a " +
                    type_info(kTrailerTypes[index]).kind + " list (type " +
                    type_info(kTrailerTypes[index]).value + ")");
    }
    return list;
}

}  // namespace

std::vector<uint8_t> build_trailer(const std::vector<std::vector<uint8_t>>& blocks) {
    if (blocks.size() != kTrailerBlocks) {
        throw Error("a trailer is 6 blocks, not " + std::to_string(blocks.size()));
    }
    std::vector<uint8_t> out;
    for (int i = 0; i < kTrailerBlocks; ++i) {
        // Called only to validate; the parsed list is discarded.
        read_block(blocks[i].data(), blocks[i].size(), i);
        // The length counts its own 4 bytes: a 100-byte list gets 104.
        const uint64_t length = blocks[i].size() + 4;
        // The game reads the field as signed, so it must fit below 2^31.
        if (length > 0x7FFFFFFF) {
            throw Error(block_name(i) + " is too large for its 32-bit length");
        }
        out.insert(out.end(), blocks[i].begin(), blocks[i].end());
        uint8_t field[4];
        pim_format::put_le32(field, static_cast<uint32_t>(length));
        out.insert(out.end(), field, field + 4);
    }
    return out;
}

std::vector<TrailerBlock> walk_trailer(const std::vector<uint8_t>& file) {
    const pim_format::TrailerWalk walk = pim_format::walk_trailer(
        static_cast<int64_t>(file.size()), [&file](int64_t at) -> std::optional<int32_t> {
            // The 4 bytes at `at` are read little-endian and taken as signed.
            return static_cast<int32_t>(pim_format::get_le32(&file[static_cast<size_t>(at)]));
        });
    // From the last block back, as the game finds them: a block's list is read before the
    // length of the block before it is looked at.
    std::vector<TrailerBlock> blocks(kTrailerBlocks);
    // When broken is negative every block is read. Otherwise only the blocks after the break are
    // read, so a bad list there is reported before the break itself.
    for (int i = kTrailerBlocks - 1; i > walk.broken; --i) {
        TrailerBlock& block = blocks[i];
        block.start = static_cast<size_t>(walk.start[i]);
        // end is where the length field begins: start 100 and end 200 give length 104 and a
        // 100-byte list.
        block.length = static_cast<size_t>(walk.end[i] + 4 - walk.start[i]);
        block.list = read_block(&file[block.start], block.length - 4, i);
    }
    if (walk.broken >= 0) {
        const int i = walk.broken;
        if (walk.why == pim_format::ChainBreak::kNoLength) {
            throw Error("the file ends before " + block_name(i) + "'s length (" +
                        std::to_string(walk.length_at + 4) + " bytes left)");
        }
        throw Error(block_name(i) + ": the length " + std::to_string(walk.length) + " at byte " +
                    std::to_string(walk.length_at) +
                    (walk.why == pim_format::ChainBreak::kLengthTooSmall
                         ? " is too small for a block"
                         : " reaches before the start of the file"));
    }
    return blocks;
}

std::optional<size_t> find_trailer(const std::vector<uint8_t>& file) {
    try {
        // front() is block 1; any error means the file does not end with a well-formed trailer.
        return walk_trailer(file).front().start;
    } catch (const Error&) {
        return std::nullopt;
    }
}

bool append_trailer(const std::string& path, const std::vector<uint8_t>& trailer) {
    std::vector<TrailerBlock> blocks;
    try {
        blocks = walk_trailer(trailer);
    } catch (const Error& e) {
        throw Error("not a trailer: " + std::string(e.what()));
    }
    // A standalone trailer must start at offset 0, with no bytes before block 1.
    if (blocks.front().start != 0) {
        throw Error("not a trailer: " + std::to_string(blocks.front().start) +
                    " bytes stand before its first block");
    }
    const std::vector<uint8_t> file = read_file(path);
    const std::optional<size_t> old = find_trailer(file);
    std::error_code ec;
    if (old) {
        // Truncating at block 1's start removes the old trailer, so the append below leaves
        // exactly one.
        std::filesystem::resize_file(path, *old, ec);
        if (ec) {
            throw Error(path + ": cannot remove the old trailer: " + ec.message());
        }
    }
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) {
        throw Error(path + ": cannot open for writing: " + std::strerror(errno));
    }
    const bool written = std::fwrite(trailer.data(), 1, trailer.size(), f) == trailer.size();
    // errno is saved before fclose can overwrite it.
    const std::string reason = written ? "" : std::strerror(errno);
    if (std::fclose(f) != 0 || !written) {
        throw Error(path + ": cannot write the trailer: " +
                    (reason.empty() ? std::strerror(errno) : reason));
    }
    return old.has_value();
}

}  // namespace pimtool
