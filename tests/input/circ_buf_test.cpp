/*
 * Tests circ_buf, a ring buffer of fixed-size byte entries taken from the platform arena. new_buf
 * allocates a record and then an array of capacity + 1 slots, add_entry copies an entry in at
 * head, get_entry copies the oldest out at tail and advances, copy_tail peeks without advancing,
 * clear_buf resets both indices and dispose_buf frees array and record and nulls the caller's
 * pointer. Each refused call logs one line on the console, which the fixture routes to captured
 * stdout, and leaves the buffer and any destination unchanged. The memory tests rebuild the arena
 * with an exact amount free to force each allocation failure.
 */
#include "input/circ_buf.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/arena.h"
#include "runtime/echo.h"
#include "support/headless_fixture.h"

namespace {

using circ_buf::CircBuf;
using kvtest::HeadlessTest;
using kvtest::StdoutCapture;

// A 4-byte entry, the shape of a trail point.
struct Point {
    int16_t x;
    int16_t y;
    bool operator==(const Point&) const = default;
};

// A sentinel: a destination still holding it after a call was never written to.
constexpr Point kUntouched{0x5A5A, 0x5A5A};

// The heap hands out blocks in units of 8 bytes.
constexpr uint32_t heap_block(uint32_t bytes) {
    // Rounds up to a whole block: 4 bytes take 8, 9 take 16.
    return (bytes + 7) / 8 * 8;
}

class CircBufTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // Each test sets the log up again so that every refusal line reaches StdoutCapture.
        echo::init();
        echo::set_echo(echo::echo_screen);  // log lines show on the captured console
    }

    void TearDown() override {
        // Tests that dispose the buffer themselves leave buf_ null, and disposing null would log a
        // nil-buffer line, so it is skipped.
        if (buf_) {
            circ_buf::dispose_buf(buf_);
        }
        HeadlessTest::TearDown();
    }

    // What `f` logs.
    static std::string logged(const std::function<void()>& f) {
        StdoutCapture cap;
        f();
        return cap.take();
    }

    // Takes everything out, oldest first.
    std::vector<Point> drain() {
        std::vector<Point> out;
        // The 1000 cap keeps a buffer whose empty check never turns true from hanging the test.
        for (int i = 0; i < 1000 && !circ_buf::buf_empty(buf_); ++i) {
            // Each pull starts from the sentinel, so a get that copies nothing shows up as
            // kUntouched in the result.
            Point p = kUntouched;
            circ_buf::get_entry(buf_, &p);
            out.push_back(p);
        }
        return out;
    }

    CircBuf* buf_ = nullptr;
};

TEST_F(CircBufTest, InitLogs) {
    EXPECT_EQ(logged([] { circ_buf::init(); }), "CIRC_BUF:  Initializing.\n");
}

TEST_F(CircBufTest, NewBufHasCapacityPlusOneSlotsFromTheHeap) {
    uint32_t before = platform::arena::mem_avail();
    std::string log = logged([&] { buf_ = circ_buf::new_buf(5, sizeof(Point)); });
    EXPECT_EQ(log, "");
    ASSERT_NE(buf_, nullptr);
    // Five entries take six slots; the extra slot keeps a full buffer distinguishable from an
    // empty one.
    EXPECT_EQ(buf_->size, 6);
    EXPECT_EQ(buf_->entry_size, 4);
    EXPECT_EQ(buf_->head, 0);
    EXPECT_EQ(buf_->tail, 0);
    EXPECT_TRUE(platform::arena::contains(buf_));
    EXPECT_TRUE(platform::arena::contains(buf_->data));
    EXPECT_TRUE(platform::arena::contains(buf_->data + 6 * 4 - 1));
    // Worked: the record's rounded block plus 6 slots x 4 bytes = 24 bytes for the array.
    EXPECT_EQ(before - platform::arena::mem_avail(), heap_block(sizeof(CircBuf)) + 6 * 4);
    EXPECT_TRUE(circ_buf::buf_empty(buf_));
    EXPECT_FALSE(circ_buf::buf_full(buf_));

    circ_buf::dispose_buf(buf_);
    EXPECT_EQ(buf_, nullptr);
    EXPECT_EQ(platform::arena::mem_avail(), before);  // array and record both given back
}

