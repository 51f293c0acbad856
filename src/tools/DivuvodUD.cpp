// DivuvodUD: the relaunch helper. Given "@", it waits until the wizard that started it has
// ended (its process number comes in KELVANE_WAIT_PID), then starts the wizard again
// (KELVANE_WIZARD names it), so that the user is back at the first step for another search.
// The wizard's disks and settings store reach the new wizard through the environment
// (KELVANE_IMAGES, KELVANE_REGISTRY), which is passed on as it is.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// Gives up after this long: a wizard that does not end is not waited for for ever.
constexpr auto longestWait = std::chrono::minutes(10);

bool isRunning(pid_t process) {
    return ::kill(process, 0) == 0 || errno == EPERM;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "@") != 0) {
        std::cerr << "usage: DivuvodUD @   (started by the wizard at the end of a search)\n";
        return 2;
    }
    const char* waitFor = std::getenv("KELVANE_WAIT_PID");
    const char* wizard = std::getenv("KELVANE_WIZARD");
    if (wizard == nullptr || *wizard == '\0') {
        std::cerr << "DivuvodUD: KELVANE_WIZARD does not name the wizard to start\n";
        return 1;
    }
    if (waitFor != nullptr && *waitFor != '\0') {
        const pid_t process = static_cast<pid_t>(std::strtol(waitFor, nullptr, 10));
        const auto giveUp = std::chrono::steady_clock::now() + longestWait;
        while (process > 0 && isRunning(process) && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // Started directly with no arguments: the environment says which disks and store to use.
    ::execl(wizard, wizard, static_cast<char*>(nullptr));
    std::cerr << "DivuvodUD: cannot start " << wizard << ": " << std::strerror(errno) << '\n';
    return 1;
}
