// `--save` row lists come from the user: any text gives a selection or none, and a selection
// never names row 0 nor reports a highest row below a row it selects.
#include "cli/RowSelection.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvane::cli;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<RowSelection> selection = parseRowSelection(text);
    if (!selection) {
        return 0;
    }
    const std::size_t highest = highestRow(*selection);
    if (selects(*selection, 0) && !selection->all) {
        std::abort();
    }
    for (const auto& [first, last] : selection->ranges) {
        if (first == 0 || first > last || last > highest || !selects(*selection, first) ||
            !selects(*selection, last)) {
            std::abort();
        }
    }
    return 0;
}
