#pragma once
// A whole run of a built program for the tests: in its working folder, its typed answers read from
// a file of that folder and what it prints kept in another, within a time limit, so that a run
// that loops fails its test instead of holding the test run (and CI) until killed from outside.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace qv::test {

// Seconds a whole run may take. The slowest case took 3 s under AddressSanitizer on a busy
// machine, and most runs well under one.
inline constexpr int wholerunlimit = 60;

struct RunEnd {
    bool ended = false;  // ended by itself within the time limit
    int exitcode = -1;   // its exit code when it ended
};

// Runs `program` in folder `dir` with its input from the folder's file `input` (none: no input
// at all, as a closed console), its screen and error output to the folder's `screen`.
inline RunEnd runprogram(const std::string& program, const std::filesystem::path& dir,
                         const std::string& input, const std::string& screen) {
    // timeout ends the run with TERM at the limit, and with KILL 5 s later if it is still there;
    // its own exit code is then 124 (137 after the KILL). The program's codes are 0, 1 and 2.
    const std::string command = "cd '" + dir.string() + "' && timeout -k 5 " +
                                std::to_string(wholerunlimit) + " '" + program + "' < " +
                                (input.empty() ? std::string("/dev/null") : "'" + input + "'") +
                                " > '" + screen + "' 2>&1";
    const int status = std::system(command.c_str());  // NOLINT(cert-env33-c)
    if (!WIFEXITED(status)) return {};
    const int code = WEXITSTATUS(status);
    if (code == 124 || code == 137) return {};
    return {true, code};
}

// The whole contents of file p.
inline std::string readfile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The input files of a case's working folder, name -> contents: the shared inputs that its
// shared-inputs.txt names, then its own files (stdin.txt, the typed answers, among them), which
// win over a shared file of the same name. A shared input that is not there stops the test.
inline std::map<std::string, std::string> caseinputs(const std::string& base) {
    const std::filesystem::path source = std::filesystem::path(QV_E2E_CASES) / base;
    std::map<std::string, std::string> inputs;
    std::istringstream shared(readfile(source / "shared-inputs.txt"));
    for (std::string name; std::getline(shared, name);) {
        if (name.empty()) continue;
        const std::filesystem::path from = std::filesystem::path(QV_E2E_INPUTS) / name;
        if (!std::filesystem::is_regular_file(from)) {
            throw std::runtime_error("case " + base + " names the shared input " + name +
                                     ", which is not in " + QV_E2E_INPUTS);
        }
        inputs[name] = readfile(from);
    }
    for (const auto& e : std::filesystem::directory_iterator(source)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && name != "shared-inputs.txt") inputs[name] = readfile(e.path());
    }
    return inputs;
}

}  // namespace qv::test
