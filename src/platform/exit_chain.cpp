#include "platform/exit_chain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/host.h"
#include "platform/input_tap.h"

namespace platform {

namespace {
std::vector<exit_chain::Routine>& chain() {
    static std::vector<exit_chain::Routine> routines;
    return routines;
}
std::vector<exit_chain::Routine>& hand_backs() {
    static std::vector<exit_chain::Routine> routines;
    return routines;
}
// Newest first; each routine is taken out before it runs, so one that unlinks itself or
// ends up here again (a run-time error inside it) cannot run twice.
void run_hand_backs() {
    auto& h = hand_backs();
    while (!h.empty()) {
        exit_chain::Routine r = h.back();
        h.pop_back();
        r();
    }
}
struct State {
    bool end_throws = false;
    CloseHandler close_handler = nullptr;
    bool closing = false;
    bool close_held = false;  // a close came while the program had no handler
    int64_t close_at_us = 0;  // program time of the close handed to the handler
};

State g;
// How long a close may take: a wait that does not notice it would otherwise keep the program
// running with its window gone.
constexpr int64_t kCloseGraceUs = 5'000'000;
}  // namespace

namespace exit_chain {

void link(Routine routine) {
    chain().push_back(routine);
}

void unlink(Routine routine) {
    auto& c = chain();
    auto it = std::find(c.rbegin(), c.rend(), routine);
    if (it != c.rend()) {
        c.erase(std::next(it).base());
    }
}

void cut_from(Routine routine) {
    auto& c = chain();
    auto it = std::find(c.begin(), c.end(), routine);
    c.erase(it, c.end());
}

void run() {
    auto& c = chain();
    while (!c.empty()) {
        Routine r = c.back();
        c.pop_back();
        r();
    }
}

bool is_linked(Routine routine) {
    const auto& c = chain();
    return std::find(c.begin(), c.end(), routine) != c.end();
}

void clear() {
    chain().clear();
    hand_backs().clear();
}

void link_hand_back(Routine routine) {
    if (routine && !is_hand_back_linked(routine)) {
        hand_backs().push_back(routine);
    }
}

void unlink_hand_back(Routine routine) {
    auto& h = hand_backs();
    h.erase(std::remove(h.begin(), h.end(), routine), h.end());
}

bool is_hand_back_linked(Routine routine) {
    const auto& h = hand_backs();
    return std::find(h.begin(), h.end(), routine) != h.end();
}

}  // namespace exit_chain

void set_end_throws(bool throws) {
    g.end_throws = throws;
}

void set_close_handler(CloseHandler handler) {
    g.close_handler = handler;
    g.closing = false;
    if (!handler) {
        g.close_held = false;
    }
}

void request_close() {
    if (g.closing) {
        return;
    }
    if (input_tap::Listener* l = input_tap::listener(); l && !g.close_held) {
        l->close();  // once, when it comes, even if it is held
    }
    if (!g.close_handler) {
        g.close_held = true;
        return;
    }
    g.closing = true;
    g.close_held = false;
    g.close_at_us = host::installed() ? host::current().elapsed_us() : 0;
    g.close_handler();
}

void deliver_held_close(bool key_wait) {
    if (g.closing && g.close_handler && host::installed() &&
        host::current().elapsed_us() - g.close_at_us > kCloseGraceUs) {
        std::fputs("The game did not end after the window was closed; ending it now.\n", stderr);
        end_program(0);
    }
    if (!g.close_held) {
        return;
    }
    if (g.close_handler) {
        request_close();
    } else if (key_wait) {
        g.closing = true;
        g.close_held = false;
        end_program(0);
    }
}

bool close_requested() {
    return g.closing || g.close_held;
}

void end_program(int code) {
    exit_chain::run();
    run_hand_backs();
    if (host::installed()) {
        host::current().shutdown();
    }
    std::fflush(stdout);
    if (g.end_throws) {
        throw ProgramEnd{code};
    }
    std::exit(code);
}

void runtime_error(int number, const char* what) {
    std::fflush(stdout);
    std::fprintf(stderr, "Runtime error %d: %s\n", number, what);
    run_hand_backs();
    if (host::installed()) {
        host::current().shutdown();
    }
    if (g.end_throws) {
        throw ProgramEnd{1};
    }
    std::exit(1);
}

}  // namespace platform
