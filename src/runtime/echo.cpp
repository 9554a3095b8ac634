/*
 * Sends the program's log to the console, a log file, both, or an in-memory ring of the last 100
 * items, as chosen by one destination kept in module state. In memory mode, text is cut into
 * 20-character items and numbers are kept as values. When the oldest item is overwritten, the ring
 * shows only the most recent history. Entering a file destination creates the file and replays the
 * ring into it, oldest first. The file gets a trailer and is closed when the destination leaves
 * it, or at exit through a routine init links into the exit chain. fatal_error logs the report,
 * shows it on the text screen and ends the program.
 */
#include "runtime/echo.h"

#include <cstdio>
#include <cstring>

#include "platform/arena.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/speaker.h"
#include "runtime/timer.h"

namespace echo {

namespace {

// Tags what a history item holds; replay prints the matching field, and a text item of length 0
// prints nothing.
enum Kind : uint8_t { kText = 0, kReal = 1, kInt = 2 };

// One ring slot: a text fragment of at most kItemChars characters or one number, plus a flag that
// a line ended before it.
struct HistoryItem {
    bool break_before;
    uint8_t kind;
    uint8_t length;  // characters of `text` in use
    char text[kItemChars];
    int32_t int_value;
    double real_value;
};

// The maker's address for the bug report.
constexpr const char* kAddressLines[] = {"Quernwood Software, P.O. Box 0000",
                                         "Anytown, XX 00000-0000"};

// All module state, replaced as a whole by init; current is the slot the next item goes into and
// item_count the length used for wrapping.
struct State {
    Destination destination = echo_memory;
    std::string file_name = "ECHO.ECH";
    std::string banner[3];
    void (*fatal_hook)() = nullptr;
    HistoryItem* ring = nullptr;  // detached (nil) during a replay
    // The arena block itself, kept apart from ring so exit can free it with the size init asked
    // for.
    HistoryItem* ring_storage = nullptr;
    int16_t current = 0;
    int16_t item_count = kHistoryItems;
};

State g;
platform::dos::TextFile g_file;  // open exactly while the destination includes the file

// Every failed create, write or close of the log file is reported as runtime error 101.
void output_error() {
    platform::runtime_error(101, "Disk write error (log file)");
}

void file_write(std::string_view text) {
    if (!g_file.write(text)) {
        output_error();
    }
}

bool to_console() {
    return g.destination == echo_screen || g.destination == echo_both;
}
bool to_file() {
    return g.destination == echo_file || g.destination == echo_both;
}

// ---- History ring -----------------------------------------------------------------------

void clear_item(HistoryItem& item) {
    item.break_before = false;
    item.kind = kText;
    item.length = 0;
}

// Moves to the next slot, wrapping after item_count, and clears it; once the ring is full this
// drops the oldest item, e.g. current 99 becomes 0 and slot 0 is overwritten.
void advance() {
    g.current = static_cast<int16_t>((g.current + 1) % g.item_count);
    clear_item(g.ring[g.current]);
}

// Cuts text over as many slots as needed, e.g. 45 characters fill three slots with 20, 20 and 5;
// an empty text still takes one slot of length 0 because the loop body runs once.
void store_text(std::string_view text) {
    if (!g.ring) {
        return;
    }
    do {
        HistoryItem& item = g.ring[g.current];
        size_t n = std::min<size_t>(text.size(), kItemChars);
        item.kind = kText;
        item.length = static_cast<uint8_t>(n);
        std::memcpy(item.text, text.data(), n);
        text.remove_prefix(n);
        advance();
    } while (!text.empty());
}

// Flags the slot the next item will go into, so replay ends the line before printing that item.
void mark_break() {
    if (g.ring) {
        g.ring[g.current].break_before = true;
    }
}

// Reprints oldest first, from current + 1 around to current, e.g. with current 7 the order is
// slots 8 to 99, then 0 to 7.
void replay_history() {
    HistoryItem* ring = g.ring;
    if (!ring) {
        return;
    }
    g.ring = nullptr;  // nothing logged during the replay lands in the ring
    for (int i = 1; i <= g.item_count; ++i) {
        const HistoryItem& item = ring[(g.current + i) % g.item_count];
        if (item.break_before) {
            end_line();
        }
        if (item.kind == kInt) {
            write_int(item.int_value);
        } else if (item.kind == kReal) {
            write_real(item.real_value);
        } else if (item.length > 0) {
            write_text(std::string_view(item.text, item.length));
        }
    }
    // Reattached so memory mode can record again after the file is closed.
    g.ring = ring;
}

// ---- Log file ---------------------------------------------------------------------------

void open_echo_file() {
    // A failed create is reported, but the replay and the opening line still follow.
    if (!g_file.create(g.file_name)) {
        output_error();
    }
    // Runs after set_echo has changed the destination, so the replayed items go to the file
    // instead of back into memory.
    replay_history();
    write_text("ECHO:  Initializing.");
    end_line();
}

// Does nothing unless the file is part of the destination, so a call after the file was dropped
// writes no second trailer.
void close_echo_file() {
    if (!to_file()) {
        return;
    }
    file_write("\n");
    file_write("And that's all ECHO echoed.\n");
    if (!g_file.close()) {
        output_error();
    }
    // file falls back to memory and both to screen, so later logging no longer reaches the closed
    // file.
    g.destination = g.destination == echo_file ? echo_memory : echo_screen;
}

// Unlinks itself so it runs once, then frees the ring storage.
void exit_routine() {
    write_line("ECHO:  Shutting down.");
    close_echo_file();
    platform::exit_chain::unlink(exit_routine);
    if (g.ring_storage) {
        platform::arena::free(g.ring_storage, sizeof(HistoryItem) * kHistoryItems);
    }
    g.ring = g.ring_storage = nullptr;
}

std::string banner_line() {
    return g.banner[0] + " " + g.banner[1] + " " + g.banner[2];
}

}  // namespace

void init() {
    // Closed before the state reset, since init can run again while a log file from an earlier
    // start is open.
    g_file.close();
    g = State{};  // a fresh log (tests start the module more than once)
    // When the arena has no room, ring stays nil and memory mode drops everything it is given.
    g.ring_storage =
        static_cast<HistoryItem*>(platform::arena::get(sizeof(HistoryItem) * kHistoryItems));
    g.ring = g.ring_storage;
    if (g.ring) {
        for (int i = 0; i < kHistoryItems; ++i) {
            clear_item(g.ring[i]);
        }
    }
    platform::exit_chain::link(exit_routine);
}

// Memory mode only stores; otherwise the console comes first, then the file, as the destination
// allows.
void write_text(std::string_view text) {
    if (g.destination == echo_memory) {
        store_text(text);
        return;
    }
    if (to_console()) {
        platform::dos::write(text);
    }
    if (to_file()) {
        file_write(text);
    }
}

// In memory mode the line end becomes a break flag on the following slot instead of a newline.
void write_line(std::string_view text) {
    if (g.destination == echo_memory) {
        store_text(text);
        mark_break();
        return;
    }
    if (to_console()) {
        platform::dos::write_line(text);
    }
    if (to_file()) {
        file_write(text);
        file_write("\n");
    }
}

void write_int(int32_t value) {
    // Memory mode keeps the number itself in one slot, to be formatted only at replay.
    if (g.destination == echo_memory) {
        if (g.ring) {
            g.ring[g.current].kind = kInt;
            g.ring[g.current].int_value = value;
            advance();
        }
        return;
    }
    write_text(std::to_string(value));
}

void write_real(double value) {
    if (g.destination == echo_memory) {
        if (g.ring) {
            g.ring[g.current].kind = kReal;
            g.ring[g.current].real_value = value;
            advance();
        }
        return;
    }
    // 400 bytes hold any finite double in %f: the largest has 309 integer digits, plus the point
    // and 15 decimals.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%15.15f", value);
    write_text(buf);
}

void end_line() {
    if (g.destination == echo_memory) {
        mark_break();
        return;
    }
    write_line("");
}

// Closes the file only when leaving the file destinations and opens it only when entering them,
// e.g. both to file keeps the file open, while memory to both opens it and replays the history to
// console and file.
void set_echo(Destination requested) {
    if (requested == g.destination) {
        return;
    }
    bool was_open = to_file();
    if (was_open && requested != echo_file && requested != echo_both) {
        close_echo_file();
    }
    // Set after the close, replacing the fallback close_echo_file chose.
    g.destination = requested;
    if (!was_open && to_file()) {
        open_echo_file();
    }
}

void set_file_name(std::string_view name) {
    // Keeps at most the first 255 characters.
    g.file_name = std::string(name.substr(0, 255));
}

void set_banner(std::string_view name, std::string_view version, std::string_view third) {
    g.banner[0] = name;
    g.banner[1] = version;
    g.banner[2] = third;
}

void set_fatal_hook(void (*hook)()) {
    g.fatal_hook = hook;
}

void fatal_error(std::string_view text, bool internal) {
    std::string message(text.substr(0, 255));
    if (auto hook = g.fatal_hook) {
        g.fatal_hook = nullptr;  // runs at most once
        hook();
    }
    if (internal) {
        // memory and screen switch to file, which creates the file and replays the history into
        // it; file and both keep their destination.
        if (g.destination == echo_memory || g.destination == echo_screen) {
            set_echo(echo_file);
        }
        write_line(banner_line());
        write_line("");
        write_line("Please mail this file to:");
        write_line("");
        write_line("     Quernwood:  BUGS!");
        for (const char* line : kAddressLines) {
            write_line(std::string("     ") + line);
        }
    }
    // The message sits between line ends in the log, and the file is closed before the text screen
    // is cleared.
    end_line();
    write_line(message);
    end_line();
    close_echo_file();

    namespace dos = platform::dos;
    if (platform::graph::graphics_active()) {
        platform::graph::closegraph();  // the report is read on the text screen
    }
    dos::clear_screen();
    // BEL character, so the console beeps before the message.
    dos::write("\x07");
    dos::write_line(message);
    dos::write_line();
    dos::write_line();
    if (internal) {
        dos::write_line("Congratulations!  You have discovered a very rare bug in this software!");
        dos::write_line();
        dos::write_line("An error file named " + g.file_name + " was written to disk.  Quernwood");
        dos::write_line(
            "would appreciate it if you could copy this error file to a 3 1/2 or 5 1/4 inch");
        dos::write_line("floppy disk and mail the disk to the address given below.");
        dos::write_line();
        dos::write_line("In return, Quernwood will fix the error and send you a new, and");
        dos::write_line("thanks to you, improved copy of this program.");
        dos::write_line();
        dos::write_line(banner_line());
        dos::write_line();
        dos::write_line("Please mail to:");
        dos::write_line();
        dos::write_line("        Quernwood:  BUGS!");
        for (const char* line : kAddressLines) {
            dos::write_line(std::string("        ") + line);
        }
    }
    // Only what was linked before the log (the timer) still runs.
    platform::exit_chain::cut_from(exit_routine);
    platform::end_program(1);
}

void buzz() {
    platform::speaker::sound(30);
    timer::delay(250);
    platform::speaker::nosound();
    timer::delay(100);
    platform::speaker::sound(30);
    timer::delay(250);
    platform::speaker::nosound();
}

Destination destination() {
    return g.destination;
}
std::string file_name() {
    return g.file_name;
}

}  // namespace echo
