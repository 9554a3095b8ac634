/*
 * Starts the program under test in a fresh temporary directory filled with the given files, waits
 * for it, and collects its exit code, output and directory into a Run, which deletes the directory
 * when destroyed. run and run_script are thin layers over run_at, which does all the work; at and
 * choose only build script text. A Run can be moved but not copied, and a move empties the
 * source's dir, so exactly one Run deletes a given directory.
 */
#include "e2e/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/executable.h"

namespace e2e {

namespace {

namespace fs = std::filesystem;

// mkdtemp swaps the six X's for unique characters in place, writing through tmpl.data(), so the
// returned string is the path of the directory it created.
std::string make_temp_dir(const char* tag) {
    std::string tmpl =
        (fs::temp_directory_path() / (std::string("kv-e2e-") + tag + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    return tmpl;
}

// A file that cannot be opened gives an empty read, so a missing file yields "" rather than an
// error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

Run::Run(Run&& other) noexcept
    : exit_code(other.exit_code),
      out(std::move(other.out)),
      err(std::move(other.err)),
      dir(std::move(other.dir)) {
    // Clearing dir stops the moved-from Run's destructor from deleting the directory the new Run
    // now owns.
    other.dir.clear();
}

Run::~Run() {
    if (!dir.empty()) {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        fs::remove_all(dir, ec);
    }
}

std::vector<std::string> Run::files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Run::file(const std::string& name) const {
    return slurp(dir + "/" + name);
}

bool Run::has_file(const std::string& name) const {
    return fs::exists(dir + "/" + name);
}

Run run(const std::vector<std::string>& args, const std::map<std::string, std::string>& files) {
    return run_at("", args, files);
}

Run run_at(const std::string& exe_name, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& files) {
    Run r;
    r.dir = make_temp_dir("run");
    for (const auto& [name, content] : files) {
        // File names may contain folders, so parent directories are made before each file is
        // written.
        fs::create_directories(fs::path(r.dir + "/" + name).parent_path());
        std::ofstream(r.dir + "/" + name, std::ios::binary) << content;
    }
    std::string executable = kvtest::executable();
    if (!exe_name.empty()) {
        executable = r.dir + "/" + exe_name;
        fs::create_directories(fs::path(executable).parent_path());
        std::error_code ec;
        // A hard link fails across filesystems, for instance when the temporary directory is on
        // another device, so a copy is made instead.
        fs::create_hard_link(kvtest::executable(), executable, ec);
        if (ec) {
            fs::copy_file(kvtest::executable(), executable);
        }
    }
    // Output goes to a directory of its own so that the run directory holds only what the
    // program wrote.
    std::string capture = make_temp_dir("out");
    std::string out_path = capture + "/stdout";
    std::string err_path = capture + "/stderr";

    std::vector<std::string> argv_s = {executable};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    // Flushing before fork keeps text buffered in this process from being written a second time by
    // the child.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        // In the child, stdin, stdout, stderr and the working directory are set up first; a
        // failure exits 126, and a failed exec exits 127, so neither is taken for the program's
        // own codes.
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(r.dir.c_str()) != 0) {
            _exit(126);
        }
        alarm(60);  // survives the exec: a hung program is killed
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it; any other error aborts the run.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("waitpid failed");
        }
    }
    // A program killed by the alarm's SIGALRM, signal 14, is reported as 142.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    std::error_code ec;
    fs::remove_all(capture, ec);
    return r;
}

Run run_script(const std::string& script, const std::vector<std::string>& args) {
    // The script is stored as a file in the run directory under kScriptName and named on the
    // command line before the caller's arguments.
    std::vector<std::string> all = {"--headless", "--script", kScriptName};
    all.insert(all.end(), args.begin(), args.end());
    return run(all, {{kScriptName, script}});
}

std::string at(double seconds, const std::string& event) {
    char time[32];
    // Times keep two decimals, so at(14.5, "key F1") gives "@14.50 key F1\n".
    std::snprintf(time, sizeof time, "@%.2f ", seconds);
    return time + event + "\n";
}

std::string choose(double t, int option) {
    // Rows start at y = 16, are 15 pixels high, and 7 pixels reaches a row's middle: option 9
    // gives 16 + 120 + 7 = 143.
    const int row_middle = 16 + 15 * (option - 1) + 7;
    return at(t, "move 20 5") + at(t + 0.1, "down left") +
           at(t + 0.2, "move 30 " + std::to_string(row_middle)) + at(t + 0.3, "up left");
}

}  // namespace e2e
