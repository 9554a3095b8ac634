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
    return "block " + std::to_string(index + 1) + " (" + kTrailerContents[index] + ")";
}

// Reads block `index`'s list and checks its type.
ImageList read_block(const uint8_t* data, size_t size, int index) {
    ImageList list;
    try {
        list = read_list(data, size);
    } catch (const Error& e) {
        throw Error(block_name(index) + ": " + e.what());
    }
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
        read_block(blocks[i].data(), blocks[i].size(), i);
        const uint64_t length = blocks[i].size() + 4;
        if (length > 0x7FFFFFFF) {
            throw Error(block_name(i) + " is too large for its 32-bit length");
        }
        out.insert(out.end(), blocks[i].begin(), blocks[i].end());
        for (int k = 0; k < 4; ++k) {
            out.push_back(static_cast<uint8_t>(length >> (8 * k)));
        }
    }
    return out;
}

std::vector<TrailerBlock> walk_trailer(const std::vector<uint8_t>& file) {
    std::vector<TrailerBlock> blocks(kTrailerBlocks);
    size_t end = file.size();  // where the block being found ends (just past its length)
    for (int i = kTrailerBlocks - 1; i >= 0; --i) {
        if (end < 4) {
            throw Error("the file ends before " + block_name(i) + "'s length (" +
                        std::to_string(end) + " bytes left)");
        }
        const uint8_t* p = &file[end - 4];
        const int32_t length =
            static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
        if (length < 4 + 14 || static_cast<size_t>(length) > end) {
            throw Error(block_name(i) + ": the length " + std::to_string(length) + " at byte " +
                        std::to_string(end - 4) +
                        (length < 18 ? " is too small for a block"
                                     : " reaches before the start of the file"));
        }
        TrailerBlock& block = blocks[i];
        block.start = end - static_cast<size_t>(length);
        block.length = static_cast<size_t>(length);
        block.list = read_block(&file[block.start], block.length - 4, i);
        end = block.start;
    }
    return blocks;
}

std::optional<size_t> find_trailer(const std::vector<uint8_t>& file) {
    try {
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
    if (blocks.front().start != 0) {
        throw Error("not a trailer: " + std::to_string(blocks.front().start) +
                    " bytes stand before its first block");
    }
    const std::vector<uint8_t> file = read_file(path);
    const std::optional<size_t> old = find_trailer(file);
    std::error_code ec;
    if (old) {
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
    const std::string reason = written ? "" : std::strerror(errno);
    if (std::fclose(f) != 0 || !written) {
        throw Error(path + ": cannot write the trailer: " +
                    (reason.empty() ? std::strerror(errno) : reason));
    }
    return old.has_value();
}

}  // namespace pimtool
