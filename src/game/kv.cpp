#include "game/kv.h"

#include <cstdlib>
#include <string>

#include "battlefield/bomber.h"
#include "battlefield/burst.h"
#include "battlefield/circle.h"
#include "battlefield/debris.h"
#include "battlefield/kv_sites.h"
#include "battlefield/mirv.h"
#include "battlefield/sound.h"
#include "game/kv_disp.h"
#include "game/kv_help.h"
#include "game/player.h"
#include "graphics/bbox.h"
#include "graphics/colors.h"
#include "graphics/cross.h"
#include "graphics/digital.h"
#include "graphics/graf.h"
#include "graphics/image.h"
#include "graphics/kv_open.h"
#include "graphics/pimage.h"
#include "graphics/plane.h"
#include "input/circ_buf.h"
#include "input/mouse.h"
#include "input/mousebuf.h"
#include "platform/dos/dos.h"
#include "platform/exit_chain.h"
#include "platform/graph/graph.h"
#include "platform/input_tap.h"
#include "platform/random.h"
#include "platform/speaker.h"
#include "runtime/dlink.h"
#include "runtime/echo.h"
#include "runtime/emm.h"
#include "runtime/emm_heap.h"
#include "runtime/heap.h"
#include "runtime/list.h"
#include "runtime/qualify.h"
#include "runtime/str_util.h"
#include "runtime/timer.h"
#include "ui/cursor.h"
#include "ui/kv_menu.h"
#include "ui/mess.h"
#include "ui/popup.h"
#include "ui/readdata.h"
#include "ui/region.h"
#include "ui/viewport.h"

