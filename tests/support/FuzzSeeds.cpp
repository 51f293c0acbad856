/*
 * Stores a test's input as a seed file below the corpus folder named by the environment, and does
 * nothing when that variable is unset or empty.
 */
#include "support/FuzzSeeds.h"

#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>

namespace kelvane::test {

void writeFuzzSeed(std::string_view target, std::string_view name, std::string_view bytes) {
    const char* corpus = std::getenv("KELVANE_FUZZ_CORPUS");
    if (corpus == nullptr || *corpus == '\0') {
        return;
    }
    const std::filesystem::path folder = std::filesystem::path(corpus) / target;
    // With an error code, a folder that cannot be made skips the seed instead of throwing.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error) {
        writeWholeFile(folder / name, bytes);
    }
}

} // namespace kelvane::test
