// The command line's number reader: any text is taken exactly when it is digits only and its
// value fits 64 bits, and is then that value written without leading zeros.
#include "FuzzCheck.h"
#include "cli/PlainDecimal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" KELVANE_FUZZ_CHECK int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                         std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string text = input;
    const std::string problem = kelvane::cli::normalizePlainDecimal(text);

    bool digitsOnly = !input.empty();
    bool fits = true;
    std::uint64_t value = 0;
    for (const char c : input) {
        if (c < '0' || c > '9') {
            digitsOnly = false;
            break;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) {
            fits = false;
        }
        value = value * 10 + digit;
    }
    const bool taken = problem.empty();
    if (taken != (digitsOnly && fits) || (taken && text != std::to_string(value)) ||
        (!digitsOnly && text != input)) {
        std::abort();
    }
    return 0;
}
