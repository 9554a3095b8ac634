// KV_SITES: the nine site slots along the bottom of the screen — a missile base for every
// mouse button and the ground targets between them — their drawing, the one-pixel hit test,
// missile launches from mouse events, the panic salvo and the end-of-wave bonuses.
#pragma once

#include <cstdint>

#include "graphics/pimage.h"

namespace kv_sites {

inline constexpr int kSlotCount = 9;
// Site kinds.
inline constexpr uint8_t kNoSite = 0;
inline constexpr uint8_t kBase = 1;
inline constexpr uint8_t kTarget = 2;
// Launch speeds of the outer bases and the centre base.
inline constexpr int16_t kOuterSpeed = 20;
inline constexpr int16_t kCentreSpeed = 35;

struct SiteRec {
    uint8_t kind = kNoSite;
    int16_t y = -1;  // the bottom row the site stands on
    int16_t x = -1;  // the site's centre column
    int16_t missiles = -1;
    bool destroyed = true;
    pimage::Pimage* asset = nullptr;  // a ground target's picture, from the asset ring
    void* label_image = nullptr;      // what lies under the bonus label
    uint32_t label_size = 0;
    int16_t label_x = -1;
    int16_t label_y = -1;
};

extern SiteRec sites[kSlotCount];
// The ground-target pictures; the head also serves as the cursor that arm_sites moves.
extern pimage::Pimage* asset_ring;
// Ground-target slots that are destroyed.
extern int16_t empty_targets;

// Logs, links the exit routine, empties every slot and the asset ring.
void init();

void place_sites();
void clear_sites();
void arm_sites();
void reset_sites();
void disp_asset(int slot);
void disp_base(int slot);
void update_sites();
void launch_missile();
void fire_missile(int slot, int16_t tx, int16_t ty, int16_t speed);
void panic_launch();
void score_sites();
// A random slot that holds a site, standing or not.
struct Point {
    int16_t x;
    int16_t y;
};
Point random_site();
void load_assets();

// The slots of the left, centre and right bases for the mouse in use; -1 where there is none.
int left_base();
int centre_base();
int right_base();
// The x of the k-th missile silhouette (k = 1..5) on the base at x.
int16_t missile_place(int16_t base_x, int k);

}  // namespace kv_sites
