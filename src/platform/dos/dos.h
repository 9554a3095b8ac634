// DOS services of the emulated PC: command line, files, directory search, clock, the BIOS
// keyboard buffer and the text console.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dos {

// ---- Command line -------------------------------------------------------------------------

// The program's arguments (host options already taken off) and its executable's path.
void set_command_line(std::string exe_path, std::vector<std::string> args);
int param_count();
// ParamStr-style: 0 is the executable's path, 1..param_count() the arguments, "" beyond.
std::string param_str(int index);
std::string exe_path();

// ---- Files --------------------------------------------------------------------------------

// The host path for a DOS file name: `\` and `/` both separate, a drive prefix is dropped,
// and each existing component is matched case-insensitively. Components that do not exist
// (a file about to be created) keep their spelling.
std::string resolve(std::string_view dos_name);

// A file opened for reading, with seek, block read and size.
class File {
  public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    bool open(std::string_view dos_name);  // false for a missing file or a directory
    bool is_open() const { return f_ != nullptr; }
    // Reads up to `count` bytes; returns the number read (short at the end of the file).
    uint32_t read(void* buffer, uint32_t count);
    bool seek(uint32_t position);
    uint32_t size() const;
    uint32_t position() const;
    void close();

  private:
    std::FILE* f_ = nullptr;
};

// A text file created (replacing any file of the name) and written. Every operation
// reports success, so callers can treat a failure as an output error.
class TextFile {
  public:
    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    bool create(std::string_view dos_name);
    bool is_open() const { return f_ != nullptr; }
    bool write(std::string_view text);
    bool write_line(std::string_view text);
    bool close();

  private:
    std::FILE* f_ = nullptr;
};

bool file_exists(std::string_view dos_name);

// ---- Directory search -----------------------------------------------------------------------

enum Attribute : uint8_t {
    kReadOnly = 0x01,
    kHidden = 0x02,
    kSysFile = 0x04,
    kVolumeId = 0x08,
    kDirectory = 0x10,
    kArchive = 0x20,
    kAnyFile = 0x3F,
};

// DOS error codes of the search.
inline constexpr int kNoError = 0;
inline constexpr int kPathNotFound = 3;
inline constexpr int kNoMoreFiles = 18;

struct SearchRec {
    std::string name;  // as stored on disk
    uint8_t attr = 0;
    uint32_t size = 0;

    // The search's own state.
    std::vector<SearchRec> pending;
    size_t next = 0;
};

// Matches `pattern` ("DATA\*.BKG"; `*` and `?` in the last component, DOS-style and
// case-insensitive) against a directory. Entries come in name order. Normal files are always
// found; directories and hidden entries only when `attr` asks for them.
int find_first(std::string_view pattern, uint8_t attr, SearchRec& rec);
int find_next(SearchRec& rec);

// ---- Clock ----------------------------------------------------------------------------------

struct Time {
    uint16_t hour, minute, second, hundredths;
};
struct Date {
    uint16_t year, month, day, day_of_week;
};
Time get_time();
Date get_date();
// Days since 1970-01-01 of a calendar date (for counting time across midnight).
int32_t day_number(int year, int month, int day);

// ---- Keyboard (BIOS buffer) ---------------------------------------------------------------

inline constexpr int kKeyboardCapacity = 15;

// What the BIOS puts in the buffer for a key: the ASCII code (0 for an extended key) and the
// key's scan code.
struct BiosKey {
    uint8_t ascii;
    uint8_t scan;
};

// The BIOS scan codes of the keys the program names.
namespace scan {
inline constexpr uint8_t kEsc = 1;
inline constexpr uint8_t kBackspace = 14;
inline constexpr uint8_t kTab = 15;
inline constexpr uint8_t kEnter = 28;
inline constexpr uint8_t kSpace = 57;
inline constexpr uint8_t kF1 = 59;
inline constexpr uint8_t kF2 = 60;
inline constexpr uint8_t kF3 = 61;
inline constexpr uint8_t kF4 = 62;
inline constexpr uint8_t kF5 = 63;
inline constexpr uint8_t kF6 = 64;
inline constexpr uint8_t kF7 = 65;
inline constexpr uint8_t kF8 = 66;
inline constexpr uint8_t kF9 = 67;
inline constexpr uint8_t kF10 = 68;
inline constexpr uint8_t kHome = 71;
inline constexpr uint8_t kUp = 72;
inline constexpr uint8_t kPageUp = 73;
inline constexpr uint8_t kLeft = 75;
inline constexpr uint8_t kRight = 77;
inline constexpr uint8_t kEnd = 79;
inline constexpr uint8_t kDown = 80;
inline constexpr uint8_t kPageDown = 81;
}  // namespace scan

// Whether a key is waiting.
bool key_pressed();
// Reads one key, waiting for it: its ASCII code, or 0 and then, at the next call, the scan
// code of an extended key.
char read_key();
// One key press read whole: an extended key's 0 and its scan code together, so that no half of
// it is left waiting to be read as a key of its own. Every wait that ends on a single key
// press reads it this way.
struct KeyPress {
    char key;      // the ASCII code; 0 for an extended key
    uint8_t scan;  // an extended key's scan code; 0 for any other key
    bool extended() const { return key == 0; }
};
KeyPress read_key_press();

// For hosts: put a key into the buffer; false when the buffer is full.
bool push_key(uint8_t ascii, uint8_t scan);
bool keyboard_full();
void clear_keyboard();

// ---- Text console -------------------------------------------------------------------------

// What is written goes to standard output and onto the text screen.
void write(std::string_view text);
void write_line(std::string_view text = {});
void clear_screen();
class TextScreen;
TextScreen& text_screen();

// Whether the screen is in a text mode (as opposed to the graphics mode).
bool text_mode();
void set_text_mode(bool on);

}  // namespace platform::dos
