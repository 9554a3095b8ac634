/*
 * Records a game as a script and checks a replay against a recording. Recorder::create refuses
 * switches that could not be read back, creates the file and writes a comment line plus whichever
 * header lines the ScriptHeader provides; the listener methods then append one timed line per
 * event, and finish closes the file once, reporting a write failure on standard error.
 * ReplayChecker compares each checkpoint the game reports with the next recorded one and ends the
 * program at the first mismatch. recording_problem decides whether a parsed script can serve as a
 * recording to replay.
 */
#include "host/recording.h"

#include <cerrno>
#include <cstring>

#include "platform/exit_chain.h"
#include "platform/host.h"

namespace host {

namespace {

// Any button number other than 0 and 1 is written as middle.
const char* button_name(int button) {
    switch (button) {
        case 0:
            return "left";
        case 1:
            return "right";
        default:
            return "middle";
    }
}

// The screen checksum is compared only when both checkpoints mark the game's end; at other
// checkpoints it is ignored.
bool same(const platform::input_tap::Checkpoint& a, const platform::input_tap::Checkpoint& b) {
    return a.game_end == b.game_end && a.wave == b.wave && a.score == b.score &&
           a.shot_down == b.shot_down && (!a.game_end || a.screen == b.screen);
}

}  // namespace

std::unique_ptr<Recorder> Recorder::create(const std::string& path, const ScriptHeader& header,
                                           std::string& error) {
    // Switches are checked before the file is created, so a refused switch leaves no partial
    // recording behind.
    if (header.switches) {
        for (const std::string& s : *header.switches) {
            if (!writable_switch(s)) {
                error = "cannot record the game switch '" + s +
                        "' (blanks at its ends, a control character or ' #')";
                return nullptr;
            }
        }
    }
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        error = "cannot write recording " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<Recorder> r(new Recorder(f, path));
    r->line("# Kestrovar recording: replay it with --replay " + path);
    // Each header line is written only when its value is present, in the order seed, start,
    // memory, switches.
    if (header.seed) {
        r->line("seed " + std::to_string(*header.seed));
    }
    if (header.start) {
        const LocalTime& t = *header.start;
        char text[64];
        std::snprintf(text, sizeof text, "start %04d-%02d-%02d %02d:%02d:%02d.%06d", t.year,
                      t.month, t.day, t.hour, t.minute, t.second, t.microsecond);
        r->line(text);
    }
    // Both memory values are required because the memory line always carries the two numbers
    // together.
    if (header.conventional && header.ems_pages) {
        r->line("memory " + std::to_string(*header.conventional) + " " +
                std::to_string(*header.ems_pages));
    }
    if (header.switches) {
        for (const std::string& s : *header.switches) {
            r->line("switch " + s);
        }
    }
    return r;
}

Recorder::~Recorder() {
    // Safe to reach after an explicit finish, since finish clears file_ and then returns at once.
    finish();
}

void Recorder::line(const std::string& text) {
    // After finish, file_ is null and further lines are silently dropped.
    if (file_) {
        std::fputs(text.c_str(), file_);
        std::fputc('\n', file_);
    }
}

void Recorder::timed_line(const std::string& text) {
    // Without an installed host every line is stamped at time 0. Lines at the same time as the
    // previous one get no prefix, so a burst of input at one instant reads as one @time line
    // followed by bare commands, which the parser keeps at that same time.
    const int64_t now = host::installed() ? host::current().elapsed_us() : 0;
    line(now != last_time_us_ ? time_prefix(now) + " " + text : text);
    last_time_us_ = now;
}

void Recorder::key(uint8_t ascii, uint8_t scan) {
    timed_line(key_line(ascii, scan));
}

void Recorder::move(int x, int y) {
    timed_line("move " + std::to_string(x) + " " + std::to_string(y));
}

void Recorder::button(int button, bool down) {
    timed_line(std::string(down ? "down " : "up ") + button_name(button));
}

void Recorder::close() {
    timed_line("close");
}

void Recorder::checkpoint(const platform::input_tap::Checkpoint& c) {
    timed_line(checkpoint_line(c));
    // Flushed after every checkpoint so the lines up to it reach the file even if the program ends
    // before finish runs.
    if (file_) {
        std::fflush(file_);
    }
}

bool Recorder::finish() {
    if (!file_) {
        return true;
    }
    // errno is captured here because fclose may overwrite it; a stream error found first takes
    // precedence over a close error.
    bool ok = !std::ferror(file_);
    int err = errno;
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // Cleared before reporting so a later call, including the destructor's, does nothing.
    file_ = nullptr;
    if (!ok) {
        // Standard output is flushed first so the error appears after anything already printed.
        std::fflush(stdout);
        std::fprintf(stderr, "kestrovar: cannot write recording %s: %s\n", path_.c_str(),
                     std::strerror(err));
    }
    return ok;
}

std::string ReplayChecker::divergence(const platform::input_tap::Checkpoint& recorded,
                                      const platform::input_tap::Checkpoint& replayed) {
    return "replay diverged at wave " + std::to_string(replayed.wave) + " (recorded " +
           describe_checkpoint(recorded) + ", replayed " + describe_checkpoint(replayed) + ")";
}

void ReplayChecker::checkpoint(const platform::input_tap::Checkpoint& c) {
    // After a divergence, or once every recorded checkpoint has matched, further checkpoints are
    // ignored.
    if (diverged_ || next_ >= recorded_.size()) {
        return;
    }
    const platform::input_tap::Checkpoint& r = recorded_[next_].at;
    if (same(r, c)) {
        // Only a match advances, so recorded checkpoints are consumed strictly in order.
        ++next_;
        return;
    }
    // Set before ending the program in case end_program lets control come back.
    diverged_ = true;
    std::fflush(stdout);
    std::printf("%s\n", divergence(r, c).c_str());
    std::fflush(stdout);
    // Ends the program with exit code 3 after printing the divergence message on standard output.
    platform::end_program(kDivergedExitCode);
}

std::string recording_problem(const Script& script) {
    if (!script.header.seed) {
        return "it is not a recording (no seed line)";
    }
    if (!script.header.start) {
        return "it is not a recording (no start line)";
    }
    // The last checkpoint must be the game's end, so a recording cut short is refused.
    if (script.checkpoints.empty() || !script.checkpoints.back().at.game_end) {
        return "the recording is incomplete (it does not end with the game's end line)";
    }
    // Stops one before the last: with three checkpoints it checks indices 0 and 1, since index 2
    // was already required to be the end.
    for (size_t i = 0; i + 1 < script.checkpoints.size(); ++i) {
        if (script.checkpoints[i].at.game_end) {
            return "line " + std::to_string(script.checkpoints[i].line) +
                   ": the game's end is not the last checkpoint";
        }
    }
    return {};
}

}  // namespace host
