// ECHO: the program's log, its in-memory history and the fatal-error report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace echo {

enum Destination : uint8_t {
    echo_screen = 0,  // console only
    echo_file = 1,    // log file only
    echo_both = 2,    // console, then log file
    echo_memory = 3,  // history ring only
};

inline constexpr int kHistoryItems = 100;
inline constexpr int kItemChars = 20;

void init();

void write_text(std::string_view text);
void write_line(std::string_view text);
void write_int(int32_t value);
void write_real(double value);
void end_line();

void set_echo(Destination destination);
void set_file_name(std::string_view name);
void set_banner(std::string_view name, std::string_view version, std::string_view third);
void set_fatal_hook(void (*hook)());

// Reports the error, hands back what must be handed back and ends the program with exit
// code 1. An internal error also writes the report file.
[[noreturn]] void fatal_error(std::string_view text, bool internal);

// The error buzz: 30 Hz for 250 ms, 100 ms of silence, 30 Hz for 250 ms.
void buzz();

Destination destination();
std::string file_name();

}  // namespace echo
