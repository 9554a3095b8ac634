// The VGA adapter in its 640 x 480, 16-colour planar mode: four 64 KiB planes at segment
// A000h, latches, sequencer, graphics controller, attribute controller and DAC, driven
// through I/O ports exactly as a DOS program drives the real card.
#pragma once

#include <array>
#include <cstdint>

namespace platform::vga {

inline constexpr uint16_t kSegment = 0xA000;
inline constexpr uint32_t kPlaneBytes = 0x10000;
inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;
inline constexpr int kBytesPerRow = 80;

// Ports.
inline constexpr uint16_t kAttributePort = 0x3C0;  // index/data, with the flip-flop
inline constexpr uint16_t kAttributeRead = 0x3C1;
inline constexpr uint16_t kMiscOutputWrite = 0x3C2;
inline constexpr uint16_t kSequencerIndex = 0x3C4;
inline constexpr uint16_t kSequencerData = 0x3C5;
inline constexpr uint16_t kDacMask = 0x3C6;
inline constexpr uint16_t kDacReadIndex = 0x3C7;  // written: read address; read: DAC state
inline constexpr uint16_t kDacState = 0x3C7;
inline constexpr uint16_t kDacWriteIndex = 0x3C8;
inline constexpr uint16_t kDacData = 0x3C9;
inline constexpr uint16_t kMiscOutputRead = 0x3CC;
inline constexpr uint16_t kGraphicsIndex = 0x3CE;
inline constexpr uint16_t kGraphicsData = 0x3CF;
inline constexpr uint16_t kCrtcIndex = 0x3D4;
inline constexpr uint16_t kCrtcData = 0x3D5;
inline constexpr uint16_t kInputStatus1 = 0x3DA;

// Sequencer and graphics-controller register indices.
inline constexpr uint8_t kMapMask = 2;   // sequencer
inline constexpr uint8_t kSetReset = 0;  // graphics controller from here on
inline constexpr uint8_t kEnableSetReset = 1;
inline constexpr uint8_t kColorCompare = 2;
inline constexpr uint8_t kDataRotate = 3;  // bits 0-2 rotate count, bits 3-4 function
inline constexpr uint8_t kReadMapSelect = 4;
inline constexpr uint8_t kGraphicsMode = 5;  // bits 0-1 write mode, bit 3 read mode
inline constexpr uint8_t kColorDontCare = 7;
inline constexpr uint8_t kBitMask = 8;

// Attribute controller: palette registers 0-15, then these.
inline constexpr uint8_t kAttrModeControl = 0x10;
inline constexpr uint8_t kAttrOverscan = 0x11;
inline constexpr uint8_t kAttrPlaneEnable = 0x12;
inline constexpr uint8_t kAttrPanning = 0x13;
inline constexpr uint8_t kAttrColorSelect = 0x14;
inline constexpr uint8_t kPaletteAddressSource = 0x20;  // bit of the attribute index

// Input status 1 bits.
inline constexpr uint8_t kStatusDisplayDisabled = 0x01;
inline constexpr uint8_t kStatusVerticalRetrace = 0x08;

// The 70 Hz frame clock that drives the retrace bit, and how long the retrace bit stays set
// in each frame (long enough for any polling loop to see it).
inline constexpr int64_t kFrameUs = 1'000'000 / 70;
inline constexpr int64_t kRetraceUs = 1'500;

// Power-on state of mode 12h: planes cleared, registers at their BIOS values (map mask 0Fh,
// bit mask FFh, write mode 0, replace, and the mode's sequencer, graphics, CRT controller and
// miscellaneous output values), palette registers 0-15 = the EGA colours
// (0,1,2,3,4,5,20,7,56,57,58,59,60,61,62,63), DAC = the BIOS default 16 colours, overscan 0,
// palette address source set, DAC mask FFh.
//
// Registers read back as the card keeps them: bits a register does not have read as 0.
void reset();

void out(uint16_t port, uint8_t value);
// Index in the low byte to `port`, data in the high byte to `port` + 1 (OUT DX, AX).
void outw(uint16_t port, uint16_t value);
// Reading input status 1 (3DAh) polls the host and resets the attribute flip-flop.
uint8_t in(uint16_t port);

// Display memory at A000:offset (offset < 10000h). A read loads all four latches and returns
// the read-map plane's byte; a write goes through the write mode, rotation, function,
// set/reset, bit mask and map mask.
uint8_t read(uint32_t offset);
void write(uint32_t offset, uint8_t value);

// ---- For the hosts and for tests ---------------------------------------------------------

// Plane p (0-3), 64 KiB, as stored.
const uint8_t* plane(int p);
// Colour index 0-15 of a pixel of the 640 x 480 frame; 0 outside the frame.
uint8_t pixel(int x, int y);
// Register contents.
uint8_t sequencer(uint8_t index);
uint8_t graphics(uint8_t index);
uint8_t attribute(uint8_t index);
uint8_t crtc(uint8_t index);
uint8_t latch(int p);
// DAC register i's 6-bit levels.
void dac(int index, uint8_t& red, uint8_t& green, uint8_t& blue);

// The picture a monitor shows: 640 x 480 pixels as 0x00RRGGBB through the attribute palette
// and the DAC (6-bit levels widened to 8 bits). With the palette address source bit clear the
// whole picture is the overscan colour.
void scan_out(uint32_t* rgb);
// The border (overscan) colour as 0x00RRGGBB.
uint32_t border_rgb();
// Changes whenever something that scan_out shows may have changed (planes, palette, DAC,
// overscan, palette address source), so a host can skip unchanged frames.
uint64_t generation();

// What changed in the picture since the damage was last cleared: for each row of the frame
// the units of kDamageUnit pixels (bit u: pixels [u * kDamageUnit, (u + 1) * kDamageUnit))
// that a display-memory write changed, and `whole` when everything may look different
// (palette, DAC, overscan or palette address source changed, or the card was reset). Writes
// that leave the frame's bytes as they were do not count, so a host can scan out and show
// just what changed.
inline constexpr int kDamageUnit = 16;
inline constexpr int kDamageUnits = kWidth / kDamageUnit;
struct Damage {
    bool whole = true;
    int top = kHeight, bottom = 0;  // the touched rows all lie in [top, bottom)
    std::array<uint64_t, kHeight> units{};

    bool empty() const { return !whole && top >= bottom; }
    // Pixels of the frame inside the damage (the whole frame when `whole`).
    int pixels() const;
};
const Damage& damage();
// Starts collecting afresh: nothing changed.
void clear_damage();
// Like scan_out, but converts only the damaged part into `rgb`, a frame that holds an earlier
// scan-out: afterwards it equals a full scan-out.
void scan_out(uint32_t* rgb, const Damage& area);

}  // namespace platform::vga
