// DLINK: circular doubly linked rings of heap records that begin with `prev` and `next`.
//
// A ring is named by a head pointer, nil when empty. Records are allocated and freed by
// their owners; the ring owns nothing.
#pragma once

#include "runtime/echo.h"

namespace dlink {

void init();

// The record becomes the last of the ring; an empty ring gets it as its head.
template <class T>
void insert(T*& head, T* record) {
    if (!record) {
        echo::write_line("DLINK.INSERT:  Cannot insert a nil record.");
        return;
    }
    if (!head) {
        head = record;
        record->prev = record;
        record->next = record;
        return;
    }
    record->prev = head->prev;
    record->next = head;
    head->prev->next = record;
    head->prev = record;
}

// Unlinks the record `var` points to; `var` moves on to its successor, or nil when the
// ring became empty. The record is not freed. A caller walking with a cursor moves the
// ring's head itself when the head was removed.
template <class T>
void remove(T*& var) {
    if (!var) {
        echo::write_line("DLINK.REMOVE:  Cannot remove a nil record.");
        return;
    }
    T* r = var;
    if (r->next == r) {
        r->prev = nullptr;
        r->next = nullptr;
        var = nullptr;
        return;
    }
    T* n = r->next;
    r->prev->next = n;
    n->prev = r->prev;
    r->prev = nullptr;
    r->next = nullptr;
    var = n;
}

// Joins the second ring after the first; `first` names the joined ring (it takes the second
// when it was nil). `second` keeps pointing into the joined ring.
template <class T>
void concat(T*& first, T*& second) {
    T* b = second;
    if (!b) {
        return;
    }
    T* a = first;
    if (!a) {
        first = b;
        return;
    }
    // A record with a nil `next` counts as a ring of one.
    if (!b->next) {
        b->prev = b;
        b->next = b;
    }
    if (!a->next) {
        a->prev = a;
        a->next = a;
    }
    if (a->next == a) {
        a->prev = nullptr;
        a->next = nullptr;
        insert(second, a);  // a becomes the last record of b's ring
    } else if (b->next == b) {
        b->prev = nullptr;
        b->next = nullptr;
        insert(first, b);
    } else {
        b->prev->next = a;
        a->prev->next = b;
        T* t = a->prev;
        a->prev = b->prev;
        b->prev = t;
    }
}

// Number of records in the ring; 0 for nil, 1 for a lone record with a nil `next`.
template <class T>
int count(T* head) {
    if (!head) {
        return 0;
    }
    int n = 0;
    T* r = head;
    do {
        ++n;
        r = r->next;
    } while (r && r != head);
    return n;
}

}  // namespace dlink
