// The browser build carries no PNG library: a script's screenshot is refused with a message
// (its dump, the colour indices, works).
#include "host/png_writer.h"

namespace host {

std::string write_png(const std::string&, const uint32_t*, int, int) {
    return "the browser version writes no PNG pictures (a dump works)";
}

}  // namespace host
