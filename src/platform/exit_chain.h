// The exit chain: routines run newest first when the program ends, and the end itself.
#pragma once

namespace platform {

namespace exit_chain {

using Routine = void (*)();

// Adds a routine at the newest end of the chain.
void link(Routine routine);
// Takes a routine out of the chain wherever it stands; unknown routines are ignored.
void unlink(Routine routine);
// Drops `routine` and every routine linked after it.
void cut_from(Routine routine);
// Runs the chain newest first; each routine is taken out before it runs.
void run();
bool is_linked(Routine routine);
// Empties the chain and the hand-back list.
void clear();

// Hand-back routines give a driver back what the program installed in it (the mouse event
// handler), so that the driver never calls into a program that has ended. They run when the
// program ends, however it ends: after what is left of the chain in end_program, and also
// after a run-time error. Cutting the chain back (a fatal error does) does not drop them.
// Each is taken out before it runs; linking one twice keeps a single entry.
void link_hand_back(Routine routine);
void unlink_hand_back(Routine routine);
bool is_hand_back_linked(Routine routine);

}  // namespace exit_chain

// Thrown instead of ending the process when tests ask for it.
struct ProgramEnd {
    int code;
};

// Runs what is left of the exit chain, then the hand-back routines and the platform's own
// clean-up, and ends the process with `code`.
[[noreturn]] void end_program(int code);

// Tests call this so that end_program throws ProgramEnd after the chain has run.
void set_end_throws(bool throws);

// A run-time error of the platform (disk write error, invalid pointer): reported on standard
// error; the program ends at once with exit code 1, without running the exit chain (the
// hand-back routines still run).
[[noreturn]] void runtime_error(int number, const char* what);

// Closing the window (or a script's `close`). The host calls request_close() from inside
// its event pump; the handler then runs once, there and then, and should end the program
// (returning lets an end already under way finish). A close that comes before the program
// has set its handler is held: the host calls deliver_held_close() at every poll, which hands
// it to the handler once there is one, so that even the shortest run ends through the
// program's own shut-down; a program that waits for a key without a handler (its help pages)
// ends there with exit code 0. Setting no handler (nullptr) also forgets a held close. A
// close handed to the handler that has not ended the program within 5 s of program time
// ends it from here (a backstop for a wait that does not look for a close).
using CloseHandler = void (*)();
void set_close_handler(CloseHandler handler);
void request_close();
void deliver_held_close(bool key_wait);
bool close_requested();  // a close was asked for (held or handled)

}  // namespace platform
