// `kelvane report`: the newest report, the one "RPTFile" names.
#include "cli/CliContext.h"
#include "cli/JsonWriter.h"

#include <fstream>
#include <iostream>
#include <iterator>

namespace kelvane::cli {

int runReport(CliContext& context) {
    const std::string path = context.settings.readProductSetting(reportFileValue);
    std::error_code error;
    // The error code keeps the test from throwing, so a path that cannot be examined counts as
    // missing. An empty setting and a vanished file both end here, with different messages.
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        throw CommandError(path.empty() ? "there is no report yet: no run has finished"
                                        : "the newest report " + path + " no longer exists");
    }
    if (context.options.report.pathOnly) {
        std::cout << (context.options.json ? jsonString(path) : path) << '\n';
        return 0;
    }
    std::ifstream file(path, std::ios::binary);
    // Binary mode keeps the report's line ends as they are in the file.
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A file that could not be opened has its fail flag set without end of file, and is refused
    // here instead of printing as an empty report.
    if (!file && !file.eof()) {
        throw CommandError("cannot read the report " + path);
    }
    if (context.options.json) {
        std::cout << JsonObject().field("report", path).field("text", text).str() << '\n';
    } else {
        std::cout << text;
    }
    return 0;
}

} // namespace kelvane::cli
