// The image reader's fuzz harness: each input is written to a file and read as an image list
// of every file type, and as a background into a full-screen image, on a freshly started
// emulated PC.
//
// With clang: cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKV_FUZZ=ON
// -DBUILD_TESTING=OFF, build the target pimage_fuzz and run it as a libFuzzer program
// (build-fuzz/pimage_fuzz -max_len=4096 CORPUS_DIR). The unit tests replay inputs through
// run() in every build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pimage_fuzz {

inline constexpr int kFileTypes = 5;

struct Outcome {
    int images[kFileTypes] = {};  // images read as a list of each type (0: nil)
    bool background_read = false;
    // Conventional memory all given back after the reads and the disposals.
    bool memory_balanced = false;
};

Outcome run(const uint8_t* data, size_t size);

}  // namespace pimage_fuzz

// libFuzzer's entry: aborts when an input leaves conventional memory unaccounted for.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
