#include <cstdio>
#include <cstdlib>

#include "host/host.h"

namespace host {

namespace {
Host* g_host = nullptr;
}

void install(Host* h) {
    g_host = h;
}

Host& current() {
    if (!g_host) {
        std::fputs("kestrovar: no host installed\n", stderr);
        std::abort();
    }
    return *g_host;
}

bool installed() {
    return g_host != nullptr;
}

}  // namespace host