namespace kv {

bool quit_flag = false;
bool between_waves = false;

namespace {

namespace dos = platform::dos;
namespace graph = platform::graph;

using player::kScoreDigits;
// The largest blast radius: the target can never be placed lower than that above the bottom.
constexpr int16_t kLargestBlastRadius = 40;

void check_memory() {
    int32_t free_mem = heap::start_mem();
    if (free_mem >= kRequiredMemory) {
        return;
    }
    echo::write_text("KV.INIT_KV:  Not enough conventional memory.  Requires = ");
    echo::write_int(kRequiredMemory);
    echo::end_line();
    int32_t more_k = (kRequiredMemory - free_mem) / 1024 + 1;
    echo::fatal_error(
        "Not enough conventional memory.  Require another " + std::to_string(more_k) + "K bytes.",
        false);
}

// Closing the window ends the game as `Q` does. The close only sets the quit flag: the wait
// the game sits in sees the close as its ending event (no press or key will come) and returns
// through its own clean-up, and the main loop then ends as on `Q`.
void close_handler() {
    quit_flag = true;
}

// Fills the whole screen with the battlefield's empty colour, in copy mode.
void fill_screen() {
    graph::setfillstyle(graph::kSolidFill, colors::kEmptyColor);
    graph::bar(0, 0, graph::getmaxx(), graph::getmaxy());
}

void start_graphics() {
    graf::init_graf();
    colors::blank_screen();
    kv_menu::init_menu();
    bbox::set_bbox_screen();
    debris::set_debris_screen();
    circle::set_circle_screen();
    pimage::set_screen_limits();
    kv_open::init_kv_open();
}

void start_mouse() {
    if (!mouse::init_mouse(true)) {
        echo::write_line("KV.INIT_KV:  Mouse not responding.");
        echo::fatal_error("Your mouse is not responding.", false);
    }
    if (!mousebuf::init_mousebuf(100)) {
        echo::write_line("KV.INIT_MOUSEBUF:  Could not init mouse buf.");
        echo::fatal_error("Mouse buffer error:  KV.INIT_KV.", false);
    }
    mouse::set_mouse_limits(0, 0, static_cast<int16_t>(graph::getmaxx()),
                            static_cast<int16_t>(graph::getmaxy() - kLargestBlastRadius));
    // The user-interface modules' colours in the game palette.
    mess::mess_frame_color = 0;
    mess::mess_text_color = 8;
    mess::mess_fill_color = 12;
    popup::menu_frame_color = 0;
    popup::menu_text_color = 8;
    popup::menu_fill_color = 12;
    readdata::page_text_color = 8;
    readdata::page_frame_color = 0;
    readdata::page_fill_color = 12;
    mouse::set_legend_colors(8, 0, 12);
}

void prepare_score_box() {
    digital::set_digit_geometry(20, static_cast<int16_t>((graph::getmaxy() + 1) * 30 / 480), 4, 4);
    digital::set_digit_colors(3, 0, 0);
    digital::disp_panel(0, 0, kScoreDigits);
    digital::gen_images();
}

// The opening screen stays until the clock's minute has moved on by two from `noted_minute`,
// a mouse button is down, or a key is pressed (the keys are thrown away).
void opening_wait(int noted_minute) {
    for (;;) {
        if (platform::close_requested()) {
            return;
        }
        if (std::abs(noted_minute - dos::get_time().minute) >= 2) {
            return;
        }
        mouse::read_mouse();
        if (!mouse::buttons_up()) {
            return;
        }
        if (dos::key_pressed()) {
            while (dos::key_pressed()) {
                dos::read_key();
            }
            return;
        }
    }
}

void enter_battlefield() {
    colors::fade_to_rgb(63, 0, 0);
    while (!mouse::buttons_up()) {
    }
    fill_screen();
    kv_open::disp_bkg();
    kv_open::disp_logo(graph::kCopyPut);
    digital::set_digit_colors(15, 12, 12);
    digital::disp_panel(0, 0, kScoreDigits);
    graph::setwritemode(graph::kXorPut);
    mousebuf::install_handler();
    cross::set_color(colors::kXorRed);
}

void start_sequence() {
    cross::show_at_mouse();
    player::prepare_turn();
    player::update_player();
    // Starting from off, this switches colour blasts on and fades the game palette in.
    burst::toggle_color_blasts();
    kv_menu::poll_keys();
    wave_pause();
    player::launch_bombs();
    bomber::launch_bombers(bomber::bomber_list);
    player::show_name();
    mousebuf::clear_mousebuf();
    kv_menu::start_turn_clock();
}

bool wave_over() {
    return !mirv::bomb_list && !mirv::missile_list && player::all_bombs_dropped() &&
           !bomber::bomber_list;
}

// Tells a recording (or the replay of one) where the game stands: at a wave's end, or as the
// game ends.
void report_checkpoint(bool game_end) {
    const player::PlayerRec* p = player::roster;
    const int32_t score = p ? p->score : 0;
    const int32_t shot_down = p ? p->bombs_exploded : 0;
    if (game_end) {
        platform::input_tap::game_ending(score, shot_down);
    } else {
        platform::input_tap::wave_ended(score, shot_down);
    }
}

// The wave is closed and scored; the same player's next wave follows, or the next player's
// turn when the minutes are up.
void next_wave() {
    between_waves = true;
    report_checkpoint(false);
    player::end_wave();
    if (kv_menu::turn_time_up()) {
        colors::fade_to_random_rgb();
        kv_open::select_rand_bkg();
        player::hide_name();
        player::start_turn();
        kv_menu::start_turn_clock();
        debris::new_wind();
    } else {
        kv_sites::arm_sites();
        kv_sites::reset_sites();
        player::show_name();
        player::launch_bombs();
        bomber::launch_bombers(bomber::bomber_list);
    }
    wave_pause();
    mousebuf::clear_mousebuf();
    between_waves = false;
}

}  // namespace

bool quitting() {
    // A close during the modules' start-up came before the quit flag was first cleared.
    return quit_flag || platform::close_requested();
}

// The modules start in this fixed order; their exit routines run in the reverse order.
void init() {
    quit_flag = false;
    between_waves = false;
}

void init_modules() {
    init();
    // From the first module on, closing the window ends the game as Q does.
    platform::set_close_handler(close_handler);
    timer::init();
    echo::init();
    str_util::init();
    qualify::init();
    heap::init();
    emm::init();
    emm_heap::init();
    image::init();
    mouse::init();
    list::init();
    dlink::init();
    readdata::init();
    plane::init();
    pimage::init();
    graf::init();
    circ_buf::init();
    mousebuf::init();
    cross::init();
    region::init();
    popup::init();
    viewport::init();
    mess::init();
    colors::init();
    digital::init();
    debris::init();
    kv_open::init();
    sound::init();
    bbox::init();
    bomber::init();
    kv_disp::init();
    kv_sites::init();
    mirv::init();
    player::init();
    cursor::init();
    kv_menu::init();
    circle::init();
    burst::init();
    kv_help::init();
}

void init_kv() {
    echo::set_file_name("KESDEMO.BUG");
    echo::set_echo(echo::echo_memory);
    for (int i = 1; i <= dos::param_count(); ++i) {
        if (str_util::upper(dos::param_str(i)) == "/DEBUG") {
            echo::set_echo(echo::echo_file);
        }
    }
    echo::end_line();
    echo::write_line("KV:  Initializing.");
    echo::end_line();
    echo::set_banner(kProgramName, kVersion, "");
    check_memory();
    start_graphics();
    start_mouse();
    prepare_score_box();
    kv_sites::place_sites();
    platform::randomize();
    fill_screen();
    kv_open::disp_opening();
    int noted_minute = dos::get_time().minute;
    kv_open::load_bkgs();
    kv_sites::load_assets();
    bomber::load_bombers();
    opening_wait(noted_minute);
    enter_battlefield();
}

void main_loop() {
    while (!quitting()) {
        if (wave_over()) {
            next_wave();
        }
        sound::check_sound();
        kv_disp::disp_step();
        kv_sites::launch_missile();
        kv_menu::poll_keys();
    }
}

void wave_pause() {
    int noted = dos::get_time().second;
    for (;;) {
        sound::check_sound();
        mouse::read_mouse();
        cross::move_cross(mouse::mouse_x, mouse::mouse_y);
        kv_menu::poll_keys();
        if (quitting()) {
            return;
        }
        if (std::abs(noted - dos::get_time().second) >= 2) {
            return;
        }
    }
}

void shutdown_kv() {
    echo::end_line();
    echo::write_line("KV:  Shutting down.");
    platform::speaker::nosound();
    cross::hide_cross();
    for (int i = 0; i <= kScoreDigits; ++i) {
        digital::disp_number_step(kv_disp::current_score(), 0, 0, kScoreDigits, graph::kXorPut);
    }
    colors::fade_to_rgb(0, 0, 0);
    graph::setpalette(0, 0);
    graph::setbkcolor(0);
    graph::cleardevice();
    mousebuf::dispose_mousebuf();
    colors::restore_text_mode();
    graf::close_graf();
    // Every best score is brought up to date before the table is typed.
    if (player::player_count > 1) {
        player::new_game_all();
    }
    player::disp_scores();
}

void main_program() {
    init_modules();
    init_kv();
    start_sequence();
    main_loop();
    report_checkpoint(true);
    shutdown_kv();
    platform::end_program(0);
}

}  // namespace kv
