// Starting one of our helper programs and waiting for it: the program gets one empty argument
// and the environment of the caller, with the values that tell it which disks and which
// settings store to use.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace kelvane {

class ProgramRunner {
public:
    virtual ~ProgramRunner() = default;
    // True when the file exists.
    virtual bool programExists(const std::filesystem::path& program) = 0;
    // Starts the program with a single empty argument and waits until it has ended. False when
    // it could not be started; its exit status is not examined.
    virtual bool runAndWait(const std::filesystem::path& program) = 0;
};

// Starts programs directly (never through a shell). Each entry of `environment` is set in
// the child's environment; an empty value removes the variable.
class PosixProgramRunner final : public ProgramRunner {
public:
    explicit PosixProgramRunner(std::map<std::string, std::string> environment = {})
        : environment(std::move(environment)) {}
    bool programExists(const std::filesystem::path& program) override;
    bool runAndWait(const std::filesystem::path& program) override;

private:
    std::map<std::string, std::string> environment;
};

} // namespace kelvane
