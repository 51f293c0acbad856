// The source folders stand on floors: platform at the bottom, then the shared job record, the
// engine folders, and the front ends on top. Every include points down or stays in its own
// folder, the engine and platform never include Qt, and the command line links no Qt at all.
// This reads the include lines of every file under src/ and names each one that breaks it.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// Higher numbers stand on lower ones. Folders on one floor do not include each other: the
// undelete stands beside the raw searches, both on the disk readers. Front ends share a floor
// but do not include each other, except that the wizard draws with the controls.
const std::map<std::string, int> floors = {
    {"platform", 0}, {"job", 1},      {"disk", 2},   {"repair", 3}, {"raw", 4},
    {"undelete", 4}, {"export", 6},   {"report", 6}, {"rescue", 7}, {"cli", 8},
    {"ui", 8},       {"controls", 8}, {"tools", 8},
};
const int firstFrontEndFloor = 8;

bool mayInclude(const std::string& from, const std::string& to) {
    if (from == to) {
        return true;
    }
    const int fromFloor = floors.at(from);
    const int toFloor = floors.at(to);
    if (fromFloor == firstFrontEndFloor && toFloor == firstFrontEndFloor) {
        return from == "ui" && (to == "controls" || to == "tools");
    }
    return toFloor < fromFloor;
}

bool mayUseQt(const std::string& folder) {
    return folder == "ui" || folder == "controls";
}

std::vector<std::string> includeFaults(const std::filesystem::path& sourceRoot,
                                       std::size_t& filesRead) {
    const std::regex projectInclude(R"(^\s*#\s*include\s*"([a-z]+)/)");
    const std::regex qtInclude(R"(^\s*#\s*include\s*<Q)");
    std::vector<std::string> faults;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(sourceRoot)) {
        const std::filesystem::path& path = entry.path();
        if (!entry.is_regular_file() || (path.extension() != ".h" && path.extension() != ".cpp")) {
            continue;
        }
        const std::string folder = std::filesystem::relative(path, sourceRoot).begin()->string();
        const std::string where = std::filesystem::relative(path, sourceRoot).string();
        if (!floors.contains(folder)) {
            faults.push_back(where + ": folder '" + folder + "' stands on no floor");
            continue;
        }
        ++filesRead;
        std::ifstream file(path);
        std::string line;
        for (int number = 1; std::getline(file, line); ++number) {
            const std::string at = where + ":" + std::to_string(number) + ": ";
            std::smatch match;
            if (std::regex_search(line, match, projectInclude)) {
                const std::string target = match[1];
                if (!floors.contains(target)) {
                    faults.push_back(at + "includes unknown folder '" + target + "'");
                } else if (!mayInclude(folder, target)) {
                    faults.push_back(at + folder + " includes " + target +
                                     ", which is not below it");
                }
            } else if (std::regex_search(line, qtInclude) && !mayUseQt(folder)) {
                faults.push_back(at + folder + " includes Qt");
            }
        }
    }
    return faults;
}

TEST(IncludeFloors, everyIncludePointsDownAndTheEngineHasNoQt) {
    std::size_t filesRead = 0;
    const std::vector<std::string> faults = includeFaults(KELVANE_SOURCE_ROOT, filesRead);
    EXPECT_GT(filesRead, 100U) << "the source tree was not found at " << KELVANE_SOURCE_ROOT;
    for (const std::string& fault : faults) {
        ADD_FAILURE() << fault;
    }
}

} // namespace
