/*
 * Keeps a singly linked list of 65-byte records allocated from the arena, with head and last
 * pointers so append adds at the end without walking the list. init links the exit routine, which
 * reports any records still listed, destroys them one by one and resets the state.
 */
#include "runtime/list.h"

#include <cstring>

#include "platform/arena.h"
#include "platform/exit_chain.h"
#include "runtime/echo.h"

namespace list {

namespace {

struct State {
    ListRec* head = nullptr;
    ListRec* last = nullptr;  // the list's second pointer: its last record
    int16_t count = 0;
};

State g;

void exit_routine() {
    echo::write_line("LIST:  Shutting down.");
    platform::exit_chain::unlink(exit_routine);
    if (g.head) {
        echo::write_line("LIST.SHUTDOWN_LIST:  There were still members in the list.");
        while (g.head) {
            // The link is read before the record is destroyed, since it cannot be read afterwards.
            ListRec* next = g.head->link;
            platform::arena::destroy(g.head);
            g.head = next;
        }
    }
    g = State{};
}

}  // namespace

void init() {
    echo::write_line("LIST:  Initializing.");
    platform::exit_chain::link(exit_routine);
    g = State{};
}

bool append(const uint8_t (&content)[65]) {
    auto* rec = platform::arena::make<ListRec>();
    if (!rec) {
        return false;
    }
    std::memcpy(rec->content, content, sizeof content);
    rec->link = nullptr;
    (g.last ? g.last->link : g.head) = rec;
    g.last = rec;
    ++g.count;
    return true;
}

int16_t count() {
    return g.count;
}

}  // namespace list
