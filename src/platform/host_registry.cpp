/*
 * Holds the installed host in a file-local pointer; current() prints to stderr and aborts if
 * install() has not been called first.
 */
#include <cstdio>
#include <cstdlib>

#include "platform/host.h"

namespace host {

namespace {
struct State {
    Host* host = nullptr;
};

State g;
}  // namespace

void install(Host* h) {
    g.host = h;
}

Host& current() {
    if (!g.host) {
        std::fputs("kestrovar: no host installed\n", stderr);
        std::abort();
    }
    return *g.host;
}

bool installed() {
    return g.host != nullptr;
}

}  // namespace host
