// CIRC_BUF: ring buffers of fixed-size entries with a fixed capacity.
//
// A buffer made for capacity N has N + 1 slots; one always stays empty, so it is empty when
// head = tail and full when head is one slot behind tail. Entries are copied in and out byte
// for byte and never interpreted.
//
// One producer and one consumer may share a buffer without a lock: add_entry writes only the
// slot at head and then head, get_entry reads the slot at tail and then writes tail. Each
// index is a 16-bit atomic stored after its slot has been copied (release) and read before
// the slot is touched (acquire). The mouse event handler is such a producer.
#pragma once

#include <atomic>
#include <cstdint>

namespace circ_buf {

// The buffer record, on the heap. Whoever called new_buf owns it; it owns its array.
struct CircBuf {
    int16_t size;               // number of slots: the capacity + 1
    int16_t entry_size;         // bytes per entry
    std::atomic<int16_t> head;  // the slot the next add writes
    std::atomic<int16_t> tail;  // the slot the next get reads
    uint8_t* data;              // size x entry_size bytes; slot k at byte k x entry_size
};

static_assert(std::atomic<int16_t>::is_always_lock_free,
              "the interrupt-time producer needs lock-free indices");

void init();

// A buffer that holds `capacity` entries of `entry_size` bytes, or nullptr (logged). The
// array is one block of at most 65,535 bytes: (capacity + 1) x entry_size bytes.
CircBuf* new_buf(int16_t capacity, int16_t entry_size);
// Frees the array and the record and sets `buf` to nullptr.
void dispose_buf(CircBuf*& buf);
// Forgets the contents (head = tail = 0).
void clear_buf(CircBuf* buf);

// A nil buffer counts as empty and as full (after its log line).
bool buf_empty(const CircBuf* buf);
bool buf_full(const CircBuf* buf);

// Copies entry_size bytes from `entry` into the slot at head and advances head.
void add_entry(CircBuf* buf, const void* entry);
// Copies the slot at tail into `dest` and advances tail.
void get_entry(CircBuf* buf, void* dest);
// Copies the slot at tail into `dest` and leaves the buffer as it is.
void copy_tail(const CircBuf* buf, void* dest);

}  // namespace circ_buf
