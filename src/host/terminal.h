// The terminal as a keyboard: raw, non-blocking key reading while the game runs in text
// mode, with the usual escape sequences turned into BIOS extended keys.
#pragma once

#include <string>

namespace host {

class Terminal {
  public:
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Reads what the terminal has and puts the keys into the BIOS buffer; true when it read
    // or delivered anything.
    bool poll_keys();
    // True when standard input is not a terminal or has ended.
    bool exhausted() const { return !interactive_ || ended_; }
    // Puts the terminal back as it was.
    void restore();

  private:
    void deliver(const std::string& bytes);

    bool interactive_ = false;
    bool raw_ = false;
    bool ended_ = false;
    std::string pending_;  // keys read but not yet taken by a full buffer
};

}  // namespace host
