/*
 * Runs a program through posix_spawn and waits for it to end. The child's environment is the
 * caller's, merged with the overrides given to the runner.
 */
#include "platform/ProgramRunner.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace kelvane {

namespace {

// Overridden names are left out of the copy first, so no variable appears twice. With A=1 and B=2
// inherited, overrides A=9 and B empty give just A=9.
std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        if (!overrides.contains(name)) {
            entries.push_back(text);
        }
    }
    for (const auto& [name, value] : overrides) {
        if (!value.empty()) {
            entries.push_back(name + "=" + value);
        }
    }
    return entries;
}

} // namespace

bool PosixProgramRunner::programExists(const std::filesystem::path& program) {
    std::error_code error;
    // With the error code, a path that cannot be examined gives false instead of an exception.
    return std::filesystem::is_regular_file(program, error);
}

bool PosixProgramRunner::runAndWait(const std::filesystem::path& program) {
    std::string programText = program.string();
    std::string emptyArgument;
    char* argv[] = {programText.data(), emptyArgument.data(), nullptr};
    std::vector<std::string> entries = childEnvironment(environment);
    std::vector<char*> envp;
    for (std::string& entry : entries) {
        // These pointers lead into the strings of `entries`, which must stay unchanged until the
        // spawn.
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    pid_t child = 0;
    if (::posix_spawn(&child, programText.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        return false;
    }
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR waits again.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            break;
        }
    }
    // posix_spawn may report an exec failure only through the child's status 127.
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

} // namespace kelvane
