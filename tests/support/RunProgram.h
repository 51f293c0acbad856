// Runs a program of ours as a child process and collects what it printed, for tests of the
// command-line programs.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kelvane::test {

struct ProgramResult {
    int exitStatus = -1; // -1 when the program did not end normally
    std::string out;
    std::string err;
};

// A program started in the background; wait() collects its result.
class RunningProgram {
public:
    RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment = {});
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    int pid() const { return child; }
    ProgramResult wait();

private:
    std::filesystem::path captures;
    int child = -1;
    bool waited = false;
};

// Runs `program` with `arguments`; `environment` entries are set (an empty value unsets).
ProgramResult runProgram(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment = {});

// Runs the command-line program `program` over `image` as its only disk, with its settings and
// home folder in `scratch`, so that nothing of the machine's own is read or written.
ProgramResult runOnImage(const std::filesystem::path& program, const std::filesystem::path& scratch,
                         const std::filesystem::path& image, std::vector<std::string> arguments);

} // namespace kelvane::test
