// KV: the main program — start-up, the main loop and shut-down.
#pragma once

#include <cstdint>

namespace kv {

inline constexpr const char* kProgramName = "Kestrovar";
inline constexpr const char* kVersion = "1.3D";
// Free conventional memory the game needs (270 K).
inline constexpr int32_t kRequiredMemory = 276480;

// Set by `Q` or the menu's "Quit": the main loop ends.
extern bool quit_flag;
// Whether the game is to end: the quit flag, or the window has been closed (which may have
// happened before the quit flag was first cleared).
bool quitting();
// True while the main loop closes a wave; the panic launch is ignored then.
extern bool between_waves;

// Clears the quit flag and the between-waves flag.
void init();
// Runs the whole program and ends it; never returns.
[[noreturn]] void main_program();

// Every module's initialisation, in the program's fixed order.
void init_modules();
// Start-up after the module initialisations.
void init_kv();
// The passes of play until the quit flag is set: the wave end test (and the next wave or
// turn when it holds), the sound, the paced world step, the launches and the key poll.
void main_loop();
// Two seconds in which the target follows the mouse and keys are served.
void wave_pause();
// The closing routine before the exit chain.
void shutdown_kv();

}  // namespace kv
