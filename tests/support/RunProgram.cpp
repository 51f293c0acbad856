/*
 * Starts a program with fork and execv, with its input from /dev/null and its output and errors
 * going to two files in a fresh temporary folder. With files instead of pipes, a child that prints
 * a lot cannot block while nobody reads. wait() reaps the child and reads both files back; the
 * destructor kills a child not yet waited for and removes the folder, so results have to be
 * collected before the object goes.
 */
#include "support/RunProgram.h"

#include "support/TempDir.h"

#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvane::test {

RunningProgram::RunningProgram(const std::filesystem::path& program,
                               const std::vector<std::string>& arguments,
                               const std::map<std::string, std::string>& environment) {
    std::string folder = (std::filesystem::temp_directory_path() / "kelvane-run-XXXXXX").string();
    // mkdtemp fills in the X characters in place. On failure child stays -1, and wait() then gives
    // the default result with exitStatus -1.
    if (::mkdtemp(folder.data()) == nullptr) {
        return;
    }
    captures = folder;
    const std::string outFile = (captures / "out").string();
    const std::string errFile = (captures / "err").string();
    child = ::fork();
    // The parent leaves here, and so does a failed fork (-1). What follows runs in the child alone
    // and must end in execv or _exit, or the test itself would go on twice.
    if (child != 0) {
        return;
    }
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0) {
        ::_exit(127);
    }
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (const auto& [name, value] : environment) {
        if (value.empty()) {
            ::unsetenv(name.c_str());
        } else {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
    }
    std::vector<char*> argv;
    std::string programText = program.string();
    argv.push_back(programText.data());
    // execv wants writable, null-terminated strings. The copies are complete before their pointers
    // are taken, so no reallocation moves them.
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    ::execv(programText.c_str(), argv.data());
    ::_exit(127);
}

RunningProgram::~RunningProgram() {
    if (child > 0 && !waited) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    std::error_code ignored;
    if (!captures.empty()) {
        std::filesystem::remove_all(captures, ignored);
    }
}

ProgramResult RunningProgram::wait() {
    ProgramResult result;
    // A second call gets an empty result, as the child can be reaped just once.
    if (child <= 0 || waited) {
        return result;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    waited = true;
    // A child ended by a signal gives -1; one that could not set up its files or be executed gives
    // 127.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readWholeFile(captures / "out");
    result.err = readWholeFile(captures / "err");
    return result;
}

ProgramResult runProgram(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment) {
    RunningProgram running(program, arguments, environment);
    return running.wait();
}

ProgramResult runOnImage(const std::filesystem::path& program, const std::filesystem::path& scratch,
                         const std::filesystem::path& image, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"--registry", (scratch / "registry.sqlite").string(),
                                         "--image", image.string()});
    return runProgram(program, arguments,
                      {{"HOME", scratch.string()}, {"XDG_DATA_HOME", ""}, {"KELVANE_IMAGES", ""}});
}

} // namespace kelvane::test
