// The autoplay bot: a player that sits in front of the screen. It looks only at the picture
// (the VGA's displayed pixels and the pointer arrow drawn over them) and acts only through
// the mouse driver and the BIOS keyboard, as a player's hand would: it moves the pointer,
// holds buttons down for a while and lets go, presses keys.
//
// What it does: it follows the bombs' white heads at the ends of their red trails from one
// look to the next, estimates their velocity and fires at the lowest threats with lead, from
// the base that reaches the point first among those it believes still hold missiles (its own
// tally of launches, corrected by the missile pictures it sees standing on the bases). When
// the sky fills up it fires the panic salvo (Space). When the pointer arrow shows (opening
// screen, click prompts, a new game) it clicks to go on.
//
// The player's own input makes it stand aside; it takes over again after a spell without any.
// Its decisions depend only on what it sees, the program time and its own random numbers,
// seeded from the run's seed, so a run repeats exactly.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace host {

class Autoplay {
  public:
    struct Settings {
        uint32_t seed = 1;
        int buttons = 3;  // the mouse's buttons the game was told of: 2 or 3
    };

    // How often the bot looks at the screen, in program time.
    static constexpr int64_t kLookUs = 40'000;
    // How long the bot stands aside after the player's own last input.
    static constexpr int64_t kStandAsideUs = 10'000'000;

    explicit Autoplay(Settings settings);

    // Runs at every host pump: carries out the actions that are due and, when it is time,
    // looks at the screen and decides.
    void step(int64_t now_us);
    // The player's own input arrived: the bot lets go of its buttons and stands aside.
    void player_input(int64_t now_us);
    // The script's input counts as the player's: `delivered` is how many input lines the
    // script has handed over so far; a new one makes the bot stand aside.
    void script_input(uint64_t delivered, int64_t now_us);

    bool standing_aside(int64_t now_us) const { return now_us < aside_until_us_; }

    // Settings of a run's bot from the game's own switches (/BUTTONS=2).
    static Settings settings_for(uint32_t seed, const std::vector<std::string>& game_args);

    // What one look at the screen found (exposed for tests).
    struct Head {
        int x, y;
    };
    // The bombs' heads on the screen now: a white pixel with no white neighbour and a red
    // trail pixel next to it, above the sites' rows, not under the target cross at
    // (cross_x, cross_y).
    static std::vector<Head> find_heads(int cross_x, int cross_y);
    // Whether large red letters stand on the screen (the title of the opening screen): no
    // trail or cross has eight red pixels side by side.
    static bool title_shown();
    // Whether a message box stands on the screen: a white frame line at least 104 pixels
    // long with no white under it (a blast is white inside).
    static bool box_shown();
    // Missile pictures standing on the base centred at x (0 to 5).
    static int missiles_shown(int base_x);

  private:
    uint64_t script_input_seen_ = 0;
    struct Action {
        enum class Kind : uint8_t { Move, Down, Up, Key };
        int64_t at_us;
        Kind kind;
        int x = 0, y = 0;
        int button = 0;  // mouse driver button number
        uint8_t ascii = 0, scan = 0;
    };
    struct Track {
        int id;
        double x0, y0;  // first seen
        int64_t t0;
        double x, y;  // last seen
        int64_t t;
        int seen = 1;
        int missed = 0;
        int64_t engaged_until = 0;  // a missile is on its way until then
    };
    struct Base {
        int x;
        int button;             // mouse driver button number
        int speed;              // pixels per world update
        int tally;              // missiles the bot believes it holds
        int64_t last_press_us;  // its button's last press (-1: none yet)
    };
    struct Blast {
        double x, y;
        int64_t from, until;
    };

    uint32_t next_random();
    int random_between(int lo, int hi);
    void look(int64_t now_us);
    void update_tracks(const std::vector<Head>& heads, int64_t now_us);
    void read_bases();
    bool plan_shot(int64_t now_us);
    void click(int64_t at_us, int x, int y, int button);
    void press_key(int64_t at_us, uint8_t ascii, uint8_t scan);
    void release_all();
    bool covered(double x, double y, int64_t at_us) const;

    Settings settings_;
    uint64_t rng_;
    std::deque<Action> actions_;
    std::vector<Track> tracks_;
    std::vector<Base> bases_;
    std::vector<Blast> blasts_;
    int next_track_id_ = 1;
    int64_t next_look_us_ = 0;
    int64_t aside_until_us_ = 0;
    int64_t busy_until_us_ = 0;  // the hand is free again then
    int64_t next_prompt_click_us_ = 0;
    int64_t next_panic_us_ = 0;
    int64_t arrow_since_us_ = -1;
    int64_t box_since_us_ = -1;
    int64_t next_box_look_us_ = 0;
    uint64_t seen_generation_ = 0;
    int64_t still_since_us_ = 0;
    int mouse_x_ = 320, mouse_y_ = 240;
    unsigned held_ = 0;  // driver buttons the bot holds down
};

}  // namespace host
