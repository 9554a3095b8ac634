#include "platform/exit_chain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/host.h"

namespace platform {

namespace {
std::vector<exit_chain::Routine>& chain() {
    static std::vector<exit_chain::Routine> routines;
    return routines;
}
bool g_end_throws = false;
CloseHandler g_close_handler = nullptr;
bool g_closing = false;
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

void cut_back_to(Routine routine) {
    auto& c = chain();
    auto it = std::find(c.begin(), c.end(), routine);
    if (it != c.end()) {
        c.erase(it + 1, c.end());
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
}

}  // namespace exit_chain

void set_end_throws(bool throws) {
    g_end_throws = throws;
}

void set_close_handler(CloseHandler handler) {
    g_close_handler = handler;
    g_closing = false;
}

void request_close() {
    if (g_closing) {
        return;
    }
    g_closing = true;
    if (g_close_handler) {
        g_close_handler();
        return;
    }
    end_program(0);
}

bool close_requested() {
    return g_closing;
}

void end_program(int code) {
    exit_chain::run();
    if (host::installed()) {
        host::current().shutdown();
    }
    std::fflush(stdout);
    if (g_end_throws) {
        throw ProgramEnd{code};
    }
    std::exit(code);
}

void runtime_error(int number, const char* what) {
    std::fflush(stdout);
    std::fprintf(stderr, "Runtime error %d: %s\n", number, what);
    if (host::installed()) {
        host::current().shutdown();
    }
    if (g_end_throws) {
        throw ProgramEnd{1};
    }
    std::exit(1);
}

}  // namespace platform
