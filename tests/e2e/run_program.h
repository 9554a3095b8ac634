// Runs the real kestrovar executable in a scratch directory of its own and captures what it
// leaves behind: exit code, standard output, standard error and the files in the directory.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace e2e {

class Run {
  public:
    Run() = default;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    Run(Run&& other) noexcept;
    Run& operator=(Run&&) = delete;
    ~Run();

    // The exit code, or 128 + the signal number when the program was killed.
    int exit_code = -1;
    std::string out;
    std::string err;

    // Names of the files in the directory the program ran in, sorted.
    std::vector<std::string> files() const;
    // Whole content of a file there; "" when it is missing.
    std::string file(const std::string& name) const;
    bool has_file(const std::string& name) const;

    std::string dir;  // removed with the Run
};

// The name under which run_script() stores the script in the run directory.
inline constexpr const char* kScriptName = "input.kvs";
// A click ends the opening screen once its texts are up (a key pressed there is thrown away);
// Q then quits.
inline constexpr const char* kQuitScript = "@5 click left\n@8 key Q\n";

// Runs the executable with `args` after the files in `files` (name → content) have been
// written into a fresh directory, which becomes its working directory. Standard input is
// /dev/null. A run that does not end within a minute is killed.
Run run(const std::vector<std::string>& args, const std::map<std::string, std::string>& files = {});
// As run(), with the executable linked into the run directory as `exe_name` (folders are made
// as needed, as they are for the names in `files`) and started from there.
Run run_at(const std::string& exe_name, const std::vector<std::string>& args,
           const std::map<std::string, std::string>& files = {});

// Runs headless with `script` as the input script, then `args` (more host options and the
// game's own arguments).
Run run_script(const std::string& script, const std::vector<std::string>& args = {});

// A line of a script: `event` at `seconds` of program time.
std::string at(double seconds, const std::string& event);

// The lines that choose an option of the "Kestrovar" menu, which F1 has opened, from time `t`:
// a press on its header, a drag down to the option's row (rows are 15 pixels from y = 16) and
// the release there, 0.1 s apart.
std::string choose(double t, int option);

}  // namespace e2e
