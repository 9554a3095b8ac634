#include <unistd.h>

#include <cstdio>

#include "platform/dos/dos.h"
#include "platform/dos/text_screen.h"
#include "platform/exit_chain.h"

namespace platform::dos {

namespace {
bool g_text_mode = true;
TextScreen g_screen;
}  // namespace

TextScreen& text_screen() {
    return g_screen;
}

void write(std::string_view text) {
    g_screen.write(text);
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
        runtime_error(101, "Disk write error (console)");
    }
    std::fflush(stdout);  // letter-by-letter typing shows as it happens
}

void write_line(std::string_view text) {
    write(text);
    write("\n");
}

void clear_screen() {
    g_screen.clear();
    // Only a real terminal is cleared: redirected output stays plain text.
    if (isatty(STDOUT_FILENO)) {
        write("\x1b[H\x1b[2J");
    }
    std::fflush(stdout);
}

bool text_mode() {
    return g_text_mode;
}
void set_text_mode(bool on) {
    if (on && !g_text_mode) {
        g_screen.clear();  // setting the text mode again blanks it, as the BIOS does
    }
    g_text_mode = on;
}

}  // namespace platform::dos
