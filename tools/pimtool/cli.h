// The pimtool command line: pack, unpack, info, trailer, append.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace pimtool {

// Runs one command (`args` without the program name). Reports go to `out`, warnings and
// refusals to `err`. Answers the exit code: 0 when done, 1 for any refusal.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pimtool
