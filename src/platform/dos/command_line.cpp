/*
 * Holds the executable path and argument list the host sets and hands them out by index,
 * ParamStr-style.
 */
#include "platform/dos/dos.h"

namespace platform::dos {

namespace {
struct State {
    std::string exe_path{};
    std::vector<std::string> args{};
};

State g;
}  // namespace

void set_command_line(std::string exe_path, std::vector<std::string> args) {
    g.exe_path = std::move(exe_path);
    g.args = std::move(args);
}

int param_count() {
    return static_cast<int>(g.args.size());
}

std::string param_str(int index) {
    if (index == 0) {
        return g.exe_path;
    }
    // With two arguments, index 3 or any negative index gives an empty string.
    if (index < 0 || index > param_count()) {
        return {};
    }
    return g.args[index - 1];
}

std::string exe_path() {
    return g.exe_path;
}

}  // namespace platform::dos
