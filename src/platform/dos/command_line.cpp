#include "platform/dos/dos.h"

namespace platform::dos {

namespace {
std::string g_exe_path;
std::vector<std::string> g_args;
}  // namespace

void set_command_line(std::string exe_path, std::vector<std::string> args) {
    g_exe_path = std::move(exe_path);
    g_args = std::move(args);
}

int param_count() {
    return static_cast<int>(g_args.size());
}

std::string param_str(int index) {
    if (index == 0) {
        return g_exe_path;
    }
    if (index < 0 || index > param_count()) {
        return {};
    }
    return g_args[index - 1];
}

std::string exe_path() {
    return g_exe_path;
}

}  // namespace platform::dos
