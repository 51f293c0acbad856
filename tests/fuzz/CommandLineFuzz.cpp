// The command line's options come from the user: any words give options or a usage error with
// its exit status, and a number option that parses holds exactly the decimal value written.
#include "FuzzCheck.h"
#include "cli/CliOptions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    using namespace kelvane::cli;
    // The input is the value of --start; the rest of the call is fixed.
    const std::string value(reinterpret_cast<const char*>(data), size);
    if (value.find('\0') != std::string::npos) {
        return 0; // arguments cannot hold a zero byte
    }
    std::vector<std::string> words = {"kelvane", "recover", "mail", "--out", "o", "--start", value};
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    std::cerr.setstate(std::ios::failbit); // usage messages are expected; keep the log quiet
    const ParseResult result = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    std::cerr.clear();
    if (!result.options) {
        if (result.exitStatus != 2) {
            std::abort();
        }
        return 0;
    }
    // Parsed: the text was digits only, and the value is their decimal reading.
    std::uint64_t expected = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') {
            std::abort();
        }
        expected = expected * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (result.options->recover.firstSector != expected) {
        std::abort();
    }
    return 0;
}
