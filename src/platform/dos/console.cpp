#include <unistd.h>

#include <cstdio>

#include "platform/dos/dos.h"
#include "platform/dos/text_screen.h"
#include "platform/exit_chain.h"

namespace platform::dos {

namespace {
struct State {
    bool text_mode = true;
    TextScreen screen;
};

State g;
}  // namespace

TextScreen& text_screen() {
    return g.screen;
}

void write(std::string_view text) {
    g.screen.write(text);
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
    g.screen.clear();
    // Only a real terminal is cleared: redirected output stays plain text.
    if (isatty(STDOUT_FILENO)) {
        write("\x1b[H\x1b[2J");
    }
    std::fflush(stdout);
}

bool text_mode() {
    return g.text_mode;
}
void set_text_mode(bool on) {
    if (on && !g.text_mode) {
        g.screen.clear();  // setting the text mode again blanks it, as the BIOS does
    }
    g.text_mode = on;
}

}  // namespace platform::dos
