/*
 * Tests the headless host through the DOS and player calls the program makes. Its virtual clock
 * starts at a chosen time of day on a fixed virtual date and moves one quantum per poll. Scripted
 * events are delivered once the clock reaches their time, and a keyboard buffer drops keys when it
 * is full. Close events and a closing time go through the program's close handler. Most tests use
 * the fixture's start_host and host(); start_with_until installs a host of its own when a test
 * needs its own closing time.
 */
#include "host/headless/headless_host.h"

#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "support/headless_fixture.h"

namespace {

namespace dos = platform::dos;
using host::ScriptEvent;
using Kind = host::ScriptEvent::Kind;

// Builds a scripted key; an ascii of 0 with a scan code stands for an extended key.
ScriptEvent key_at(int64_t us, uint8_t ascii, uint8_t scan = 0) {
    ScriptEvent e;
    e.time_us = us;
    e.kind = Kind::Key;
    e.key = {ascii, scan};
    return e;
}

// Builds a non-key event; x and y matter for moves, the button for presses and releases.
ScriptEvent event_at(int64_t us, Kind kind, int x = 0, int y = 0,
                     host::Button b = host::Button::Left) {
    ScriptEvent e;
    e.time_us = us;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = b;
    return e;
}

class HeadlessHostTest : public kvtest::HeadlessTest {
  protected:
    // A host with its own closing time, installed in place of the fixture's.
    void start_with_until(int64_t until_us, std::vector<ScriptEvent> events = {},
                          int start_seconds = host::HeadlessHost::kDefaultStartSeconds) {
        host::HeadlessHost::Options o;
        o.until_us = until_us;
        o.start_seconds = start_seconds;
        o.events = std::move(events);
        // Kept in own_ so the host outlives its installation until TearDown.
        own_ = std::make_unique<host::HeadlessHost>(std::move(o));
        host::install(own_.get());
    }
    void TearDown() override {
        // The fixture's teardown runs while the installed host still exists, and own_ is freed
        // only after it.
        kvtest::HeadlessTest::TearDown();
        own_.reset();
    }
    std::unique_ptr<host::HeadlessHost> own_;
};

// Reads while any key remains; an extended key comes out as two bytes, NUL and its scan code.
std::string drain_keys() {
    std::string got;
    while (dos::key_pressed()) {
        got += dos::read_key();
    }
    return got;
}

TEST_F(HeadlessHostTest, ClockStartsAtTheGivenTimeOfDayOnTheVirtualDate) {
    // (9 * 60 + 30) * 60 + 15 = 34215 seconds after midnight.
    start_host({}, (9 * 60 + 30) * 60 + 15);
    dos::Time t = dos::get_time();
    EXPECT_EQ(t.hour, 9);
    EXPECT_EQ(t.minute, 30);
    EXPECT_EQ(t.second, 15);
    EXPECT_EQ(t.hundredths, 0);
    dos::Date d = dos::get_date();
    EXPECT_EQ(d.year, host::kVirtualYear);
    EXPECT_EQ(d.month, host::kVirtualMonth);
    EXPECT_EQ(d.day, host::kVirtualDay);
    EXPECT_EQ(d.day_of_week, 2);  // 1 March 1994 was a Tuesday
}

TEST_F(HeadlessHostTest, EveryPollAdvancesTheClockByOneQuantum) {
    EXPECT_EQ(host().elapsed_us(), 0);
    host().local_time();  // reading the time alone moves nothing
    EXPECT_EQ(host().elapsed_us(), 0);
    // Each polling DOS call costs one quantum; key_pressed and get_date add two more, three in
    // all.
    dos::get_time();
    EXPECT_EQ(host().elapsed_us(), host::HeadlessHost::kQuantumUs);
    dos::key_pressed();
    dos::get_date();
    EXPECT_EQ(host().elapsed_us(), 3 * host::HeadlessHost::kQuantumUs);

    // A hundredth goes by after 10 ms of polling.
    dos::Time before = dos::get_time();
    // The get_time just before already used one quantum, and the next read adds one more, so the
    // two reads lie exactly 10 ms apart.
    host().advance(10'000 - host::HeadlessHost::kQuantumUs);
    dos::Time after = dos::get_time();
    EXPECT_EQ(after.hundredths, before.hundredths + 1);
}

TEST_F(HeadlessHostTest, MidnightLeadsIntoTheNextDate) {
    // A 40-day closing time keeps the host running through the month-long advance below; the clock
    // starts at 23:59:59.
    start_with_until(40LL * 86'400 * 1'000'000, {}, 23 * 3600 + 59 * 60 + 59);
    // 990 ms on, it reads 23:59:59.99, one hundredth short of midnight and still on the first.
    own_->advance(990'000);
    dos::Time t = dos::get_time();
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.second, 59);
    EXPECT_EQ(t.hundredths, 99);
    EXPECT_EQ(dos::get_date().day, 1);

    // Another 10 ms crosses midnight into 2 March, a Wednesday.
    own_->advance(10'000);
    t = dos::get_time();
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
    dos::Date d = dos::get_date();
    EXPECT_EQ(d.year, 1994);
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.day, 2);
    EXPECT_EQ(d.day_of_week, 3);

    // A month later the calendar has moved on properly.
    own_->advance(30LL * 86'400 * 1'000'000);
    d = dos::get_date();
    EXPECT_EQ(d.month, 4);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.day_of_week, 5);  // a Friday
}

TEST_F(HeadlessHostTest, EventsArriveWhenTheClockReachesThem) {
    start_host({event_at(200'000, Kind::Move, 17, 33), key_at(500'000, 'A'),
                event_at(500'000, Kind::Down, 0, 0, host::Button::Right),
                event_at(700'000, Kind::Up, 0, 0, host::Button::Right)});
    EXPECT_EQ(host().player().pointer_x(), 320);  // the middle of the screen until moved
    EXPECT_EQ(host().player().pointer_y(), 240);

    // Two quanta short of 200 ms: the first poll then stands one quantum short, the second reaches
    // 200 ms and applies the move.
    host().advance(200'000 - 2 * host::HeadlessHost::kQuantumUs);
    EXPECT_FALSE(dos::key_pressed());  // 199.9 ms
    EXPECT_EQ(host().player().pointer_x(), 320);
    EXPECT_FALSE(dos::key_pressed());  // 200 ms: the move is due
    EXPECT_EQ(host().player().pointer_x(), 17);
    EXPECT_EQ(host().player().pointer_y(), 33);

    // The same approach to 500 ms: the key and the right press are both due at the second poll and
    // arrive together.
    host().advance(500'000 - host().elapsed_us() - host::HeadlessHost::kQuantumUs * 2);
    EXPECT_FALSE(dos::key_pressed());
    EXPECT_FALSE(host().player().button_down(host::Button::Right));
    EXPECT_TRUE(dos::key_pressed());
    EXPECT_TRUE(host().player().button_down(host::Button::Right));
    EXPECT_FALSE(host().player().button_down(host::Button::Left));
    EXPECT_EQ(dos::read_key(), 'A');

    // Past 700 ms the release has come and the script is used up, so done() turns true.
    host().advance(200'000);
    dos::get_time();
    EXPECT_FALSE(host().player().button_down(host::Button::Right));
    EXPECT_TRUE(host().player().done());
}

// Twenty keys at once, then a move, a press and a close: the keys that find the buffer full
// are lost as the BIOS loses them, and nothing behind them waits.
TEST_F(HeadlessHostTest, KeysBeyondAFullBufferAreDroppedAndHoldNothingBack) {
    // Static so the capture-less lambda can reach it, and reset because statics keep their value
    // across tests.
    static int closes = 0;
    closes = 0;
    platform::set_close_handler([] { ++closes; });
    std::vector<ScriptEvent> events;
    const std::string typed = "abcdefghijklmnopqrst";
    for (char c : typed) {
        events.push_back(key_at(0, static_cast<uint8_t>(c)));
    }
    events.push_back(event_at(0, Kind::Move, 100, 100));
    events.push_back(event_at(0, Kind::Down, 0, 0, host::Button::Left));
    events.push_back(event_at(0, Kind::Close));
    events.push_back(key_at(1'000'000, 'z'));  // finds room again once the buffer is read
    start_host(events);

    // One poll delivers every event due at 0, in order: keys until the buffer is full, the rest
    // lost, then the move, the press and the close.
    dos::get_time();
    EXPECT_TRUE(dos::keyboard_full());
    EXPECT_EQ(host().player().pointer_x(), 100);
    EXPECT_TRUE(host().player().button_down(host::Button::Left));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(drain_keys(), typed.substr(0, dos::kKeyboardCapacity));
    host().advance(1'000'000);
    dos::get_time();
    EXPECT_EQ(drain_keys(), "z");
    EXPECT_TRUE(host().player().done());
}

TEST_F(HeadlessHostTest, AnExtendedKeyReadsAsNulThenItsScanCode) {
    // An extended key, ascii 0 with scan code 59, followed by 'x'.
    start_host({key_at(0, 0, 59), key_at(0, 'x')});
    dos::get_time();
    EXPECT_EQ(dos::read_key(), 0);
    EXPECT_TRUE(dos::key_pressed());
    EXPECT_EQ(dos::read_key(), 59);
    EXPECT_EQ(dos::read_key(), 'x');
}

TEST_F(HeadlessHostTest, CloseEventCallsTheCloseHandlerOnce) {
    static int closes = 0;
    closes = 0;
    platform::set_close_handler([] { ++closes; });
    start_host({event_at(1'000, Kind::Close), event_at(2'000, Kind::Close), key_at(3'000, 'k')});
    // Still short of the first close at 1 ms, so no handler runs yet.
    host().advance(800);
    dos::get_time();
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(platform::close_requested());
    // Enough polls to carry the clock past both closes and the key at 3 ms; the second close calls
    // no handler.
    for (int i = 0; i < 40; ++i) {
        dos::get_time();
    }
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(platform::close_requested());
    EXPECT_TRUE(dos::key_pressed());  // events after the close are still delivered
}

// A closing time reached before the program has set its close handler (`--until 0` comes
// due during the modules' start-up) waits for the handler, so that the program still ends
// through its own shut-down.
TEST_F(HeadlessHostTest, AClosingTimeBeforeTheProgramHasAHandlerWaitsForIt) {
    static int closes = 0;
    closes = 0;
    // A closing time of 0 falls due at the first poll, while no close handler is set yet.
    start_with_until(0);
    for (int i = 0; i < 100; ++i) {
        dos::get_time();
    }
    EXPECT_TRUE(platform::close_requested());
    // Setting the handler does not call it at once; the next poll calls it, and later polls do not
    // call it again.
    platform::set_close_handler([] { ++closes; });
    EXPECT_EQ(closes, 0);
    dos::get_time();
    EXPECT_EQ(closes, 1);
    dos::get_time();
    EXPECT_EQ(closes, 1);
}

TEST_F(HeadlessHostTest, TheClosingTimeStopsAWaitForAKey) {
    start_with_until(50'000);
    // With no key to return, read_key ends by throwing ProgramEnd once the clock reaches the
    // closing time.
    EXPECT_THROW(dos::read_key(), platform::ProgramEnd);
}

}  // namespace