// A buffer made for N holds exactly N; the next add is refused and changes nothing.
TEST_F(CircBufTest, HoldsExactlyItsCapacity) {
    for (int16_t capacity : {1, 3, 100}) {
        SCOPED_TRACE(capacity);
        buf_ = circ_buf::new_buf(capacity, sizeof(Point));
        ASSERT_NE(buf_, nullptr);
        std::string log = logged([&] {
            for (int16_t i = 0; i < capacity; ++i) {
                EXPECT_FALSE(circ_buf::buf_full(buf_));
                // Entry i holds (i, -i), so the drained order can be checked against insertion
                // order.
                Point p{i, static_cast<int16_t>(-i)};
                circ_buf::add_entry(buf_, &p);
                EXPECT_FALSE(circ_buf::buf_empty(buf_));
            }
        });
        EXPECT_EQ(log, "");
        EXPECT_TRUE(circ_buf::buf_full(buf_));
        Point extra{999, 999};
        // A refused add logs one line, and the drain below shows 999 never got in.
        EXPECT_EQ(logged([&] { circ_buf::add_entry(buf_, &extra); }),
                  "CIRC_BUF.ADD_ENTRY:  Cannot add to a full buf.\n");

        std::vector<Point> out = drain();
        ASSERT_EQ(out.size(), static_cast<size_t>(capacity));
        for (int16_t i = 0; i < capacity; ++i) {
            EXPECT_EQ(out[i], (Point{i, static_cast<int16_t>(-i)}));
        }
        Point p = kUntouched;
        EXPECT_EQ(logged([&] { circ_buf::get_entry(buf_, &p); }),
                  "CIRC_BUF.GET_ENTRY:  Cannot get from an empty buf.\n");
        // The refused get on an empty buffer left the destination alone.
        EXPECT_EQ(p, kUntouched);
        // dispose_buf nulls buf_, so TearDown finds nothing left after the last round.
        circ_buf::dispose_buf(buf_);
    }
}

TEST_F(CircBufTest, CopyTailPeeksAtTheOldest) {
    buf_ = circ_buf::new_buf(5, sizeof(Point));
    ASSERT_NE(buf_, nullptr);
    for (Point p : {Point{1, 10}, Point{2, 20}, Point{3, 30}}) {
        circ_buf::add_entry(buf_, &p);
    }
    Point peek = kUntouched;
    // Peeking twice gives the same entry because copy_tail leaves tail where it is; the drain then
    // still yields all three.
    circ_buf::copy_tail(buf_, &peek);
    EXPECT_EQ(peek, (Point{1, 10}));
    circ_buf::copy_tail(buf_, &peek);
    EXPECT_EQ(peek, (Point{1, 10}));
    EXPECT_EQ(drain(), (std::vector<Point>{{1, 10}, {2, 20}, {3, 30}}));
}

// head and tail wrap from size - 1 to 0; after ten entries through a four-slot buffer it
// still holds three.
TEST_F(CircBufTest, IndicesWrapAround) {
    // Capacity 3 gives four slots, so head and tail run 0, 1, 2, 3 and back to 0.
    buf_ = circ_buf::new_buf(3, sizeof(Point));
    ASSERT_NE(buf_, nullptr);
    int16_t next_in = 0;
    int16_t next_out = 0;
    std::vector<int16_t> heads;
    std::vector<int16_t> tails;
    for (int round = 0; round < 10; ++round) {
        Point p{next_in, static_cast<int16_t>(next_in * 2)};
        circ_buf::add_entry(buf_, &p);
        ++next_in;
        heads.push_back(buf_->head);
        Point q = kUntouched;
        circ_buf::get_entry(buf_, &q);
        EXPECT_EQ(q, (Point{next_out, static_cast<int16_t>(next_out * 2)}));
        ++next_out;
        tails.push_back(buf_->tail);
    }
    EXPECT_EQ(heads, (std::vector<int16_t>{1, 2, 3, 0, 1, 2, 3, 0, 1, 2}));
    // One add and one get per round keep the buffer at most one deep, so tail reaches each slot
    // just after head does.
    EXPECT_EQ(tails, heads);

    // After ten rounds head and tail are both 2; these three adds fill slots 2, 3 and 0, leaving
    // head at 1 and tail at 2, which is full.
    std::string log = logged([&] {
        for (int16_t i = 0; i < 3; ++i) {
            Point p{static_cast<int16_t>(100 + i), i};
            circ_buf::add_entry(buf_, &p);
        }
    });
    EXPECT_EQ(log, "");
    EXPECT_TRUE(circ_buf::buf_full(buf_));
    EXPECT_EQ(buf_->head, 1);  // wrapped past the end of the array
    EXPECT_EQ(buf_->tail, 2);
    EXPECT_EQ(drain(), (std::vector<Point>{{100, 0}, {101, 1}, {102, 2}}));
}

