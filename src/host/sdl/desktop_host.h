// The desktop host: real local time, the terminal's keys in text mode, an optional script
// played in real time. The game window joins it with the graphics.
#pragma once

#include <chrono>

#include "host/host.h"
#include "host/script.h"
#include "host/terminal.h"

namespace host {

class DesktopHost : public Host {
  public:
    explicit DesktopHost(std::vector<ScriptEvent> events);
    ~DesktopHost() override;

    LocalTime local_time() override;
    int64_t elapsed_us() override;
    void pump(Poll what) override;
    void tone(uint32_t hz) override;
    void shutdown() override;
    bool keyboard_exhausted() override;

  private:
    ScriptPlayer player_;
    Terminal terminal_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace host
