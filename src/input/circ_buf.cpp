/*
 * A ring buffer of fixed-size entries allocated from the arena, with one slot always left empty so
 * head equal to tail means empty. new_buf() makes capacity + 1 slots; add_entry() copies into slot
 * head and advances it, get_entry() copies out of slot tail and advances it, and copy_tail()
 * copies without advancing. The indexes are atomics stored with release and loaded with acquire,
 * so one producer and one consumer may work on separate threads. Each function taking a buffer
 * reports a nil pointer through echo and does nothing, buf_empty() and buf_full() then answering
 * true.
 */
#include "input/circ_buf.h"

#include <cstring>

#include "platform/arena.h"
#include "runtime/echo.h"

namespace circ_buf {

namespace {

// The array is one block whose byte count is a 16-bit number.
constexpr int32_t kMaxArrayBytes = 65535;

// Wraps to 0 after the last slot: with size 5, index 4 goes to 0.
int16_t next_index(int16_t index, int16_t size) {
    return static_cast<int16_t>((index + 1) % size);
}

// The same byte count serves new_buf() to request the array and dispose_buf() to give it back.
uint32_t array_bytes(const CircBuf& buf) {
    return static_cast<uint32_t>(buf.size) * static_cast<uint32_t>(buf.entry_size);
}

// Reading the other side's index with acquire makes its slot copy visible before we act on
// the index.
bool is_empty(const CircBuf& buf) {
    return buf.head.load(std::memory_order_acquire) == buf.tail.load(std::memory_order_acquire);
}

bool is_full(const CircBuf& buf) {
    int16_t head = buf.head.load(std::memory_order_acquire);
    int16_t tail = buf.tail.load(std::memory_order_acquire);
    // Full when head is just behind tail, or head is the last slot and tail is 0: with size 4,
    // head 3 and tail 0 is full.
    return head + 1 == tail || (head == buf.size - 1 && tail == 0);
}

// An array that fits no 16-bit block (or a negative count) can never be allocated.
bool array_possible(int16_t capacity, int16_t entry_size) {
    // INT16_MAX is refused because capacity + 1 must still fit the int16 size field.
    if (capacity < 0 || capacity == INT16_MAX || entry_size < 0) {
        return false;
    }
    // Capacity 99 with 16-byte entries needs 100 * 16 = 1600 bytes; capacity 4095 with 16-byte
    // entries needs 65536 and is refused.
    return (int32_t{capacity} + 1) * entry_size <= kMaxArrayBytes;
}

}  // namespace

void init() {
    echo::write_line("CIRC_BUF:  Initializing.");
}

CircBuf* new_buf(int16_t capacity, int16_t entry_size) {
    // The record and its data array are two separate arena blocks.
    void* record = platform::arena::get(sizeof(CircBuf));
    if (!record) {
        // The line has always been spelled this way.
        echo::write_line("CIRC_BUF:  Could not allocate a circlular buf.");
        return nullptr;
    }
    auto* buf = new (record) CircBuf{};
    // One slot more than the capacity, because one slot always stays empty.
    buf->size = static_cast<int16_t>(capacity + 1);
    buf->entry_size = entry_size;
    buf->head.store(0, std::memory_order_relaxed);
    buf->tail.store(0, std::memory_order_relaxed);
    buf->data = nullptr;
    if (array_possible(capacity, entry_size)) {
        buf->data = static_cast<uint8_t*>(platform::arena::get(array_bytes(*buf)));
    }
    // A refused or failed array sends the record back through dispose_buf(), which also logs that
    // no array was there.
    if (!buf->data) {
        echo::write_line("CIRC_BUF.NEW_BUF:  Could not allocate the buf data array.");
        dispose_buf(buf);
        return nullptr;
    }
    return buf;
}

void dispose_buf(CircBuf*& buf) {
    if (!buf) {
        echo::write_line("CIRC_BUF.DISPOSE_BUF:  Cannot dispose a nil buf.");
        return;
    }
    if (buf->data) {
        platform::arena::free(buf->data, array_bytes(*buf));
    } else {
        echo::write_line("CIRC_BUF.DISPOSE_BUF:  No data array to dispose.");
    }
    // A stale pointer to the record reads as an impossible buffer.
    buf->data = nullptr;
    buf->size = -1;
    buf->entry_size = -1;
    buf->head.store(-1, std::memory_order_relaxed);
    buf->tail.store(-1, std::memory_order_relaxed);
    // The record goes back to the arena and the caller's pointer is nulled through the reference.
    platform::arena::destroy(buf);
    buf = nullptr;
}

void clear_buf(CircBuf* buf) {
    if (!buf) {
        echo::write_line("CIRC_BUF.CLEAR_BUF:  Cannot clear a nil buf.");
        return;
    }
    // Both indexes equal empties the buffer; the slots themselves are left as they were.
    buf->head.store(0, std::memory_order_release);
    buf->tail.store(0, std::memory_order_release);
}

bool buf_empty(const CircBuf* buf) {
    if (!buf) {
        echo::write_line("CIRC_BUF.BUF_EMPTY:  Cannot check nil buf.");
        return true;
    }
    return is_empty(*buf);
}

bool buf_full(const CircBuf* buf) {
    if (!buf) {
        echo::write_line("CIRC_BUF.BUF_FULL:  Cannot tell if a nil buf is full.");
        return true;
    }
    return is_full(*buf);
}

void add_entry(CircBuf* buf, const void* entry) {
    if (!buf) {
        echo::write_line("CIRC_BUF.ADD_ENTRY:  Cannot add to a nil buf.");
        return;
    }
    if (!entry) {
        echo::write_line("CIRC_BUF.ADD_ENTRY:  Cannot add data from a nil entry pointer.");
        return;
    }
    // A full buffer drops the entry, with only the log line to show it.
    if (is_full(*buf)) {
        echo::write_line("CIRC_BUF.ADD_ENTRY:  Cannot add to a full buf.");
        return;
    }
    // Only the producer writes head, so its own read needs no ordering.
    int16_t head = buf->head.load(std::memory_order_relaxed);
    // The copy comes before the release store of head, so a consumer that sees the new head also
    // sees the entry.
    std::memcpy(buf->data + head * buf->entry_size, entry, static_cast<size_t>(buf->entry_size));
    buf->head.store(next_index(head, buf->size), std::memory_order_release);
}

void get_entry(CircBuf* buf, void* dest) {
    if (!buf) {
        echo::write_line("CIRC_BUF.GET_ENTRY:  Cannot get from a nil buf.");
        return;
    }
    if (!dest) {
        echo::write_line(
            "CIRC_BUF.GET_ENTRY:  Cannot get data and put into a nil entry destination.");
        return;
    }
    if (is_empty(*buf)) {
        echo::write_line("CIRC_BUF.GET_ENTRY:  Cannot get from an empty buf.");
        return;
    }
    // Only the consumer writes tail.
    int16_t tail = buf->tail.load(std::memory_order_relaxed);
    std::memcpy(dest, buf->data + tail * buf->entry_size, static_cast<size_t>(buf->entry_size));
    // The release store hands the slot back to the producer only after the copy out is finished.
    buf->tail.store(next_index(tail, buf->size), std::memory_order_release);
}

void copy_tail(const CircBuf* buf, void* dest) {
    if (!buf) {
        echo::write_line("CIRC_BUF.COPY_TAIL:  Cannot copy from nil buf.");
        return;
    }
    if (!dest) {
        echo::write_line("CIRC_BUF.COPY_TAIL:  Cannot copy to a nil entry.");
        return;
    }
    if (is_empty(*buf)) {
        echo::write_line("CIRC_BUF.COPY_TAIL:  Cannot copy from an empty buf.");
        return;
    }
    // The same read as get_entry() but tail stays put, so the next get_entry() returns this entry
    // again.
    int16_t tail = buf->tail.load(std::memory_order_relaxed);
    std::memcpy(dest, buf->data + tail * buf->entry_size, static_cast<size_t>(buf->entry_size));
}

}  // namespace circ_buf
