/*
 * Tests the dlink ring routines on a small record whose first two fields are the prev and next
 * links. Each test lays records out in a vector or on the stack and links them with dlink::insert
 * or concat. It then checks the result with walk, which lists names in next order, and
 * ring_is_sound, which checks that both neighbours of each record point back at it. Remove is
 * tried both through the head variable and through a cursor variable, and the logging tests
 * capture stdout to compare exact lines.
 */
#include "runtime/dlink.h"

#include <string>
#include <vector>

#include "runtime/echo.h"
#include "support/headless_fixture.h"

namespace {

using kvtest::HeadlessTest;
using kvtest::StdoutCapture;

// A ring record: the two links first, then the owner's fields.
struct Rec {
    // A record whose prev and next are both nil is in no ring; this is also the state the tests
    // expect remove to leave behind.
    Rec* prev = nullptr;
    Rec* next = nullptr;
    std::string name;
};

// The names met walking `next` from `start` until it comes back (at most 64 steps, so a
// broken ring cannot hang the test); "|" marks a nil link.
std::vector<std::string> walk(const Rec* start) {
    std::vector<std::string> names;
    const Rec* r = start;
    // Steps are capped rather than trusting the links, since a faulty link may never return to
    // start.
    for (int steps = 0; r && steps < 64; ++steps) {
        names.push_back(r->name);
        r = r->next;
        if (r == start) {
            return names;
        }
    }
    // A nil pointer here means a nil next link was followed, as with a lone record {"L", "|"}. A
    // walk cut off after 64 steps ends on a non-nil record and gets no marker.
    if (!r && start) {
        names.push_back("|");
    }
    return names;
}

// Both neighbours of every record of the ring point back at it.
::testing::AssertionResult ring_is_sound(const Rec* head) {
    const Rec* r = head;
    for (int steps = 0; r && steps < 64; ++steps) {
        if (!r->next || !r->prev) {
            return ::testing::AssertionFailure() << r->name << " has a nil link";
        }
        if (r->next->prev != r) {
            return ::testing::AssertionFailure() << r->name << ".next.prev is not " << r->name;
        }
        if (r->prev->next != r) {
            return ::testing::AssertionFailure() << r->name << ".prev.next is not " << r->name;
        }
        r = r->next;
        if (r == head) {
            return ::testing::AssertionSuccess();
        }
    }
    // A nil head skips the loop and counts as sound, so the drain test can assert soundness after
    // the last remove has set head to nil.
    return head ? ::testing::AssertionFailure() << "the ring does not come back to its head"
                : ::testing::AssertionSuccess();
}

// Every remove test checks this on the record taken out, so a removed record must not keep stale
// pointers into the ring.
bool unlinked(const Rec& r) {
    return r.prev == nullptr && r.next == nullptr;
}

class DlinkTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        echo::init();
        echo::set_echo(echo::echo_screen);  // log lines show on the captured console
    }

    // A pool of records whose addresses stay put, named prefix1, prefix2, ...
    std::vector<Rec> make(const std::string& prefix, int n) {
        // The vector is sized once and never grown, so the record addresses stored in the ring
        // stay valid. Moving the vector out on return keeps the same elements.
        std::vector<Rec> recs(n);
        for (int i = 0; i < n; ++i) {
            recs[i].name = prefix + std::to_string(i + 1);
        }
        return recs;
    }
    // A ring of all records of `recs`, in order.
    static Rec* ring_of(std::vector<Rec>& recs) {
        // Starting from a nil head, the first insert makes a ring of one and each later insert
        // appends. An empty vector yields nil, which the 0-size concat cases rely on.
        Rec* head = nullptr;
        for (auto& r : recs) {
            dlink::insert(head, &r);
        }
        return head;
    }
};

using Names = std::vector<std::string>;

TEST_F(DlinkTest, InitLogsItsLine) {
    StdoutCapture out;
    dlink::init();
    // dlink::init writes exactly one line, with nothing after it.
    EXPECT_EQ(out.take(), "DLINK:  Initializing.\n");
}

TEST_F(DlinkTest, InsertAppendsAtTheEndAndKeepsTheHead) {
    auto r = make("R", 3);
    Rec* head = nullptr;

    dlink::insert(head, &r[0]);
    EXPECT_EQ(head, &r[0]);
    EXPECT_EQ(r[0].next, &r[0]);  // a ring of one points at itself both ways
    EXPECT_EQ(r[0].prev, &r[0]);

    dlink::insert(head, &r[1]);
    EXPECT_TRUE(ring_is_sound(head));
    dlink::insert(head, &r[2]);
    EXPECT_TRUE(ring_is_sound(head));

    EXPECT_EQ(head, &r[0]);
    EXPECT_EQ(walk(head), (Names{"R1", "R2", "R3"}));
    EXPECT_EQ(r[2].next, &r[0]);  // back to the head
    EXPECT_EQ(r[0].prev, &r[2]);  // the head's prev is the last record
    EXPECT_EQ(r[1].prev, &r[0]);
}

