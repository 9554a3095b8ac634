/*
 * Writes the input to an emulated file, runs `pimtool info` on it, then reads it as a PNG picture,
 * as an image list and as a data trailer, and removes the file at the end. Every step runs inside
 * answers, which tells pimtool's own refusal apart from any other exception. Each check leaves an
 * earlier fault in place, so the Outcome carries the first fault found. The list and trailer
 * readers take the input bytes directly, not the file.
 */
#include "fuzz/pimtool_fuzz.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <vector>

#include "fuzz/fuzz_pc.h"
#include "pimtool/cli.h"
#include "pimtool/pim.h"
#include "pimtool/png_io.h"
#include "pimtool/trailer.h"

namespace pimtool_fuzz {

namespace {

// Runs a reader: true when it answered, false when it refused with pimtool's own error; any
// other exception is a fault.
template <class F>
bool answers(F f, const char* what, std::string& fault) {
    try {
        f();
        return true;
    } catch (const pimtool::Error& e) {
        // A pimtool::Error counts as a refusal only when it carries a message; an empty one
        // becomes the fault.
        if (std::string(e.what()).empty() && fault.empty()) {
            fault = std::string(what) + " refused without a message";
        }
    } catch (const std::exception& e) {
        if (fault.empty()) {
            fault = std::string(what) + " threw " + e.what();
        }
    }
    return false;
}

}  // namespace

Outcome run(const uint8_t* data, size_t size) {
    Outcome o;
    const std::string file = fuzz_pc::write("INPUT.PIM", data, size);
    answers(
        [&] {
            std::ostringstream out, err;
            // info_code stays -1 when pimtool::run throws instead of returning.
            o.info_code = pimtool::run({"info", file}, out, err);
            if (o.info_code == 1 && err.str().empty()) {
                o.fault = "info failed without a message";
            } else if (o.info_code != 0 && o.info_code != 1) {
                o.fault = "info answered " + std::to_string(o.info_code);
            }
        },
        "info", o.fault);
    o.png_read = answers([&] { pimtool::read_png(file); }, "read_png", o.fault);
    const std::vector<uint8_t> bytes(data, data + size);
    o.list_read = answers([&] { pimtool::read_list(bytes); }, "read_list", o.fault);
    o.trailer_read = answers([&] { pimtool::walk_trailer(bytes); }, "walk_trailer", o.fault);
    // A pimtool::Error from info leaves the fault empty in answers but info_code at -1; this check
    // reports it.
    if (o.info_code == -1 && o.fault.empty()) {
        o.fault = "info threw";
    }
    fuzz_pc::remove("INPUT.PIM");
    return o;
}

}  // namespace pimtool_fuzz

#ifdef KV_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const pimtool_fuzz::Outcome o = pimtool_fuzz::run(data, size);
    if (!o.fault.empty()) {
        std::fprintf(stderr, "pimtool_fuzz: %s\n", o.fault.c_str());
        // Aborting makes libFuzzer keep the input as a crash.
        std::abort();
    }
    return 0;
}
#endif
