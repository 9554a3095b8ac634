// LIST: a singly linked list of fixed-size records, checked for leftovers at shut-down.
#pragma once

#include <cstdint>

namespace list {

struct ListRec {
    uint8_t content[65];
    ListRec* link;
};

void init();
// Adds a record at the end (nothing in the game does; kept for the module's shut-down check).
bool append(const uint8_t (&content)[65]);
int16_t count();

}  // namespace list