TEST_F(DlinkTest, RemoveThroughTheHeadMovesTheHeadOn) {
    auto r = make("R", 3);
    Rec* head = ring_of(r);

    // Passing the head variable itself moves it to the successor, R2.
    dlink::remove(head);

    EXPECT_EQ(head, &r[1]);
    EXPECT_EQ(walk(head), (Names{"R2", "R3"}));
    EXPECT_TRUE(ring_is_sound(head));
    EXPECT_TRUE(unlinked(r[0]));
}

TEST_F(DlinkTest, RemoveThroughACursorLeavesTheHeadAlone) {
    auto r = make("R", 4);
    Rec* head = ring_of(r);

    Rec* cursor = &r[1];
    dlink::remove(cursor);
    EXPECT_EQ(cursor, &r[2]);  // the cursor moves on to the successor
    EXPECT_EQ(head, &r[0]);
    EXPECT_EQ(walk(head), (Names{"R1", "R3", "R4"}));
    EXPECT_TRUE(ring_is_sound(head));
    EXPECT_TRUE(unlinked(r[1]));

    // Removing the last record wraps the cursor round to the head.
    cursor = &r[3];
    dlink::remove(cursor);
    EXPECT_EQ(cursor, &r[0]);
    EXPECT_EQ(walk(head), (Names{"R1", "R3"}));
    EXPECT_TRUE(ring_is_sound(head));
    EXPECT_TRUE(unlinked(r[3]));
}

TEST_F(DlinkTest, RemoveTheOnlyRecordEmptiesTheRing) {
    Rec only{nullptr, nullptr, "R1"};
    Rec* head = nullptr;
    dlink::insert(head, &only);

    // With one record the successor is the record itself, so the variable becomes nil instead.
    dlink::remove(head);

    EXPECT_EQ(head, nullptr);
    EXPECT_TRUE(unlinked(only));
    // A nil ring counts as zero records.
    EXPECT_EQ(dlink::count(head), 0);
}

TEST_F(DlinkTest, DrainingThroughTheHeadVisitsEveryRecordInOrder) {
    auto r = make("R", 5);
    Rec* head = ring_of(r);
    Names removed;
    // Each remove moves head to the next record, so the loop ends only when the last remove sets
    // it to nil. ASSERT_LE aborts the test if that never happens.
    while (head) {
        Rec* gone = head;
        dlink::remove(head);
        removed.push_back(gone->name);
        EXPECT_TRUE(unlinked(*gone));
        EXPECT_TRUE(ring_is_sound(head));
        ASSERT_LE(removed.size(), 5u);
    }
    EXPECT_EQ(removed, (Names{"R1", "R2", "R3", "R4", "R5"}));
}

TEST_F(DlinkTest, NilInsertIsLoggedAndChangesNothing) {
    auto r = make("R", 2);
    Rec* head = ring_of(r);
    Rec* empty = nullptr;

    StdoutCapture out;
    // A bare nullptr has type std::nullptr_t, so the cast gives it the record pointer type that
    // the other calls use.
    dlink::insert(head, static_cast<Rec*>(nullptr));
    dlink::insert(empty, static_cast<Rec*>(nullptr));
    EXPECT_EQ(out.take(),
              "DLINK.INSERT:  Cannot insert a nil record.\n"
              "DLINK.INSERT:  Cannot insert a nil record.\n");

    EXPECT_EQ(head, &r[0]);
    EXPECT_EQ(walk(head), (Names{"R1", "R2"}));
    EXPECT_TRUE(ring_is_sound(head));
    EXPECT_EQ(empty, nullptr);
}

TEST_F(DlinkTest, NilRemoveIsLoggedAndChangesNothing) {
    Rec* empty = nullptr;
    StdoutCapture out;
    dlink::remove(empty);
    EXPECT_EQ(out.take(), "DLINK.REMOVE:  Cannot remove a nil record.\n");
    EXPECT_EQ(empty, nullptr);
}

TEST_F(DlinkTest, ValidOperationsLogNothing) {
    auto a = make("A", 2);
    auto b = make("B", 2);
    StdoutCapture out;
    Rec* ha = ring_of(a);
    Rec* hb = ring_of(b);
    // Two A records joined with two B records make four. Removing through ha drops A1, which
    // leaves a count of 3 and no log output.
    dlink::concat(ha, hb);
    dlink::remove(ha);
    EXPECT_EQ(dlink::count(ha), 3);
    EXPECT_EQ(out.take(), "");
}

struct ConcatCase {
    const char* what;
    // With size 0, make returns an empty vector and ring_of returns nil.
    int first_size;   // 0: the first variable is nil
    int second_size;  // 0: the second variable is nil
    Names joined;     // walked from the first variable afterwards
};

class DlinkConcatTest : public DlinkTest, public ::testing::WithParamInterface<ConcatCase> {};

