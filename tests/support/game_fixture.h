// The whole game started the way the program starts it, up to the battlefield, for tests of
// the modules that work on a running game (the menu, the players' turns).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/player.h"
#include "host/headless/headless_host.h"
#include "support/headless_fixture.h"
#include "support/screen.h"
#include "support/script_events.h"

namespace kvtest {

// Where the pointer rests: away from the menu bar and every message the tests read.
inline constexpr int kRestX = 600;
inline constexpr int kRestY = 400;

// Whether `seen` shows `text` where a message box at (x, y) writes it, in the current font and
// message colours. The last two characters, where a prompt's cursor blinks, are left out.
testing::AssertionResult shows_text(const Screen& seen, const std::string& text, int x, int y);

// Every module initialised in the program's order, INIT_KV run (a key ends the opening screen
// at once), the pointer at rest; one unnamed player, `top_`.
class GameTest : public HeadlessTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Restarts the host's clock with these events, the pointer kept where it rests.
    void script(std::vector<host::ScriptEvent> events);
    Screen read_dump(const std::string& name) const;

    static player::PlayerRec* add(const char* name) {
        EXPECT_TRUE(player::add_player(name));
        return player::roster->prev;  // inserted at the tail, behind the current player
    }

    player::PlayerRec* top_ = nullptr;
};

}  // namespace kvtest