// Slot k lies at byte k x entry_size, copied byte for byte (zeros and odd sizes included).
TEST_F(CircBufTest, EntriesAreCopiedByteForByteIntoTheirSlots) {
    using Entry = std::array<uint8_t, 7>;
    // An entry size of 7 is not a multiple of any word size, so any rounding of slot offsets would
    // misplace the second entry.
    buf_ = circ_buf::new_buf(2, 7);
    ASSERT_NE(buf_, nullptr);
    const Entry a{0, 1, 2, 0, 0xFF, 0x80, 0};
    const Entry b{9, 0, 8, 0, 7, 0, 6};
    circ_buf::add_entry(buf_, a.data());
    circ_buf::add_entry(buf_, b.data());
    // A fresh buffer has head 0, so the first entry lands at byte 0 and the second at byte 7.
    EXPECT_EQ(std::memcmp(buf_->data, a.data(), 7), 0);
    EXPECT_EQ(std::memcmp(buf_->data + 7, b.data(), 7), 0);

    Entry out{};
    // Filling with 0xEE makes the zero bytes of a show only if they are really copied.
    out.fill(0xEE);
    circ_buf::get_entry(buf_, out.data());
    EXPECT_EQ(out, a);
    circ_buf::get_entry(buf_, out.data());
    EXPECT_EQ(out, b);
}

// One slot that counts as both empty and full: every add and every get is refused.
TEST_F(CircBufTest, CapacityZeroRefusesEverything) {
    // Capacity 0 still gets one slot, with head and tail both 0.
    buf_ = circ_buf::new_buf(0, sizeof(Point));
    ASSERT_NE(buf_, nullptr);
    EXPECT_EQ(buf_->size, 1);
    EXPECT_TRUE(circ_buf::buf_empty(buf_));
    EXPECT_TRUE(circ_buf::buf_full(buf_));
    Point p{7, 7};
    Point q = kUntouched;
    EXPECT_EQ(logged([&] {
                  circ_buf::add_entry(buf_, &p);
                  circ_buf::get_entry(buf_, &q);
                  circ_buf::copy_tail(buf_, &q);
              }),
              "CIRC_BUF.ADD_ENTRY:  Cannot add to a full buf.\n"
              "CIRC_BUF.GET_ENTRY:  Cannot get from an empty buf.\n"
              "CIRC_BUF.COPY_TAIL:  Cannot copy from an empty buf.\n");
    // Neither the refused get nor the refused copy wrote to q, and no index moved.
    EXPECT_EQ(q, kUntouched);
    EXPECT_EQ(buf_->head, 0);
    EXPECT_EQ(buf_->tail, 0);
}

TEST_F(CircBufTest, ClearForgetsTheContents) {
    buf_ = circ_buf::new_buf(3, sizeof(Point));
    ASSERT_NE(buf_, nullptr);
    // Five add-and-get pairs leave head and tail at 5 mod 4 = 1 before the real test begins.
    for (int16_t i = 0; i < 5; ++i) {  // move the indices off 0 first
        Point p{i, i};
        circ_buf::add_entry(buf_, &p);
        circ_buf::get_entry(buf_, &p);
    }
    Point p{42, 42};
    circ_buf::add_entry(buf_, &p);
    circ_buf::add_entry(buf_, &p);
    // Clearing logs nothing and drops the two 42s held at slots 1 and 2.
    EXPECT_EQ(logged([&] { circ_buf::clear_buf(buf_); }), "");
    EXPECT_EQ(buf_->head, 0);
    EXPECT_EQ(buf_->tail, 0);
    EXPECT_TRUE(circ_buf::buf_empty(buf_));
    Point q{1, 1};
    circ_buf::add_entry(buf_, &q);
    EXPECT_EQ(drain(), (std::vector<Point>{{1, 1}}));
}

// ---- Failure lines ---------------------------------------------------------------------------

