#include "runtime/list.h"

#include <cstring>

#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "runtime/echo.h"

namespace list {

namespace {

ListRec* g_head = nullptr;
ListRec* g_last = nullptr;  // the list's second pointer: its last record
int16_t g_count = 0;

void exit_routine() {
    echo::write_line("LIST:  Shutting down.");
    platform::exit_chain::unlink(exit_routine);
    if (g_head) {
        echo::write_line("LIST.SHUTDOWN_LIST:  There were still members in the list.");
        while (g_head) {
            ListRec* next = g_head->link;
            platform::arena::destroy(g_head);
            g_head = next;
        }
    }
    g_head = g_last = nullptr;
    g_count = 0;
}

}  // namespace

void init() {
    echo::write_line("LIST:  Initializing.");
    platform::exit_chain::link(exit_routine);
    g_head = g_last = nullptr;
    g_count = 0;
}

bool append(const uint8_t (&content)[65]) {
    auto* rec = platform::arena::make<ListRec>();
    if (!rec) {
        return false;
    }
    std::memcpy(rec->content, content, sizeof content);
    rec->link = nullptr;
    (g_last ? g_last->link : g_head) = rec;
    g_last = rec;
    ++g_count;
    return true;
}

int16_t count() {
    return g_count;
}

}  // namespace list
