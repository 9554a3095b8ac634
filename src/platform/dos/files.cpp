/*
 * Maps DOS file names onto host paths and serves reads, text writes and directory searches on
 * them. resolve walks a name component by component, matching each against the directory built so
 * far, and every open or search goes through it. A search lists, filters and sorts a whole
 * directory up front into the SearchRec's pending list, and find_next then hands entries out one
 * at a time. The expanded-memory device name opens the null device instead of a host file.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/dos/dos.h"
#include "platform/ems.h"

namespace platform::dos {

namespace {

std::string upper(std::string_view s) {
    std::string u(s);
    for (auto& c : u) {
        // The unsigned char cast keeps toupper defined for bytes above 127.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return u;
}

bool iequal(std::string_view a, std::string_view b) { return upper(a) == upper(b); }

bool is_directory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Names in a directory, sorted; empty when it cannot be read.
std::vector<std::string> list_directory(const std::string& dir) {
    std::vector<std::string> names;
    // An empty directory string means the current directory.
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) {
        return names;
    }
    while (dirent* e = readdir(d)) {
        names.emplace_back(e->d_name);
    }
    closedir(d);
    // The byte-wise sort puts uppercase before lowercase, so "DATA" comes before "data".
    std::sort(names.begin(), names.end());
    return names;
}

// The entry of `dir` that `component` names: an exact match first, else the first
// case-insensitive one in name order; the component itself when nothing matches.
std::string match_component(const std::string& dir, const std::string& component) {
    // These pass through unmatched, so resolve keeps them as written.
    if (component == "." || component == "..") {
        return component;
    }
    std::string candidate = dir.empty() ? component : (dir == "/" ? "/" : dir + "/") + component;
    struct stat st {};
    // lstat counts an exact name as present even when it is a symbolic link that leads nowhere.
    if (lstat(candidate.c_str(), &st) == 0) {
        return component;
    }
    // Without an exact entry, the first case-insensitive one in sorted order wins, e.g. "Data"
    // over "data" for "DATA".
    for (const auto& name : list_directory(dir)) {
        if (iequal(name, component)) {
            return name;
        }
    }
    return component;
}

// DOS wildcard match, case-insensitive: `*` any run, `?` any one character.
bool wildcard_match(std::string_view pattern, std::string_view name) {
    // star remembers the last `*` seen and mark the name position it was tried at, so a mismatch
    // can backtrack.
    size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' ||
             std::toupper(static_cast<unsigned char>(pattern[p])) ==
                 std::toupper(static_cast<unsigned char>(name[n])))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (star != std::string_view::npos) {
            // Backtracks by letting the last `*` absorb one more name character and retrying the
            // rest of the pattern.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match nothing, so "*.BKG" matches "a.bkg" once `a` is absorbed. A `.` in the
    // pattern is literal, so "*.*" rejects names without a dot.
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

// The expanded-memory manager's device, which exists in every directory while a manager is
// installed (a bare name, or any path ending in it).
bool is_ems_device(std::string_view dos_name) {
    if (!ems::installed()) {
        return false;
    }
    // Only the last component after any `\`, `/` or `:` is compared.
    size_t cut = dos_name.find_last_of("\\/:");
    std::string_view last = cut == std::string_view::npos ? dos_name : dos_name.substr(cut + 1);
    return iequal(last, "EMMXXXX0");
}

}  // namespace

std::string resolve(std::string_view dos_name) {
    std::string name(dos_name);
    // A drive prefix is dropped only when a letter is followed by a colon, so "C:\DATA" loses "C:"
    // but "1:X" is kept.
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
        name.erase(0, 2);
    }
    std::replace(name.begin(), name.end(), '\\', '/');
    // `path` is what has been matched so far: "" (current directory), "/" or "a/b".
    std::string path = !name.empty() && name[0] == '/' ? "/" : "";
    size_t pos = 0;
    while (pos < name.size()) {
        size_t slash = std::min(name.find('/', pos), name.size());
        std::string component = name.substr(pos, slash - pos);
        pos = slash + 1;
        // Empty components from doubled or trailing slashes are skipped, so "a//b/" resolves like
        // "a/b".
        if (component.empty()) {
            continue;
        }
        std::string matched = match_component(path, component);
        // For example, "C:\DATA\NEW.TXT" with a directory "data" and no NEW.TXT yields
        // "data/NEW.TXT".
        path += (path.empty() || path == "/") ? matched : "/" + matched;
    }
    return path;
}

// ---- File -----------------------------------------------------------------------------------

File::~File() { close(); }

// Taking the pointer and nulling the source leaves exactly one owner to close the stream.
File::File(File&& other) noexcept : f_(other.f_) { other.f_ = nullptr; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        f_ = other.f_;
        other.f_ = nullptr;
    }
    return *this;
}

bool File::open(std::string_view dos_name) {
    // Closing first means reopening never leaves the earlier stream open.
    close();
    if (is_ems_device(dos_name)) {
        // A character device with nothing to read: the null device stands for it.
        f_ = std::fopen("/dev/null", "rb");
        return f_ != nullptr;
    }
    std::string path = resolve(dos_name);
    // A name that resolves to nothing, such as a bare drive "C:", fails here, as does any
    // directory.
    if (path.empty() || is_directory(path)) {
        return false;
    }
    f_ = std::fopen(path.c_str(), "rb");
    return f_ != nullptr;
}

uint32_t File::read(void* buffer, uint32_t count) {
    return f_ ? static_cast<uint32_t>(std::fread(buffer, 1, count, f_)) : 0;
}

bool File::seek(uint32_t position) {
    // A position equal to the size is accepted and places the file at its end; anything past it
    // fails without moving.
    return f_ && position <= size() && std::fseek(f_, static_cast<long>(position), SEEK_SET) == 0;
}

uint32_t File::size() const {
    struct stat st {};
    if (!f_ || fstat(fileno(f_), &st) != 0) {
        return 0;
    }
    // Larger files report UINT32_MAX; a closed file or a failed fstat reports 0.
    return static_cast<uint32_t>(std::min<int64_t>(st.st_size, UINT32_MAX));
}

uint32_t File::position() const {
    return f_ ? static_cast<uint32_t>(std::ftell(f_)) : 0;
}

void File::close() {
    if (f_) {
        std::fclose(f_);
        f_ = nullptr;
    }
}

// ---- TextFile -------------------------------------------------------------------------------

TextFile::~TextFile() { close(); }

bool TextFile::create(std::string_view dos_name) {
    close();
    std::string path = resolve(dos_name);
    if (path.empty() || is_directory(path)) {
        return false;
    }
    // Mode "w" truncates an existing file of the name.
    f_ = std::fopen(path.c_str(), "w");
    return f_ != nullptr;
}

bool TextFile::write(std::string_view text) {
    // Empty text succeeds on an open file without calling fwrite.
    return f_ && (text.empty() || std::fwrite(text.data(), 1, text.size(), f_) == text.size());
}

bool TextFile::write_line(std::string_view text) { return write(text) && write("\n"); }

bool TextFile::close() {
    if (!f_) {
        // Closing a file that is not open counts as success.
        return true;
    }
    // fclose's result also reports a failed flush of buffered text.
    bool ok = std::fclose(f_) == 0;
    f_ = nullptr;
    return ok;
}

bool file_exists(std::string_view dos_name) {
    // Existence means File::open succeeds, so a directory does not exist and the expanded-memory
    // device does while it is installed.
    if (dos_name.empty()) {
        return false;
    }
    File f;
    return f.open(dos_name);
}

// ---- Directory search -------------------------------------------------------------------------

int find_first(std::string_view pattern, uint8_t attr, SearchRec& rec) {
    std::string p(pattern);
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        p.erase(0, 2);
    }
    size_t slash = p.rfind('/');
    // The directory part keeps its trailing slash, and the mask is everything after it, e.g.
    // "DATA\*.BKG" gives "DATA/" and "*.BKG".
    std::string dir_part = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    std::string mask = slash == std::string::npos ? p : p.substr(slash + 1);
    if (mask == "*.*") {
        mask = "*";  // DOS: every name, with or without an extension
    }
    std::string dir = dir_part.empty() ? "" : resolve(dir_part);
    if (dir_part == "/") {
        dir = "/";
    }
    // The old results are cleared before any failure, so a later find_next on a failed search
    // returns kNoMoreFiles.
    rec.pending.clear();
    rec.next = 0;
    if (!dir.empty() && !is_directory(dir)) {
        return kPathNotFound;
    }
    std::vector<SearchRec> found;
    for (const auto& name : list_directory(dir)) {
        if (!wildcard_match(mask, name)) {
            continue;
        }
        std::string full = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
        struct stat st {};
        // stat follows links, so a link to a file is listed as that file and a broken link is
        // skipped.
        if (stat(full.c_str(), &st) != 0) {
            continue;
        }
        uint8_t a = 0;
        if (S_ISDIR(st.st_mode)) {
            a |= kDirectory;
        } else if (!S_ISREG(st.st_mode)) {
            continue;
        }
        if (name[0] == '.' && name != "." && name != "..") {
            a |= kHidden;
        }
        // An entry is skipped when it carries a directory or hidden bit that attr lacks; with attr
        // = kDirectory, a hidden directory is still left out.
        if ((a & (kDirectory | kHidden)) & ~attr) {
            continue;
        }
        SearchRec r;
        r.name = name;
        // A plain file with no other bit reports kArchive.
        r.attr = a == 0 ? uint8_t{kArchive} : a;
        r.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint32_t>(st.st_size);
        found.push_back(std::move(r));
    }
    // The stable sort keeps the byte order of names that differ only in case.
    std::stable_sort(found.begin(), found.end(), [](const SearchRec& a, const SearchRec& b) {
        return upper(a.name) < upper(b.name);
    });
    rec.pending = std::move(found);
    // The first match is delivered at once; with no matches the result is kNoMoreFiles.
    return find_next(rec);
}

int find_next(SearchRec& rec) {
    if (rec.next >= rec.pending.size()) {
        return kNoMoreFiles;
    }
    // next advances past the entry it copies, so each one is delivered once.
    const SearchRec& r = rec.pending[rec.next++];
    rec.name = r.name;
    rec.attr = r.attr;
    rec.size = r.size;
    return kNoError;
}

}  // namespace platform::dos
