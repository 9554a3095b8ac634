// Scope guards for the graphics library's drawing state: each sets one part of the state and
// puts back what was there before when the scope ends, however it ends. Every folder of the
// game draws through the library, so the guards live beside it.
#pragma once

#include "platform/graph/graph.h"

namespace platform::graph {

// The write mode (copy, XOR).
class WriteModeScope {
  public:
    explicit WriteModeScope(int mode) : saved_(getwritemode()) { setwritemode(mode); }
    ~WriteModeScope() { setwritemode(saved_); }
    WriteModeScope(const WriteModeScope&) = delete;
    WriteModeScope& operator=(const WriteModeScope&) = delete;

  private:
    int saved_;
};

// The drawing colour.
class ColorScope {
  public:
    ColorScope() : saved_(getcolor()) {}
    explicit ColorScope(int color) : ColorScope() { setcolor(color); }
    ~ColorScope() { setcolor(saved_); }
    ColorScope(const ColorScope&) = delete;
    ColorScope& operator=(const ColorScope&) = delete;

  private:
    int saved_;
};

// The text style and justification.
class TextStyleScope {
  public:
    TextStyleScope() : saved_(gettextsettings()) {}
    TextStyleScope(int font, int direction, int size) : TextStyleScope() {
        settextstyle(font, direction, size);
    }
    ~TextStyleScope() {
        settextjustify(saved_.horizontal, saved_.vertical);
        settextstyle(saved_.font, saved_.direction, saved_.size);
    }
    TextStyleScope(const TextStyleScope&) = delete;
    TextStyleScope& operator=(const TextStyleScope&) = delete;

  private:
    TextSettings saved_;
};

// Runs draw() in the write mode, then puts the previous mode back.
template <class Draw>
void in_write_mode(int mode, Draw&& draw) {
    WriteModeScope scope(mode);
    draw();
}

}  // namespace platform::graph