TEST_F(CircBufTest, NilBufferLines) {
    struct Case {
        const char* name;
        // Every call gets the same dest by reference, so the loop can check that no case writes to
        // it.
        std::function<void(Point&)> call;
        const char* line;
    };
    Point entry{3, 4};
    // Each function has its own wording; on a nil buffer buf_empty and buf_full answer true as
    // well as logging.
    const Case cases[] = {
        {"clear", [](Point&) { circ_buf::clear_buf(nullptr); },
         "CIRC_BUF.CLEAR_BUF:  Cannot clear a nil buf.\n"},
        {"empty", [](Point&) { EXPECT_TRUE(circ_buf::buf_empty(nullptr)); },
         "CIRC_BUF.BUF_EMPTY:  Cannot check nil buf.\n"},
        {"full", [](Point&) { EXPECT_TRUE(circ_buf::buf_full(nullptr)); },
         "CIRC_BUF.BUF_FULL:  Cannot tell if a nil buf is full.\n"},
        {"add", [&](Point&) { circ_buf::add_entry(nullptr, &entry); },
         "CIRC_BUF.ADD_ENTRY:  Cannot add to a nil buf.\n"},
        {"add, nil entry too", [](Point&) { circ_buf::add_entry(nullptr, nullptr); },
         "CIRC_BUF.ADD_ENTRY:  Cannot add to a nil buf.\n"},
        {"get", [](Point& dest) { circ_buf::get_entry(nullptr, &dest); },
         "CIRC_BUF.GET_ENTRY:  Cannot get from a nil buf.\n"},
        {"get, nil destination too", [](Point&) { circ_buf::get_entry(nullptr, nullptr); },
         "CIRC_BUF.GET_ENTRY:  Cannot get from a nil buf.\n"},
        {"copy", [](Point& dest) { circ_buf::copy_tail(nullptr, &dest); },
         "CIRC_BUF.COPY_TAIL:  Cannot copy from nil buf.\n"},
        {"copy, nil destination too", [](Point&) { circ_buf::copy_tail(nullptr, nullptr); },
         "CIRC_BUF.COPY_TAIL:  Cannot copy from nil buf.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Point dest = kUntouched;
        // Each case logs exactly its one line, whether or not the entry or destination is also
        // nil.
        EXPECT_EQ(logged([&] { c.call(dest); }), c.line);
        EXPECT_EQ(dest, kUntouched);
    }
}

// A nil entry or destination is refused before the buffer's state is looked at, and the
// buffer keeps what it holds.
TEST_F(CircBufTest, NilPointerLinesComeBeforeTheStateLines) {
    // With capacity 1, a single add fills the buffer.
    buf_ = circ_buf::new_buf(1, sizeof(Point));
    ASSERT_NE(buf_, nullptr);
    // Empty: the get and copy lines name the destination, not the empty buffer.
    EXPECT_EQ(logged([&] {
                  // The buffer is empty here, yet both lines name the nil destination: that check
                  // comes first.
                  circ_buf::get_entry(buf_, nullptr);
                  circ_buf::copy_tail(buf_, nullptr);
              }),
              "CIRC_BUF.GET_ENTRY:  Cannot get data and put into a nil entry destination.\n"
              "CIRC_BUF.COPY_TAIL:  Cannot copy to a nil entry.\n");
    Point p{5, 6};
    circ_buf::add_entry(buf_, &p);
    // Full: the add line names the entry, not the full buffer.
    EXPECT_EQ(logged([&] { circ_buf::add_entry(buf_, nullptr); }),
              "CIRC_BUF.ADD_ENTRY:  Cannot add data from a nil entry pointer.\n");
    // The buffer holds one entry; this get is refused over the nil destination and removes
    // nothing, which the drain confirms.
    EXPECT_EQ(logged([&] { circ_buf::get_entry(buf_, nullptr); }),
              "CIRC_BUF.GET_ENTRY:  Cannot get data and put into a nil entry destination.\n");
    EXPECT_EQ(drain(), (std::vector<Point>{{5, 6}}));  // nothing was removed
}

TEST_F(CircBufTest, DisposeTwiceFindsNil) {
    buf_ = circ_buf::new_buf(4, 2);
    ASSERT_NE(buf_, nullptr);
    EXPECT_EQ(logged([&] { circ_buf::dispose_buf(buf_); }), "");
    EXPECT_EQ(buf_, nullptr);
    // The first dispose nulled buf_ through its reference, so the second call sees nil.
    EXPECT_EQ(logged([&] { circ_buf::dispose_buf(buf_); }),
              "CIRC_BUF.DISPOSE_BUF:  Cannot dispose a nil buf.\n");
}

// A record without its array (as a failed new_buf leaves it) is still freed.
TEST_F(CircBufTest, DisposeWithoutArrayStillFreesTheRecord) {
    buf_ = circ_buf::new_buf(4, 2);
    ASSERT_NE(buf_, nullptr);
    // Ten bytes is the array's size, (4 + 1) slots x 2 bytes; the record is left pointing at no
    // array.
    platform::arena::free(buf_->data, 10);
    buf_->data = nullptr;
    uint32_t before = platform::arena::mem_avail();
    EXPECT_EQ(logged([&] { circ_buf::dispose_buf(buf_); }),
              "CIRC_BUF.DISPOSE_BUF:  No data array to dispose.\n");
    EXPECT_EQ(buf_, nullptr);
    // Only the record's block comes back, since the array was already freed.
    EXPECT_EQ(platform::arena::mem_avail(), before + heap_block(sizeof(CircBuf)));
}

class CircBufMemoryTest : public CircBufTest {
  protected:
    // A fresh heap with exactly `free_bytes` free (the log's ring comes first).
    static void leave_free(uint32_t free_bytes) {
        platform::arena::reset(free_bytes);
        echo::init();
        echo::set_echo(echo::echo_screen);
        // The check makes sure the log's setup left exactly the requested amount free, so the
        // allocation that follows sees precisely that.
        ASSERT_EQ(platform::arena::mem_avail(), free_bytes);
    }
};

TEST_F(CircBufMemoryTest, RecordCannotBeAllocated) {
    // With nothing free the record itself cannot be had, so only one line is logged.
    leave_free(0);
    EXPECT_EQ(logged([&] { buf_ = circ_buf::new_buf(10, 5); }),
              "CIRC_BUF:  Could not allocate a circlular buf.\n");
    EXPECT_EQ(buf_, nullptr);
}

TEST_F(CircBufMemoryTest, ArrayCannotBeAllocated) {
    leave_free(heap_block(sizeof(CircBuf)));  // room for the record only
    // The record fits but the array does not; new_buf disposes the record itself, which adds
    // dispose_buf's missing-array line, and returns null.
    EXPECT_EQ(logged([&] { buf_ = circ_buf::new_buf(10, 5); }),
              "CIRC_BUF.NEW_BUF:  Could not allocate the buf data array.\n"
              "CIRC_BUF.DISPOSE_BUF:  No data array to dispose.\n");
    EXPECT_EQ(buf_, nullptr);
    EXPECT_EQ(platform::arena::mem_avail(), heap_block(sizeof(CircBuf)));  // record freed too
}

// The array's byte count is a 16-bit number: (capacity + 1) x entry size up to 65,535.
// Anything beyond, or a negative count, is an array that cannot be allocated.
TEST_F(CircBufTest, ImpossibleSizesAreRefusedAsArrayFailures) {
    struct Case {
        int16_t capacity;
        int16_t entry_size;
    };
    uint32_t before = platform::arena::mem_avail();
    // Worked limits: 13108 slots x 5 bytes = 65540 and 16384 x 4 = 65536 both pass 65535; negative
    // capacities and the negative entry size also fail.
    for (Case c : {Case{-1, 4}, Case{-100, 1}, Case{10, -2}, Case{13107, 5}, Case{32767, 1},
                   Case{16383, 4}}) {
        SCOPED_TRACE(std::to_string(c.capacity) + " x " + std::to_string(c.entry_size));
        EXPECT_EQ(logged([&] { buf_ = circ_buf::new_buf(c.capacity, c.entry_size); }),
                  "CIRC_BUF.NEW_BUF:  Could not allocate the buf data array.\n"
                  "CIRC_BUF.DISPOSE_BUF:  No data array to dispose.\n");
        EXPECT_EQ(buf_, nullptr);
        // Each refusal hands the record back, so free memory never drops.
        EXPECT_EQ(platform::arena::mem_avail(), before);
    }
    // The largest arrays that fit.
    for (Case c : {Case{13106, 5}, Case{32766, 2}}) {
        SCOPED_TRACE(std::to_string(c.capacity) + " x " + std::to_string(c.entry_size));
        buf_ = circ_buf::new_buf(c.capacity, c.entry_size);
        ASSERT_NE(buf_, nullptr);
        EXPECT_EQ(buf_->size, c.capacity + 1);
        // The array's last byte must lie inside the arena, proving the whole count was allocated.
        EXPECT_TRUE(platform::arena::contains(buf_->data + (c.capacity + 1) * c.entry_size - 1));
        circ_buf::dispose_buf(buf_);
    }
}

}  // namespace
