// KV_HELP: the command-line help.
#pragma once

namespace kv_help {

// The help check: "?" or "/HELP" as the first argument shows the four help pages and ends
// the program.
void init();

}  // namespace kv_help