TEST_P(DlinkConcatTest, JoinsTheSecondRingAfterTheFirst) {
    const ConcatCase& c = GetParam();
    auto a = make("A", c.first_size);
    auto b = make("B", c.second_size);
    Rec* first = ring_of(a);
    Rec* second = ring_of(b);
    Rec* a1 = first;
    Rec* b1 = second;

    dlink::concat(first, second);

    // When first is nil it takes the second ring's head. For NilAndTwo first becomes B1 and the
    // walk gives B1, B2.
    EXPECT_EQ(first, a1 ? a1 : b1) << "the first variable names the joined ring";
    // concat must not move the second variable, even though its records now belong to the first
    // ring.
    EXPECT_EQ(second, b1) << "the second variable is left on its record";
    EXPECT_EQ(walk(first), c.joined);
    EXPECT_TRUE(ring_is_sound(first));
    EXPECT_EQ(dlink::count(first), static_cast<int>(c.joined.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DlinkConcatTest,
    ::testing::Values(ConcatCase{"TwoAndThree", 2, 3, {"A1", "A2", "B1", "B2", "B3"}},
                      ConcatCase{"OneAndTwo", 1, 2, {"A1", "B1", "B2"}},
                      ConcatCase{"TwoAndOne", 2, 1, {"A1", "A2", "B1"}},
                      ConcatCase{"OneAndOne", 1, 1, {"A1", "B1"}},
                      ConcatCase{"ThreeAndThree", 3, 3, {"A1", "A2", "A3", "B1", "B2", "B3"}},
                      ConcatCase{"NilAndOne", 0, 1, {"B1"}},
                      ConcatCase{"NilAndTwo", 0, 2, {"B1", "B2"}},
                      ConcatCase{"TwoAndNil", 2, 0, {"A1", "A2"}},
                      ConcatCase{"NilAndNil", 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.what); });

// Records built with nil links have never been inserted, yet concat joins them as if each pointed
// at itself.
TEST_F(DlinkTest, ConcatTreatsARecordWithANilNextAsARingOfOne) {
    {  // two lone records
        Rec a{nullptr, nullptr, "A1"}, b{nullptr, nullptr, "B1"};
        Rec* first = &a;
        Rec* second = &b;
        dlink::concat(first, second);
        EXPECT_EQ(first, &a);
        EXPECT_EQ(walk(first), (Names{"A1", "B1"}));
        EXPECT_TRUE(ring_is_sound(first));
    }
    {  // a lone record before a ring
        Rec a{nullptr, nullptr, "A1"};
        auto b = make("B", 2);
        Rec* first = &a;
        Rec* second = ring_of(b);
        dlink::concat(first, second);
        EXPECT_EQ(first, &a);
        EXPECT_EQ(walk(first), (Names{"A1", "B1", "B2"}));
        EXPECT_TRUE(ring_is_sound(first));
    }
    {  // a ring before a lone record
        auto a = make("A", 2);
        Rec b{nullptr, nullptr, "B1"};
        Rec* first = ring_of(a);
        Rec* second = &b;
        dlink::concat(first, second);
        EXPECT_EQ(first, &a[0]);
        EXPECT_EQ(walk(first), (Names{"A1", "A2", "B1"}));
        EXPECT_TRUE(ring_is_sound(first));
    }
}

TEST_F(DlinkTest, JoinedRingSupportsFurtherInsertAndRemove) {
    auto a = make("A", 2);
    auto b = make("B", 2);
    Rec c{nullptr, nullptr, "C1"};
    Rec* first = ring_of(a);
    Rec* second = ring_of(b);
    dlink::concat(first, second);

    // Inserting through first appends before A1, that is, after B2, which is now the last record
    // of the joined ring.
    dlink::insert(first, &c);  // lands after the second ring's records
    EXPECT_EQ(walk(first), (Names{"A1", "A2", "B1", "B2", "C1"}));
    EXPECT_TRUE(ring_is_sound(first));

    // second still names B1, so removing through it unlinks B1 and moves second on to B2.
    dlink::remove(second);  // the second variable still points into the joined ring
    EXPECT_EQ(second, &b[1]);
    EXPECT_EQ(walk(first), (Names{"A1", "A2", "B2", "C1"}));
    EXPECT_TRUE(ring_is_sound(first));
}

TEST_F(DlinkTest, CountWalksTheWholeRing) {
    EXPECT_EQ(dlink::count(static_cast<Rec*>(nullptr)), 0);

    auto one = make("R", 1);
    EXPECT_EQ(dlink::count(ring_of(one)), 1);

    auto seven = make("R", 7);
    Rec* head = ring_of(seven);
    EXPECT_EQ(dlink::count(head), 7);
    // count follows next from whatever record it is given and stops on return, so any member gives
    // the full size.
    EXPECT_EQ(dlink::count(&seven[4]), 7) << "counting from any record of the ring";

    Rec lone{nullptr, nullptr, "L"};
    // A lone record with nil links counts as one, matching concat's treatment of it.
    EXPECT_EQ(dlink::count(&lone), 1);
}

}  // namespace
