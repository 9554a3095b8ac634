// Recording a game and checking its replay: both listen where input reaches the program.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/script.h"
#include "platform/input_tap.h"

namespace host {

// Writes every key, pointer position, button change and close that reaches the program, and
// the game's checkpoints, as a script with a recording's header, each line at the program
// time of the platform call that delivered it.
class Recorder : public platform::input_tap::Listener {
  public:
    // Creates `path` and writes the header; nullptr and `error` set when it cannot.
    static std::unique_ptr<Recorder> create(const std::string& path, const ScriptHeader& header,
                                            std::string& error);
    ~Recorder() override;

    void key(uint8_t ascii, uint8_t scan) override;
    void move(int x, int y) override;
    void button(int button, bool down) override;
    void close() override;
    void checkpoint(const platform::input_tap::Checkpoint& c) override;

    // Writes out what is left and closes the file; a failure is reported on standard error.
    // Returns whether the whole recording was written.
    bool finish();

  private:
    Recorder(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
    void line(const std::string& text);
    // A line at the program's time now (the time written only when it changed).
    void timed_line(const std::string& text);

    std::FILE* file_;
    std::string path_;
    int64_t last_time_us_ = -1;
};

// The header of a recording and the checkpoints it holds, checked against the replay as the
// game reports its own: at the first difference the replay says where and how, and the
// program ends with exit code 3.
class ReplayChecker : public platform::input_tap::Listener {
  public:
    static constexpr int kDivergedExitCode = 3;

    explicit ReplayChecker(std::vector<ScriptCheckpoint> recorded)
        : recorded_(std::move(recorded)) {}

    void key(uint8_t, uint8_t) override {}
    void move(int, int) override {}
    void button(int, bool) override {}
    void close() override {}
    void checkpoint(const platform::input_tap::Checkpoint& c) override;

    // The message for a replayed checkpoint that differs from the recorded one.
    static std::string divergence(const platform::input_tap::Checkpoint& recorded,
                                  const platform::input_tap::Checkpoint& replayed);
    size_t matched() const { return next_; }

  private:
    std::vector<ScriptCheckpoint> recorded_;
    size_t next_ = 0;
    bool diverged_ = false;
};

// What is wrong with a script as a recording to replay ("" when nothing): its header must
// give the seed and the start, and it must end with the game's end.
std::string recording_problem(const Script& script);

}  // namespace host
