// What the fuzz harnesses share: a scratch directory for the input's files and a freshly
// started emulated PC on the headless host.
//
// Each harness is a libFuzzer target when built with KV_FUZZ_MAIN (the fuzz build defines it
// for each target's own executable) and a plain function run() that the unit tests call to
// replay inputs in every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_pc {

// The path of `name` in this process's scratch directory (made at first use, removed when the
// process ends).
std::string path(const std::string& name);
// Writes the bytes into the scratch directory's file `name`; answers its path.
std::string write(const std::string& name, const uint8_t* data, size_t size);
bool exists(const std::string& name);
void remove(const std::string& name);

// A fresh PC: empty exit chain, a fresh arena and expanded-memory manager of `ems_pages`,
// a three-button mouse, the VGA in text mode, a headless host with no script, the program's
// end throwing platform::ProgramEnd, and `exe_path` as the executable's path (no arguments).
// ECHO is started, logging to its in-memory history, and its error file (if one is written)
// goes to the scratch directory.
// The host closes (as a window close does) at `until_us` of virtual time.
void start(int ems_pages, const std::string& exe_path = "/KESVAR.EXE",
           int64_t until_us = 60'000'000);

// Ends the run: the exit chain, the graphics mode if it is on, the host.
void finish();
// After finish(): whether the arena holds as much free memory as it did after start's reset.
bool memory_balanced();

// libFuzzer's runs: standard output (the game's console) goes to /dev/null.
void quiet();

}  // namespace fuzz_pc
