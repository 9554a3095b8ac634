// KV_OPEN: the background library, the data trailer and the opening screen.
#pragma once

namespace kv_open {

// The /DATA= part of the command-line help, on standard output.
void data_switch_help();

}  // namespace kv_open
